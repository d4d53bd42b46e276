#include "project_host.h"

#include "app/document/phase_edit.h"
#include "app/document/spacegroup_entry.h"
#include "symmetry/spacegroupsymbols.h"
#include "model/absorptioncorrection.h"
#include "model/instrument.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/settings_store.h"

#include <QSettings>
#include <algorithm>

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
    for (int i = 0; i < 15; ++i)
        colours.push_back(QColor::fromHsv(i * 24, 200, 220));
}

ProjectHost::~ProjectHost()
{
    // The windows on this host go before the document they read.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ProjectHost::attach(MagMode& phase, const Project::Contents& m)
{
    phase.absorption.instrument = &settings.instrument;
    phase.absorption.orientationMatrix = &m.orientationMatrix;
}

std::vector<const PowderPattern*> ProjectHost::patternList() const
{
    return {project.powderPatterns().begin(), project.powderPatterns().end()};
}

bool ProjectHost::changeModel(const ModelEdit& edit, QString* why)
{
    return project.edit(
        [&edit](Project::Contents& m, ModelChange& change, QString* reason) {
            std::vector<int> changed;
            // The crystal's faces are stored in its own frame: the planes that bound it follow them.
            const MagMode* first = m.phases.front().get();
            const Eigen::MatrixXd facesBefore = first->absorption.faces;
            const QString rightBefore = first->absorption.frameRight, upBefore = first->absorption.frameUp;
            if (!Project::editPhases(m, edit, changed, reason)) return false;
            AbsorptionCorrection& crystal = m.phases.front()->absorption;
            const bool sameFaces = m.phases.front().get() == first && crystal.faces.rows() == facesBefore.rows() &&
                                   crystal.faces.cols() == facesBefore.cols() && crystal.faces == facesBefore &&
                                   crystal.frameRight == rightBefore && crystal.frameUp == upBefore;
            if (!sameFaces) crystal.calculatePlanes();
            std::sort(changed.begin(), changed.end());
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            changed.erase(std::remove_if(changed.begin(), changed.end(),
                                         [&m](int i) { return i < 0 || i >= int(m.phases.size()); }),
                          changed.end());
            // As the main window's edit: the changed phases' cells follow their sites and operations.
            for (int i : changed)
                if (!m.phases[std::size_t(i)]->sites.empty()) phaseedit::regenerate(*m.phases[std::size_t(i)]);
            change.merge(changed.empty() ? ModelChange::of(ModelChange::Preferences) : ModelChange::ofPhases(changed));
            return true;
        },
        why);
}

bool ProjectHost::changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB, QString* why)
{
    if (UB && (!UB->allFinite() || (!UB->isZero(0.0) && std::abs(UB->determinant()) < 1e-12))) {
        if (why) *why = QStringLiteral("The orientation matrix is singular: it cannot be stored.");
        return false;
    }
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
            if (index < 0 || index > int(m.phases.size())) {
                *why = QStringLiteral("No phase %1.").arg(index + 1);
                return false;
            }
            const bool added = index == int(m.phases.size());
            std::unique_ptr<MagMode> made = added ? std::make_unique<MagMode>() : nullptr;
            MagMode* phase = added ? made.get() : m.phases[std::size_t(index)].get();
            *why = phaseedit::check(record, phaseedit::holdsSites(record, *phase));
            if (why->isEmpty()) {
                const phaseedit::CommitResult r = phaseedit::commit(*phase, record, {&m.userDefinedElements, nullptr});
                *why = r.refused;
            }
            if (!why->isEmpty()) return false;
            if (added) {
                attach(*phase, m);
                m.phases.push_back(std::move(made));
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
    shown = index;
    project.edit([](Project::Contents&, ModelChange& change, QString*) {
        change.merge(ModelChange::of(ModelChange::ShownPhase));
        return true;
    });
}

phaseedit::PhaseEdit ProjectHost::recordOfGroup(const QString& group, const structurecalc::Cell& cell) const
{
    // The tables are large and read-only once made: one set for the run.
    static MagneticSpaceGroups magnetic;
    static MagneticSuperSpaceGroups superSpace = [] {
        MagneticSuperSpaceGroups t;
        t.magneticSpaceGroups = &magnetic;
        return t;
    }();
    // As the entry reads a typed text: blanks and numbers, the origin suffix, then the tables.
    const spacegroupentry::Normalised typed = spacegroupentry::normalise(group);
    const QString symbol = spacegroupentry::originChoice(typed.symbol).symbol;
    const QString full = symbol.isEmpty() ? typed.symbol : symbol;
    MagMode scratch;
    SpaceGroupSymbols shared;
    const spacegroupentry::Reading reading =
        spacegroupentry::read(full, typed.numbered, shared, magnetic, superSpace, scratch);
    spacegroupentry::writeInto(reading, scratch);
    phaseedit::Surroundings around;
    around.elements = &project.userDefinedElements();
    // The entry's text and origin choice as the panels show the phase's group.
    phaseedit::PhaseEdit record = phaseedit::recordOf(scratch, around);
    record.groupKnown = record.groupKnown && reading.understood();
    record.cell = cell;
    record.sites.clear();
    record.spins.clear();
    return record;
}

phaseedit::SiteRow ProjectHost::siteRow(const QString& label, const Eigen::Vector3d& position, double B)
{
    phaseedit::SiteRow row;
    row.label = label;
    row.recognised = true;
    row.position = position;
    row.B = B;
    return row;
}
