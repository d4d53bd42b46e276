// The controls of the main 3-D view: cell-range boxes, the view box they give, and "View along"; and the
// main window without the view, where a memory limit leaves the GL driver no room.
#include "widgets/customwidgets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "structure_fixture.h"
#include "widget_test_support.h"
#include "message_boxes.h"
#include "widgets/gl_room.h"
#include "views_off.h"
#include "formats/samplefile_model.h"
#include "view3d/view_controls.h"
#include <QRegularExpression>
#include <array>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class View : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        view = window->structureView;
    }
    QDoubleSpinBox* box(const char* name) { return window->findChild<QDoubleSpinBox*>(name); }
    std::unique_ptr<MainWindowUnderTest> window;
    GLWidget* view = nullptr;
};

TEST_F(View, RangeBoxesLimitTheirPartners)
{
    box("box_amin")->setValue(0.5);
    EXPECT_DOUBLE_EQ(box("box_amax")->minimum(), 0.51);
    EXPECT_DOUBLE_EQ(box("box_amax")->value(), 1.0);
    box("box_amax")->setValue(2);
    EXPECT_DOUBLE_EQ(box("box_amin")->maximum(), 1.99);
    box("box_cmin")->setValue(-1);
    EXPECT_DOUBLE_EQ(box("box_cmax")->minimum(), -0.99);
    const viewcontrols::CellRange expected{0.5, 2, 0, 1, -1, 1};
    EXPECT_EQ(window->cellRange(), expected);
}

TEST_F(View, BoxFollowsTheLargestExtentAndKeepsTheLastValidOne)
{
    // The nuclear builder sets the view's cell from the shown phase on every redraw.
    MagMode& phase = *window->phases[0];
    phase.a = view->a = 4;
    phase.b = view->b = 5;
    phase.c = view->c = 10;
    phase.alpha = phase.beta = phase.gamma = 90;
    view->resize(800, 400);
    // The largest extent M spans the view's shorter side (its height here), the width shows 2 M.
    box("box_cmin")->setValue(0.5);
    auto b = window->lastViewBox();
    EXPECT_DOUBLE_EQ(b.xmax, 10);
    EXPECT_DOUBLE_EQ(b.ymin, -5);
    EXPECT_DOUBLE_EQ(b.zmax, 100);
    box("box_cmin")->setValue(0); // c extent 10
    EXPECT_DOUBLE_EQ(window->lastViewBox().xmax, 20);
    EXPECT_DOUBLE_EQ(window->lastViewBox().ymax, 10);

    view->resize(0, 0); // hidden view: no division by its width
    box("box_amax")->setValue(3);
    EXPECT_DOUBLE_EQ(window->lastViewBox().xmax, 20);
    view->resize(800, 400);
    phase.a = phase.b = phase.c = 0; // a new phase without a cell
    view->a = view->b = view->c = 0;
    box("box_amax")->setValue(2);
    EXPECT_DOUBLE_EQ(window->lastViewBox().xmax, 20);
    EXPECT_TRUE(std::isfinite(window->lastViewBox().ymax));
}

// The view shows what the window's preferences say; the store is read by the window only.
TEST_F(View, TheViewFollowsThePreferencesNotTheStore)
{
    window.reset();
    clearTestSettings();
    {
        QSettings s;
        s.setValue("Quorvex/view/autoDarkMode", false);
        s.setValue("Quorvex/view/darkMode", true);
        s.setValue("Quorvex/plot/faceCulling", false);
    }
    window = std::make_unique<MainWindowUnderTest>();
    view = window->structureView;
    EXPECT_TRUE(view->isDark());
    EXPECT_FALSE(view->faceCulling);
    for (bool labels : {true, false}) {
        QSettings().setValue("Quorvex/plot/plotAtomLabels", !labels);
        window->settings.plotAtomLabels = labels;
        window->redrawStructure();
        EXPECT_EQ(view->showAtomLabels, labels);
    }
    clearTestSettings();
}

