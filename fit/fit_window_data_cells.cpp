// Raw runs, the 3He cells of a polarimetry set and the spin-filter correction: Load Numors, Apply, the
// efficiency switch and the cell viewer.
#include "fit_window.h"

#include "cellpol.h"
#include "ui_fit_window.h"

#include "fit/datasets/correction.h"
#include "fit/datasets/rawrun_io.h"
#include "fit/datasets/registry.h"
#include "fit/datasets/savefile.h"
#include "widgets/messages.h"
#include "widgets/file_question.h"

#include <QInputDialog>

namespace {

// A polarimetry set read from a list file (its cells came with it); raw-run records name their runs.
bool fromListFile(const Dataset& set)
{
    // The first record speaks for the whole set, and the match ignores case, so "a.FLI" counts as
    // well. An empty set must be turned away beforehand, as on_apply_clicked does, because front()
    // needs a record.
    return set.front().path.endsWith(QLatin1String(".fli"), Qt::CaseInsensitive);
}

} // namespace

// A cancelled dialog gives an empty list and returns before lastFliFile is overwritten, so the
// remembered file survives.
void Fit_window::on_loadnumors_clicked()
{
    const QStringList files = fileQuestion.openSeveral(this, tr("Open files"), lastFliFile, tr("NUMORs (*)"));
    if (files.isEmpty()) return;
    lastFliFile = files.front();
    loadRawRuns(files);
}

// Needs at least one file, since files.front() is read at once. The steps before addFliData work
// on local values, so a refusal there leaves fliData as it was, although dataDirectory has already
// moved.
bool Fit_window::loadRawRuns(const QStringList& files)
{
    const int slash = files.front().lastIndexOf(QLatin1Char('/'));
    // The slash is kept: "/data/run/0012" gives "/data/run/", and a bare name gives an empty
    // string.
    dataDirectory = slash < 0 ? QString() : files.front().left(slash + 1);
    QString why;
    // Asked before reading, so a clash with the loaded kind of set costs no file access.
    if (!datasets::canAddPolarisationSet(fliData, flippingRatioMode, false, &why)) {
        messages::warn(this, why);
        return false;
    }
    // Every run is held in memory before parsing starts; one unreadable file rejects the whole
    // selection.
    std::vector<std::pair<QString, QByteArray>> contents;
    for (const QString& f : files) {
        QByteArray bytes;
        if (!datasets::readBytes(f, bytes, &why)) {
            messages::error(this, why);
            return false;
        }
        contents.emplace_back(f, bytes);
    }
    const MainValues main = mainValues();
    SetValues values;
    bool fresh = false;
    // No wavelength, matrix or axis is handed in, just zeros; p0 and the cell efficiency come from
    // the main window's values and the weight is 1.
    if (!datasets::polarisationSetValues(0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), main.p0,
                                         main.cellEfficiency, 1.0, main, values, fresh, &why)) {
        messages::error(this, why);
        return false;
    }
    RawRunsRead read = datasets::readRawRuns(contents, values);
    if (!read.outcome.ok) {
        messages::error(this, read.outcome.message); // it names the run and its line
        return false;
    }
    // Each record keeps the path of its own run: the correction reads the runs again.
    if (!addFliData(QString(), std::move(read.records), true, -1, {}, &why)) {
        messages::error(this, why);
        return false;
    }
    // Records that the data came from raw runs; correctCurrentSet carries this flag past the
    // adding of a merged set.
    polarisationFromFile = false;
    {
        // Signals are held back while the chooser fills. Unlike loadfli, this keeps the existing
        // entries, and findText stops a reflection from appearing twice.
        const QSignalBlocker block(ui->cellhkl);
        for (const QString& text : read.reflections)
            if (ui->cellhkl->findText(text) < 0) ui->cellhkl->addItem(text);
    }
    ui->apply->setEnabled(true);
    if (!read.skippedFiles.isEmpty())
        messages::warn(this, tr("These runs were skipped (their check value is not 21):\n%1")
                                 .arg(read.skippedFiles.join(QLatin1Char('\n'))));
    return true;
}

void Fit_window::on_useeff_clicked(bool checked)
{
    // Switching the efficiencies on clears and locks the merge option; switching them off unlocks
    // it but does not bring the old tick back.
    if (checked) ui->mergerep->setChecked(false);
    ui->mergerep->setEnabled(!checked);
}

