// File > Open, Open recent and "Load from file": the file is read and checked whole, and only then does
// the model change. Each phase is made what the apply step makes of it, without the panels, and the
// model operation installs and shows them.
#include "mainwindow.h"

#include "app/document/phase_edit.h"
#include "shown_values.h"

#include "formats/samplefile.h"
#include "app/document/spacegroup_entry.h"
#include "app/document/structure_calc.h"
#include "app/document/structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "fit/datasets/rawdata.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"

#include <QSignalBlocker>
#include <algorithm>
#include <new>

// What the window holds is what a sample file stores and reads back.
static_assert(samplefile::kMaxPhaseSites == sitetable::kLoadedSites, "the window and the sample file hold as many sites");

namespace {

const char* const openFilter = QT_TRANSLATE_NOOP("MainWindow", "Quorvex sample files (*.xml *.cif *.mcif)");

Rawdata rawdataOf(const SampleDataSet& d)
{
    Rawdata r;
    r.path = d.path;
    r.source = d.source;
    r.wavelength = d.wavelength;
    r.weight = d.weight;
    r.polarization = d.polarization;
    r.cellEfficiency = d.cellEfficiency;
    r.UBmatrix = d.UBmatrix;
    r.verticalAxis = d.verticalAxis;
    r.purelyMagnetic = d.purelyMagnetic;
    return r;
}

void takeSettings(App_settings& a, const SampleSettings& s)
{
    a.cstype = s.cstype;
    a.p0 = s.p0;
    a.celleff = s.celleff;
    a.maxiter = s.maxiter;
    a.convcrit = s.convcrit;
    a.ignoreSCphases = s.ignoreSCphases;
    a.useMultipolesWithInts = s.useMultipolesWithInts;
    a.profileRange = s.profileRange;
    a.calcPatternExcl = s.calcPatternExcl;
    a.constrainLattice = s.constrainLattice;
    a.constrainKvec = s.constrainKvec;
    a.instrument = s.instrument;
    a.axesScale = s.axesScale;
    a.axesDx = s.axesDx;
    a.axesDy = s.axesDy;
    a.axesFontSize = s.axesFontSize;
    a.aDx = s.aDx;
    a.aDy = s.aDy;
    a.bDx = s.bDx;
    a.bDy = s.bDy;
    a.cDx = s.cDx;
    a.cDy = s.cDy;
    a.legendScale = s.legendScale;
    a.legendDx = s.legendDx;
    a.legendDy = s.legendDy;
    a.legendFontSize = s.legendFontSize;
    a.legendLabelDx = s.legendLabelDx;
    a.legendLabelDy = s.legendLabelDy;
}

// What the space-group entry is given for a stored phase: the symbol with its setting suffix, and a
// magnetic label marked as the entry reads it.
QString entryText(const MagMode& p)
{
    return p.useMSG ? spacegroupentry::magneticEntryText(p.spaceGroup) : p.spaceGroup;
}

// A phase nobody filled in (no group, or no site with a label): it is kept as it is and not applied.
bool isBlank(const MagMode& p)
{
    const bool labelled = std::any_of(p.sites.begin(), p.sites.end(),
                                      [](const AtomInfo* s) { return s && !s->label.empty(); });
    return !labelled || entryText(p).trimmed().isEmpty();
}

} // namespace

// ---- the commands

void MainWindow::on_actionLoad_triggered()
{
    if (!settleUnsavedChanges()) return;
    const QString name = chooseFile(tr("Open file"), opendir, tr(openFilter), false);
    if (name.isEmpty()) return;
    loadSampleFile(name);
}

void MainWindow::addModeFromFile()
{
    const QString name = chooseFile(tr("Open file"), opendir, tr(openFilter), false);
    if (name.isEmpty()) return;
    loadSampleFile(name, true);
}

