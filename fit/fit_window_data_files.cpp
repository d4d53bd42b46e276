// The fit window's data files: the load buttons and their readers, the writers of the selected set, the
// data-reduction hand-over, moved files of a stored setup and the reload of that setup at opening.
#include "fit_window.h"

#include "ui_fit_window.h"
#include "viewdata.h"

#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "fit/datasets/integration_io.h"
#include "fit/datasets/registry.h"
#include "fit/datasets/savefile.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/regularfile.h"
#include "widgets/file_question.h"

#include <QFile>
#include <QMessageBox>
#include <algorithm>

namespace {

// Keeps the trailing slash, so "/data/a.fli" gives "/data/" and a name without a folder gives an
// empty string.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

// ---- polarimetry lists

void Fit_window::on_loadfli_clicked()
{
    const QString file = fileQuestion.open(this, tr("Open fli file"), lastFliFile, tr("SNP files (*.fli)"));
    if (file.isEmpty()) return;
    lastFliFile = file;
    // A load by button has no stored values to bring along, hence the zeros for wavelength, matrix
    // and axis and the ones for the rest.
    loadfli(file, 0.0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1.0, 1.0, 1.0, -1);
}

// The file is parsed before canAddPolarisationSet is asked, because its content decides whether it
// holds flipping ratios. Polarimetry records go into fliData; flipping ratios go to the
// data-reduction window and come back through setcoltoint.
bool Fit_window::loadfli(const QString& file, double lambda, const Eigen::Matrix3d& UB, const Eigen::Vector3d& axis,
                         double p0, double cellEfficiency, double weight, int index)
{
    dataDirectory = folderOf(file);
    // Cleared before anything can fail, so after a refused load the chooser does not offer
    // reflections of an earlier file.
    ui->cellhkl->clear();
    QByteArray bytes;
    QString why;
    if (!datasets::readBytes(file, bytes, &why)) {
        messages::error(this, why);
        return false;
    }
    const MainValues main = mainValues();
    SetValues set;
    bool fresh = false;
    // Combines the arguments with the main window's values into set; fresh is handed on to
    // addFliData.
    if (!datasets::polarisationSetValues(lambda, UB, axis, p0, cellEfficiency, weight, main, set, fresh, &why)) {
        messages::error(this, why);
        return false;
    }
    FliRead read = datasets::readFli(bytes, file, set, main.currentPhase);
    if (!read.outcome.ok) {
        messages::error(this, datasets::loadMessage(file, read.outcome));
        return false;
    }
    const bool fr = read.variant == QLatin1String("FR");
    if (!datasets::canAddPolarisationSet(fliData, flippingRatioMode, fr, &why)) {
        messages::warn(this, why);
        return false;
    }
    if (fr) {
        if (!dataReductionFactory) {
            messages::error(this, tr("Flipping-ratio lists are reduced in the data-reduction window, which is not "
                                     "available."));
            return false;
        }
        dataReductionWindow = dataReductionFactory(this, QStringLiteral("FR"), read.records, file, false);
        if (dataReductionWindow) {
            dataReductionWindow->show();
            dataReductionWindow->raise();
            dataReductionWindow->activateWindow();
            // Locked while the list is being reduced; enableLoadButton unlocks it for any kind
            // other than "INT".
            ui->loadfli->setEnabled(false);
        }
        return true;
    }
    // This is a message and not a refusal: the set is still added below.
    if (read.outsideStar > 0) messages::error(this, tr("Propagation vector (star) does not match data!"));
    if (!addFliData(file, std::move(read.records), fresh, index, std::move(read.cells), &why)) {
        messages::error(this, why);
        return false;
    }
    {
        // Blocked signals keep listeners from reacting to a cleared or half-filled chooser.
        const QSignalBlocker block(ui->cellhkl);
        ui->cellhkl->clear();
        ui->cellhkl->addItems(read.reflections);
    }
    raise();
    return true;
}

// ---- intensity and flipping-ratio lists

void Fit_window::on_loadint_clicked()
{
    const QString file =
        fileQuestion.open(this, tr("Open int file"), lastIntFile, tr("TK intensity files (*.int)"));
    if (file.isEmpty()) return;
    lastIntFile = file;
    loadint(file, false, QString(), 1.0, false, -1);
}

void Fit_window::on_loadintFR_clicked()
{
    const QString file =
        fileQuestion.open(this, tr("Open int file"), lastFliFile, tr("TK flipping ratio files (*.int)"));
    if (file.isEmpty()) return;
    // Flipping-ratio files share the remembered path with the polarimetry lists, not with the
    // intensity files, although both end in .int.
    lastFliFile = file;
    loadint(file, true, QString(), 1.0, false, -1);
}

// Serves intensity and flipping-ratio lists alike; the flag decides whether the records go to
// addData or addFRData. An empty source marks a load without stored values, and addData and
// addFRData are told so as "interactive".
bool Fit_window::loadint(const QString& file, bool flippingRatios, const QString& source, double weight,
                         bool pureMagnetic, int index)
{
    dataDirectory = folderOf(file);
    QByteArray bytes;
    QString why;
    if (!datasets::readBytes(file, bytes, &why)) {
        messages::error(this, why);
        return false;
    }
    // The caller already says which kind it is, so a clash is found before parsing. Intensity sets
    // live in intData and need no such check.
    if (flippingRatios && !datasets::canAddPolarisationSet(fliData, flippingRatioMode, true, &why)) {
        messages::warn(this, why);
        return false;
    }
    IntRead read = datasets::readInt(bytes, file, flippingRatios, source, weight, pureMagnetic, mainValues());
    if (!read.outcome.ok) {
        messages::error(this, datasets::loadMessage(file, read.outcome));
        return false;
    }
    // As in loadfli, the mismatch is reported and loading goes on.
    if (read.starMismatch) messages::error(this, tr("Propagation vector (star) does not match data!"));
    const bool interactive = source.isEmpty();
    const bool added = flippingRatios ? addFRData(file, std::move(read.records), interactive, index, &why)
                                      : addData(file, std::move(read.records), interactive, index, &why);
    if (!added) {
        messages::error(this, why);
        return false;
    }
    raise();
    return true;
}

// ---- integration files and the data-reduction hand-over

void Fit_window::on_loadcol_clicked()
{
    const QString file = fileQuestion.open(this, tr("Open col file"), lastIntFile,
                                           tr("KESTO/PELK7/PLOX integration files (*.col *.fsq *.sf *.bra)"));
    if (file.isEmpty()) return;
    lastIntFile = file;
    loadcol(file);
}

// Success means that the data-reduction window has opened, not that a set was added: intData stays
// as it is until setcoltoint receives the reduced records.
bool Fit_window::loadcol(const QString& file)
{
    QByteArray bytes;
    QString why;
    if (!datasets::readBytes(file, bytes, &why)) {
        messages::error(this, why);
        return false;
    }
    const IntegrationRead read = datasets::readIntegration(bytes, file);
    if (!read.outcome.ok) {
        messages::error(this, datasets::loadMessage(file, read.outcome));
        return false;
    }
    // The report is a warning about a file that was read, so the hand-over continues after it.
    if (!read.report.isEmpty()) QMessageBox::warning(this, tr("Data reduction"), read.report);
    if (!dataReductionFactory) {
        messages::error(this, tr("Integration files are reduced in the data-reduction window, which is not "
                                 "available."));
        return false;
    }
    dataReductionWindow = dataReductionFactory(this, QStringLiteral("INT"), read.records, file, false);
    if (!dataReductionWindow) return false;
    dataReductionWindow->show();
    dataReductionWindow->raise();
    dataReductionWindow->activateWindow();
    ui->loadcol->setEnabled(false);
    return true;
}

// Takes ownership of the records: each one is copied into the set and then deleted, so the caller
// must not use the pointers afterwards.
void Fit_window::setcoltoint(const QString& kind, const QString& file, std::vector<Rawdata*> records)
{
    Dataset set;
    // Runs ahead of every return, so the records are freed even if the set is refused. Null
    // entries are skipped, and deleting them does nothing.
    for (Rawdata* r : records) {
        if (r) set.push_back(*r);
        delete r;
    }
    QString why;
    const bool ints = kind == QLatin1String("INT");
    // A stored integration file kept while it was reduced is now a set of its own.
    auto& kept = ints ? skippedIntFiles : skippedFliFiles;
    // storeDataSets merges this list with the loaded sets, so an entry left here would put the
    // file into the setup twice.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&file](const auto& s) { return s.second.path == file; }),
               kept.end());
    // A set of flipping ratios cannot join polarimetry sets.
    if (!ints && !datasets::canAddPolarisationSet(fliData, flippingRatioMode, true, &why)) {
        messages::warn(this, why);
        return;
    }
    const bool added = ints ? addData(file, std::move(set), true, -1, &why) : addFRData(file, std::move(set), true, -1, &why);
    if (!added) {
        messages::error(this, why);
        return;
    }
    // The path was noted by on_viewCorrected_clicked for a set made from a fit. Marking it here
    // lets settleSetsInNoFile offer to write it.
    if (ints && reducedInNoFile.contains(file) && !setsInNoFile.contains(file)) setsInNoFile << file;
    raise();
}

