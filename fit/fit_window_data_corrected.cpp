// "Create corrected dataset": an intensity set corrected with the last fit's absorption, extinction and
// half-wavelength parts, handed to the data-reduction window.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "widgets/messages.h"
#include "fit/datasets/correction.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// The records the fit measured against: the same reflections with the same observations.
bool sameMeasurements(const std::vector<Dataset>& a, const std::vector<Dataset>& b)
{
    // Sets and records are compared by position and without tolerance, so a mere reordering counts
    // as a change. The size checks come first because b is indexed with a's indices.
    if (a.size() != b.size()) return false;
    for (std::size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size()) return false;
        for (std::size_t i = 0; i < a[s].size(); ++i) {
            const Rawdata &x = a[s][i], &y = b[s][i];
            if (x.h != y.h || x.k != y.k || x.l != y.l || x.I != y.I || x.dI != y.dI || x.path != y.path)
                return false;
        }
    }
    return true;
}

} // namespace

// Copies intData beside the reflections, so that correctedSet can tell later whether the data
// still belongs to this fit.
void Fit_window::keepFitReflections(std::vector<hkl> reflections, int polarisationRows)
{
    fitReflections = std::move(reflections);
    fitPolarisationRows = polarisationRows;
    fitIntData = intData;
}

datasets::CorrectedSet Fit_window::correctedSet() const
{
    datasets::CorrectedSet out;
    auto refuse = [&out](const QString& why) {
        out.outcome.message = why;
        return out;
    };
    if (intData.empty()) return refuse(tr("No intensity data set is loaded."));
    if (fitReflections.empty()) return refuse(tr("The corrected data set needs the calculated intensities of a fit: run a fit first."));
    if (!sameMeasurements(intData, fitIntData))
        return refuse(tr("The intensity data changed since the last fit: run the fit again."));
    std::size_t s = 0;
    if (intData.size() > 1) {
        // Entry 0 of the chooser is not a set: entry 1 means intData[0]. With a single set the
        // chooser is not consulted.
        const int item = ui->plotData_int->currentIndex();
        if (item < 1 || std::size_t(item) > intData.size())
            return refuse(tr("Choose one intensity data set in the plot chooser."));
        s = std::size_t(item - 1);
    }
    // The fit's reflections run in one row, polarisation first and then the intensity sets in
    // order. With 10 polarisation rows and sets of 5 and 7 records, the second set starts at 15.
    std::size_t first = std::size_t(std::max(0, fitPolarisationRows));
    for (std::size_t j = 0; j < s; ++j)
        first += intData[j].size();
    return datasets::correctedIntensitySet(intData[s], fitReflections, first);
}

void Fit_window::on_viewCorrected_clicked()
{
    const datasets::CorrectedSet set = correctedSet();
    if (!set.outcome.ok) {
        messages::warn(this, set.outcome.message);
        return;
    }
    if (!dataReductionFactory) {
        messages::error(this, tr("The corrected data set opens in the data-reduction window, which is not "
                                 "available."));
        return;
    }
    QWidget* w = dataReductionFactory(this, QStringLiteral("INT"), set.records, set.path, true);
    // Without a window nothing is noted and the load button stays usable.
    if (!w) return;
    // setcoltoint looks this path up to mark the returned set as not yet written to a file.
    if (!reducedInNoFile.contains(set.path)) reducedInNoFile << set.path;
    dataReductionWindow = w;
    w->show();
    w->raise();
    w->activateWindow();
    // enableLoadButton with "INT" unlocks the button again.
    ui->loadcol->setEnabled(false);
}
