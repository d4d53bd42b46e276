// The bonds and polyhedra dialog driven as a person would on a document's host with a rutile phase: a Ti-O
// rule with octahedra, rows made and cut, custom colours, Cancel, reopening, a phase switch and geometry.
#include "tools/view3d_editors/bonds_window.h"

#include "app/tool_windows.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/view3d_editors/editor_windows.h"
#include "view3d/scene_build.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using P = plotControls;

QStringList texts(const std::vector<ShownBox>& boxes)
{
    QStringList out;
    for (const ShownBox& b : boxes)
        out << b.text;
    return out;
}

class Bonds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        addEditorWindows(table);
        commitRutile({{"Ti", {0, 0, 0}, 0.4}, {"O", {0.305, 0.305, 0}, 0.5}}, 0);
        connect();
    }
    struct Site
    {
        const char* label;
        Eigen::Vector3d position;
        double B;
    };
    // rutile, TiO2: Ti at 2a, O at 4f (x = 0.305), as the panels commit it with these site rows in their row
    // colours (fewer rows than the phase has drop its last sites, as the site count box does).
    void commitRutile(const std::vector<Site>& sites, int index)
    {
        phaseedit::PhaseEdit record = doc->recordOfGroup(
            QStringLiteral("P42/mnm"), (structurecalc::Cell() << 4.594, 4.594, 2.959, 90, 90, 90).finished());
        ASSERT_TRUE(record.groupKnown);
        for (const Site& s : sites) {
            record.sites.push_back(ProjectHost::siteRow(QLatin1String(s.label), s.position, s.B));
            // A new row shows the row colour of its place, as the site table gives it.
            const QColor c = doc->colours[(record.sites.size() - 1) % doc->colours.size()];
            record.sites.back().colour = RgbaColor(c.red(), c.green(), c.blue(), 255);
        }
        const QString refused = doc->commitPhase(record, index);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    // The phases each announced change names.
    void connect()
    {
        QObject::connect(&doc->project.notifier(), &ModelNotifier::changed, doc.get(),
                         [this](const ModelChange& c) { announced.insert(announced.end(), c.phases.begin(), c.phases.end()); });
    }
    // As the launcher opens the "Bonds" kind: made on the host and shown.
    Bonds_window* open()
    {
        const toolwindows::Kind* kind = table.find(QStringLiteral("actionBonds"));
        EXPECT_NE(kind, nullptr);
        if (!kind) return nullptr;
        auto* w = qobject_cast<Bonds_window*>(kind->make(doc.get(), 0));
        w->show();
        return w;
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
    const Eigen::MatrixXd& rules(int phase = 0) const { return doc->project.phases()[std::size_t(phase)]->plotControls.bonds; }
    // The rules of the first phase written by another road than the window: the model's edit call.
    void storeRules(const Eigen::MatrixXd& table)
    {
        ASSERT_TRUE(doc->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            phases.front()->plotControls.bonds = table;
            changed.push_back(0);
            return true;
        }));
    }
    // Deleted once closed (the launcher's windows are), after the events that delete it.
    static bool deletedOnClose(QPointer<Bonds_window>& w)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }

    toolwindows::Factories table;
    std::unique_ptr<ProjectHost> doc;
    std::vector<int> announced;
};

