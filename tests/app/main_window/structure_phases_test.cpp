// Phases as a person handles them: adding an empty one, switching to it and back, duplicating, deleting and
// the reset; and showing a phase followed by an apply keeps its values.
#include "failing_allocator.h"
#include "structure_fixture.h"

#include "widgets/customwidgets.h"
#include "view3d/glwidget.h"

#include "app/document/phase_edit.h"
#include "app/main_window/window_registry.h"
#include "tools/powder/patterneditor_window.h"
#include "app/scale_window.h"
#include "app/settings_window.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Phases : public ::testing::Test
{
protected:
    QAction* action(const char* name) { return w.window().findChild<QAction*>(QLatin1String(name)); }
    MainWindowUnderTest& m() { return w.window(); }
    QAction* menuEntry(const QString& text) { return w.phaseMenuEntry(text); }
    QStringList run(QAction* a)
    {
        return texts(boxesShownBy([a] { a->trigger(); }));
    }
    StructureWindow w;
};

TEST_F(Phases, NewPhaseIsEmptyAndSwitchingBackShowsTheFirst)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0, 0, 1);
    ASSERT_TRUE(w.apply().isEmpty());
    m().fitConstraints[0] = {{"A1x", "1", "0", "A1y", "0", "1", "A1z"}};
    QAction* add = menuEntry(QStringLiteral("New phase"));
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(menuEntry(QStringLiteral("Delete phase"))->isEnabled()); // one phase only
    EXPECT_EQ(menuEntry(QStringLiteral("Delete phase"))->toolTip(),
              QStringLiteral("Delete phase (a model keeps one phase at least: add another first)"));
    EXPECT_TRUE(run(menuEntry(QStringLiteral("New phase"))).isEmpty());

    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().getCurrentPhase(), 1);
    EXPECT_EQ(w.count("modnum")->maximum(), 2);
    EXPECT_EQ(w.count("sitenum")->value(), 1);
    EXPECT_EQ(m().findChild<QLineEdit*>("space_group")->text(), QString());
    EXPECT_EQ(m().phases[1]->sites, std::vector<AtomInfo*>{nullptr});
    EXPECT_DOUBLE_EQ(w.number("cell_a")->value(), 0);
    EXPECT_DOUBLE_EQ(w.number("cell_gamma")->value(), 90);
    // The new phase holds the right angles its panels show.
    EXPECT_DOUBLE_EQ(m().phases[1]->alpha, 90);
    EXPECT_DOUBLE_EQ(m().phases[1]->beta, 90);
    EXPECT_DOUBLE_EQ(m().phases[1]->gamma, 90);
    EXPECT_DOUBLE_EQ(m().phases[1]->volumeFraction, 0);
    EXPECT_EQ(action("actionMagnetic_domains")->text(), QStringLiteral("Phases, domains and twins"));
    EXPECT_EQ(m().fitConstraints[0][0], (QStringList{"A1x_ph1", "1", "0", "A1y_ph1", "0", "1", "A1z_ph1"}));
    ASSERT_EQ(m().fitConstraints.size(), 2u);
    EXPECT_TRUE(m().fitConstraints[1].empty());
    EXPECT_TRUE(m().structureView->scene.actors.empty());

    // Back to the first phase: its values return to the panels (a switch commits nothing).
    const QStringList back = texts(boxesShownBy([this] { m().setCurrentPhase(0); }));
    EXPECT_TRUE(back.isEmpty()) << back.join('|').toStdString();
    EXPECT_EQ(m().findChild<QLineEdit*>("space_group")->text(), QStringLiteral("Im-3m"));
    EXPECT_DOUBLE_EQ(w.number("cell_a")->value(), 2.8665);
    EXPECT_DOUBLE_EQ(w.number("kz")->value(), 1);
    EXPECT_EQ(m().siteRows.label(0), QStringLiteral("MFE3"));
    EXPECT_EQ(m().phases[0]->cellAtoms.size(), 2u);

    // And to the empty one again: its row without a record shows empty, the switch says nothing, and the
    // apply refuses.
    const QStringList empty = texts(boxesShownBy([this] { m().setCurrentPhase(1); }));
    EXPECT_TRUE(empty.isEmpty()) << empty.join('|').toStdString();
    EXPECT_EQ(m().siteRows.label(0), QString());
    EXPECT_EQ(m().phases[1]->sites, std::vector<AtomInfo*>{nullptr});
    EXPECT_EQ(w.apply(), QStringList{"No atoms entered!"});
    EXPECT_EQ(m().phases[1]->sites, std::vector<AtomInfo*>{nullptr});
}