TEST_F(View, ViewAlongTurnsAndCustomRestoresTheFreeOrientation)
{
    view->cellA = {4, 0, 0};
    view->cellB = {0, 5, 0};
    view->cellC = {0, 0, 10};
    view->cellAStar = {0.25, 0, 0};
    view->cellBStar = {0, 0.2, 0};
    view->cellCStar = {0, 0, 0.1};
    Eigen::Affine3d free = Eigen::Affine3d::Identity();
    free.linear() = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    view->trackball.setRotationMatrix(free);

    auto* perspective = window->findChild<QComboBox*>("perspective");
    perspective->setCurrentText("c*");
    EXPECT_EQ(window->viewPerspective, "c*");
    EXPECT_TRUE(view->trackball.rotationMatrix.linear().isIdentity(1e-12));
    EXPECT_TRUE(window->customRotation.isApprox(free.linear(), 1e-12));
    EXPECT_TRUE(view->reorderRequested);

    perspective->setCurrentText("a");
    const Eigen::Matrix3d r = view->trackball.rotationMatrix.linear();
    EXPECT_NEAR((r * Eigen::Vector3d::UnitX() - Eigen::Vector3d::UnitZ()).norm(), 0, 1e-12);
    EXPECT_TRUE(window->customRotation.isApprox(free.linear(), 1e-12)); // saved only when leaving "custom"

    perspective->setCurrentText("custom");
    EXPECT_TRUE(view->trackball.rotationMatrix.linear().isApprox(free.linear(), 1e-12));
}

TEST_F(View, ViewAlongWithoutACellLeavesTheViewAlone)
{
    const Eigen::Matrix3d before = view->trackball.rotationMatrix.linear();
    window->findChild<QComboBox*>("perspective")->setCurrentText("b");
    EXPECT_EQ(window->viewPerspective, "custom");
    EXPECT_TRUE(view->trackball.rotationMatrix.linear().isApprox(before));
}

// The chosen axis stays the one looked along when Apply changes the cell; a reset turns the view back and
// the box says "custom".
TEST(ViewAlong, TheBoxAndTheViewAgreeAfterApplyAndReset)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    s.typeGroup(QStringLiteral("P2/m"));
    s.typeCell(4, 5, 6, 90, 100, 90);
    s.typeSites({{QStringLiteral("Fe"), {0, 0, 0}, 0.3, 1}});
    ASSERT_TRUE(s.apply().isEmpty());
    auto* along = w.findChild<QComboBox*>("perspective");
    GLWidget& v = *w.structureView;
    const auto looksAlong = [&v](const Eigen::Vector3d& d) {
        const Eigen::Matrix3d r = v.trackball.rotationMatrix.linear();
        return (r * d.normalized() - v.cellCStar.normalized()).norm();
    };
    along->setCurrentText(QStringLiteral("a*"));
    EXPECT_NEAR(looksAlong(v.cellAStar), 0, 1e-9);
    const Eigen::Vector3d oldAStar = v.cellAStar.normalized();

    s.typeCell(4, 5, 6, 90, 115, 90);
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_GT((v.cellAStar.normalized() - oldAStar).norm(), 0.1); // a* turned with beta
    EXPECT_EQ(along->currentText(), QStringLiteral("a*"));
    EXPECT_NEAR(looksAlong(v.cellAStar), 0, 1e-9);

    w.on_actionReset_triggered();
    EXPECT_EQ(along->currentText(), QStringLiteral("custom"));
    EXPECT_TRUE(v.trackball.rotationMatrix.linear().isIdentity(1e-12));
}

TEST_F(View, LabelPressesReachTheirTablesAndMissingSitesSelectNothing)
{
    MagMode* p = window->phases[0].get();
    p->sites = {nullptr};      // a row whose label was never recognised
    p->magneticSites = {0, 7}; // the second names no site
    window->spinRows.resize(2, false);
    auto* atoms = window->findChild<QTableWidget*>(QStringLiteral("atomTable"));
    auto* spins = window->findChild<QTableWidget*>(QStringLiteral("spinTable"));
    int pressed = 0;
    for (QTableWidget* table : {atoms, spins})
        QObject::connect(table, &QTableWidget::cellPressed, [&pressed](int, int) { ++pressed; });
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
    // A click on the label cell of a site without a record selects nothing.
    clickSiteCell(*window, 0, sitetable::Label);
    for (int row : {0, 1}) {
        QTableWidgetItem* item = spins->item(row, spintable::LabelColumn);
        ASSERT_NE(item, nullptr);
        spins->scrollToItem(item);
        QTest::mouseClick(spins->viewport(), Qt::LeftButton, {}, spins->visualItemRect(item).center());
    }
    EXPECT_EQ(pressed, 3);
    window->hide();
    window->spinRows.resize(0, false);
    p->sites.clear();
    p->magneticSites.clear();
}

} // namespace

