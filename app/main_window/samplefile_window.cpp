// File > Save and Save as, the file questions of the sample-file commands, and the recent files they keep.
#include "mainwindow.h"

#include "formats/samplefile.h"
#include "ui_mainwindow.h"

#include "app/document/phase_edit.h"
#include "app/document/structure_sites_calc.h"
#include "widgets/held_work.h"
#include "widgets/messages.h"
#include "widgets/settings_store.h"
#include "fit/datasets/rawdata.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <new>

namespace {

SampleDataSet dataSetOf(const Rawdata& r)
{
    SampleDataSet d;
    d.path = r.path;
    d.source = r.source;
    d.wavelength = r.wavelength;
    d.weight = r.weight;
    d.polarization = r.polarization;
    d.cellEfficiency = r.cellEfficiency;
    d.UBmatrix = r.UBmatrix;
    d.verticalAxis = r.verticalAxis;
    d.purelyMagnetic = r.purelyMagnetic;
    return d;
}

SampleSettings settingsOf(const App_settings& a)
{
    SampleSettings s;
    s.cstype = a.cstype;
    s.p0 = a.p0;
    s.celleff = a.celleff;
    s.maxiter = a.maxiter;
    s.convcrit = a.convcrit;
    s.ignoreSCphases = a.ignoreSCphases;
    s.useMultipolesWithInts = a.useMultipolesWithInts;
    s.profileRange = a.profileRange;
    s.calcPatternExcl = a.calcPatternExcl;
    s.constrainLattice = a.constrainLattice;
    s.constrainKvec = a.constrainKvec;
    s.instrument = a.instrument;
    s.axesScale = a.axesScale;
    s.axesDx = a.axesDx;
    s.axesDy = a.axesDy;
    s.axesFontSize = a.axesFontSize;
    s.aDx = a.aDx;
    s.aDy = a.aDy;
    s.bDx = a.bDx;
    s.bDy = a.bDy;
    s.cDx = a.cDx;
    s.cDy = a.cDy;
    s.legendScale = a.legendScale;
    s.legendDx = a.legendDx;
    s.legendDy = a.legendDy;
    s.legendFontSize = a.legendFontSize;
    s.legendLabelDx = a.legendLabelDx;
    s.legendLabelDy = a.legendLabelDy;
    return s;
}

// The folder of a path with its final slash; empty for a bare name.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

QString MainWindow::chooseFile(const QString& caption, const QString& start, const QString& filter, bool save)
{
    if (askFileName) return askFileName(caption, start, filter, save);
    return save ? QFileDialog::getSaveFileName(this, caption, start, filter)
                : QFileDialog::getOpenFileName(this, caption, start, filter);
}

SampleFile MainWindow::sampleFileRecord() const
{
    SampleFile m;
    for (const MagMode* p : project.phases())
        m.phases.push_back(std::make_unique<MagMode>(*p));
    for (const PowderPattern* p : project.powderPatterns())
        m.powderPatterns.push_back(std::make_unique<PowderPattern>(*p));
    m.linkPatterns();
    m.userDefinedElements = project.userDefinedElements();
    m.settings = settingsOf(settings);
    m.view = viewState();

    // The model's values: a wavelength or axis typed and not applied is no more saved than a typed cell.
    m.wavelength = project.wavelength();
    m.orientationMatrix = project.orientationMatrix();
    m.verticalSampleAxis = project.verticalSampleAxis();

    m.fitWeight = project.fitWeight();
    m.refineNuclear = project.refineNuclear();
    m.purelyMagnetic = project.purelyMagnetic();
    m.refineFlippingRatios = project.refineFlippingRatios();
    m.useMultipoles = project.useMultipoles();
    m.fliFile = project.fliFile();
    m.intFile = project.intFile();
    for (const Rawdata* r : project.fliFiles())
        if (r) m.fliFiles.push_back(dataSetOf(*r));
    for (const Rawdata* r : project.intFiles())
        if (r) m.intFiles.push_back(dataSetOf(*r));
    m.fitConstraints = project.fitConstraints();
    m.fitConstraints.resize(m.phases.size());
    m.fitResults = project.fitResults();
    m.fitLayout = project.fitLayout(); // the result's own blocks index it
    m.batchFitResults = project.batchFitResults();
    m.renumberFitParameters();
    return m;
}

SampleViewState MainWindow::viewState() const
{
    SampleViewState view;
    const QDoubleSpinBox* ends[] = {ui->box_amin, ui->box_amax, ui->box_bmin,
                                    ui->box_bmax, ui->box_cmin, ui->box_cmax};
    for (std::size_t i = 0; i < 6; ++i)
        view.cellBoundaries[i] = ends[i]->value();
    view.rotationMatrix = structureView->trackball.getRotationMatrix().linear();
    const GLWidget::Box box = structureView->getbox();
    // A view that never drew (the 3-D views off, or not shown yet) has fitted no box: the one the window
    // holds (the file's, or the default) is written, and read back.
    if (box[1] > box[0] && box[3] > box[2])
        view.visibleBox = {{box[0], box[1], box[2], box[3]}};
    else
        view.visibleBox = {{viewBox.xmin, viewBox.xmax, viewBox.ymin, viewBox.ymax}};
    return view;
}

bool MainWindow::saveSampleFile(const QString& path)
{
    SampleFileResult r;
    try {
        // The record copies the phases and the text is made whole before the file is written: running
        // short on the way writes nothing.
        r = ::saveSampleFile(sampleFileRecord(), path);
    } catch (const std::bad_alloc&) {
        r = SampleFileResult();
        r.message = tr("There is not enough memory to save the model: %1 was not written, and the model "
                       "is kept as it is.")
                        .arg(QDir::toNativeSeparators(path));
    }
    if (!r.ok) {
        messages::error(this, r.message);
        return false;
    }
    noteRecentFile(path);
    project.markSaved();
    return true;
}

bool MainWindow::panelsHoldTypedValues()
{
    const MagMode* shown = shownPhase();
    if (!shown) return false;
    try {
        phaseedit::PhaseEdit typed = readForm();
        const phaseedit::PhaseEdit stored = recordOfPhase(*shown);
        // Two empty tables of irrep assignments say the same, whatever their columns.
        if (typed.componentIrreps.rows() == 0 && stored.componentIrreps.rows() == 0)
            typed.componentIrreps = stored.componentIrreps;
        // A site as the commit keeps it: its label's table key, its position's exact fractions.
        for (phaseedit::SiteRow& row : typed.sites) {
            if (!row.recognised) continue;
            row.label = QString::fromStdString(sitecalc::elementKey(row.label));
            for (int i = 0; i < 3; ++i)
                row.position[i] = makeExactFraction(row.position[i]);
        }
        if (phaseedit::sameRecord(typed, stored)) return false;
        if (typed.wavelength != stored.wavelength || typed.verticalAxis != stored.verticalAxis) return true;
        // Other values the commit writes in its own form: whether an Apply would change the phase decides,
        // tried on a copy.
        if (!phaseedit::check(typed, phaseedit::holdsSites(typed, *shown)).isEmpty()) return true;
        MagMode trial(*shown);
        if (!phaseedit::commit(trial, typed, {&project.userDefinedElements(), &magneticSpaceGroups}).refused.isEmpty())
            return true;
        return !phaseedit::sameRecord(recordOfPhase(trial), stored);
    } catch (const std::bad_alloc&) {
        return true; // not known: asked, and the person decides
    }
}

bool MainWindow::settleTypedValues()
{
    if (!panelsHoldTypedValues()) return true;
    int answer = QMessageBox::Cancel;
    if (typedValuesAnswer) {
        answer = typedValuesAnswer();
    } else {
        QMessageBox box(QMessageBox::Warning, tr("Values not applied"),
                        tr("The panels hold values that were typed and not applied to the model."),
                        QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setInformativeText(tr("Do you want to apply them first? Discard shows the model in the panels "
                                  "again."));
        box.setDefaultButton(QMessageBox::Apply);
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        answer = box.exec();
    }
    if (answer == QMessageBox::Apply) return applyPanels(); // refused: said why, and the command waits
    if (answer != QMessageBox::Discard) return false;
    if (const MagMode* shown = shownPhase()) {
        fillForm(*shown);
        wireSpinBoxes();
    }
    return true;
}

bool MainWindow::settleToolWindowWork()
{
    // An answer may end another window (an accept closes the viewers of the old copies).
    std::vector<QPointer<QWidget>> open;
    for (const auto& w : toolWindows.everyOpen())
        open.emplace_back(w.second);
    for (const QPointer<QWidget>& w : open)
        if (auto* work = dynamic_cast<HeldWork*>(w.data()); work && !work->settleHeldWork()) return false;
    return true;
}

bool MainWindow::settleUnsavedChanges()
{
    // The typed values first: a tool window's accept refills the panels from the model.
    if (!settleTypedValues() || !settleToolWindowWork()) return false;
    if (!project.isModified()) return true;
    int answer = QMessageBox::Cancel;
    if (unsavedChangesAnswer) {
        answer = unsavedChangesAnswer();
    } else {
        QMessageBox box(QMessageBox::Warning, tr("Unsaved changes"),
                        tr("The model was changed since it was last opened or saved."),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setInformativeText(tr("Do you want to save the changes?"));
        box.setDefaultButton(QMessageBox::Save);
        // Above the tool windows that stay on top, which the command would close.
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        answer = box.exec();
    }
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    on_actionSave_triggered();
    return !project.isModified(); // a cancelled or failed save keeps the model and the command waits
}

void MainWindow::on_actionSave_triggered()
{
    // What the panels show is what a person expects the file to hold.
    if (!settleTypedValues()) return;
    // After a reset the name is the last folder, after a CIF import the CIF file: neither takes XML.
    const QFileInfo target(project.fileName());
    if (project.fileName().isEmpty() || target.isDir() ||
        samplefile::fileKind(project.fileName()) != samplefile::FileKind::SampleFile) {
        on_actionSave_as_triggered();
        return;
    }
    saveSampleFile(project.fileName());
}

namespace {

// The name Save as proposes: a CIF file read last gives its name with the sample file's suffix, so the
// file is neither asked to be replaced nor written as "name.cif.xml".
QString proposedSampleName(const QString& current)
{
    if (samplefile::fileKind(current) != samplefile::FileKind::Cif) return current;
    const QFileInfo info(current);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
}

} // namespace

void MainWindow::on_actionSave_as_triggered()
{
    if (!settleTypedValues()) return;
    QString name = chooseFile(tr("Save Quorvex file..."), proposedSampleName(project.fileName()),
                              QStringLiteral("*.xml"), true);
    if (name.isEmpty()) return;
    // A name already ending in .xml, in any case, is kept as typed.
    if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) name += QLatin1String(".xml");
    if (!saveSampleFile(name)) return;
    project.setFileName(name);
    raise();
    activateWindow();
    ui->actionSave->setEnabled(true);
}

// ---- recent files

void MainWindow::noteRecentFile(const QString& path)
{
    QStringList recent;
    for (const auto& entry : settings.recentFiles)
        recent << entry.second;
    recent = samplefile::updatedRecentFiles(recent, path);
    settings.recentFiles.clear();
    for (int k = 0; k < recent.size(); ++k)
        settings.recentFiles[k + 1] = recent[k];
    opendir = folderOf(path);
    rebuildRecentFilesMenu();
    storeRecentFiles();
}

void MainWindow::storeRecentFiles()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    for (int k = 1; k <= 5; ++k) {
        const auto it = settings.recentFiles.find(k);
        s.setValue(QStringLiteral("recentFiles/file%1").arg(k), it == settings.recentFiles.end() ? QString() : it->second);
    }
    s.setValue(QStringLiteral("opendir"), opendir);
    s.endGroup();
    s.sync();
}