TEST_F(Phases, DuplicateCopiesThePhaseAndNamesItsReferences)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.apply();
    m().fitConstraints[0] = {{"A1x", "1", "0", "A1y", "0", "1"}};
    m().phases[0]->constraintLinks.insert(QStringLiteral("position0"), {0, 0});
    EXPECT_TRUE(run(menuEntry(QStringLiteral("Duplicate current phase"))).isEmpty());
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().getCurrentPhase(), 1);
    EXPECT_EQ(m().phases[1]->cellAtoms.size(), 2u);
    EXPECT_DOUBLE_EQ(m().phases[1]->a, 2.8665);
    EXPECT_EQ(m().fitConstraints[0][0][0], QStringLiteral("A1x_ph1"));
    EXPECT_EQ(m().fitConstraints[1][0][0], QStringLiteral("A1x_ph2"));
    EXPECT_EQ(m().phases[1]->constraintLinks.value(QStringLiteral("position0")).first, 1);
    // Two phases on the same atoms with the same k are no multi-q structure.
    EXPECT_FALSE(action("actionMulti_q_structure")->isEnabled());
    EXPECT_TRUE(action("actionPhase_transitions")->isEnabled());

    // A third copy of phase 2 points its references at phase 3.
    EXPECT_TRUE(run(menuEntry(QStringLiteral("Duplicate current phase"))).isEmpty());
    ASSERT_EQ(m().fitConstraints.size(), 3u);
    EXPECT_EQ(m().fitConstraints[2][0][0], QStringLiteral("A1x_ph3"));
    EXPECT_EQ(m().fitConstraints[1][0][0], QStringLiteral("A1x_ph2"));
}

// Duplicate on a phase of many cell atoms with every allocation of its road at least as large as the
// phase's list of them failed in turn (the copy of its cells, the panels and the scene of the copy): each
// failure says so once, and one refused before the copy was added leaves one phase, its constraints and
// the mark as they were. Then the duplicate is made.
TEST_F(Phases, ADuplicateThatRunsOutOfMemoryAddsNoPhase)
{
    m().settings.checkspecial = false; // general positions: nothing special to ask about
    w.typeGroup(QStringLiteral("Fm-3m"));
    w.typeCell(8, 8, 8, 90, 90, 90);
    w.typeSites({{QStringLiteral("O"), {0.11, 0.23, 0.37}}, {QStringLiteral("O"), {0.13, 0.29, 0.41}},
                 {QStringLiteral("NI"), {0.07, 0.19, 0.31}}});
    const QStringList applied = w.apply();
    ASSERT_TRUE(applied.isEmpty()) << applied.join('|').toStdString();
    const std::size_t cellAtoms = m().phases[0]->cellAtoms.size();
    ASSERT_GT(cellAtoms, 400u);
    m().fitConstraints[0] = {{"A1x", "1", "0", "A1y", "0", "1"}};
    m().modified = false;
    const double fraction = m().phases[0]->volumeFraction;
    const std::size_t bytes = sizeof(void*) * cellAtoms;
    int refused = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 200) << "the duplicate makes no end of large requests";
        QStringList boxes;
        bool failed = false;
        {
            FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
            boxes = run(menuEntry(QStringLiteral("Duplicate current phase")));
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
            break;
        }
        // Added, and its scene drawn once the view let its old arrays go, or said not drawn: the last.
        if (m().phases.size() == 2) {
            EXPECT_TRUE(boxes.isEmpty() || boxes[0].contains(QLatin1String("draw the structure")))
                << boxes.join('|').toStdString();
            break;
        }
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        ++refused;
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_EQ(m().fitConstraints.size(), 1u);
        EXPECT_EQ(m().fitConstraints[0][0][0], QStringLiteral("A1x"));
        EXPECT_EQ(m().getCurrentPhase(), 0);
        EXPECT_EQ(w.count("modnum")->maximum(), 1);
        EXPECT_EQ(m().phases[0]->volumeFraction, fraction);
        EXPECT_FALSE(m().modified);
    }
    EXPECT_GT(refused, 0);
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().phases[1]->cellAtoms.size(), cellAtoms);
    EXPECT_EQ(m().fitConstraints[1][0][0], QStringLiteral("A1x_ph2"));
    EXPECT_EQ(w.count("modnum")->maximum(), 2);
}