void Fit_window::raiseDatared_window()
{
    if (!dataReductionWindow) return;
    dataReductionWindow->raise();
    dataReductionWindow->activateWindow();
}

// Counterpart of the locking done when a data-reduction window opens; anything but "INT" stands
// for the polarimetry button.
void Fit_window::enableLoadButton(const QString& kind)
{
    if (kind == QLatin1String("INT"))
        ui->loadcol->setEnabled(true);
    else
        ui->loadfli->setEnabled(true);
}

// ---- writers of the selected set

void Fit_window::on_savefli_clicked()
{
    // The sign is tested before the cast, because currentFliDataset is -1 while no set is loaded.
    if (currentFliDataset < 0 || std::size_t(currentFliDataset) >= fliData.size() ||
        fliData[std::size_t(currentFliDataset)].empty())
        return;
    const Dataset& set = fliData[std::size_t(currentFliDataset)];
    // The ending of the first record's path picks the dialog's title and filter; here the case
    // matters, unlike in fromListFile.
    const bool fli = set.front().path.endsWith(QLatin1String("fli"));
    const QString file = fli ? fileQuestion.save(this, QStringLiteral("Save fli-file..."),
                                                 host->openDirectory(), QStringLiteral("*.fli"))
                             : fileQuestion.save(this, QStringLiteral("Save int-file..."),
                                                 host->openDirectory(), QStringLiteral("*.int"));
    // Brings the window back to the front after the dialog, also when it was cancelled, since the
    // empty name is tested afterwards.
    raise();
    activateWindow();
    if (file.isEmpty()) return;
    QByteArray bytes;
    // The text is built in memory first, so a set the writer refuses leaves the chosen file
    // untouched. At least one phase must exist, as front() is taken.
    const Outcome o =
        datasets::writePolarisationSet(set, flippingRatioMode, file, session->phases().front(), bytes);
    QString why;
    if (!o.ok)
        messages::error(this, o.message);
    else if (!datasets::saveBytes(file, bytes, &why))
        messages::error(this, why);
}

