// The bonds and polyhedra dialog driven as a person would on a real rutile phase: a Ti-O rule with
// octahedra, rows made and cut, custom colours, Cancel, reopening, saving, a phase switch and geometry.
#include "tools/view3d_editors/bonds_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "view3d/glwidget.h"
#include "view3d/scene_build.h"
#include "widgets/customwidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using P = plotControls;

class Bonds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // rutile, TiO2: Ti at 2a, O at 4f (x = 0.305)
        s.typeGroup(QStringLiteral("P42/mnm"));
        s.typeCell(4.594, 4.594, 2.959, 90, 90, 90);
        s.typeSites({{"Ti", {0, 0, 0}, 0.4, 1}, {"O", {0.305, 0.305, 0}, 0.5, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        m().askFileName = [this](const QString&, const QString&, const QString&, bool) { return answer; };
    }
    MainWindowUnderTest& m() { return s.window(); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    Bonds_window* open()
    {
        action("actionBonds")->trigger();
        return m().bondsWindow;
    }
    QSpinBox* count(Bonds_window* w) { return w->findChild<QSpinBox*>("bondNum"); }
    QStringList press(Bonds_window* w, QDialogButtonBox::StandardButton b)
    {
        return texts(boxesShownBy([w, b] {
            QTest::mouseClick(w->findChild<QDialogButtonBox*>()->button(b), Qt::LeftButton);
        }));
    }
    QStringList apply(Bonds_window* w)
    {
        return texts(boxesShownBy([w] { QTest::mouseClick(w->findChild<QPushButton*>("apply"), Qt::LeftButton); }));
    }
    // The Ti-O rule of the checks: 1.9 to 2.1 A with the default octahedra.
    void typeTiO(Bonds_window* w, int row)
    {
        const Bonds_window::RowWidgets& r = w->rowWidgets()[std::size_t(row)];
        r.atom1->setCurrentIndex(0);
        r.atom2->setCurrentIndex(1);
        r.dmax->setValue(2.1);
        r.dmin->setValue(1.9);
    }
    Eigen::MatrixXd& rules(int phase = 0) { return m().phases[std::size_t(phase)]->plotControls.bonds; }

    StructureWindow s;
    QString answer;
};

TEST_F(Bonds, ATiORuleDrawsTiO6Octahedra)
{
    Bonds_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Bonds and polyhedra"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->choices().elements, (QStringList{"TI", "O"}));
    const std::size_t before = m().structureView->scene.actors.size() + m().structureView->scene.transparentActors.size();
    count(w)->setValue(1);
    typeTiO(w, 0);
    EXPECT_TRUE(apply(w).isEmpty());
    ASSERT_EQ(rules().rows(), 1);
    EXPECT_DOUBLE_EQ(rules()(0, P::MinDistance), 1.9);
    EXPECT_DOUBLE_EQ(rules()(0, P::MaxDistance), 2.1);
    EXPECT_EQ(rules()(0, P::PolyhedronStyle), 1);

    // every Ti whose neighbours are all there has six O at 1.946 (4x) and 1.983 A (2x), whose hull is an
    // octahedron of eight faces
    const MagMode& p = *m().phases[0];
    const MagMode::BondSearch found = p.findBonds(0, 0, 1, 0, 1, 0, 1);
    Eigen::Matrix3d cell = Eigen::Vector3d(p.a, p.b, p.c).asDiagonal();
    int complete = 0;
    for (std::size_t c = 0; c < found.centres.size(); ++c) {
        if (found.open.contains(int(c))) continue;
        ++complete;
        const P::PositionList& n = found.neighbours[c];
        ASSERT_EQ(n.rows(), 6);
        std::vector<Eigen::Vector3d> offsets;
        for (Eigen::Index k = 0; k < n.rows(); ++k) {
            const Eigen::Vector3d d = cell * (n.row(k).head<3>().transpose() - found.centres[c].head<3>());
            EXPECT_GT(d.norm(), 1.9);
            EXPECT_LT(d.norm(), 2.1);
            offsets.push_back(d);
        }
        EXPECT_EQ(scenebuild::polyhedronFaces(offsets, 0.3).size(), 8u);
    }
    EXPECT_GT(complete, 0);
    EXPECT_GT(m().structureView->scene.actors.size() + m().structureView->scene.transparentActors.size(), before);
}

TEST_F(Bonds, NewRowsTakeTheDefaultsAndCutRowsComeBackAsDefaults)
{
    Bonds_window* w = open();
    count(w)->setValue(3);
    typeTiO(w, 2);
    w->rowWidgets()[2].radius->setValue(0.2);
    count(w)->setValue(1);
    count(w)->setValue(3);
    Eigen::MatrixXd table;
    QString why;
    ASSERT_TRUE(w->readRules(table, &why));
    ASSERT_EQ(table.rows(), 3);
    const RgbaColor ti = m().phases[0]->plotControls.colors[0];
    const QColor first = m().defaultColours().front();
    Eigen::RowVectorXd expected(26);
    expected << 0, 0, 0.1, 3.0, 0, ti.red, ti.green, ti.blue, ti.red, ti.green, ti.blue, 255, 0.06, 1, 1,
        first.red(), first.green(), first.blue(), 125, 0.3, first.red(), first.green(), first.blue(), 255, 0.03, 1;
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(table.row(r).isApprox(expected)) << r << "\n" << table.row(r);
    // dmin cannot pass dmax
    w->rowWidgets()[0].dmin->setValue(5);
    EXPECT_DOUBLE_EQ(w->rowWidgets()[0].dmin->value(), 3.0);
}

TEST_F(Bonds, CustomColoursAndStylesComeBackOnReopeningAndCancelChangesNothing)
{
    Bonds_window* w = open();
    count(w)->setValue(2);
    typeTiO(w, 0);
    typeTiO(w, 1);
    const Bonds_window::RowWidgets& r = w->rowWidgets()[1];
    r.style->setCurrentIndex(2); // Bicolor
    w->colorChosen(r.colour1, QColor(1, 2, 3), QStringLiteral("bondswindow"), QString());
    EXPECT_EQ(r.style->currentIndex(), 5);     // Custom bicolor
    EXPECT_EQ(r.polyStyle->currentIndex(), 5); // edge Color 2, custom face
    r.alpha->setValue(90);
    r.show->setChecked(false);
    ASSERT_TRUE(press(w, QDialogButtonBox::Ok).isEmpty());
    EXPECT_EQ(m().bondsWindow, nullptr);
    const Eigen::MatrixXd stored = rules();
    ASSERT_EQ(stored.rows(), 2);
    EXPECT_EQ(stored(1, P::Colour1Red), 1);
    EXPECT_EQ(stored(1, P::BondStyle), 5);
    EXPECT_EQ(stored(1, P::BondAlpha), 90);
    EXPECT_EQ(stored(1, P::ShowBonds), 0);

    Bonds_window* again = open();
    ASSERT_NE(again, nullptr);
    Eigen::MatrixXd shown;
    ASSERT_TRUE(again->readRules(shown, nullptr));
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(again->rowWidgets()[1].style->currentIndex(), 5);
    again->rowWidgets()[0].dmax->setValue(2.5);
    count(again)->setValue(0);
    ASSERT_TRUE(press(again, QDialogButtonBox::Cancel).isEmpty());
    EXPECT_EQ(m().bondsWindow, nullptr);
    EXPECT_EQ(rules(), stored);

    // the rules survive saving and opening the file
    QTemporaryDir dir;
    answer = dir.path() + "/rutile.xml";
    ASSERT_TRUE(texts(boxesShownBy([this] { action("actionSave_as")->trigger(); })).isEmpty());
    rules() = Eigen::MatrixXd();
    ASSERT_TRUE(texts(boxesShownBy([this] { action("actionLoad")->trigger(); })).isEmpty());
    EXPECT_EQ(rules(), stored);
}

// The rows name atoms by the elements and sites of the phase they were read from, so Apply writes there.
TEST_F(Bonds, APhaseSwitchNeverRedirectsApply)
{
    auto* label = m().findChild<QWidget*>("mode_label");
    m().mode_label_customContextMenuRequested(QPoint(2, 2));
    for (QMenu* menu : label->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Duplicate current phase")) a->trigger();
    ASSERT_EQ(m().phases.size(), 2u);
    const int shown = m().currentPhase();
    const int other = 1 - shown;
    Bonds_window* w = open();
    count(w)->setValue(1);
    typeTiO(w, 0);
    m().showPhase(other);
    EXPECT_TRUE(apply(w).isEmpty());
    EXPECT_EQ(rules(shown).rows(), 1);
    EXPECT_EQ(rules(other).rows(), 0);
}

// A rule that names a site the phase no longer has shows no atom; Apply refuses it by row and keeps the
// stored rules.
TEST_F(Bonds, ARuleBeyondTheSitesIsRefusedByRow)
{
    Eigen::MatrixXd stored = Eigen::MatrixXd::Zero(1, 26);
    stored(0, P::ConnectedAtom) = 7;
    stored(0, P::MaxDistance) = 2;
    rules() = stored;
    Bonds_window* w = open();
    EXPECT_EQ(w->rowWidgets()[0].atom2->currentIndex(), -1);
    EXPECT_EQ(apply(w), QStringList{"Bond 1: Atom 2 names no atom of the phase; choose one."});
    EXPECT_EQ(rules(), stored);
}

TEST_F(Bonds, GeometryIsKeptAcrossOpenings)
{
    Bonds_window* w = open();
    w->resize(760, 420);
    w->move(150, 120);
    w->close();
    EXPECT_EQ(QSettings().value("Quorvex/bondsWindowSize").toSize(), QSize(760, 420));
    Bonds_window* again = open();
    EXPECT_EQ(again->size(), QSize(760, 420));
}

// The window follows its phase: rows the person has not touched show the phase as it is after each
// change (a site added and applied in the main window), edited rows stay as typed with their atoms found
// again by name in the new lists.
TEST_F(Bonds, TheRowsFollowThePhaseUntilThePersonEditsThem)
{
    Bonds_window* w = open();
    count(w)->setValue(1);
    typeTiO(w, 0);
    ASSERT_TRUE(apply(w).isEmpty());
    s.typeSites({{"Ti", {0, 0, 0}, 0.4, 1}, {"O", {0.305, 0.305, 0}, 0.5, 1}, {"Mn", {0, 0, 0.5}, 0.4, 1}});
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_EQ(w->choices().elements, (QStringList{"TI", "O", "MN"}));
    EXPECT_EQ(w->choices().siteLabels.size(), 3);
    ASSERT_EQ(w->rowWidgets().size(), 1u);
    EXPECT_EQ(w->rowWidgets()[0].atom1->currentText(), QStringLiteral("TI"));
    EXPECT_EQ(w->rowWidgets()[0].atom2->currentText(), QStringLiteral("O"));

    // A rule written into the phase by another road shows; a row the person edits stays through the
    // next change, its atoms by name.
    rules()(0, P::MaxDistance) = 2.2;
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_DOUBLE_EQ(w->rowWidgets()[0].dmax->value(), 2.2);
    w->rowWidgets()[0].atom2->setCurrentIndex(w->rowWidgets()[0].atom2->findText(QStringLiteral("MN")));
    w->rowWidgets()[0].dmax->setValue(3.5);
    s.typeSites({{"Mn", {0, 0, 0.5}, 0.4, 1}, {"Ti", {0, 0, 0}, 0.4, 1}});
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_EQ(w->choices().elements, (QStringList{"MN", "TI"}));
    ASSERT_EQ(w->rowWidgets().size(), 1u);
    EXPECT_EQ(w->rowWidgets()[0].atom1->currentText(), QStringLiteral("TI"));
    EXPECT_EQ(w->rowWidgets()[0].atom2->currentText(), QStringLiteral("MN"));
    EXPECT_DOUBLE_EQ(w->rowWidgets()[0].dmax->value(), 3.5);
    EXPECT_TRUE(apply(w).isEmpty());
    Eigen::MatrixXd written;
    ASSERT_TRUE(w->readRules(written, nullptr));
    EXPECT_EQ(rules(), written);
}

} // namespace
