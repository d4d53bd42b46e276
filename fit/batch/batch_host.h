#pragma once

// What the batch window needs of the program's main window: the model it refines, the stored fit setup it
// starts from, the place its results go, and the moment it closes. The main window gives the window an
// implementation when it opens it (the batch layer does not see the main window's class).

#include "model/errorpos.h"
#include "model/phase_view.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

class App_settings;
class MagMode;
class PowderPattern;
class QWidget;

namespace batchfit {

// The part of the stored fit setup a batch refinement reads.
struct StoredFit
{
    std::vector<std::vector<QStringList>> constraints; // per phase, one row of texts per constraint
    bool refineNuclear = false, refineFlippingRatios = false;
    double fitWeight = 50.0; // percent given to the integrated intensities against the powder patterns
};

// What the batch hands over when its results are kept: one record per refined pattern and the names of
// the refined pattern parameters, for the first stored pattern.
struct BatchHandOver
{
    std::vector<ErrorPos> records;
    QMap<int, QString> parameterNames;
    std::vector<QMap<int, QString>> phaseParameterNames;
};

} // namespace batchfit

class BatchHost
{
public:
    virtual ~BatchHost() = default;
    virtual const App_settings& preferences() const = 0;
    // The main window's phases (never empty), to read, and its stored patterns, which point at those
    // phases.
    virtual PhaseView phases() = 0;
    virtual std::vector<const PowderPattern*> patterns() = 0;
    virtual batchfit::StoredFit storedFit() const = 0;
    // The last directory of the file dialogs, and the default row colours (row i takes entry i modulo
    // their count).
    virtual QString openDirectory() const = 0;
    virtual const std::vector<QColor>& defaultColours() const = 0;
    // The batch results kept with the model (shown again when the window opens).
    virtual const std::vector<ErrorPos>& batchResults() const = 0;
    virtual void takeBatchResults(batchfit::BatchHandOver handOver) = 0;
    // The window closes: the main window forgets it.
    virtual void batchWindowClosed(const QWidget& window) = 0;

    // A batch run refines copies of the main window's phases taken when it started: the main window
    // refuses model changes while this is set, so the results belong to the model as it stands.
    bool runHoldsModel() const { return holding; }
    void setRunHoldsModel(bool on) { holding = on; }

private:
    bool holding = false;
};
