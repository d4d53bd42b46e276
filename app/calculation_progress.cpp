#include "calculation_progress.h"

#include <QCoreApplication>

CalculationProgress::CalculationProgress(QWidget& window, const QString& label, int maximum, ModelNotifier* model)
    : calculation(window, model), box(label, QObject::tr("Cancel"), 0, maximum, &window)
{
    box.setAutoClose(false);
    box.setAutoReset(false);
    // Modal as soon as it is shown; its first event pass is the calculation's first advance, so that
    // what the caller read of the model before is not changed before the calculation has begun.
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumWidth(300);
    box.setMinimumDuration(0);
    box.show();
    box.raise();
    box.activateWindow();
}

bool CalculationProgress::advance(int done, int total)
{
    if (total >= 0 && box.maximum() != total) box.setMaximum(total);
    box.setValue(done);
    QCoreApplication::processEvents();
    return stopped();
}

bool CalculationProgress::stopped() const { return box.wasCanceled() || calculation.stopAsked(); }