// Answers whether the window may go: true when nothing is pending, when all pending sets were
// written or when the user drops them; false on Cancel or a failed write.
bool Fit_window::settleSetsInNoFile()
{
    // Indices are kept instead of copies; intData must not change until the writing loop is
    // through.
    std::vector<std::size_t> held;
    QStringList names;
    for (std::size_t i = 0; i < intData.size(); ++i)
        if (!intData[i].empty() && setsInNoFile.contains(intData[i].front().path)) {
            held.push_back(i);
            names << intData[i].front().path;
        }
    if (held.empty()) return true;
    QMessageBox box(QMessageBox::Warning, tr("Data set not in a file"),
                    tr("These intensity sets came from the data reduction and are in no file; the fit "
                       "setup names them by these files:\n%1")
                        .arg(names.join(QLatin1Char('\n'))),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Do you want to write them to these files, so that the fit setup loads them "
                              "again? No drops them with this window; Cancel keeps the window open."));
    box.setDefaultButton(QMessageBox::Yes);
    switch (ask(box)) {
    case QMessageBox::Yes:
        // Each path loses its mark as soon as its file is written. If the second of three sets
        // fails, the first is done and the other two stay marked for the next attempt.
        for (std::size_t i : held) {
            const Dataset& set = intData[i];
            const QString file = set.front().path;
            QByteArray bytes;
            const Outcome o = datasets::writeInt(set, session->phases().front(), bytes);
            // Starts with the writer's message; if the writing succeeded but the saving fails,
            // saveBytes puts its own reason here.
            QString why = o.message;
            if (!o.ok || !datasets::saveBytes(file, bytes, &why)) {
                messages::error(this, why); // the set stays held, and the window with it
                return false;
            }
            setsInNoFile.removeAll(file);
        }
        return true;
    // The marks are left in place, as no file has been written.
    case QMessageBox::No:
        return true;
    // Takes Cancel as well as any other way of leaving the box.
    default:
        return false;
    }
}

