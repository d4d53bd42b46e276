/*
 * Stands in for the main window in tests. Changes to the document run as callbacks given to
 * project.edit: a callback alters the contents, merges what it touched into the ModelChange, and
 * returns false with a reason to refuse. Data derived from an edit, such as crystal planes and
 * regenerated cells, is refreshed inside the same callback, so no listener sees it stale. Typed
 * space groups take one path: readGroup interprets the text, writeInto puts the result into a
 * phase, and phaseedit::commit applies the rest of the record. The shown phase and the preferences
 * live in the host, not in the document.
 */
#include "project_host.h"

#include "app/document/phase_edit.h"
#include "app/document/spacegroup_entry.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"
#include "model/absorptioncorrection.h"
#include "model/atominfo.h"
#include "model/instrument.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/wyckoff_match.h"
#include "widgets/settings_store.h"

#include <QSettings>
#include <algorithm>

namespace {

// The tables are large and read-only once made: one set for the run.
MagneticSpaceGroups& magneticTable()
{
    static MagneticSpaceGroups table;
    return table;
}

MagneticSuperSpaceGroups& superSpaceTable()
{
    // The initialiser calls magneticTable() before this table is complete, so the magnetic table
    // is built first and destroyed last, and the pointer stays valid for as long as this table
    // lives.
    static MagneticSuperSpaceGroups table = [] {
        MagneticSuperSpaceGroups t;
        t.magneticSpaceGroups = &magneticTable();
        return t;
    }();
    return table;
}

// The entry's reading of a record's group, with its origin or axes choice, as the phase takes it while
// the text is typed (before the apply step commits the rest).
spacegroupentry::Reading readGroup(const phaseedit::PhaseEdit& record, const MagMode& phase)
{
    const spacegroupentry::Normalised typed = spacegroupentry::normalise(record.groupSymbol);
    QString symbol = typed.symbol;
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(symbol);
    // A suffix typed with the symbol wins over the record's firstChoice; the flag decides only
    // when the text leaves the choice open.
    if (choice.kind != spacegroupentry::Choice::None && choice.typedSuffix) {
        symbol = choice.symbol;
    } else if (choice.kind != spacegroupentry::Choice::None) {
        const int index = record.firstChoice ? 0 : 1;
        // Cutting at the last underscore keeps any earlier one: a symbol ending in "_OC1" loses
        // just that ending before the suffix for the wanted index is added.
        const QString base = choice.symbol.left(choice.symbol.lastIndexOf(QLatin1Char('_')));
        symbol = base + spacegroupentry::choiceSuffix(spacegroupentry::choiceItems(choice.kind).value(index), index);
    }
    SpaceGroupSymbols shared;
    return spacegroupentry::read(symbol, typed.numbered, shared, magneticTable(), superSpaceTable(), phase);
}

} // namespace

ProjectHost::ProjectHost()
{
    // The preferences and folder the main window starts with: those of the run's settings store.
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    directory = s.value(QStringLiteral("opendir")).toString();
    settingsstore::readPreferences(s, settings);
    s.endGroup();
    // As the main window does for each phase: the crystal's planes are computed in this instrument's
    // frame with the document's matrix.
    project.edit(
        [this](Project::Contents& m, ModelChange&, QString*) {
            for (const std::unique_ptr<MagMode>& p : m.phases)
                attach(*p, m);
            return true;
        },
        nullptr, Project::Mark::Keep);
    // Hues are 24 degrees apart, from 0 to 336; a sixteenth would land on 360, the same hue as the
    // first.
    for (int i = 0; i < 15; ++i)
        colours.push_back(QColor::fromHsv(i * 24, 200, 220));
}

