#pragma once

// What the data-reduction window needs of the window that opened it (the fit window) and of the model
// behind it: the phases and the main window's values it reduces with, the data path of its file dialogs,
// the hand-back of the merged records and the moment it closes. The program gives the window an
// implementation when the fit window asks for one; the window never sees either window's class.

#include "fit/datasets/datasets_common.h"
#include "model/instrument.h"
#include "model/phase_view.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

class App_settings;
class MagMode;
class ModelNotifier;
class Rawdata;

class DataredHost
{
public:
    virtual ~DataredHost() = default;
    virtual const App_settings& preferences() const = 0;
    // The main window's phases (never empty), to read, and its current phase, 0-based.
    virtual PhaseView phases() const = 0;
    virtual int currentPhase() const = 0;
    // The signal the model's changes are told by.
    virtual ModelNotifier& modelNotifier() = 0;
    // The main window's wavelength, orientation matrix, vertical sample axis and axis transformation.
    virtual MainValues mainValues() const = 0;
    // The diffractometer of the main window's settings (senses, geometry, axis transformation).
    virtual Instrument instrument() const = 0;
    // Opens the crystal-faces editor of the first phase's crystal as a child of `parent`, shown; it
    // writes the crystal through the model operation on OK and then runs `onAccepted`. It lives until its
    // parent deletes it.
    virtual QWidget* openFaces(QWidget* parent, std::function<void()> onAccepted) = 0;
    // The remembered path of the last data file, where the subtraction's file dialog starts.
    virtual QString dataFileName() const = 0;
    virtual void setDataFileName(const QString& file) = 0;
    // Accept: the merged records of kind "INT" or "FR" as a new data set named by `file`; the receiver
    // owns the records from then on.
    virtual void takeMergedData(const QString& kind, const QString& file, std::vector<Rawdata*> records) = 0;
    // The window closes: the opener's load button of that kind works again and the opener comes forward.
    virtual void reductionClosed(const QString& kind) = 0;
};
