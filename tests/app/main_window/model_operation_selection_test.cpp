// The main window's structure-view selection as the guide editor's right-click menus read it: atoms and a
// spin arrow clicked in the structure view as a person would, then copied into the editor's rows and
// points table. The expected values come from the clicked objects' scene positions and the typed cells,
// not from the view's conversion. (The menus on a given selection: tests/tools/view3d_editors.)
#include "tools/view3d_editors/globjectedit_window.h"
#include "tools/view3d_editors/guidestotheeye_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const double a = 2.8665; // bcc iron

class ViewSelectionMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window()));
        QCoreApplication::processEvents(); // the structure view is shown once the window is exposed
    }
    void bccIron()
    {
        s.typeBccIron();
        ASSERT_TRUE(s.apply().isEmpty());
    }
    MainWindowUnderTest& m() { return s.window(); }
    GLWidget& view() { return *m().structureView; }

    GLObjectEdit_window* newGuide(const QString& type)
    {
        if (!m().guidesToTheEyeWindow) m().findChild<QAction*>("actionGuides_to_the_eye")->trigger();
        GuidesToTheEye_window* w = m().guidesToTheEyeWindow;
        const WhenShown<QInputDialog> choose([&type](QInputDialog& d) {
            d.setTextValue(type);
            d.accept();
        });
        QTest::mouseClick(w->findChild<QPushButton*>("newButton"), Qt::LeftButton);
        return w->lastEditor();
    }
    // A left click (with `modifiers`) on the pixel of the scene point p.
    void click(const Eigen::Vector3d& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        GLWidget& v = view();
        const Eigen::Vector3d r = v.trackball.getRotationMatrix().linear() * p;
        const double x = (r.x() - v.boxLeft) / (v.boxRight - v.boxLeft) * v.width();
        const double y = (v.boxTop - r.y()) / (v.boxTop - v.boxBottom) * v.height();
        QTest::mouseClick(&v, Qt::LeftButton, modifiers, QPoint(int(std::floor(x)), int(std::floor(y))));
    }
    GLSphere* atomAt(const Eigen::Vector3d& scene)
    {
        for (const auto& e : view().scene.actors)
            if (auto* sphere = dynamic_cast<GLSphere*>(e.second); sphere && (sphere->position - scene).norm() < 1e-6)
                return sphere;
        return nullptr;
    }
    // The menu a right click at `pos` on `w` pops up as a child of `owner` (null when none).
    static QMenu* rightClick(QWidget* w, QPoint pos = QPoint(3, 3), QWidget* owner = nullptr)
    {
        if (!owner) owner = w;
        const auto before = owner->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
        QApplication::sendEvent(w, &event);
        for (QMenu* menu : owner->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (!before.contains(menu)) return menu;
        return nullptr;
    }
    static QStringList entries(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return out;
    }
    static void choose(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text) a->trigger();
        menu->close();
    }
    static Eigen::Vector3d row(GLObjectEdit_window* e, const char* x, const char* y, const char* z)
    {
        return {e->findChild<QDoubleSpinBox*>(x)->value(), e->findChild<QDoubleSpinBox*>(y)->value(),
                e->findChild<QDoubleSpinBox*>(z)->value()};
    }

    StructureWindow s;
};

const QString atomEntry = QStringLiteral("copy selected atom position");
const QString midEntry = QStringLiteral("copy midpoint of selected atom positions");
const QString spinEntry = QStringLiteral("copy selected spin direction");

} // namespace