// Switching to a phase whose rows the site table cannot take (their memory refused) shows the phase shown
// before again, whole, and says so; nothing is committed or marked. The next switch shows it.
TEST_F(Phases, ASwitchToAPhaseThePanelsCannotHoldShowsThePreviousOneAgain)
{
    w.typeBccIron();
    ASSERT_TRUE(w.apply().isEmpty());
    ASSERT_TRUE(run(menuEntry(QStringLiteral("Duplicate current phase"))).isEmpty());
    ASSERT_TRUE(texts(boxesShownBy([&] { m().convertToP1(); })).isEmpty());
    {
        const WhenShown<QInputDialog> answer([](QInputDialog& d) {
            d.setTextValue(QStringLiteral("5 x 5 x 5"));
            d.accept();
        });
        boxesShownBy([&] { m().createSuperCell(); });
    }
    ASSERT_EQ(m().phases[1]->sites.size(), 250u);
    w.count("modnum")->setValue(1);
    ASSERT_EQ(m().siteRows.count(), 1);
    m().modified = false;
    int told = 0;
    QObject::connect(&m().project.notifier(), &ModelNotifier::changed, [&told] { ++told; });
    QStringList boxes;
    {
        // The rows the table would add, at the room it asks for them.
        FailingAllocation failing(249u * sitetable::ColumnCount * 256u);
        boxes = texts(boxesShownBy([&] { w.count("modnum")->setValue(2); }));
        EXPECT_TRUE(failing.failed());
    }
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory to show phase 2"))) << boxes[0].toStdString();
    EXPECT_EQ(w.count("modnum")->value(), 1);
    EXPECT_EQ(m().getCurrentPhase(), 0);
    EXPECT_TRUE(phaseedit::sameRecord(m().readForm(), m().recordOfPhase(*m().phases[0])));
    EXPECT_FALSE(m().modified);
    EXPECT_EQ(told, 0);
    w.count("modnum")->setValue(2);
    EXPECT_EQ(w.count("sitenum")->value(), 250);
    EXPECT_TRUE(phaseedit::sameRecord(m().readForm(), m().recordOfPhase(*m().phases[1])));
}

TEST_F(Phases, DifferentVectorsOnTheSameAtomsAreMultiq)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.apply();
    run(menuEntry(QStringLiteral("Duplicate current phase")));
    w.typeK(0.5, 0, 0);
    w.apply();
    EXPECT_TRUE(m().isMultiqStructure());
    // The multi-q view can be opened.
    EXPECT_TRUE(action("actionMulti_q_structure")->isEnabled());
    EXPECT_FALSE(action("actionMulti_q_structure")->toolTip().contains(QStringLiteral("not built yet")));
}

// A CIF in Pnma whose A site is shared by La and Sr (two atoms on each of its positions), k = (0, 0, 1/2) on
// the first phase and (1/2, 0, 0) on a duplicate: one set of positions, two vectors. Each atom of one phase
// pairs with an atom of its own in the other; counted against both atoms of the shared site, the A site
// left Multi-q structure off.
TEST_F(Phases, TwoVectorsOnASharedSiteAreMultiq)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cif = dir.filePath(QStringLiteral("la07sr03mno3.cif"));
    QFile f(cif);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data_LSMO\n_cell_length_a 5.7418\n_cell_length_b 7.6677\n_cell_length_c 5.5339\n"
            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
            "_space_group_name_H-M_alt 'P n m a'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
            "La1 La3+ 0.0491 0.25 0.9921 0.7\nSr1 Sr2+ 0.0491 0.25 0.9921 0.3\n"
            "Mn1 Mn3+ 0 0 0.5 1\nO1 O2- 0.4873 0.25 0.0746 1\nO2 O2- 0.3066 0.0389 0.7257 1\n");
    f.close();
    boxesShownBy([&] { EXPECT_TRUE(m().loadCifFile(cif, false)); });
    ASSERT_EQ(m().siteRows.count(), 5);
    w.typeK(0, 0, 0.5);
    m().siteRows.setLabel(2, QStringLiteral("MMN3"));
    m().buildSpinTable();
    ASSERT_GE(m().spinRows.count(), 1);
    m().spinRows.setValue(0, 0, 3.7);
    ASSERT_TRUE(w.apply().isEmpty());
    EXPECT_FALSE(action("actionMulti_q_structure")->isEnabled()); // one phase
    ASSERT_TRUE(run(menuEntry(QStringLiteral("Duplicate current phase"))).isEmpty());
    w.typeK(0.5, 0, 0);
    ASSERT_TRUE(w.apply().isEmpty());
    ASSERT_EQ(m().phases.size(), 2u);
    ASSERT_EQ(m().phases[0]->cellAtoms.size(), 24u); // 4 La, 4 Sr, 4 Mn, 4 + 8 O
    EXPECT_TRUE(action("actionMulti_q_structure")->isEnabled())
        << action("actionMulti_q_structure")->toolTip().toStdString();
    // An oxygen of the second phase moved off its place: the phases no longer share their atoms.
    m().siteRows.setPosition(3, Eigen::Vector3d(0.4, 0.25, 0.0746));
    ASSERT_TRUE(w.apply().isEmpty());
    EXPECT_FALSE(action("actionMulti_q_structure")->isEnabled());
}

