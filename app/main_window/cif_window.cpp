#include "mainwindow.h"

#include "shown_values.h"

#include "formats/cif_export.h"
#include "formats/cif_import.h"
#include "app/document/phase_edit.h"
#include "app/document/structure_calc.h"
#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/powderpattern_slots.h"
#include "model/regularfile.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>
#include <map>
#include <memory>
#include <new>

// File > Export > cif and mcif, and the .cif/.mcif import: the texts and the phase come from the
// widget-free cif_export and cif_import; here they meet the file system, the dialogs and the panels.

namespace {

// Each pattern of a powder refinement appends one block per phase after the phases' own parameters (as
// the fit laid them out); a block starts with a, b, c, alpha, beta, gamma, then the overall B.
int powderCellIndex(const std::vector<fitparams::PhaseBlock>& layout, int shown)
{
    int start = 0;
    for (const fitparams::PhaseBlock& b : layout)
        start += b.total;
    return start + powderslots::kPerPhase * shown;
}

// The panels hold what the apply step reads back, so a value beyond a box's range would be cut silently.
struct Range
{
    double lo, hi;
    bool holds(double v) const { return v >= lo - 1e-9 && v <= hi + 1e-9; }
};

Range rangeOf(const QDoubleSpinBox* box)
{
    return {box->minimum(), box->maximum()};
}

struct PanelRanges
{
    Range length, angle;
    int maxSites;
};

// readCif holds the values to the panels' ranges at their lines; what is left is the table's size.
QString outOfRange(const cif::Structure& s, const PanelRanges& r)
{
    if (int(s.sites.size()) > r.maxSites)
        return QStringLiteral("line %1: %2 sites are more than the %3 the site table holds")
            .arg(s.sites[std::size_t(r.maxSites)].line)
            .arg(s.sites.size())
            .arg(r.maxSites);
    return QString();
}

// Sites of one element share a colour, numbered in the order the elements first occur.
void colourByElement(MagMode& phase, const std::vector<QColor>& colours)
{
    std::map<QString, std::size_t> number;
    plotControls& plot = phase.plotControls;
    plot.show.assign(phase.sites.size(), true);
    plot.atomScale.assign(phase.sites.size(), 10);
    plot.spinScale.assign(phase.sites.size(), 1.0);
    plot.colors.clear();
    for (const AtomInfo* site : phase.sites) {
        const QString element = site ? QString::fromStdString(site->name) : QString();
        const std::size_t n = number.emplace(element, number.size()).first->second;
        const QColor c = colours.empty() ? QColor(Qt::gray) : colours[n % colours.size()];
        plot.colors.emplace_back(c.red(), c.green(), c.blue(), 255);
    }
}

} // namespace

void MainWindow::on_actionCif_triggered()
{
    const QString title = tr("Save cif-file...");
    const QString path = cifExportFileName
                             ? cifExportFileName(title, QStringLiteral("*.cif"))
                             : QFileDialog::getSaveFileName(this, title, opendir, QStringLiteral("*.cif"));
    if (!path.isEmpty()) exportCifFile(path, false);
}

void MainWindow::on_actionMcif_triggered()
{
    const QString title = tr("Save mcif-file...");
    const QString path = cifExportFileName
                             ? cifExportFileName(title, QStringLiteral("*.mcif"))
                             : QFileDialog::getSaveFileName(this, title, opendir, QStringLiteral("*.mcif"));
    if (!path.isEmpty()) exportCifFile(path, true);
}