bool MainWindow::loadSampleFile(const QString& path, bool asNewPhases)
{
    if (refuseWhileModelHeld()) return false;
    const samplefile::FileKind kind = samplefile::fileKind(path);
    if (kind == samplefile::FileKind::Unknown) {
        messages::error(this, tr("%1 was not opened: only sample files (.xml) and CIF files (.cif, .mcif) can be "
                                 "read.")
                                  .arg(path));
        return false;
    }
    if (kind == samplefile::FileKind::Cif) {
        if (!loadCifFile(path, asNewPhases)) return false;
        if (!asNewPhases) {
            project.setFileName(path);
            noteRecentFile(path);
            project.markSaved();
        }
        return true;
    }

    SampleFile file;
    SampleReadOptions options;
    options.phasesOnly = asNewPhases;
    SampleFileResult read;
    try {
        read = ::loadSampleFile(path, file, options);
    } catch (const std::bad_alloc&) {
        read = SampleFileResult();
        read.message = tr("There is not enough memory to read %1: nothing was changed.").arg(path);
    }
    if (!read.ok) {
        messages::error(this, read.message);
        return false;
    }
    // What the panels and the apply step will refuse is refused here, before anything is reset.
    std::map<std::string, Element> elements = file.userDefinedElements;
    if (asNewPhases)
        for (const auto& e : project.userDefinedElements())
            elements.emplace(e.first, e.second);
    for (std::size_t i = 0; i < file.phases.size(); ++i) {
        const QString problem = loadedPhaseProblem(*file.phases[i], int(i), elements);
        if (problem.isEmpty()) continue;
        messages::error(this, QStringLiteral("%1: %2").arg(path, problem));
        return false;
    }

    // The build's boxes speak of the file's phases: they wait until those are on the panels.
    QStringList built;
    QString refused;
    {
        heldWarnings.emplace();
        const struct Said
        {
            std::optional<QStringList>& held;
            QStringList& into;
            ~Said()
            {
                if (held) into = std::move(*held);
                held.reset();
            }
        } said{heldWarnings, built};
        refused = buildLoadedPhases(file, elements, asNewPhases);
    }
    if (!refused.isEmpty()) {
        messages::error(this, QStringLiteral("%1 was not opened: %2").arg(path, refused));
        return false;
    }
    const bool done = installFromFile(asNewPhases, [&](Project::Contents* aside, QString* why) {
        return asNewPhases ? appendLoadedPhases(file, why) : installSampleFile(file, path, aside, why);
    });
    if (!done) return false;
    for (const QString& text : built)
        messages::warn(this, text);
    // What the file said and the model does not take, in one box: a damaged file may say it often. Phases
    // added from a file are read the same way (a domain moved onto its arm), and say so too.
    if (asNewPhases) {
        if (!read.notes.isEmpty()) messages::warn(this, read.notes.join(QLatin1Char('\n')));
        return true;
    }
    noteRecentFile(path);
    // A value read other than the file holds it (a domain moved onto its arm, a damaged setting replaced)
    // is not yet on disk: the model stays changed, and closing asks.
    if (read.notes.isEmpty()) project.markSaved();
    if (!read.notes.isEmpty()) messages::warn(this, read.notes.join(QLatin1Char('\n')));
    return true;
}

QString MainWindow::loadedPhaseProblem(const MagMode& p, int index, const std::map<std::string, Element>& elements)
{
    if (isBlank(p)) return QString();
    const QString phase = tr("phase %1").arg(index + 1);
    const spacegroupentry::Normalised typed = spacegroupentry::normalise(entryText(p));
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(typed.symbol);
    const QString symbol = choice.kind == spacegroupentry::Choice::None ? typed.symbol : choice.symbol;
    const spacegroupentry::Reading reading = spacegroupentry::read(
        symbol, typed.numbered, spaceGroupSymbols, magneticSpaceGroups, magneticSuperSpaceGroups(), p);
    if (!reading.understood()) return tr("%1: the space group \"%2\" is not known.").arg(phase, p.spaceGroup);
    for (std::size_t s = 0; s < p.sites.size(); ++s) {
        if (!p.sites[s] || p.sites[s]->label.empty()) continue; // an empty row
        const QString label = QString::fromStdString(p.sites[s]->label);
        if (!sitecalc::labelIsRecognised(label, elements))
            return tr("%1, site %2: \"%3\" is no known element or ion.").arg(phase).arg(s + 1).arg(label);
    }
    if (p.sites.size() > std::size_t(sitetable::kLoadedSites))
        return tr("%1 has %2 sites, more than %3.").arg(phase).arg(p.sites.size()).arg(sitetable::kLoadedSites);
    structurecalc::Cell cell;
    cell << p.a, p.b, p.c, p.alpha, p.beta, p.gamma;
    QString why;
    if (!structurecalc::cellIsUsable(cell, &why)) return QStringLiteral("%1: %2").arg(phase, why);
    return QString();
}