TEST_F(Phases, DeleteShowsTheNeighbourAndRenumbers)
{
    w.typeBccIron();
    w.apply();
    run(menuEntry(QStringLiteral("Duplicate current phase")));
    w.typeCell(3, 3, 3, 90, 90, 90);
    w.apply();
    run(menuEntry(QStringLiteral("Duplicate current phase")));
    w.typeCell(4, 4, 4, 90, 90, 90);
    w.apply();
    ASSERT_EQ(m().phases.size(), 3u);
    MagMode* second = m().phases[1].get();

    // Deleting phase 1 of three shows the old phase 2, now at position 1, only once phase 1 is gone.
    texts(boxesShownBy([this] { m().setCurrentPhase(0); }));
    std::vector<std::size_t> phasesWhenShown;
    const QMetaObject::Connection watch = QObject::connect(
        w.number("cell_a"), qOverload<double>(&QDoubleSpinBox::valueChanged),
        [this, &phasesWhenShown](double) { phasesWhenShown.push_back(m().phases.size()); });
    EXPECT_TRUE(run(menuEntry(QStringLiteral("Delete phase"))).isEmpty());
    QObject::disconnect(watch);
    EXPECT_EQ(phasesWhenShown, std::vector<std::size_t>{2u});
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().phases[0].get(), second);
    EXPECT_EQ(w.count("modnum")->value(), 1);
    EXPECT_EQ(w.count("modnum")->maximum(), 2);
    EXPECT_DOUBLE_EQ(w.number("cell_a")->value(), 3);
    EXPECT_EQ(m().fitConstraints.size(), 2u);
    EXPECT_DOUBLE_EQ(m().phases[0]->volumeFraction, 0.5);

    // Deleting the last phase shows the one before it.
    texts(boxesShownBy([this] { m().setCurrentPhase(1); }));
    EXPECT_TRUE(run(menuEntry(QStringLiteral("Delete phase"))).isEmpty());
    ASSERT_EQ(m().phases.size(), 1u);
    EXPECT_EQ(w.count("modnum")->value(), 1);
    EXPECT_DOUBLE_EQ(m().phases[0]->volumeFraction, 1.0);
    EXPECT_EQ(action("actionMagnetic_domains")->text(), QStringLiteral("Domains and twins"));
    EXPECT_FALSE(action("actionPhase_transitions")->isEnabled());
    EXPECT_FALSE(menuEntry(QStringLiteral("Delete phase"))->isEnabled());
}

