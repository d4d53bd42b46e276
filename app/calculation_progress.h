#pragma once

#include "app/window_life.h"

#include <QProgressDialog>
#include <QString>

class ModelNotifier;

// The progress dialog of a window's long calculation: window-modal and shown when it is made, before
// any event pass, so that nothing a person does reaches the window or the main window while the
// calculation runs; and the window held whole (windowlife::Calculation) for what is delivered all the
// same. Events pass only in advance().
class CalculationProgress
{
public:
    // `model`: the notifier of the model the calculation reads, if it reads one.
    CalculationProgress(QWidget& window, const QString& label, int maximum, ModelNotifier* model = nullptr);

    // Shows `done` of `total` (the maximum when `total` is below 0) and lets the events through. True when
    // the calculation is to stop: Cancel, or a close, deletion or model change asked it.
    bool advance(int done, int total = -1);
    bool stopped() const;
    // The model read changed while the calculation ran: its results are of a model that is gone.
    bool modelChanged() const { return calculation.modelChanged(); }
    bool windowEnding() const { return calculation.windowEnding(); }
    QProgressDialog& dialog() { return box; }

private:
    windowlife::Calculation calculation; // first: the dialog goes before the window is let go
    QProgressDialog box;
};
