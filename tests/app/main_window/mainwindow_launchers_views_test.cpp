// The main window's road to the windows that draw the structure beside its own view: "Full window" and
// "Multi-q structure" open one detached view each, whose toggles and box leave the main view alone, whose
// Bonds button opens the main window's bonds dialog and whose view takes the main window's theme; the bonds
// and guides dialogs open from their actions, redraw the main view and keep their rules through Save as and
// Load; the pattern editor's "View 3D" and the map windows' entry point open 3-D maps in the main window's
// theme. The windows themselves are tested on a document's host in tests/tools/{detached,view3d_editors}.
#include "tools/detached/multiq_window.h"
#include "tools/detached/uc_detach_window.h"
#include "tools/powder/patterneditor_window.h"
#include "tools/view3d_editors/bonds_window.h"
#include "tools/view3d_editors/globjectedit_window.h"
#include "tools/view3d_editors/guidestotheeye_window.h"
#include "tools/view3d_editors/map3d_window.h"

#include "app/map3d_source.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QApplication>
#include <QDial>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>

namespace {

int spheres(const GLWidget& v)
{
    int n = 0;
    for (const auto& e : v.scene.actors)
        if (dynamic_cast<const GLSphere*>(e.second)) ++n;
    return n;
}

std::size_t objects(const GLWidget& v) { return v.scene.actors.size() + v.scene.transparentActors.size(); }

class DetachedViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeBccIron(QStringLiteral("MFE3"));
        s.typeK(0, 0, 1);
        ASSERT_TRUE(s.apply().isEmpty());
    }
    MainWindowUnderTest& m() { return s.window(); }
    Uc_detach_window* open()
    {
        auto* button = m().findChild<QPushButton*>("detach");
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        return m().ucDetachWindow;
    }
    void run(const QString& entry)
    {
        QAction* a = s.phaseMenuEntry(entry);
        ASSERT_NE(a, nullptr) << entry.toStdString();
        texts(boxesShownBy([a] { a->trigger(); }));
    }
    StructureWindow s;
};

TEST_F(DetachedViews, FullWindowOpensOneWindowWithTheMainWindowsBondsAndTheme)
{
    Uc_detach_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &m());
    EXPECT_EQ(open(), w); // a second press raises the same window

    // Bonds opens the main window's bonds dialog; the theme reaches the window's view.
    QTest::mouseClick(w->findChild<QPushButton*>("bonds"), Qt::LeftButton);
    EXPECT_NE(m().bondsWindow, nullptr);
    m().settings.darkMode = true;
    m().setStylesheet(QStringLiteral("blue"), true);
    EXPECT_EQ(w->glWidget->clearColor, m().settings.darkFrame);
    EXPECT_EQ(w->glWidget->textColor, m().settings.darkText);

    w->close();
    EXPECT_EQ(m().ucDetachWindow, nullptr);
    Uc_detach_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, w);
    m().settings.darkMode = false;
    m().setStylesheet(QStringLiteral("blue"), false); // the style sheet is the application's
}

TEST_F(DetachedViews, TogglesAndBoxLeaveTheMainViewAlone)
{
    Uc_detach_window* w = open();
    ASSERT_NE(w, nullptr);
    // Im-3m, one cell: eight corners and the centre, as in the main view.
    const int mainSpheres = spheres(*m().structureView);
    EXPECT_EQ(mainSpheres, 9);
    EXPECT_EQ(spheres(*w->glWidget), 9);
    w->toggle(DetachedFrame::Toggle::Atoms)->trigger();
    EXPECT_EQ(spheres(*w->glWidget), 0);
    EXPECT_EQ(spheres(*m().structureView), mainSpheres);
    EXPECT_TRUE(m().settings.plotatoms);
    w->findChild<QDoubleSpinBox*>("box_amin")->setValue(0.3);
    EXPECT_DOUBLE_EQ(w->glWidget->cellBoundaryA.lower, 0.3);
    EXPECT_DOUBLE_EQ(m().structureView->cellBoundaryA.lower, 0.0); // the main view keeps its range
}

TEST_F(DetachedViews, MultiQStructureOpensFromItsActionAndClosingForgetsIt)
{
    QAction* multiq = m().findChild<QAction*>("actionMulti_q_structure");
    EXPECT_FALSE(multiq->isEnabled()); // one phase
    run(QStringLiteral("Duplicate current phase"));
    s.typeK(0.5, 0, 0);
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_TRUE(multiq->isEnabled());
    multiq->trigger();
    Multiq_window* q = m().multiqWindow;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->parentWidget(), &m());
    const int mainSpheres = spheres(*m().structureView);
    q->toggle(DetachedFrame::Toggle::Atoms)->trigger();
    EXPECT_EQ(spheres(*q->glWidget), 0);
    EXPECT_EQ(spheres(*m().structureView), mainSpheres);
    q->close();
    EXPECT_EQ(m().multiqWindow, nullptr);
}

class EditorDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m().askFileName = [this](const QString&, const QString&, const QString&, bool) { return answer; };
    }
    MainWindowUnderTest& m() { return s.window(); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    // File › Save as, then File › Open of the same file after `forget` dropped what it holds.
    void saveAndOpen(const std::function<void()>& forget)
    {
        QTemporaryDir dir;
        answer = dir.path() + "/saved.xml";
        ASSERT_TRUE(texts(boxesShownBy([this] { action("actionSave_as")->trigger(); })).isEmpty());
        forget();
        ASSERT_TRUE(texts(boxesShownBy([this] { action("actionLoad")->trigger(); })).isEmpty());
    }
    StructureWindow s;
    QString answer;
};

TEST_F(EditorDialogs, BondsRedrawTheMainViewAndSurviveSaveAndOpen)
{
    // rutile, TiO2: Ti at 2a, O at 4f (x = 0.305)
    s.typeGroup(QStringLiteral("P42/mnm"));
    s.typeCell(4.594, 4.594, 2.959, 90, 90, 90);
    s.typeSites({{"Ti", {0, 0, 0}, 0.4, 1}, {"O", {0.305, 0.305, 0}, 0.5, 1}});
    ASSERT_TRUE(s.apply().isEmpty());
    action("actionBonds")->trigger();
    Bonds_window* w = m().bondsWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &m());
    EXPECT_TRUE(windowplace::keptOnTop(*w));
    action("actionBonds")->trigger(); // a request while it is open does nothing
    EXPECT_EQ(m().bondsWindow, w);
    const std::size_t before = objects(*m().structureView);
    // Two Ti-O rules of 1.9 to 2.1 A, the second in a custom bicolour, half transparent and hidden.
    w->findChild<QSpinBox*>("bondNum")->setValue(2);
    for (const Bonds_window::RowWidgets& r : w->rowWidgets()) {
        r.atom1->setCurrentIndex(0);
        r.atom2->setCurrentIndex(1);
        r.dmax->setValue(2.1);
        r.dmin->setValue(1.9);
    }
    const Bonds_window::RowWidgets& r = w->rowWidgets()[1];
    r.style->setCurrentIndex(2); // Bicolor
    w->colorChosen(r.colour1, QColor(1, 2, 3), QStringLiteral("bondswindow"), QString());
    r.alpha->setValue(90);
    r.show->setChecked(false);
    ASSERT_TRUE(texts(boxesShownBy([w] {
                    QTest::mouseClick(w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
                })).isEmpty());
    EXPECT_EQ(m().bondsWindow, nullptr);
    EXPECT_GT(objects(*m().structureView), before); // the bonds and octahedra
    const Eigen::MatrixXd stored = m().phases[0]->plotControls.bonds;
    ASSERT_EQ(stored.rows(), 2);
    EXPECT_DOUBLE_EQ(stored(0, plotControls::MaxDistance), 2.1);
    EXPECT_EQ(stored(1, plotControls::Colour1Red), 1);
    EXPECT_EQ(stored(1, plotControls::BondStyle), 5); // Custom bicolor
    EXPECT_EQ(stored(1, plotControls::BondAlpha), 90);
    EXPECT_EQ(stored(1, plotControls::ShowBonds), 0);

    saveAndOpen([this] {
        ASSERT_TRUE(m().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            phases[0]->plotControls.bonds = Eigen::MatrixXd();
            changed.push_back(0);
            return true;
        }));
    });
    EXPECT_EQ(m().phases[0]->plotControls.bonds, stored);
}