TEST_F(Phases, ShowingThenApplyingKeepsThePhase)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0, 0, 1);
    auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
    ASSERT_TRUE(typeIntoCell(table, 0, sitetable::B, QStringLiteral("0.42")));
    ASSERT_TRUE(typeIntoCell(table, 0, sitetable::Occupancy, QStringLiteral("0.9")));
    ASSERT_TRUE(w.apply().isEmpty());
    ASSERT_EQ(m().spinRows.count(), 1);
    MagMode& first = *m().phases[0];
    // A moment stored as components, shown in spherical form (magnitude, polar angle, azimuth).
    first.sphericalCoordinates = true;
    AtomInfo& site = *first.sites[0];
    site.momentReal = Eigen::Vector3d(1, 2, 0.5);
    site.momentImag = Eigen::Vector3d(0, 0, 0.25);
    site.aniso = true;
    site.Baniso = Eigen::Matrix3d::Identity() * 0.01;
    site.positionRefine = Eigen::Vector3i(1, 0, 1);
    first.plotControls.atomScale = {17};
    const Eigen::Vector3d re = site.momentReal, im = site.momentImag;

    run(menuEntry(QStringLiteral("New phase")));
    EXPECT_EQ(texts(boxesShownBy([this] { m().setCurrentPhase(0); })), QStringList());
    const AtomInfo& shown = *m().phases[0]->sites[0];
    EXPECT_TRUE(shown.momentReal.isApprox(re, 1e-9)) << shown.momentReal.transpose();
    EXPECT_TRUE(shown.momentImag.isApprox(im, 1e-9)) << shown.momentImag.transpose();
    // The spin table showed the polar form: |m| first (the cell axes are orthonormal here).
    EXPECT_NEAR(m().spinRows.value(0, 0), std::sqrt(1 + 4 + 0.25), 1e-3);
    EXPECT_DOUBLE_EQ(shown.B, 0.42);
    EXPECT_DOUBLE_EQ(shown.occupancy, 0.9);
    EXPECT_TRUE(shown.aniso);
    EXPECT_EQ(*shown.Baniso, Eigen::Matrix3d::Identity() * 0.01);
    EXPECT_EQ(shown.positionRefine, Eigen::Vector3i(1, 0, 1));
    EXPECT_EQ(m().phases[0]->plotControls.atomScale, std::vector<int>{17});
    EXPECT_EQ(m().phases[0]->propagationVector, Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(m().phases[0]->cellAtoms.size(), 2u);
}

// A stored moment beyond what a person types into a spin cell (a file's, a fit's) is shown whole, so the
// apply after a switch keeps it, in both forms of the table.
TEST_F(Phases, AMomentBeyondTheTypedRangeSurvivesShowAndApply)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    ASSERT_TRUE(w.apply().isEmpty());
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "spherical" : "Cartesian");
        MagMode& first = *m().phases[0];
        first.sphericalCoordinates = spherical;
        first.sites[0]->momentReal = Eigen::Vector3d(150, -120, 0.5);
        first.sites[0]->phase = 12.5;
        const Eigen::Vector3d stored = first.sites[0]->momentReal;
        if (m().phases.size() < 2) run(menuEntry(QStringLiteral("New phase")));
        m().setCurrentPhase(1);
        m().setCurrentPhase(0);
        ASSERT_TRUE(w.apply().isEmpty());
        const AtomInfo& kept = *m().phases[0]->sites[0];
        EXPECT_TRUE(kept.momentReal.isApprox(stored, 1e-9)) << kept.momentReal.transpose();
        EXPECT_DOUBLE_EQ(kept.phase, 12.5);
    }
}

// The panels of a shown phase are its record: read back, they give the record of the phase itself, so an
// apply right after a switch stores what the phase held.
TEST(PhaseForm, TheShownPanelsReadBackAsThePhasesRecord)
{
    struct Case
    {
        const char* name;
        bool spherical, susceptibility;
    };
    for (const Case& c : {Case{"Cartesian moments", false, false}, Case{"spherical moments", true, false},
                          Case{"local susceptibility", false, true}}) {
        SCOPED_TRACE(c.name);
        auto session = std::make_unique<StructureWindow>();
        StructureWindow& s = *session;
        s.typeGroup(QStringLiteral("Pnma"));
        s.typeCell(5.537, 7.7, 5.5, 90, 90, 90);
        s.typeSites({{QStringLiteral("MMN3"), {0, 0, 0.5}, 0.3, 1}, {QStringLiteral("O"), {0.49, 0.25, 0.07}, 0.5, 0.95}});
        s.typeK(0.5, 0, 0);
        ASSERT_TRUE(s.apply().isEmpty());
        MainWindowUnderTest& win = s.window();
        MagMode& phase = *win.phases[0];
        phase.sphericalCoordinates = c.spherical;
        phase.localSusceptibility = c.susceptibility;
        ASSERT_NE(phase.sites[0], nullptr);
        phase.sites[0]->momentReal = Eigen::Vector3d(1.5, -2, 0.25);
        phase.sites[0]->momentImag = Eigen::Vector3d(0, 0.5, 0);
        phase.sites[0]->localChi.edit() << 1, 0.1, 0, 0.1, 2, 0, 0, 0, 3;
        phase.plotControls.atomScale = {17, 12};
        ASSERT_TRUE(texts(boxesShownBy([&] { s.phaseMenuEntry(QStringLiteral("New phase"))->trigger(); })).isEmpty());
        ASSERT_TRUE(texts(boxesShownBy([&] { win.setCurrentPhase(0); })).isEmpty());
        const phaseedit::PhaseEdit shown = win.readForm(), stored = win.recordOfPhase(*win.phases[0]);
        EXPECT_TRUE(phaseedit::sameRecord(shown, stored));
        ASSERT_EQ(shown.sites.size(), 2u);
        EXPECT_EQ(shown.sites[1].label, QStringLiteral("O"));
        EXPECT_DOUBLE_EQ(shown.sites[1].occupancy, 0.95);
        EXPECT_EQ(shown.sites[0].atomSize, 17);
        ASSERT_EQ(shown.spins.size(), 1u);
        EXPECT_EQ(shown.spins, stored.spins);
        leaveSession(session);
    }
}