// ---- the phases as read, made what the apply step makes of them

QString MainWindow::buildLoadedPhases(SampleFile& file, const std::map<std::string, Element>& elements,
                                      bool asNewPhases)
{
    // What the model will hold once the file is in: its user elements, and for a new model the file's
    // wavelength and, on a normal-beam instrument, its vertical axis (the panels show them rounded).
    phaseedit::Surroundings around = modelSurroundings();
    around.elements = &elements;
    if (!asNewPhases) {
        around.wavelength = file.wavelength;
        if (file.settings.instrument.scattGeom == QLatin1String("normal beam"))
            around.verticalAxis = file.verticalSampleAxis;
        else
            around.verticalAxis =
                Eigen::Vector3d(shownvalues::exact(ui->vert_x), shownvalues::exact(ui->vert_y),
                                shownvalues::exact(ui->vert_z));
    }
    QStringList warnings;
    for (std::size_t i = 0; i < file.phases.size(); ++i) {
        const samplefile::ListedSymmetry listed =
            i < file.listedSymmetry.size() ? file.listedSymmetry[i] : samplefile::ListedSymmetry();
        QString refused;
        try {
            refused = buildLoadedPhase(*file.phases[i], listed, around, warnings);
        } catch (const std::bad_alloc&) {
            refused = phaseedit::outOfMemory(file.phases[i]->sites.size());
        }
        if (!refused.isEmpty())
            return file.phases.size() > 1 ? tr("phase %1: %2").arg(i + 1).arg(refused) : refused;
    }
    for (const QString& text : warnings)
        warnOrHold(this, text);
    return QString();
}