TEST_F(EditorDialogs, GuidesRedrawTheMainViewAndSurviveSaveAndOpen)
{
    s.typeBccIron();
    ASSERT_TRUE(s.apply().isEmpty());
    action("actionGuides_to_the_eye")->trigger();
    GuidesToTheEye_window* w = m().guidesToTheEyeWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &m());
    action("actionGuides_to_the_eye")->trigger(); // a request while it is open does nothing
    EXPECT_EQ(m().guidesToTheEyeWindow, w);

    const auto newGuide = [w](const QString& type) {
        const WhenShown<QInputDialog> choose([&type](QInputDialog& d) {
            d.setTextValue(type);
            d.accept();
        });
        QTest::mouseClick(w->findChild<QPushButton*>("newButton"), Qt::LeftButton);
        return w->lastEditor();
    };
    const auto ok = [](GLObjectEdit_window* e) {
        return texts(boxesShownBy([e] {
            QTest::mouseClick(e->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }));
    };
    const auto box = [](QWidget* e, const char* name) { return e->findChild<QDoubleSpinBox*>(QLatin1String(name)); };
    const std::size_t before = m().structureView->scene.actors.size();
    GLObjectEdit_window* e = newGuide("sphere");
    box(e, "posX")->setValue(0.5);
    ASSERT_TRUE(ok(e).isEmpty());
    EXPECT_EQ(m().structureView->scene.actors.size(), before + 1);
    e = newGuide("arrow");
    box(e, "posX")->setValue(0.25);
    box(e, "dirX")->setValue(1);
    box(e, "coneRadius")->setValue(0.4);
    ASSERT_TRUE(ok(e).isEmpty());
    e = newGuide("ellipse");
    box(e, "dirX")->setValue(0.8);
    e->findChild<QDial*>("alpha")->setValue(200);
    ASSERT_TRUE(ok(e).isEmpty());
    e = newGuide("plane");
    ASSERT_TRUE(ok(e).isEmpty());
    e = newGuide("text");
    e->findChild<QLineEdit*>("text")->setText(QStringLiteral("Fe site"));
    e->findChild<QSpinBox*>("textSize")->setValue(20);
    ASSERT_TRUE(ok(e).isEmpty());
    const std::vector<GuideToTheEye> made = m().phases[0]->plotControls.guides;
    ASSERT_EQ(made.size(), 5u);
    w->close();
    EXPECT_EQ(m().guidesToTheEyeWindow, nullptr);

    saveAndOpen([this] {
        ASSERT_TRUE(m().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            phases[0]->plotControls.guides.clear();
            changed.push_back(0);
            return true;
        }));
    });
    const std::vector<GuideToTheEye>& opened = m().phases[0]->plotControls.guides;
    ASSERT_EQ(opened.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(opened[i].type, made[i].type);
        EXPECT_TRUE(opened[i].position.isApprox(made[i].position)) << i;
        EXPECT_EQ(opened[i].vector1, made[i].vector1) << i;
        EXPECT_EQ(opened[i].color1, made[i].color1) << i;
        EXPECT_EQ(opened[i].number2, made[i].number2) << i;
        EXPECT_EQ(opened[i].text, made[i].text) << i;
        EXPECT_EQ(opened[i].points, made[i].points) << i;
    }
}

// A pattern in the plain "x y sigma" format with a temperature line: a Gaussian peak on a background.
QString writeXys(const QString& path, double scale, double temperature)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream out(&f);
    out << "XYDATA test pattern\n";
    out << "TEMP " << temperature << ' ' << temperature << ' ' << temperature << '\n';
    for (int j = 0; j < 201; ++j) {
        const double x = 10 + 0.1 * j;
        const double y = scale * (100 + 900 * std::exp(-(x - 20) * (x - 20) / 2.0));
        out << QString::asprintf("%.3f %.3f %.3f\n", x, y, std::sqrt(y));
    }
    return path;
}

// The theme is the main window's, decided when the map opens; the map writes no setting (the automatic dark
// mode in the store would otherwise decide it and write "view/darkMode").
TEST(Map3dFromTheMainWindow, PatternEditorsViewThreeDAndTheEntryPointTakeTheMainWindowsTheme)
{
    clearTestSettings();
    QTemporaryDir dir;
    auto main = std::make_unique<MainWindowUnderTest>();
    main->settings.darkMode = true; // as the dark-mode shortcut switches it
    main->setStylesheet(QStringLiteral("Blue"), true);
    {
        QSettings s;
        s.setValue(QStringLiteral("Quorvex/view/autoDarkMode"), true);
        s.setValue(QStringLiteral("Quorvex/view/darkFromHours"), 12);
        s.setValue(QStringLiteral("Quorvex/view/darkTillHours"), 12);
    }
    main->findChild<QAction*>(QStringLiteral("actionPattern_editor"))->trigger();
    PatternEditor_window* e = main->patternEditorWindow;
    ASSERT_NE(e, nullptr);
    e->loadFiles(1, {writeXys(dir.filePath("t10.dat"), 1, 10), writeXys(dir.filePath("t50.dat"), 3, 50),
                     writeXys(dir.filePath("t20.dat"), 2, 20)});
    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    ASSERT_TRUE(e->mapShown());
    QSettings().setValue(QStringLiteral("Quorvex/view/darkMode"), false);
    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    ASSERT_EQ(e->map3dWindows.size(), 1u);
    auto* w = qobject_cast<Map3d_window*>(e->map3dWindows.back().data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), e);
    EXPECT_EQ(w->view()->clearColor, main->settings.darkFrame);
    const auto* x = dynamic_cast<const GLBond*>(w->view()->scene.labelActors.begin()->second);
    ASSERT_NE(x, nullptr);
    EXPECT_FLOAT_EQ(x->color[0], 0.5f); // grey axes
    EXPECT_FALSE(QSettings().value(QStringLiteral("Quorvex/view/darkMode")).toBool());

    // The entry point the other map windows use: a map under the window it is asked for.
    Map3dSource s;
    s.data = QCPColorMapData(5, 5, QCPRange(0, 1), QCPRange(0, 1));
    auto* reciprocal = qobject_cast<Map3d_window*>(main->openMap3d(main.get(), s));
    ASSERT_NE(reciprocal, nullptr);
    EXPECT_EQ(reciprocal->parentWidget(), main.get());
    EXPECT_TRUE(reciprocal->isVisible());
    EXPECT_EQ(reciprocal->view()->clearColor, main->settings.darkFrame);
    main->settings.darkMode = false;
    main->setStylesheet(QStringLiteral("Blue"), false); // the style sheet is the application's
}

} // namespace