TEST_F(Phases, PowderPatternsFollowThePhaseList)
{
    w.typeBccIron();
    w.apply();
    auto* pattern = new PowderPattern(10, 100, 0.1);
    pattern->addMode(0); // a pattern of no phase takes no entry
    m().powderPatterns.push_back(pattern);
    const std::size_t before = pattern->peakFunction.size();
    run(menuEntry(QStringLiteral("Duplicate current phase")));
    EXPECT_EQ(pattern->peakFunction.size(), before + (before > 0 ? 1 : 0));
    run(menuEntry(QStringLiteral("Delete phase")));
    EXPECT_EQ(pattern->peakFunction.size(), before);
}

TEST_F(Phases, ResetClosesTheWindowsAndEmptiesTheModel)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.apply();
    run(menuEntry(QStringLiteral("Duplicate current phase")));
    action("actionScale")->trigger();
    action("actionSettings")->trigger();
    ASSERT_TRUE(m().scaleWindow && m().settingsWindow);
    m().orientationMatrix = Eigen::Matrix3d::Identity();

    EXPECT_TRUE(run(action("actionReset")).isEmpty());
    EXPECT_EQ(m().scaleWindow, nullptr);
    EXPECT_EQ(m().settingsWindow, nullptr);
    ASSERT_EQ(m().phases.size(), 1u);
    EXPECT_EQ(m().phases[0]->sites, std::vector<AtomInfo*>{nullptr});
    EXPECT_EQ(w.count("modnum")->value(), 1);
    EXPECT_EQ(w.count("modnum")->maximum(), 1);
    EXPECT_EQ(w.count("sitenum")->value(), 1);
    EXPECT_EQ(m().siteRows.label(0), QString());
    EXPECT_EQ(m().fitConstraints.size(), 1u);
    EXPECT_TRUE(m().orientationMatrix.isZero());
    EXPECT_DOUBLE_EQ(w.number("lambda")->value(), 1);
    EXPECT_DOUBLE_EQ(w.number("vert_z")->value(), 1);
    for (const char* a : {"actionSave_as", "actionFit", "actionIrreps", "actionMagnetic_domains", "actionCif"})
        EXPECT_FALSE(action(a)->isEnabled()) << a;
    EXPECT_EQ(action("actionMagnetic_domains")->text(), QStringLiteral("Domains and twins"));
    EXPECT_TRUE(m().structureView->scene.actors.empty());
    // The operator table was read into the new phase: the identity alone.
    EXPECT_EQ(m().phases[0]->operatorRotations.size(), 1u);
    // A model typed after the reset applies as on a first start.
    w.typeBccIron();
    EXPECT_TRUE(w.apply().isEmpty());
    EXPECT_EQ(m().phases[0]->cellAtoms.size(), 2u);
}

// A family of windows opened several times: the reset closes every one, not only the latest.
TEST_F(Phases, ResetClosesEveryWindowOfAFamily)
{
    std::vector<QPointer<QWidget>> editors;
    for (int i = 0; i < 3; ++i)
        action("actionPattern_editor")->trigger();
    for (PatternEditor_window* e : m().patternEditorWindows.get())
        editors.emplace_back(e);
    ASSERT_EQ(editors.size(), 3u);
    boxesShownBy([&] { action("actionReset")->trigger(); });
    EXPECT_TRUE(m().patternEditorWindows.empty());
    for (const QPointer<QWidget>& e : editors)
        EXPECT_TRUE(!e || !e->isVisible());
}

} // namespace