TEST_F(Bonds, ATiORuleDrawsTiO6Octahedra)
{
    // One at a time, kept on top: a request while it is open does nothing (the launcher, tests/app).
    EXPECT_EQ(table.find(QStringLiteral("actionBonds"))->instances, toolwindows::Instances::KeepOpen);
    Bonds_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Bonds and polyhedra"));
    EXPECT_TRUE(windowplace::keptOnTop(*w));
    EXPECT_EQ(w->choices().elements, (QStringList{"TI", "O"}));
    announced.clear();
    count(w)->setValue(1);
    typeTiO(w, 0);
    EXPECT_TRUE(announced.empty()); // nothing reaches the phase before Apply
    EXPECT_TRUE(apply(w).isEmpty());
    ASSERT_EQ(rules().rows(), 1);
    EXPECT_DOUBLE_EQ(rules()(0, P::MinDistance), 1.9);
    EXPECT_DOUBLE_EQ(rules()(0, P::MaxDistance), 2.1);
    EXPECT_EQ(rules()(0, P::PolyhedronStyle), 1);
    // one change of the phase, which every view redraws from (the main view: tests/app/main_window)
    EXPECT_EQ(announced, std::vector<int>{0});

    // every Ti whose neighbours are all there has six O at 1.946 (4x) and 1.983 A (2x), whose hull is an
    // octahedron of eight faces
    const MagMode& p = *doc->project.phases()[0];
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
    const RgbaColor ti = doc->project.phases()[0]->plotControls.colors[0];
    const QColor first = doc->defaultColours().front();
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
    QPointer<Bonds_window> w = open();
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
    Bonds_window* shut = w.data();
    ASSERT_TRUE(press(w, QDialogButtonBox::Ok).isEmpty());
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{shut});
    EXPECT_TRUE(deletedOnClose(w));
    const Eigen::MatrixXd stored = rules();
    ASSERT_EQ(stored.rows(), 2);
    EXPECT_EQ(stored(1, P::Colour1Red), 1);
    EXPECT_EQ(stored(1, P::BondStyle), 5);
    EXPECT_EQ(stored(1, P::BondAlpha), 90);
    EXPECT_EQ(stored(1, P::ShowBonds), 0);

    QPointer<Bonds_window> again = open();
    ASSERT_NE(again, nullptr);
    Eigen::MatrixXd shown;
    ASSERT_TRUE(again->readRules(shown, nullptr));
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(again->rowWidgets()[1].style->currentIndex(), 5);
    again->rowWidgets()[0].dmax->setValue(2.5);
    count(again)->setValue(0);
    ASSERT_TRUE(press(again, QDialogButtonBox::Cancel).isEmpty());
    EXPECT_TRUE(deletedOnClose(again));
    EXPECT_EQ(rules(), stored);
    // The rules through saving and opening a file: tests/app/main_window.
}

// The rows name atoms by the elements and sites of the phase they were read from, so Apply writes there.
TEST_F(Bonds, APhaseSwitchNeverRedirectsApply)
{
    // A duplicate of the phase, shown as the phase menu shows it.
    commitRutile({{"Ti", {0, 0, 0}, 0.4}, {"O", {0.305, 0.305, 0}, 0.5}}, 1);
    doc->showPhase(1);
    ASSERT_EQ(doc->project.phases().size(), 2u);
    const int shown = doc->currentPhase();
    const int other = 1 - shown;
    Bonds_window* w = open();
    count(w)->setValue(1);
    typeTiO(w, 0);
    doc->showPhase(other);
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
    storeRules(stored);
    ASSERT_EQ(rules(), stored);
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
// change (a site added and committed), edited rows stay as typed with their atoms found again by name in
// the new lists.
TEST_F(Bonds, TheRowsFollowThePhaseUntilThePersonEditsThem)
{
    Bonds_window* w = open();
    count(w)->setValue(1);
    typeTiO(w, 0);
    ASSERT_TRUE(apply(w).isEmpty());
    commitRutile({{"Ti", {0, 0, 0}, 0.4}, {"O", {0.305, 0.305, 0}, 0.5}, {"Mn", {0, 0, 0.5}, 0.4}}, 0);
    EXPECT_EQ(w->choices().elements, (QStringList{"TI", "O", "MN"}));
    EXPECT_EQ(w->choices().siteLabels.size(), 3);
    ASSERT_EQ(w->rowWidgets().size(), 1u);
    EXPECT_EQ(w->rowWidgets()[0].atom1->currentText(), QStringLiteral("TI"));
    EXPECT_EQ(w->rowWidgets()[0].atom2->currentText(), QStringLiteral("O"));

    // A rule written into the phase by another road shows; a row the person edits stays through the
    // next change, its atoms by name.
    Eigen::MatrixXd longer = rules();
    longer(0, P::MaxDistance) = 2.2;
    storeRules(longer);
    EXPECT_DOUBLE_EQ(w->rowWidgets()[0].dmax->value(), 2.2);
    w->rowWidgets()[0].atom2->setCurrentIndex(w->rowWidgets()[0].atom2->findText(QStringLiteral("MN")));
    w->rowWidgets()[0].dmax->setValue(3.5);
    commitRutile({{"Mn", {0, 0, 0.5}, 0.4}, {"Ti", {0, 0, 0}, 0.4}}, 0);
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