// The body centre of the shown cell lies at the scene's origin; a corner atom at -a/2 (1, 1, 1) plus a
// times its corner. Fractional positions: (scene + a/2 (1, 1, 1)) / a.
TEST_F(ViewSelectionMenus, RowCaptionsCopyTheSelectedAtomsAndTheirMidpoint)
{
    bccIron();
    GLObjectEdit_window* e = newGuide(QStringLiteral("sphere"));
    ASSERT_NE(e, nullptr);
    QLabel* position = e->findChild<QLabel*>("positionLabel");
    QMenu* menu = rightClick(position);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList{atomEntry + " (off)", midEntry + " (off)"}));
    menu->close();

    GLSphere* centre = atomAt(Eigen::Vector3d::Zero());
    ASSERT_NE(centre, nullptr);
    click(centre->position);
    ASSERT_EQ(view().selectedSpheres.size(), 1u);
    menu = rightClick(position);
    EXPECT_EQ(entries(menu), (QStringList{atomEntry, midEntry + " (off)"}));
    choose(menu, atomEntry);
    EXPECT_LT((row(e, "posX", "posY", "posZ") - Eigen::Vector3d(0.5, 0.5, 0.5)).norm(), 1e-3);

    // Shift-click on a corner: whichever atom lies in front there is the second.
    click(Eigen::Vector3d(-a / 2, -a / 2, -a / 2), Qt::ShiftModifier);
    ASSERT_EQ(view().selectedSpheres.size(), 2u);
    const Eigen::Vector3d corner = (view().selectedSpheres[1]->position + Eigen::Vector3d::Constant(a / 2)) / a;
    EXPECT_LT((corner - corner.array().round().matrix()).norm(), 1e-6) << corner.transpose();
    menu = rightClick(position);
    EXPECT_EQ(entries(menu), (QStringList{atomEntry + " (off)", midEntry}));
    choose(menu, midEntry);
    EXPECT_LT((row(e, "posX", "posY", "posZ") - (Eigen::Vector3d(0.5, 0.5, 0.5) + corner) / 2).norm(), 1e-3);

    // A cylinder takes atoms into its start and end; an "hkl plane" offers nothing on its indices.
    GLObjectEdit_window* cylinder = newGuide(QStringLiteral("cylinder"));
    menu = rightClick(cylinder->findChild<QLabel*>("direction2Label"));
    ASSERT_NE(menu, nullptr);
    choose(menu, midEntry);
    EXPECT_LT((row(cylinder, "dir2X", "dir2Y", "dir2Z") - (Eigen::Vector3d(0.5, 0.5, 0.5) + corner) / 2).norm(), 1e-3);
    EXPECT_EQ(rightClick(newGuide(QStringLiteral("hkl plane"))->findChild<QLabel*>("positionLabel")), nullptr);
}

// A plane's points table: the row under the right click takes the atom; a click below the rows offers
// nothing.
TEST_F(ViewSelectionMenus, PointsHeaderCopiesIntoTheRowClicked)
{
    bccIron();
    GLObjectEdit_window* e = newGuide(QStringLiteral("plane"));
    auto* table = e->findChild<QTableWidget*>("pointsTable");
    QHeaderView* header = table->verticalHeader();
    click(Eigen::Vector3d::Zero());
    ASSERT_EQ(view().selectedSpheres.size(), 1u);
    // The header is a scroll area: the click lands on its viewport.
    QMenu* menu = rightClick(header->viewport(), QPoint(3, header->sectionViewportPosition(1) + 3), header);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList{atomEntry, midEntry + " (off)"}));
    choose(menu, atomEntry);
    auto cell = [&](int r, int c) { return qobject_cast<QDoubleSpinBox*>(table->cellWidget(r, c))->value(); };
    EXPECT_NEAR(cell(1, 0), 0.5, 1e-3);
    EXPECT_NEAR(cell(1, 2), 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(cell(0, 0), 0); // the other rows as they were: (0 0 0), (1 0 0), (0 0 1)
    EXPECT_DOUBLE_EQ(cell(2, 2), 1);
    EXPECT_EQ(rightClick(header->viewport(), QPoint(3, header->sectionViewportPosition(2) + header->sectionSize(2) + 5),
                         header),
              nullptr);
}

// One moment on a hexagonal cell (gamma 120): the copied direction has the typed components along the
// cell axes (up to the drawn length), not Cartesian ones.
TEST_F(ViewSelectionMenus, DirectionCaptionsCopyTheSelectedSpin)
{
    s.typeGroup(QStringLiteral("P1"));
    s.typeCell(4, 4, 5, 90, 90, 120);
    s.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.5, 0.5, 0.5)}});
    ASSERT_TRUE(s.apply().isEmpty());
    const Eigen::Vector3d typed(1, 2, 0.5);
    m().spinRows.setValue(0, 0, typed.x());
    m().spinRows.setValue(0, 1, typed.y());
    m().spinRows.setValue(0, 2, typed.z());
    ASSERT_TRUE(s.apply().isEmpty());

    GLObjectEdit_window* e = newGuide(QStringLiteral("arrow"));
    QLabel* direction = e->findChild<QLabel*>("directionLabel");
    QMenu* menu = rightClick(direction);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), QStringList{spinEntry + " (off)"});
    menu->close();

    GLCone* head = nullptr;
    for (const auto& entry : view().scene.actors)
        if (auto* c = dynamic_cast<GLCone*>(entry.second)) head = c;
    ASSERT_NE(head, nullptr);
    click(head->position - (head->length / 2) * head->direction.normalized());
    ASSERT_EQ(view().selectedCones.size(), 1u);
    menu = rightClick(direction);
    EXPECT_EQ(entries(menu), QStringList{spinEntry});
    choose(menu, spinEntry);
    const Eigen::Vector3d copied = row(e, "dirX", "dirY", "dirZ");
    EXPECT_LT((copied.normalized() - typed.normalized()).norm(), 2e-3) << copied.transpose();
}