void Fit_window::on_saveint_clicked()
{
    // With no row selected the first set is taken; if there is none, the size test below ends the
    // call.
    const int row = ui->loadedInts->currentRow() < 0 ? 0 : ui->loadedInts->currentRow();
    if (std::size_t(row) >= intData.size() || intData[std::size_t(row)].empty()) return;
    const QString file = fileQuestion.save(this, QStringLiteral("Save int-file..."), host->openDirectory(),
                                           QStringLiteral("*.int"));
    raise();
    activateWindow();
    if (file.isEmpty()) return;
    QByteArray bytes;
    const Outcome o = datasets::writeInt(intData[std::size_t(row)], session->phases().front(), bytes);
    QString why;
    // The last branch is reached only after the bytes were saved. Saving under another name keeps
    // the mark, because the setup still names the old path.
    if (!o.ok)
        messages::error(this, o.message);
    else if (!datasets::saveBytes(file, bytes, &why))
        messages::error(this, why);
    else if (file == intData[std::size_t(row)].front().path)
        setsInNoFile.removeAll(file); // written where the setup names it
}

// ---- viewers and the pure-magnetic flag

void Fit_window::on_viewfli_clicked()
{
    // currentRow() is -1 without a selection, which becomes the first set.
    const int row = std::max(0, ui->loadedFlis->currentRow());
    if (std::size_t(row) >= fliData.size()) return;
    auto* view = new ViewData(this, flippingRatioMode ? "FRs" : "fli", row);
    // Remembered so that correctCurrentSet can close the viewer once the set it may show has been
    // replaced.
    viewDataWindow = view;
    view->show();
    view->raise();
    view->activateWindow();
}

void Fit_window::on_viewint_clicked()
{
    const int row = std::max(0, ui->loadedInts->currentRow());
    if (std::size_t(row) >= intData.size()) return;
    auto* view = new ViewData(this, "int", row);
    viewDataWindow = view;
    view->show();
    view->raise();
    view->activateWindow();
}

void Fit_window::on_puremag_clicked(bool checked)
{
    const int row = ui->loadedInts->currentRow();
    if (row < 0 || std::size_t(row) >= intData.size()) return;
    // Every record gets the flag. storeDataSets then saves the set's first record, and
    // reloadStoredDataSets passes its flag back to loadint, so the choice survives reopening.
    for (Rawdata& r : intData[std::size_t(row)])
        r.purelyMagnetic = checked;
    setupChanged = true;
    storeDataSets();
}

// ---- moved files and the stored setup

namespace {

// Plain literals, passed through tr() when the dialog opens.
struct LocateKind
{
    const char* kind;
    const char* title;
    const char* filter;
};

const LocateKind* locateKind(const QString& kind)
{
    // Static, so the returned pointer stays valid after the call. The "multi" kinds repeat the
    // titles and filters of the plain ones; the difference lies in locateDataFile, which loads
    // nothing for them.
    static const LocateKind kinds[] = {
        {"int", "Open int file", "TK intensity files (*.int)"},
        {"col", "Open col file", "KESTO/PELK7/PLOX integration files (*.col *.fsq *.sf *.bra)"},
        {"FR", "Open int file", "TK flipping ratio files (*.int)"},
        {"fli", "Open fli file", "SNP files (*.fli)"},
        {"multiInt", "Open int file", "TK intensity files (*.int)"},
        {"multiCol", "Open col file", "KESTO/PELK7/PLOX integration files (*.col *.fsq *.sf *.bra)"},
        {"multiFR", "Open int file", "TK flipping ratio files (*.int)"},
        {"multiFli", "Open fli file", "SNP files (*.fli)"},
    };
    for (const LocateKind& k : kinds)
        if (kind == QLatin1String(k.kind)) return &k;
    // Null marks an unknown kind, for which locateDataFile neither asks for a file nor loads one.
    return nullptr;
}

} // namespace