// Without this, ~QWidget would delete the child windows, and it runs only after the members,
// project included, are destroyed. The list holds direct children only because each deletes its
// own descendants; a nested widget in it would be deleted twice.
ProjectHost::~ProjectHost()
{
    // The windows on this host go before the document they read.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ProjectHost::attach(MagMode& phase, const Project::Contents& m)
{
    // These are pointers, not copies: a later change of the instrument or the matrix reaches the
    // phase without attaching again, but the planes still need calculatePlanes() to follow it.
    // Both targets must outlive the phase.
    phase.absorption.instrument = &settings.instrument;
    phase.absorption.orientationMatrix = &m.orientationMatrix;
}

std::vector<const PowderPattern*> ProjectHost::patternList() const
{
    // The vector is a snapshot of pointers and gives the caller no ownership; it does not follow
    // patterns added or removed later.
    return {project.powderPatterns().begin(), project.powderPatterns().end()};
}

bool ProjectHost::changeModel(const ModelEdit& edit, QString* why)
{
    return project.edit(
        [&edit](Project::Contents& m, ModelChange& change, QString* reason) {
            std::vector<int> changed;
            // The crystal's faces are stored in its own frame: the planes that bound it follow them.
            const MagMode* first = m.phases.front().get();
            // Copied by value, since the edit may overwrite the faces in place and leave nothing
            // to compare with.
            const Eigen::MatrixXd facesBefore = first->absorption.faces;
            const QString rightBefore = first->absorption.frameRight, upBefore = first->absorption.frameUp;
            if (!Project::editPhases(m, edit, changed, reason)) return false;
            AbsorptionCorrection& crystal = m.phases.front()->absorption;
            // The sizes are compared before the values because Eigen's == requires matrices of
            // equal dimensions. A different first phase also counts as changed faces.
            const bool sameFaces =
                m.phases.front().get() == first && crystal.faces.rows() == facesBefore.rows() &&
                crystal.faces.cols() == facesBefore.cols() && crystal.faces == facesBefore &&
                crystal.frameRight == rightBefore && crystal.frameUp == upBefore;
            if (!sameFaces) crystal.calculatePlanes();
            // std::unique removes only neighbouring duplicates, hence the sort. With three phases,
            // {2, 0, 2, 5, -1} becomes {-1, 0, 2, 5} and then, once indexes outside the list are
            // dropped, {0, 2}: each phase is regenerated once and no index overruns the list.
            std::sort(changed.begin(), changed.end());
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            changed.erase(std::remove_if(changed.begin(), changed.end(),
                                         [&m](int i) { return i < 0 || i >= int(m.phases.size()); }),
                          changed.end());
            // As the main window's edit: the changed phases' cells follow their sites and operations.
            for (int i : changed)
                if (!m.phases[std::size_t(i)]->sites.empty()) phaseedit::regenerate(*m.phases[std::size_t(i)]);
            // An edit that reports no phase is still announced, as a change of preferences.
            change.merge(changed.empty() ? ModelChange::of(ModelChange::Preferences) : ModelChange::ofPhases(changed));
            return true;
        },
        why);
}

bool ProjectHost::replacePhase(int index, std::unique_ptr<MagMode> phase, QString* why)
{
    // Checked before the edit starts, so a refusal never touches the document. The message counts
    // from one: index 3 reads "No phase 4".
    if (!phase || index < 0 || index >= int(project.phases().size())) {
        if (why) *why = QStringLiteral("No phase %1 to replace.").arg(index + 1);
        return false;
    }
    return project.edit(
        [&](Project::Contents& m, ModelChange& change, QString*) {
            // The assignment destroys the old phase, so pointers to it or its sites are invalid
            // from here on.
            m.phases[std::size_t(index)] = std::move(phase);
            MagMode& p = *m.phases[std::size_t(index)];
            // Only the first phase carries the crystal whose planes are used, so other indexes
            // need no recalculation.
            if (index == 0) p.absorption.calculatePlanes();
            if (!p.sites.empty()) phaseedit::regenerate(p);
            change.merge(ModelChange::ofPhases({index}));
            return true;
        },
        why);
}

bool ProjectHost::changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB, QString* why)
{
    // An exactly zero matrix is accepted, while a nearly singular one is refused: diag(1e-5, 1e-5,
    // 1e-5) has determinant 1e-15, below the 1e-12 limit. Finiteness is tested separately because
    // a NaN determinant would pass the comparison.
    if (UB && (!UB->allFinite() || (!UB->isZero(0.0) && std::abs(UB->determinant()) < 1e-12))) {
        if (why) *why = QStringLiteral("The orientation matrix is singular: it cannot be stored.");
        return false;
    }
    // Set before the edit, as the planes recalculated there read the instrument through the
    // pointer from attach().
    if (instrument) settings.instrument = *instrument;
    return project.edit([UB](Project::Contents& m, ModelChange& change, QString*) {
        if (UB) m.orientationMatrix = *UB;
        // The faces are stored in the crystal's frame: their planes follow the new matrix.
        if (m.phases.front()->absorption.faces.rows() > 0) m.phases.front()->absorption.calculatePlanes();
        change.merge(ModelChange::of(ModelChange::Orientation));
        return true;
    });
}

bool ProjectHost::changeUserElements(const std::map<std::string, Element>& elements, QString* why)
{
    return project.edit(
        [&elements](Project::Contents& m, ModelChange& change, QString*) {
            // The whole map is replaced, so an element absent from the new one is gone from the
            // document.
            m.userDefinedElements = elements;
            change.merge(ModelChange::of(ModelChange::UserElements));
            return true;
        },
        why);
}

