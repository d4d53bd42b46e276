// The nuclear scene builder of the structure view: frame, insets, site names and legend; the atoms, bonds
// and guides are steps of their own (glwidget_nuclear_*.cpp).
#include "glwidget.h"
#include "glunitcell.h"
#include "scene_settings.h"
#include "scene_steps.h"

#include "model/magmode.h"

#include <QDebug>
#include <QStatusBar>

using scenebuild::Budget;
using scenebuild::BlockFrame;

// Collects the cell vectors, their reciprocals and the plotted limits in one frame, so that the
// drawing steps work from the same block. It reads the members as they stand: setcell has to run
// for the phase first.
BlockFrame scenesteps::viewFrame(const GLWidget& w)
{
    return BlockFrame(w.cellA, w.cellB, w.cellC, w.cellAStar, w.cellBStar, w.cellCStar,
                      Eigen::Vector3d(w.cellBoundaryA.lower, w.cellBoundaryB.lower, w.cellBoundaryC.lower),
                      Eigen::Vector3d(w.cellBoundaryA.upper, w.cellBoundaryB.upper, w.cellBoundaryC.upper));
}

void scenesteps::reportBudget(GLWidget& w, const Budget& budget)
{
    // The log receives each text. The status bar holds one message at a time, so after several
    // warnings the last one stays visible there.
    for (const QString& text : budget.warnings) {
        qWarning().noquote() << text;
        if (w.statusBar) w.statusBar->showMessage(text);
    }
}

// The steps share one budget, so their order is also their priority: what the atoms use up is no
// longer there for the bonds, and the guides come last.
void GLWidget::buildNuclear(const MagMode& phase, const SceneSettings& settings)
{
    // Must precede viewFrame, which reads the vectors stored here.
    setcell(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma);
    const BlockFrame frame = scenesteps::viewFrame(*this);
    Budget budget(settings.objectBudget);
    const int res = settings.objectResolution;
    const Eigen::Vector3d& lo = frame.lower;
    const Eigen::Vector3d& hi = frame.upper;

    if (settings.plotUnitCell) {
        const GLUnitCell cell(&scene, cellA, cellB, cellC, 0.05, lo.x(), hi.x(), lo.y(), hi.y(), lo.z(), hi.z(),
                              settings.plotColoredCell, settings.plotMultipleCells, res, settings.darkMode);
        // The reason joins the warnings of the later steps and reaches the user through
        // reportBudget.
        if (!cell.ok()) budget.warnings << cell.why();
    }
    // Stored whether or not the compass is plotted; nothing in this function draws with the font
    // sizes and offsets.
    axesFontSize = settings.axesFontSize;
    axesDx = settings.axesDx;
    axesDy = settings.axesDy;
    aDx = settings.aDx;
    aDy = settings.aDy;
    bDx = settings.bDx;
    bDy = settings.bDy;
    cDx = settings.cDx;
    cDy = settings.cDy;
    if (settings.plotCompass)
        GLCoordinates(&scene, cellA, cellB, cellC, 0.07, 0.2, 0.55, 0.6 * settings.axesScale, 1.0, res);
    legendFontSize = settings.legendFontSize;
    legendDx = settings.legendDx;
    legendDy = settings.legendDy;
    legendLabelDx = settings.legendLabelDx;
    legendLabelDy = settings.legendLabelDy;

    const QMap<int, QString> names = scenebuild::siteNames(phase);
    if (settings.plotLegend) {
        QStringList entryNames;
        std::vector<int> sizes;
        std::vector<RgbaColor> colours;
        // The three lists run in parallel: index i in each belongs to the same legend entry.
        for (const scenebuild::LegendEntry& e : scenebuild::legendEntries(phase, settings.legendScale)) {
            entryNames << e.name;
            sizes.push_back(e.size);
            colours.push_back(e.color);
        }
        GLLegend(&scene, entryNames, sizes, colours, 1.0, res);
    }
    showAtomLabels = settings.plotAtomLabels;

    scenesteps::drawAtoms(scene, phase, names, frame, settings, budget);
    // The result holds one position list per bond rule, in rule order, also for rules whose
    // drawing is switched off.
    bondExtraAtoms = scenesteps::drawBonds(scene, phase, names, frame, settings, budget);
    if (settings.plotGTTE) scenesteps::drawGuides(scene, phase, frame, settings, settings.darkMode, budget);
    // Comes last, since each drawing step may still add warnings.
    scenesteps::reportBudget(*this, budget);
}