// Checks that the file can be opened and otherwise lets the user point to another. Plain kinds are
// loaded here as well; for a "multi" kind the caller loads the file itself with the stored values.
// fileName changes only when the result is true.
bool Fit_window::locateDataFile(QString& fileName, const QString& kind)
{
    const LocateKind* k = locateKind(kind);
    QString path = fileName;
    // A pipe is never opened here: opening it would wait for a writer.
    const QString notFile = regularfile::notRegular(path);
    QFile probe(path);
    // The short circuit matters: open() is tried only if notFile is empty.
    if (!notFile.isEmpty() || !probe.open(QIODevice::ReadOnly)) {
        messages::error(this, !notFile.isEmpty() ? notFile
                                                 : tr("Could not open file %1: %2").arg(path, probe.errorString()));
        if (!k) return false;
        // A chosen replacement is not probed again; the loader that reads it reports its own
        // errors.
        path = fileQuestion.open(this, tr(k->title), fileName, tr(k->filter));
        if (path.isEmpty()) return false;
    }
    if (!k) return false;
    // Stays true for the "multi" kinds, so their found or replaced path goes back to the caller.
    bool loaded = true;
    if (kind == QLatin1String("int"))
        loaded = loadint(path, false, QString(), 1.0, false, -1);
    else if (kind == QLatin1String("FR"))
        loaded = loadint(path, true, QString(), 1.0, false, -1);
    else if (kind == QLatin1String("col"))
        loaded = loadcol(path);
    else if (kind == QLatin1String("fli"))
        loaded = loadfli(path, 0.0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1.0, 1.0, 1.0, -1);
    if (loaded) fileName = path;
    return loaded;
}