void ProjectHost::set_scale(double scale, double lambdaHalf)
{
    project.edit([scale, lambdaHalf](Project::Contents& m, ModelChange& change, QString*) {
        MagMode* p = m.phases.front().get();
        // A first entry is made when the list is empty, since front() on an empty vector is
        // undefined. Entries after the first keep their values.
        if (p->scale.empty()) p->scale.push_back(scale);
        p->scale.front() = scale;
        if (p->lambdaHalf.empty()) p->lambdaHalf.push_back(lambdaHalf);
        p->lambdaHalf.front() = lambdaHalf;
        change.merge(ModelChange::ofPhases({0}));
        return true;
    });
}

void ProjectHost::changePatternOptions(const PatternOptions& options)
{
    storePatternOptions(project, options);
}

void ProjectHost::setStylesheet(const QString& colour, bool dark)
{
    settings.themeColor = colour;
    settings.darkMode = dark;
    ++stylesheets;
}

QString ProjectHost::commitPhase(const phaseedit::PhaseEdit& record, int index)
{
    QString refused;
    const bool done = project.edit(
        [&](Project::Contents& m, ModelChange& change, QString* why) {
            // An index equal to the number of phases is allowed and means a new phase.
            if (index < 0 || index > int(m.phases.size())) {
                *why = QStringLiteral("No phase %1.").arg(index + 1);
                return false;
            }
            const bool added = index == int(m.phases.size());
            // A new phase is built outside the list, so a refusal simply discards it. The raw
            // pointer stays usable after the later move, which hands over ownership without
            // relocating the object.
            std::unique_ptr<MagMode> made = added ? std::make_unique<MagMode>() : nullptr;
            MagMode* phase = added ? made.get() : m.phases[std::size_t(index)].get();
            *why = phaseedit::check(record, phaseedit::holdsSites(record, *phase));
            if (why->isEmpty()) {
                // As the entry writes the group while it is typed and the count box sizes the site list,
                // before the apply step reads the panels.
                spacegroupentry::writeInto(readGroup(record, *phase), *phase);
                // The list owns its sites through raw pointers, so surplus ones are deleted before
                // they are dropped. Going from five sites to three deletes two; going from two to
                // four adds two null slots for the commit to fill.
                while (phase->sites.size() > record.sites.size()) {
                    delete phase->sites.back();
                    phase->sites.pop_back();
                }
                phase->sites.resize(record.sites.size(), nullptr);
                // With "check special positions" on, each site's anisotropic B takes the constraint of its
                // position, as the apply step gives it.
                phaseedit::Hooks hooks;
                hooks.betweenCells = [checkSpecial = settings.checkspecial](MagMode& p) {
                    if (!checkSpecial) return;
                    for (AtomInfo* site : p.sites)
                        if (site) site->betaConstraint = p.getBetaConstraint(site->position);
                };
                const phaseedit::CommitResult r =
                    phaseedit::commit(*phase, record, {&m.userDefinedElements, &magneticTable()}, hooks);
                *why = r.refused;
            }
            // One test covers both stages: the text comes either from the check or from the
            // commit, and empty means accepted.
            if (!why->isEmpty()) return false;
            if (added) {
                // The constructor attached only the phases present then, so a new one gets its
                // pointers here.
                attach(*phase, m);
                m.phases.push_back(std::move(made));
                // fitConstraints runs parallel to the phases, one entry each at the same index;
                // deletePhase erases from both for the same reason.
                m.fitConstraints.emplace_back();
                change.merge(ModelChange::of(ModelChange::PhaseList));
            }
            change.merge(ModelChange::ofPhases({index}));
            return true;
        },
        &refused);
    return done ? QString() : refused;
}

void ProjectHost::showPhase(int index)
{
    if (index < 0 || index >= int(project.phases().size())) return;
    // Set before the edit, so a listener that asks currentPhase() on the change gets the new
    // index. The edit itself alters no contents and only announces.
    shown = index;
    project.edit([](Project::Contents&, ModelChange& change, QString*) {
        change.merge(ModelChange::of(ModelChange::ShownPhase));
        return true;
    });
}


phaseedit::PhaseEdit ProjectHost::recordOfGroup(const QString& group, const structurecalc::Cell& cell) const
{
    // The group is written into a throw-away phase and read back as a record, so the document is
    // not touched.
    MagMode scratch;
    phaseedit::PhaseEdit typed;
    typed.groupSymbol = group;
    const spacegroupentry::Reading reading = readGroup(typed, scratch);
    spacegroupentry::writeInto(reading, scratch);
    phaseedit::Surroundings around;
    around.elements = &project.userDefinedElements();
    // The entry's text and origin choice as the panels show the phase's group.
    phaseedit::PhaseEdit record = phaseedit::recordOf(scratch, around);
    // An unknown text is put back as typed, because the scratch phase cannot return it.
    if (!reading.understood()) record.groupSymbol = group;
    record.groupKnown = reading.understood();
    record.cell = cell;
    record.sites.clear();
    record.spins.clear();
    return record;
}