bool MainWindow::exportCifFile(const QString& path, bool magnetic)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    cif::ExportInput in;
    in.phase = shownPhase();
    // The record is read through the layout it was made with; without one block per phase it is not this
    // model's, and the export writes the plain values.
    const int shown = currentPhase();
    if (project.fitResults().values.size() > 0 && project.fitLayout().size() == project.phases().size() && shown >= 0 &&
        shown < int(project.phases().size())) {
        in.fit = &project.fitResults();
        in.block = project.fitLayout()[size_t(shown)];
        if (!project.fitResults().RfPowder.empty()) {
            in.cellParameterIndex = powderCellIndex(project.fitLayout(), shown);
            // Without a stored pattern there is no overall B to test; the sites' own values are written.
            if (!project.powderPatterns().empty() && project.powderPatterns().front()) {
                const std::vector<double>& Bov = project.powderPatterns().front()->Bov;
                if (size_t(shown) < Bov.size()) in.overallB = Bov[size_t(shown)];
            }
        }
    }
    in.magneticSpaceGroups = &magneticSpaceGroups;
    cif::ExportResult r;
    QString why;
    bool saved = false;
    try {
        // The text is made whole before the file is written: running short on the way writes nothing.
        r = magnetic ? cif::writeMagneticCif(in) : cif::writeCif(in);
        if (!r.ok) {
            messages::warn(this, tr("%1 was not written: %2.").arg(shownPath, r.message));
            return false;
        }
        saved = cif::saveText(path, r.text, &why);
    } catch (const std::bad_alloc&) {
        messages::warn(this,
                       tr("There is not enough memory to export the phase: %1 was not written.").arg(shownPath));
        return false;
    }
    if (!saved) {
        messages::error(this, tr("Could not export the phase: %1").arg(why));
        return false;
    }
    QString note = tr("Written: %1").arg(shownPath);
    if (!r.warnings.isEmpty())
        note += QStringLiteral(" (") + r.warnings.join(QStringLiteral("; ")) + QLatin1Char(')');
    ui->statusBar->showMessage(note);
    return true;
}