QString MainWindow::buildLoadedPhase(MagMode& p, const samplefile::ListedSymmetry& listed,
                                     const phaseedit::Surroundings& around, QStringList& warnings)
{
    // A row without a label has no site record (and the file stores no atom for it); a file's site of no
    // known element keeps its record, named by its own label, until its element is chosen.
    for (AtomInfo*& s : p.sites)
        if (s && s->label.empty() && s->siteLabel.empty()) {
            delete s;
            s = nullptr;
        }
    const Irreps stored = p.irreps;
    // The reader keeps the switch only where the file stores the analysis' choices (maybe none chosen).
    const bool storedUse = p.useIrrepsBasisVectors;
    const bool analysed = storedUse || !stored.selectedIrreps.isEmpty();
    p.irreps = Irreps();
    p.useIrrepsBasisVectors = false;

    // The group, its operations and crystal system from the stored symbol, in the stored setting, as the
    // space-group entry reads it; a text not understood leaves the phase as it was.
    const spacegroupentry::Normalised typed = spacegroupentry::normalise(entryText(p));
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(typed.symbol);
    const QString symbol = choice.kind == spacegroupentry::Choice::None ? typed.symbol : choice.symbol;
    const bool useBasisVectors = p.useBasisVectors;
    if (!symbol.isEmpty())
        spacegroupentry::writeInto(spacegroupentry::read(symbol, typed.numbered, spaceGroupSymbols,
                                                         magneticSpaceGroups, magneticSuperSpaceGroups(), p),
                                   p);
    p.useBasisVectors = useBasisVectors;
    if (isBlank(p)) return QString();
    // The entry knows the symbol only: the listed operations and the group's parent go back on.
    samplefile::restoreListedSymmetry(p, listed);
    // A group record kept beside listed operations (the phase is not generated with it, as for a magnetic
    // CIF whose setting the table does not give) is stored by its number: its operations and OG names come
    // from the table again, in the phase's magnetic setting.
    if (!p.useMSG && !p.useMSSG && listed.hasMagneticGroup && !listed.bnsNumber.isEmpty() &&
        p.magneticSpaceGroup.bnsOperators.isEmpty()) {
        const Symmetry_operator& T = p.msgTransformation;
        MagneticSpaceGroups::MagneticSpaceGroup g =
            magneticSpaceGroups.getMSG(listed.bnsNumber, T.rotation, T.translation);
        if (!g.bnsSymbol.isEmpty()) {
            p.magneticSpaceGroup = std::move(g);
            samplefile::restoreListedSymmetry(p, listed); // the stored symbol and parent over the table's
        }
    }

    const phaseedit::Tables tables{around.elements, &magneticSpaceGroups};
    // What the check of the record says against it, said once for both commits. A phase whose sites wait
    // for their elements is built all the same, as a CIF file's is; Apply refuses it until they are chosen.
    QString unchecked;
    // Why the phase cannot be built, or empty; the warnings of a built phase are kept to be shown.
    const auto commit = [&](bool checkSpecial) {
        const phaseedit::PhaseEdit edit = phaseedit::recordOf(p, around);
        if (const QString why = phaseedit::check(edit, phaseedit::holdsSites(edit, p)); !why.isEmpty()) {
            unchecked = why;
            if (!phaseedit::waitsOnlyForLabels(edit, p)) return QString();
        }
        phaseedit::Hooks hooks;
        hooks.betweenCells = [&](MagMode& built) {
            if (!checkSpecial) return;
            checkSpecialPositions(built, wyckoffSource(built, edit));
            for (AtomInfo* site : built.sites)
                if (site) site->betaConstraint = built.getBetaConstraint(site->position);
        };
        const phaseedit::CommitResult result = phaseedit::commit(p, edit, tables, hooks);
        if (result.refused.isEmpty()) warnings << result.warnings;
        return result.refused;
    };
    // A cell too large is said once: the second commit would refuse it again.
    if (const QString refused = commit(false); !refused.isEmpty()) return refused;
    if (analysed && !p.useMSG && !p.useMSSG) {
        std::vector<AtomInfo*> records;
        for (AtomInfo* s : p.sites)
            if (s) records.push_back(s);
        Irreps fresh(p.spaceGroup, p.centringLetter, p.operators, p.propagationVector, records, p.cellAtoms,
                     p.magneticSites, Eigen::Vector3d(p.a, p.b, p.c));
        samplefile::applyStoredIrrepChoices(stored, fresh);
        p.irreps = std::move(fresh);
        p.useIrrepsBasisVectors = storedUse;
    }
    const QString refused = commit(settings.checkspecial);
    if (refused.isEmpty() && !unchecked.isEmpty()) warnings << unchecked;
    return refused;
}

