// The guide editor's right-click menus on a document's host: the structure view's selection (atoms and a
// spin arrow, in crystal coordinates as the host hands it out) copied into the editor's rows and points
// table. The selection as the main window's view makes it from clicks: tests/app/main_window.
#include "tools/view3d_editors/globjectedit_window.h"
#include "tools/view3d_editors/guidestotheeye_window.h"

#include "app/tool_windows.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/view3d_editors/editor_windows.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Eigen::Vector3d;

class GuideMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        // bcc iron, Im-3m, a = 2.8665 A, as a person enters it.
        phaseedit::PhaseEdit record = doc->recordOfGroup(
            QStringLiteral("Im-3m"), (structurecalc::Cell() << 2.8665, 2.8665, 2.8665, 90, 90, 90).finished());
        record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Vector3d::Zero(), 0.35)};
        const QString refused = doc->commitPhase(record);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        addEditorWindows(table);
    }

    GLObjectEdit_window* newGuide(const QString& type)
    {
        if (!list) {
            list = qobject_cast<GuidesToTheEye_window*>(table.find(QStringLiteral("actionGuides_to_the_eye"))->make(doc.get(), 0));
            list->show();
        }
        const WhenShown<QInputDialog> choose([&type](QInputDialog& d) {
            d.setTextValue(type);
            d.accept();
        });
        QTest::mouseClick(list->findChild<QPushButton*>("newButton"), Qt::LeftButton);
        return list->lastEditor();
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
    static Vector3d row(GLObjectEdit_window* e, const char* x, const char* y, const char* z)
    {
        return {e->findChild<QDoubleSpinBox*>(x)->value(), e->findChild<QDoubleSpinBox*>(y)->value(),
                e->findChild<QDoubleSpinBox*>(z)->value()};
    }

    toolwindows::Factories table;
    std::unique_ptr<ProjectHost> doc;
    GuidesToTheEye_window* list = nullptr;
};

const QString atomEntry = QStringLiteral("copy selected atom position");
const QString midEntry = QStringLiteral("copy midpoint of selected atom positions");
const QString spinEntry = QStringLiteral("copy selected spin direction");

} // namespace

// The sphere's radius says its unit: the atoms' size scale, on which 10 draws 0.25 angstrom.
TEST_F(GuideMenus, SphereRadiusShowsItsUnit)
{
    GLObjectEdit_window* e = newGuide(QStringLiteral("sphere"));
    ASSERT_NE(e, nullptr);
    auto* radius = e->findChild<QDoubleSpinBox*>("radius");
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->suffix(), QStringLiteral(" \u00d7 0.025 \u212b"));
    EXPECT_EQ(radius->text(), QStringLiteral("10.000 \u00d7 0.025 \u212b"));
}

// The entries a caption offers follow the selection when the menu opens; the chosen one copies the
// selection as it is then: one atom its position, two their midpoint.
TEST_F(GuideMenus, RowCaptionsCopyTheSelectedAtomsAndTheirMidpoint)
{
    GLObjectEdit_window* e = newGuide(QStringLiteral("sphere"));
    ASSERT_NE(e, nullptr);
    QLabel* position = e->findChild<QLabel*>("positionLabel");
    const Vector3d centre(0.5, 0.5, 0.5), corner(1, 0, 1);
    const struct
    {
        std::vector<Vector3d> atoms;
        QStringList offered;
        QString chosen;
        Vector3d copied;
    } cases[] = {
        {{}, {atomEntry + " (off)", midEntry + " (off)"}, QString(), Vector3d::Zero()},
        {{centre}, {atomEntry, midEntry + " (off)"}, atomEntry, centre},
        {{centre, corner}, {atomEntry + " (off)", midEntry}, midEntry, (centre + corner) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atoms.size());
        doc->selection.atoms = c.atoms;
        QMenu* menu = rightClick(position);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(menu), c.offered);
        if (c.chosen.isEmpty()) {
            menu->close();
            continue;
        }
        choose(menu, c.chosen);
        EXPECT_LT((row(e, "posX", "posY", "posZ") - c.copied).norm(), 1e-3);
    }
    // An entry of a menu opened before the selection changed copies nothing it no longer allows.
    QMenu* stale = rightClick(position);
    doc->selection.atoms = {centre};
    choose(stale, midEntry);
    EXPECT_LT((row(e, "posX", "posY", "posZ") - (centre + corner) / 2).norm(), 1e-3);

    // A cylinder takes atoms into its start and end; an "hkl plane" offers nothing on its indices.
    doc->selection.atoms = {centre, corner};
    GLObjectEdit_window* cylinder = newGuide(QStringLiteral("cylinder"));
    QMenu* menu = rightClick(cylinder->findChild<QLabel*>("direction2Label"));
    ASSERT_NE(menu, nullptr);
    choose(menu, midEntry);
    EXPECT_LT((row(cylinder, "dir2X", "dir2Y", "dir2Z") - (centre + corner) / 2).norm(), 1e-3);
    EXPECT_EQ(rightClick(newGuide(QStringLiteral("hkl plane"))->findChild<QLabel*>("positionLabel")), nullptr);
}

// A plane's points table: the row under the right click takes the atom; a click below the rows offers
// nothing.
TEST_F(GuideMenus, PointsHeaderCopiesIntoTheRowClicked)
{
    GLObjectEdit_window* e = newGuide(QStringLiteral("plane"));
    auto* table = e->findChild<QTableWidget*>("pointsTable");
    QHeaderView* header = table->verticalHeader();
    doc->selection.atoms = {Vector3d(0.5, 0.5, 0.5)};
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

// An arrow's direction takes the selected spin's components along the cell axes.
TEST_F(GuideMenus, DirectionCaptionsCopyTheSelectedSpin)
{
    GLObjectEdit_window* e = newGuide(QStringLiteral("arrow"));
    QLabel* direction = e->findChild<QLabel*>("directionLabel");
    QMenu* menu = rightClick(direction);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), QStringList{spinEntry + " (off)"});
    menu->close();

    const Vector3d typed(1, 2, 0.5);
    doc->selection.spins = {typed};
    menu = rightClick(direction);
    EXPECT_EQ(entries(menu), QStringList{spinEntry});
    choose(menu, spinEntry);
    const Vector3d copied = row(e, "dirX", "dirY", "dirZ");
    EXPECT_LT((copied - typed).norm(), 1e-3) << copied.transpose();
}