phaseedit::SiteRow ProjectHost::siteRow(const QString& label, const Eigen::Vector3d& position, double B)
{
    phaseedit::SiteRow row;
    row.label = label;
    // Set without a lookup, so the caller must pass a label the element tables know.
    row.recognised = true;
    row.position = position;
    row.B = B;
    return row;
}

bool ProjectHost::deletePhase(int index)
{
    const int count = int(project.phases().size());
    // The last remaining phase cannot be deleted; other code here calls phases.front() without
    // checking for an empty list.
    if (count < 2 || index < 0 || index >= count) return false;
    // Holds the notifications of both edits below until the function returns.
    ModelNotifier::Batch oneSignal(project.notifier());
    project.edit([index](Project::Contents& m, ModelChange& change, QString*) {
        m.phases.erase(m.phases.begin() + index);
        m.fitConstraints.erase(m.fitConstraints.begin() + index);
        // Runs after the erase, so the shares use the new count: four phases less one leaves three
        // at 1/3 each.
        for (const std::unique_ptr<MagMode>& p : m.phases)
            p->volumeFraction = 1.0 / double(m.phases.size());
        m.fitResults = ErrorPos();
        for (PowderPattern* pattern : m.powderPatterns)
            pattern->deleteMode(index);
        change.merge(ModelChange::of(ModelChange::PhaseList | ModelChange::FitResults));
        return true;
    });
    // count is the number before the deletion. Of three phases, deleting index 2 shows 1, while
    // deleting index 1 keeps 1, now the former third phase.
    shown = index == count - 1 ? index - 1 : index;
    project.edit([](Project::Contents&, ModelChange& change, QString*) {
        change.merge(ModelChange::of(ModelChange::ShownPhase));
        return true;
    });
    return true;
}


QString ProjectHost::applyTyped(const QString& group, const phaseedit::PhaseEdit& record, int index)
{
    phaseedit::PhaseEdit typed = record;
    typed.groupSymbol = group;
    ModelNotifier::Batch oneSignal(project.notifier());
    // A refusal returns before the second edit, so the wavelength and the vertical axis keep their
    // values.
    if (QString refused = commitPhase(typed, index); !refused.isEmpty()) return refused;
    // The model's values of the panels go in with the phase's.
    project.edit([&record](Project::Contents& m, ModelChange& change, QString*) {
        m.wavelength = record.wavelength;
        m.verticalSampleAxis = record.verticalAxis;
        change.merge(ModelChange::of(ModelChange::Preferences));
        return true;
    });
    return {};
}

MagneticSpaceGroups::MagneticSpaceGroup ProjectHost::wyckoffGroupOf(const MagMode& phase)
{
    // A magnetic group takes precedence, then the basic group of a superspace group; the symbol is
    // consulted only when neither flag is set.
    if (phase.useMSG) return phase.magneticSpaceGroup;
    if (phase.useMSSG) return phase.magneticSuperSpaceGroup.basicGroup;
    phaseedit::Surroundings around;
    around.elements = &project.userDefinedElements();
    const phaseedit::PhaseEdit edit = phaseedit::recordOf(phase, around);
    QString symbol = edit.groupSymbol;
    // Drops a trailing underscore so that adding a suffix cannot double it. Only the first choice
    // gets a suffix; otherwise the symbol is looked up bare.
    if (symbol.endsWith(QLatin1Char('_'))) symbol.chop(1);
    if (SpaceGroupSymbols::hasOriginChoice(symbol) && edit.firstChoice) symbol += QStringLiteral("_OC1");
    if (SpaceGroupSymbols::hasAxesChoice(symbol) && edit.firstChoice) symbol += QStringLiteral("_RH1");
    MagneticSpaceGroups& magnetic = magneticTable();
    // The inverse of the augmented matrix carries both parts of the reverse transformation: for
    // the identity rotation and a shift of (1/4, 0, 0), the setting's shift is (-1/4, 0, 0).
    const Eigen::MatrixXd setting =
        makeAugmented(phase.sgTransformation.rotation, phase.sgTransformation.translation).inverse();
    return wyckoff::spaceGroupRecord(magnetic, symbol, setting.topLeftCorner<3, 3>(), setting.block<3, 1>(0, 3));
}