bool MainWindow::installSampleFile(SampleFile& m, const QString& path, Project::Contents* aside, QString* why)
{
    if (!resetModel(aside, why)) return false;
    takeSettings(settings, m.settings);
    settings.instrument.setZeros();
    settings.instrument.setLimits();
    settings.instrument.setTrans();
    const bool normalBeam = settings.instrument.scattGeom == QLatin1String("normal beam");
    instrumentSwitch(normalBeam);
    // Before the phases: their records take the wavelength and the vertical axis (the direction of the
    // applied field of susceptibility tensors) from the model.
    shownvalues::show(ui->lambda, m.wavelength);
    if (normalBeam) {
        shownvalues::show(ui->vert_x, m.verticalSampleAxis[0]);
        shownvalues::show(ui->vert_y, m.verticalSampleAxis[1]);
        shownvalues::show(ui->vert_z, m.verticalSampleAxis[2]);
    }
    const double lambda = shownvalues::exact(ui->lambda);
    const Eigen::Vector3d vertical(shownvalues::exact(ui->vert_x), shownvalues::exact(ui->vert_y),
                                   shownvalues::exact(ui->vert_z));
    // Each step is refused as a whole when memory runs out in it; the file is then not opened.
    bool done = project.edit(
        [&m, lambda, &vertical](Project::Contents& d, ModelChange& change, QString*) {
            d.userDefinedElements = m.userDefinedElements;
            d.wavelength = lambda;
            d.verticalSampleAxis = vertical;
            d.orientationMatrix = m.orientationMatrix;
            d.refineNuclear = m.refineNuclear;
            d.purelyMagnetic = m.purelyMagnetic;
            d.refineFlippingRatios = m.refineFlippingRatios;
            d.useMultipoles = m.useMultipoles;
            d.fitWeight = m.fitWeight;
            std::fill(std::begin(d.fitWeights), std::end(d.fitWeights), -1.0); // the file keeps fitWeight only
            change.merge(ModelChange::of(ModelChange::Orientation | ModelChange::UserElements));
            return true;
        },
        why, Project::Mark::Keep);
    if (!done) return false;

    // The built phases and what belongs to them go in through the model operation, which shows the last.
    const bool keptCheck = settings.checkspecial;
    settings.checkspecial = false;
    done = changeContents([&](Project::Contents& d, std::vector<int>& changed, QString*) {
        std::vector<std::unique_ptr<MagMode>>& list = d.phases;
        list.clear();
        for (auto& p : m.phases) {
            p->absorption.instrument = &settings.instrument;
            p->absorption.orientationMatrix = &d.orientationMatrix;
            list.push_back(std::move(p));
        }
        m.phases.clear();
        d.fitConstraints = std::move(m.fitConstraints);
        d.fitConstraints.resize(list.size());
        {
            const QSignalBlocker quiet(ui->modnum);
            ui->modnum->setMaximum(int(list.size()));
            ui->modnum->setValue(int(list.size()));
        }
        setDomainsActionText(list.size() > 1);
        ui->actionPhase_transitions->setEnabled(list.size() > 1);
        d.fliFile = m.fliFile;
        d.intFile = m.intFile;
        for (const SampleDataSet& set : m.fliFiles)
            d.fliFiles.push_back(new Rawdata(rawdataOf(set)));
        for (const SampleDataSet& set : m.intFiles)
            d.intFiles.push_back(new Rawdata(rawdataOf(set)));
        for (auto& pattern : m.powderPatterns) {
            pattern->phases = Project::writablePhases(d);
            d.powderPatterns.push_back(pattern.release());
        }
        m.powderPatterns.clear();
        d.batchFitResults = std::move(m.batchFitResults);
        MagMode& first = *list.front();
        if (first.absorption.faces.rows() > 0) first.absorption.calculatePlanes();
        for (std::size_t i = 0; i < list.size(); ++i)
            changed.push_back(int(i));
        return true;
    }, why);
    settings.checkspecial = keptCheck;
    if (!done) return false;

    const bool multipoles = settings.useMultipolesWithInts;
    done = project.edit(
        [&m, multipoles](Project::Contents& d, ModelChange& change, QString*) {
            const int scales = int(d.phases.front()->scale.size());
            const bool formFactors = (d.refineFlippingRatios && d.useMultipoles) || multipoles;
            int running = 0;
            for (const std::unique_ptr<MagMode>& p : d.phases) {
                p->firstParameterIndex = running;
                p->countModeFitParams(d.refineNuclear, formFactors, scales);
                running += p->totalParameterCount;
            }
            // After the last commit, which drops a result whose model changed: this one belongs to the file.
            d.fitResults = m.fitResults;
            d.fitLayout = fitparams::layoutBlocks(d.phases);
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        },
        why, Project::Mark::Keep);
    if (!done) return false;
    ui->actionMulti_q_structure->setEnabled(isMultiqStructure());
    takeLoadedView(m.view);
    project.setFileName(path);
    ui->actionSave->setEnabled(true);
    ui->actionSave_as->setEnabled(true);
    return true;
}