namespace {

// Where a memory limit leaves the GL driver no room, the main window starts without its 3-D view: the
// view's place says why, no GL widget enters the window (one would have it composed through GL that is
// not there, drawing it black), and the model's roads work as before. Reset for the cases after this.
class WithoutViews : public ::testing::Test
{
protected:
    // No GL widget lies in any window, none is shown and none made a context.
    static void expectNoGLInAnyWindow(const char* when)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* gl = qobject_cast<QOpenGLWidget*>(w)) {
                EXPECT_EQ(gl->parentWidget(), nullptr) << when << ": in " << gl->window()->objectName().toStdString();
                EXPECT_FALSE(gl->isVisible()) << when;
                EXPECT_EQ(gl->context(), nullptr) << when;
            }
    }
    const ViewsOff off;
    QTemporaryDir dir;
    StructureWindow s;
};

TEST_F(WithoutViews, TheViewsPlaceSaysWhyAndOpenApplySaveAndExportGoOn)
{
    MainWindowUnderTest& m = s.window();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QCoreApplication::processEvents();
    auto* note = m.findChild<QLabel*>(QStringLiteral("viewOffNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), glroom::offReason());
    expectNoGLInAnyWindow("shown");

    s.typeBccIron(QStringLiteral("MFE3"));
    s.typeK(0, 0, 1);
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_EQ(s.phase().cellAtoms.size(), 2u); // bcc: the model is built as ever
    EXPECT_TRUE(m.structureView->scene.actors.empty()); // the scene is not: nothing would draw it

    // Export graphic says why before asking for a file.
    int asked = 0;
    m.askFileName = [&](const QString&, const QString&, const QString&, bool) {
        ++asked;
        return dir.filePath(QStringLiteral("view.png"));
    };
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionExport_graphic"))->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, glroom::offReason());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("view.png"))));

    // Saved and opened again: the model comes back, still with no view in the window.
    const QString file = dir.filePath(QStringLiteral("iron.xml"));
    m.askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger(); })).isEmpty());
    boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionReset"))->trigger(); }, QMessageBox::Discard);
    EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); })).isEmpty());
    EXPECT_EQ(s.phase().cellAtoms.size(), 2u);
    EXPECT_EQ(m.project.fileName(), file);
    expectNoGLInAnyWindow("after the file was opened");
}

// The view never drew, so it fitted no box: the save writes the box the window holds (not 0 0 0 0, which a
// reader refuses), and opened again it is the box the window shows.
TEST_F(WithoutViews, ASaveWritesTheVisibleBoxTheWindowHolds)
{
    MainWindowUnderTest& m = s.window();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    s.typeBccIron(QStringLiteral("MFE3"));
    ASSERT_TRUE(s.apply().isEmpty());
    const viewcontrols::ViewBox held = m.lastViewBox();
    ASSERT_LT(held.xmin, held.xmax);
    ASSERT_LT(held.ymin, held.ymax);
    const QString file = dir.filePath(QStringLiteral("iron.xml"));
    m.askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger(); })).isEmpty());
    const auto writtenBox = [&] {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const QRegularExpressionMatch b = QRegularExpression(
            QStringLiteral("<visibleBox left=\"([^\"]*)\" right=\"([^\"]*)\" bottom=\"([^\"]*)\" top=\"([^\"]*)\""))
                                              .match(text);
        EXPECT_TRUE(b.hasMatch()) << text.toStdString();
        return std::array<double, 4>{{b.captured(1).toDouble(), b.captured(2).toDouble(), b.captured(3).toDouble(),
                                      b.captured(4).toDouble()}};
    };
    const std::array<double, 4> written = writtenBox();
    EXPECT_EQ(written, (std::array<double, 4>{{held.xmin, held.xmax, held.ymin, held.ymax}}));
    boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionReset"))->trigger(); }, QMessageBox::Discard);
    EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); })).isEmpty());
    // Opened, the box is the one written, widened to the view's aspect as any stored box is.
    const viewcontrols::ViewBox read = m.lastViewBox();
    const std::array<double, 4> fitted =
        samplefile::fitBoxToView(written, m.structureView->width(), m.structureView->height());
    EXPECT_EQ((std::array<double, 4>{{read.xmin, read.xmax, read.ymin, read.ymax}}), fitted);
    // Saved again, it stays.
    EXPECT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionSave"))->trigger(); })).isEmpty());
    EXPECT_EQ(writtenBox(), fitted);
}

} // namespace