// Checks, calibration and the question for the target all come before correctCurrentSet, which
// does the storing. Cancelling the question therefore drops the calibration and leaves the set
// alone.
void Fit_window::on_apply_clicked()
{
    // The row is -1 when no set is loaded, so the sign is tested before the cast to an unsigned
    // index.
    const int row = currentFliDataset;
    if (flippingRatioMode || row < 0 || std::size_t(row) >= fliData.size() || fliData[std::size_t(row)].empty())
        return;
    const Dataset& set = fliData[std::size_t(row)];
    Eigen::Vector3d Pi, Pf;
    if (!datasets::directionOf(ui->cellhkl_pi->currentText(), Pi) ||
        !datasets::directionOf(ui->cellhkl_pf->currentText(), Pf) || ui->cellhkl->currentText().isEmpty()) {
        messages::warn(this, tr("Choose the calibration reflection and its two polarisation directions."));
        return;
    }
    // The first record's wavelength is used for the calibration of the whole set. The negated
    // comparison below also rejects NaN, which a plain "lambda <= 0" would let through.
    const double lambda = set.front().wavelength;
    // The cells' transmission goes with the wavelength: without one there is nothing to correct with.
    if (!(lambda > 0)) {
        messages::warn(this, tr("The set has no wavelength: give it one with Change wavelength on its menu."));
        return;
    }
    const bool fromFile = fromListFile(set);
    // he3Cells may be shorter than fliData, because correctCurrentSet grows it on demand; a
    // missing entry counts as no cells.
    const std::vector<He3Cell> fileCells =
        std::size_t(row) < he3Cells.size() ? he3Cells[std::size_t(row)] : std::vector<He3Cell>{};
    const datasets::Calibration calibrated =
        datasets::calibrateCells(set, fileCells, fromFile, ui->cellhkl->currentText(), Pi, Pf, lambda);
    if (!calibrated.outcome.ok) {
        messages::error(this, calibrated.outcome.message);
        return;
    }
    if (!calibrated.warning.isEmpty()) messages::warn(this, calibrated.warning);
    // With the efficiencies switched on, the set's own polarisation is passed on without a
    // question. Otherwise the user picks a value from 0 to 1 with three decimals, starting from
    // p0.
    double target = set.front().polarization;
    if (!ui->useeff->isChecked()) {
        bool ok = false;
        target = QInputDialog::getDouble(this, tr("He3 efficiency correction"), tr("Correct to p<sub>0</sub>:"),
                                         mainValues().p0, 0, 1, 3, &ok);
        if (!ok) return;
    }
    QString why;
    if (!correctCurrentSet(calibrated, target, &why)) {
        messages::error(this, why);
        return;
    }
    // Reached after a successful correction; loadRawRuns enables Apply again.
    ui->apply->setEnabled(false);
    ui->viewcell->setEnabled(true);
    updateDatasetNames(QStringLiteral("fli"));
}

// Expects currentFliDataset to be a valid row, which on_apply_clicked has checked. A failed
// correction returns before any member is changed.
bool Fit_window::correctCurrentSet(const datasets::Calibration& calibrated, double target, QString* why)
{
    const int row = currentFliDataset;
    const Dataset& set = calibrated.records;
    // Sets from a list file get an empty reader; for the others the reader opens the run named by
    // a record's path and extracts its sums. It passes no message pointer, so a failure shows as
    // false alone.
    const datasets::RawReader readRaw = fromListFile(set) ? datasets::RawReader()
                                                          : [](const QString& path, QByteArray& bytes) {
                                                                Eigen::VectorXd sums;
                                                                return datasets::readBytes(path, bytes, nullptr) &&
                                                                       datasets::rawRunSums(bytes, sums, nullptr);
                                                            };
    datasets::CorrectionResult r =
        datasets::correctAndMerge(set, calibrated.cells, target, set.front().wavelength, ui->useeff->isChecked(),
                                  ui->mergerep->isChecked(), readRaw);
    if (!r.outcome.ok) {
        if (why) *why = r.outcome.message;
        return false;
    }
    // Growing to row + 1 makes the row a valid index: with one entry and row 2 the size becomes 3,
    // and entry 1 stays an empty cell list.
    if (std::size_t(row) >= he3Cells.size()) he3Cells.resize(std::size_t(row) + 1);
    he3Cells[std::size_t(row)] = calibrated.cells;
    // These two variants replace the set in its own row, so the new records must carry that row as
    // their datasetIndex.
    if (r.variant == datasets::Correction::Efficiencies || r.variant == datasets::Correction::InPlace) {
        for (std::size_t i = 0; i < r.records.size(); ++i)
            r.records[i].datasetIndex = row;
        fliData[std::size_t(row)] = std::move(r.records);
    } else {
        // The calibrated cell indices stay with the measured set; the merged one is a new set.
        Dataset measured = calibrated.records;
        for (Rawdata& m : measured)
            m.datasetIndex = row;
        fliData[std::size_t(row)] = std::move(measured);
        // The flag is noted before addFliData and written back after it, so adding the merged set
        // does not alter where the data is said to come from.
        const bool rawRuns = !polarisationFromFile;
        if (!addFliData(QString(), std::move(r.records), true, -1, {}, why)) return false;
        polarisationFromFile = !rawRuns;
    }
    // Open viewers may still show the values just replaced.
    if (cellPolWindow) cellPolWindow->close();
    if (viewDataWindow) viewDataWindow->close();
    setupChanged = true;
    return true;
}

void Fit_window::on_viewcell_clicked()
{
    if (currentFliDataset < 0 || std::size_t(currentFliDataset) >= he3Cells.size() ||
        he3Cells[std::size_t(currentFliDataset)].empty())
        return;
    auto* w = new CellPol(this);
    // Kept so that correctCurrentSet can close the window when the cells change.
    cellPolWindow = w;
    w->show();
    w->raise();
    w->activateWindow();
}