// The view as it was saved: drawn cells, rotation and visible box (the apply steps chose their own).
void MainWindow::takeLoadedView(const SampleViewState& view)
{
    const auto& c = view.cellBoundaries;
    QDoubleSpinBox* ends[] = {ui->box_amin, ui->box_amax, ui->box_bmin, ui->box_bmax, ui->box_cmin, ui->box_cmax};
    QCPRange* ranges[] = {&structureView->cellBoundaryA, &structureView->cellBoundaryB,
                          &structureView->cellBoundaryC};
    for (int a = 0; a < 3; ++a) {
        QDoubleSpinBox* lower = ends[2 * a];
        QDoubleSpinBox* upper = ends[2 * a + 1];
        const double lo = c[std::size_t(2 * a)], hi = c[std::size_t(2 * a + 1)];
        const QSignalBlocker ql(lower), qu(upper);
        // Bounds first, so that neither value is cut by the bounds of the range before.
        lower->setMaximum(std::max(hi - 0.01, lower->minimum()));
        upper->setMinimum(std::min(lo + 0.01, upper->maximum()));
        lower->setValue(lo);
        upper->setValue(hi);
        *ranges[a] = QCPRange(lo, hi);
    }
    redrawStructure();
    structureView->setViewRotation(view.rotationMatrix);
    const std::array<double, 4> box =
        samplefile::fitBoxToView(view.visibleBox, structureView->width(), structureView->height());
    structureView->setZoom(box[0], box[1], box[2], box[3], -100, 100);
    viewBox = {box[0], box[1], box[2], box[3], -100, 100};
}

// "Load from file": the file's phases after the present ones; the rest of the model stays.
bool MainWindow::appendLoadedPhases(SampleFile& m, QString* why)
{
    settings.cstype = m.settings.cstype;
    const bool elements = project.edit(
        [&m](Project::Contents& d, ModelChange& change, QString*) {
            for (const auto& e : m.userDefinedElements)
                d.userDefinedElements[e.first] = e.second;
            if (!m.userDefinedElements.empty()) change.merge(ModelChange::of(ModelChange::UserElements));
            return true;
        },
        why, Project::Mark::Keep);
    if (!elements) return false;
    const bool keptCheck = settings.checkspecial;
    settings.checkspecial = false;
    const bool done = changeContents([&](Project::Contents& d, std::vector<int>& changed, QString*) {
        std::vector<std::unique_ptr<MagMode>>& list = d.phases;
        const int firstNew = int(list.size());
        const int source = currentPhase();
        for (auto& p : m.phases) {
            const double volumeFraction = list[std::size_t(source)]->volumeFraction;
            if (list.size() == 1) structurecalc::appendPhaseSuffix(d.fitConstraints[std::size_t(source)], 1);
            d.fitConstraints.emplace_back();
            p->absorption.instrument = &settings.instrument;
            p->absorption.orientationMatrix = &d.orientationMatrix;
            list.push_back(std::move(p));
            {
                const QSignalBlocker quiet(ui->modnum);
                ui->modnum->setMaximum(int(list.size()));
            }
            finishAddingPhase(source, true);
            list.back()->volumeFraction = volumeFraction;
        }
        m.phases.clear();
        for (PowderPattern* pattern : d.powderPatterns)
            pattern->phases = Project::writablePhases(d);
        {
            const QSignalBlocker quiet(ui->modnum);
            ui->modnum->setValue(int(list.size()));
        }
        for (int i = firstNew; i < int(list.size()); ++i)
            changed.push_back(i);
        return true;
    }, why);
    settings.checkspecial = keptCheck;
    return done;
}

// ---- a file that does not go in leaves the model as it was

namespace {

// The model a file replaces, owned here until it goes back or the file is in.
struct ModelAside
{
    Project::Contents contents;
    ModelAside() = default;
    ModelAside(const ModelAside&) = delete;
    ModelAside& operator=(const ModelAside&) = delete;
    ~ModelAside() { dropOwned(contents); }
    static void dropOwned(Project::Contents& c)
    {
        Project::clearOwned(c.powderPatterns);
        Project::clearOwned(c.fliFiles);
        Project::clearOwned(c.intFiles);
    }
};

// What appending phases changes besides the list, kept to be put back.
struct AppendAside
{
    std::size_t phases = 0;
    std::vector<std::vector<QStringList>> fitConstraints;
    ErrorPos fitResults;
    std::map<std::string, Element> userDefinedElements;
};

// The appended phases out again, with their entries in the powder patterns.
void dropAppended(Project::Contents& m, AppendAside& kept)
{
    for (PowderPattern* pattern : m.powderPatterns)
        while (pattern->peakFunction.size() > kept.phases)
            pattern->deleteMode(int(pattern->peakFunction.size()) - 1);
    while (m.phases.size() > kept.phases)
        m.phases.pop_back();
    for (PowderPattern* pattern : m.powderPatterns)
        pattern->phases = Project::writablePhases(m);
    m.fitConstraints = std::move(kept.fitConstraints);
    m.fitResults = std::move(kept.fitResults);
    m.userDefinedElements = std::move(kept.userDefinedElements);
}

} // namespace