// Runs through the stored records, loads what can be loaded and keeps the rest in the skipped
// lists, from which storeDataSets puts them back into the setup. Polarisation sets come first,
// then intensities.
void Fit_window::reloadStoredDataSets()
{
    skippedFliFiles.clear();
    skippedIntFiles.clear();
    unloadedDataFiles.clear();
    // A copy, because storeDataSets rewrites the session's setup, while the loops below must see
    // it as it was stored.
    const fitsession::StoredSetup stored = session->setup();
    // The position in the stored list goes along, so that the record can return to its old place.
    auto skip = [this](std::vector<std::pair<std::size_t, Rawdata>>& list, std::size_t at, const Rawdata& r) {
        list.emplace_back(at, r);
        unloadedDataFiles << r.path;
    };
    // Polarisation sets: each stored record is one set; a file not found or not read is skipped.
    if (stored.fliFiles.size() >= 2) {
        // Two or more records are loaded one by one with their own stored values; a single set
        // takes the branch below and is loaded by locateDataFile from its path.
        for (std::size_t i = 0; i < stored.fliFiles.size(); ++i) {
            const Rawdata& r = stored.fliFiles[i];
            QString path = r.path;
            const bool fli = path.right(3) == QLatin1String("fli");
            // May replace path with the user's choice, while r keeps the stored name.
            bool ok = locateDataFile(path, fli ? QStringLiteral("multiFli") : QStringLiteral("multiFR"));
            if (ok)
                ok = fli ? loadfli(path, r.wavelength, r.UBmatrix, r.verticalAxis, r.polarization, r.cellEfficiency,
                                   r.weight, -1)
                         : loadint(path, true, QString(), 1.0, false, -1);
            // The stored record is kept with its old path, even if the user chose another file
            // that then failed to load.
            if (!ok) skip(skippedFliFiles, i, r);
        }
    } else if (!stored.fliFile.isEmpty()) {
        QString path = stored.fliFile;
        // A stored name ending in .int is read as flipping ratios, anything else as a polarimetry
        // list.
        const QString kind = path.endsWith(QLatin1String(".int")) ? QStringLiteral("FR") : QStringLiteral("fli");
        if (!locateDataFile(path, kind)) {
            // The front record keeps its stored values if there is one; otherwise a blank record
            // carries just the path.
            Rawdata r = stored.fliFiles.empty() ? Rawdata() : stored.fliFiles.front();
            r.path = stored.fliFile;
            skip(skippedFliFiles, 0, r);
        }
    }
    // The last loaded set becomes current; with none the result is -1, which the button handlers
    // test for.
    currentFliDataset = int(fliData.size()) - 1;
    // Intensity sets; integration files go to the data-reduction window and are kept as stored.
    if (stored.intFiles.size() >= 2) {
        for (std::size_t i = 0; i < stored.intFiles.size(); ++i) {
            const Rawdata& r = stored.intFiles[i];
            QString path = r.path;
            const bool ints = path.right(3) == QLatin1String("int");
            bool ok = locateDataFile(path, ints ? QStringLiteral("multiInt") : QStringLiteral("multiCol"));
            if (ok) ok = ints ? loadint(path, false, r.source, r.weight, r.purelyMagnetic, -1) : loadcol(path);
            // An integration file lands in the skipped list even when it opened, because its set
            // does not exist until the reduction is finished. setcoltoint removes the entry then.
            if (!ok || !ints) skip(skippedIntFiles, i, r);
            // skip() has just appended the path to the warning list. The file did open in the
            // data-reduction window, so it is taken off the warning but stays in skippedIntFiles.
            if (ok && !ints) unloadedDataFiles.removeLast();
        }
    } else if (!stored.intFile.isEmpty()) {
        QString path = stored.intFile;
        const bool ints = path.right(3) == QLatin1String("int");
        const bool ok = locateDataFile(path, ints ? QStringLiteral("int") : QStringLiteral("col"));
        if (!ok || !ints) {
            Rawdata r = stored.intFiles.empty() ? Rawdata() : stored.intFiles.front();
            r.path = stored.intFile;
            skip(skippedIntFiles, 0, r);
            // Same as above for a single file: no warning, but the record is kept.
            if (ok) unloadedDataFiles.removeLast();
        }
    }
    currentIntDataset = int(intData.size()) - 1;
    if (fliData.empty()) setPolGUI(QStringLiteral("none"));
    // If nothing was loaded the setup is not rewritten, and the stored entries stay exactly as
    // they were.
    if (!fliData.empty() || !intData.empty()) storeDataSets();
    if (!unloadedDataFiles.isEmpty())
        messages::warn(this, tr("These data files were not loaded; the fit setup keeps them unchanged:\n%1")
                                 .arg(unloadedDataFiles.join(QLatin1Char('\n'))));
}

// Rebuilds the setup's file lists from the loaded sets and the skipped records. A loaded set is
// represented by its first record alone, so values that must survive reopening have to be in that
// one.
void Fit_window::storeDataSets()
{
    if (!session) return;
    auto build = [](const std::vector<Dataset>& sets, const std::vector<std::pair<std::size_t, Rawdata>>& skipped) {
        std::vector<Rawdata> out;
        // Only sets read from one list or integration file can be read again; raw runs cannot.
        static const QStringList suffixes = {".fli", ".int", ".col", ".fsq", ".sf", ".bra"};
        for (const Dataset& set : sets)
            if (!set.empty() && std::any_of(suffixes.begin(), suffixes.end(), [&set](const QString& x) {
                    return set.front().path.endsWith(x, Qt::CaseInsensitive);
                }))
                out.push_back(set.front());
        // Puts skipped records back at their stored positions: loaded A and C with B skipped at 1
        // give A, B, C. The minimum caps the position at the end, so position 3 in a list of two
        // appends. The skipped list is in ascending order, so earlier insertions shift the later
        // ones into place.
        for (const auto& [at, record] : skipped)
            out.insert(out.begin() + std::ptrdiff_t(std::min(at, out.size())), record);
        return out;
    };
    fitsession::StoredSetup& setup = session->setup();
    setup.fliFiles = build(fliData, skippedFliFiles);
    setup.intFiles = build(intData, skippedIntFiles);
    // The single-file names follow the first entry, or become empty when no set is left;
    // reloadStoredDataSets uses them when fewer than two records are stored.
    setup.fliFile = setup.fliFiles.empty() ? QString() : setup.fliFiles.front().path;
    setup.intFile = setup.intFiles.empty() ? QString() : setup.intFiles.front().path;
    setup.refineFlippingRatios = flippingRatioMode;
}