bool MainWindow::loadCifFile(const QString& path, bool asNewPhase)
{
    if (refuseWhileModelHeld()) return false;
    const QString shownPath = QDir::toNativeSeparators(path);
    const auto refuse = [this, &shownPath](const QString& problem) {
        messages::error(this, tr("Could not read %1: %2").arg(shownPath, problem));
        return false;
    };
    const QFileInfo info(path);
    cif::Structure structure;
    QString why;
    const PanelRanges ranges{rangeOf(ui->cell_a), rangeOf(ui->cell_alpha), sitetable::kLoadedSites};
    bool cancelled = false;
    const cif::SettingChoice choose = [this, &cancelled](const QStringList& items, QString* chosen) {
        bool ok = false;
        if (cifSettingChoice) {
            ok = cifSettingChoice(items, chosen);
        } else {
            const QString item =
                QInputDialog::getItem(this, tr("Loading MSSG mcif"), tr("Setting:"), items, 0, false, &ok);
            if (ok) *chosen = item;
        }
        cancelled = !ok;
        return ok;
    };
    std::unique_ptr<MagMode> built;
    try {
        // The file's records and its phase are built beside the model: running short here changes nothing.
        // Only regular files up to the CIF limit: a device or a pipe would be read without end.
        QByteArray bytes;
        QString problem;
        if (!regularfile::readRegularFile(path, regularfile::kCifLimit, bytes, &problem)) {
            messages::error(this, problem);
            return false;
        }
        if (!cif::readCif(bytes, structure, &why)) return refuse(why);
        why = outOfRange(structure, ranges);
        if (!why.isEmpty()) return refuse(why);
        const cif::Tables tables{&magneticSpaceGroups, &magneticSuperSpaceGroups(),
                                 &project.userDefinedElements()};
        built = cif::buildPhase(structure, tables, choose, &why, &structure.warnings);
    } catch (const std::bad_alloc&) {
        return refuse(tr("there is not enough memory to read it; nothing was changed"));
    }
    if (!built) return cancelled ? false : refuse(why);
    // A setting step may have re-expressed the cell: it must still fit the panels.
    const double lengths[] = {built->a, built->b, built->c},
                 angles[] = {built->alpha, built->beta, built->gamma};
    for (int i = 0; i < 3; ++i)
        if (!ranges.length.holds(lengths[i]) || !ranges.angle.holds(angles[i]))
            return refuse(tr("the cell in the file's setting (%1, %2, %3, %4, %5, %6) lies outside the range "
                             "the program holds")
                              .arg(built->a)
                              .arg(built->b)
                              .arg(built->c)
                              .arg(built->alpha)
                              .arg(built->beta)
                              .arg(built->gamma));

    // From here on the file is known to be good.
    colourByElement(*built, colorList);
    built->absorption.instrument = &settings.instrument;
    built->absorption.orientationMatrix = &project.orientationMatrix();
    // The restriction codes of the sites' tensors, as a reopened sample file has them (the commit below
    // runs without the special-position check, which would otherwise set them).
    for (AtomInfo* site : built->sites)
        if (site) site->betaConstraint = built->getBetaConstraint(site->position);
    // A site of a type no element fits waits for its element in the site table, and the commit of the
    // install below waits with it: the phase is committed here, beside the model, as its sample file opened
    // again commits it, and the wait is said once the phase is in.
    QStringList said;
    const phaseedit::PhaseEdit record = phaseedit::recordOf(*built, modelSurroundings());
    const QString waiting = phaseedit::check(record, phaseedit::holdsSites(record, *built));
    if (!waiting.isEmpty() && phaseedit::waitsOnlyForLabels(record, *built)) {
        phaseedit::CommitResult result;
        try {
            result = phaseedit::commit(*built, record, {&project.userDefinedElements(), &magneticSpaceGroups});
        } catch (const std::bad_alloc&) {
            return refuse(tr("there is not enough memory to read it; nothing was changed"));
        }
        if (!result.refused.isEmpty()) return refuse(result.refused);
        said << result.warnings << waiting;
    }
    const bool keptCheck = settings.checkspecial;
    // The phase as read goes into the model through the model operation, which regenerates it and shows
    // it; a model it does not go into is put back as it was.
    const bool taken = installFromFile(asNewPhase, [&](Project::Contents* aside, QString* reason) {
        settings.checkspecial = false;
        opendir = info.absolutePath() + QLatin1Char('/');
        if (!structure.radiation.isEmpty()) settings.cstype = structure.radiation;
        const int index = asNewPhase ? int(project.phases().size()) : 0;
        if (!asNewPhase && !resetModel(aside, reason)) return false;
        // After the reset, which shows and stores its own wavelength; the commit below reads the model's.
        if (structure.wavelength > 0) {
            const bool stored = project.edit(
                [&structure](Project::Contents& m, ModelChange&, QString*) {
                    m.wavelength = structure.wavelength;
                    return true;
                },
                reason, Project::Mark::Keep);
            if (!stored) return false;
            shownvalues::show(ui->lambda, structure.wavelength);
        }
        return changeContents(
            [&](Project::Contents& m, std::vector<int>& changed, QString*) {
                std::vector<std::unique_ptr<MagMode>>& list = m.phases;
                if (asNewPhase) {
                    const int source = currentPhase();
                    list.push_back(std::move(built));
                    if (list.size() == 2) structurecalc::appendPhaseSuffix(m.fitConstraints[std::size_t(source)], 1);
                    m.fitConstraints.emplace_back();
                    finishAddingPhase(source, true);
                    const QSignalBlocker quiet(ui->modnum);
                    ui->modnum->setMaximum(int(list.size()));
                    ui->modnum->setValue(index + 1);
                } else {
                    list.front() = std::move(built);
                }
                changed.push_back(index);
                return true;
            },
            reason);
    });
    settings.checkspecial = keptCheck;
    if (!taken) return false;
    for (const QString& text : said)
        warnOrHold(this, text);
    if (!structure.warnings.isEmpty())
        ui->statusBar->showMessage(QFileInfo(path).fileName() + QStringLiteral(": ") +
                                   structure.warnings.join(QStringLiteral("; ")));
    return true;
}