bool MainWindow::installFromFile(bool asNewPhases, const FileInstall& install)
{
    const QString outOfMemory = tr("There is not enough memory to open the file: nothing was changed.");
    ModelNotifier::Batch oneSignal(project.notifier());
    const QString fileName = project.fileName(), folder = opendir;
    const bool modified = project.isModified(), saveEnabled = ui->actionSave->isEnabled();
    const int shown = currentPhase();
    // What the wavelength and vertical-axis boxes showed: the reset and the file's values replace it.
    QDoubleSpinBox* const boxes[] = {ui->lambda, ui->vert_x, ui->vert_y, ui->vert_z};
    double shownValues[4];
    for (int i = 0; i < 4; ++i)
        shownValues[i] = shownvalues::exact(boxes[i]);
    ModelAside replaced;
    std::optional<App_settings> settingsBefore;
    std::optional<SampleViewState> view;
    AppendAside appended;
    QString why;
    bool done = false;
    try {
        settingsBefore = settings;
        view = viewState();
        if (asNewPhases) {
            appended.phases = project.phases().size();
            appended.fitConstraints = project.fitConstraints();
            appended.fitResults = project.fitResults();
            appended.userDefinedElements = project.userDefinedElements();
        }
    } catch (const std::bad_alloc&) {
        messages::warn(this, outOfMemory);
        return false;
    }
    // The commit's boxes wait until the model shown is the one they speak of.
    heldWarnings.emplace();
    try {
        done = install(asNewPhases ? nullptr : &replaced.contents, &why);
    } catch (const std::bad_alloc&) {
        why = outOfMemory;
    }
    const QStringList held = std::move(*heldWarnings);
    heldWarnings.reset();
    const auto sayHeld = [this, &held, &why] {
        for (const QString& text : held)
            if (text != why) messages::warn(this, text);
    };
    if (done) {
        sayHeld();
        // The tool windows showed the model the file replaced; they close while it still lives aside.
        if (!asNewPhases) closeToolWindowsForReset(true);
        return true;
    }

    // Nothing below allocates more than the panels of the model that goes back need.
    const bool putBack = asNewPhases || !replaced.contents.phases.empty();
    project.edit(
        [&](Project::Contents& m, ModelChange& change, QString*) {
            if (asNewPhases) {
                dropAppended(m, appended);
            } else if (putBack) {
                ModelAside::dropOwned(m);
                m = std::move(replaced.contents);
                replaced.contents = Project::Contents();
            }
            change.merge(ModelChange::of(ModelChange::PhaseList | ModelChange::FitResults |
                                         ModelChange::Orientation | ModelChange::UserElements));
            return true;
        },
        nullptr, modified ? Project::Mark::FollowChange : Project::Mark::Keep);
    project.setFileName(fileName);
    if (!modified) project.markSaved();
    settings = *settingsBefore;
    opendir = folder;
    instrumentSwitch(settings.instrument.scattGeom == QLatin1String("normal beam"));

    const int phases = int(project.phases().size());
    const int back = std::clamp(shown, 0, phases - 1);
    {
        const QSignalBlocker quiet(ui->modnum);
        ui->modnum->setMaximum(phases);
        ui->modnum->setValue(back + 1);
    }
    setDomainsActionText(phases > 1);
    ui->actionPhase_transitions->setEnabled(phases > 1);
    for (int i = 0; i < 4; ++i)
        shownvalues::show(boxes[i], shownValues[i]);
    fillForm(*shownPhase());
    wireSpinBoxes();
    refreshShownPhase();
    if (!asNewPhases) takeLoadedView(*view);
    ui->actionSave->setEnabled(saveEnabled);
    ui->actionMulti_q_structure->setEnabled(isMultiqStructure());
    sayHeld();
    if (!why.isEmpty()) messages::warn(this, why);
    return false;
}
