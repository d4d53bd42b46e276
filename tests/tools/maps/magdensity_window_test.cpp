// The magnetisation-density window driven as a person would, on a document's host: opened as its launcher
// opens it on a phase with one magnetic ion, planes and layers typed, a rectangle Ctrl-dragged over the
// map, the coefficients exported and loaded back as observed data, and the exports read back. The menu
// entry (refused without a wavelength), the main window's list of maps and its 3-D map window are the
// main window's (tests/app/main_window/magdensity_road_test.cpp).
#include "tools/maps/magdensity_window.h"
#include "ui_magdensity_window.h"
#include "ui_maps_projections.h"

#include "app/document/phase_edit.h"
#include "app/maps_projections.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/maps/magdensity_files.h"
#include "tools/maps/magdensity_host.h"
#include "widget_test_support.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/theme.h"
#include "widgets/window_room.h"
#include "widgets/theme_notifier.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using magdensity::DensityMap;

std::pair<int, int> peak(const DensityMap& m)
{
    int bi = 0, bj = 0;
    for (int i = 0; i < m.nKey; ++i)
        for (int j = 0; j < m.nValue; ++j)
            if (m.value(i, j) > m.value(bi, bj)) {
                bi = i;
                bj = j;
            }
    return {bi, bj};
}

// Within one grid step: the series cut at the wavelength's reach dips slightly at the very centre.
bool near(std::pair<int, int> p, int i, int j)
{
    return std::abs(p.first - i) <= 1 && std::abs(p.second - j) <= 1;
}

QStringList texts(const std::vector<ShownBox>& boxes)
{
    QStringList t;
    for (const ShownBox& b : boxes)
        t << b.text;
    return t;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void typeInto(QDoubleSpinBox* box, const QString& text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

void typeInto(QSpinBox* box, int value)
{
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

// What the window reads of the document beyond its host, as the main window hands it.
class DocumentDensityHost : public MagDensityHost
{
public:
    explicit DocumentDensityHost(const Project& p) : project(p) {}
    Eigen::Vector3d verticalSampleAxis() const override { return project.verticalSampleAxis(); }
    Eigen::Matrix3d orientationMatrix() const override { return project.orientationMatrix(); }
    QString intensityFile() const override { return project.intFile(); }

private:
    const Project& project;
};

// One Fe3+ ion carrying 5 Bohr magnetons along c in a 5 A cubic cell, at the wavelength 0.84 A.
class DensityFlow : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
    // The group, cell (a, 5, 5), ion and wavelength typed and applied, then the moment typed and applied
    // again.
    void ion(const QString& group, const Eigen::Vector3d& at, double a = 5)
    {
        doc.project.edit([](Project::Contents& m, ModelChange& change, QString*) {
            m.wavelength = 0.84;
            change.merge(ModelChange::of(ModelChange::Preferences));
            return true;
        });
        phaseedit::PhaseEdit record = doc.recordOfGroup(group, (structurecalc::Cell() << a, 5, 5, 90, 90, 90).finished());
        record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), at, 0)};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
        ASSERT_EQ(doc.project.phases().front()->magneticSites.size(), 1u);
        record.spins = {{0, 0, 5, 0, 0, 0, 0}};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
    }
    // A new window as the launcher makes one, shown; the boxes it showed on the way.
    MagDensity_window* open(QStringList* boxes = nullptr)
    {
        MagDensity_window* w = nullptr;
        const QStringList shown = texts(boxesShownBy([&] {
            w = new MagDensity_window(&doc, std::make_unique<DocumentDensityHost>(doc.project));
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
        }));
        if (boxes) *boxes = shown;
        if (w) {
            w->askSaveName = [this](const QString&, const QString& filter) { return dir.filePath(next + filter.mid(1)); };
            w->askOpenName = [this](const QString&, const QString&) { return dir.filePath(next); };
        }
        return w;
    }
    ProjectHost doc;
    QTemporaryDir dir;
    QString next;
};

TEST_F(DensityFlow, AnIonInP1ShowsAtItsPositionInCutsAndTheDiagonalPlane)
{
    ion(QStringLiteral("P1"), Eigen::Vector3d(0.1, 0.2, 0.3));
    QStringList boxes;
    MagDensity_window* w = open(&boxes);
    ASSERT_NE(w, nullptr);
    Ui::MagDensity_window& f = *w->ui;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("not centrosymmetric")) << boxes[0].toStdString();
    EXPECT_EQ(f.fouriermap->count(), 1);
    EXPECT_EQ(w->windowTitle(), "Magnetization density map");
    EXPECT_EQ(f.plot->xAxis->label(), "(1 0 0)");
    EXPECT_EQ(f.plot->yAxis->label(), "(0 1 0)");
    // "View 3D" asks the host for its 3-D map window, which this host has not.
    QTest::mouseClick(f.pushButton, Qt::LeftButton);
    EXPECT_TRUE(w->map3dWindows.empty());
    ASSERT_NE(w->shownMap(), nullptr);
    EXPECT_TRUE(near(peak(*w->shownMap()), 5, 10)); // the projection along c

    f.maptype->setCurrentIndex(1); // cut
    EXPECT_TRUE(f.layer->isVisible());
    typeInto(f.layer, QStringLiteral("0.3"));
    EXPECT_TRUE(near(peak(*w->shownMap()), 5, 10));
    EXPECT_NEAR(w->shownMap()->value(5, 10), 0.0093, 0.0006);
    // one map for the typed number, none for its keystrokes
    const int maps = w->cachedMaps();
    typeInto(f.layer, QStringLiteral("0.45"));
    EXPECT_EQ(w->cachedMaps(), maps + 1);
    typeInto(f.layer, QStringLiteral("0.3")); // cached: nothing computed
    EXPECT_EQ(w->cachedMaps(), maps + 1);
    // the colour range follows the data whatever its size: the sliders keep a thousand steps over it
    EXPECT_EQ(f.maxslider->value() - f.minslider->value(), 1000);

    // [1 1 0] / [0 0 1] through the origin: the ion at (0.1, 0.2) is off it; move it to the origin's cut
    typeInto(f.a1, 1);
    typeInto(f.b1, 1);
    typeInto(f.b2, 0);
    typeInto(f.c2, 1);
    EXPECT_EQ(w->currentPlane().first, Eigen::Vector3i(1, 1, 0));
    EXPECT_EQ(f.plot->xAxis->label(), "(1 1 0)");
    EXPECT_EQ(w->shownMap()->nKey, 72); // 7.07 A in steps of 0.0996 A
    // parallel vectors are not taken: the plane stays at [2 2 1], with the reason on the label
    typeInto(f.a2, 2);
    typeInto(f.b2, 2);
    typeInto(f.c2, 0);
    EXPECT_EQ(w->currentPlane().first, Eigen::Vector3i(2, 2, 1)); // the longer one is horizontal
    EXPECT_EQ(w->currentPlane().second, Eigen::Vector3i(1, 1, 0));
    EXPECT_EQ(f.label->toolTip(), "The two plane vectors are parallel.");
}

TEST_F(DensityFlow, CtrlDragOverTheMapOpensItsProjection)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    CustomPlotZoom* plot = w->ui->plot;
    w->show();
    QApplication::processEvents();
    plot->replot();
    // a band along the bottom edge, where the ion sits at both ends
    const QPoint a(plot->xAxis->coordToPixel(0.0), plot->yAxis->coordToPixel(0.08));
    const QPoint b(plot->xAxis->coordToPixel(1.0), plot->yAxis->coordToPixel(0.0));
    auto send = [plot](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, plot->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ControlModifier);
        QApplication::sendEvent(plot, &e);
    };
    send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    send(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, b, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, b, Qt::NoButton);
    auto* dialog = qobject_cast<Maps_projections*>(plot->projectionsWindow.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ui->plot->xAxis->label(), "(1 0 0)"); // wider than tall: along the horizontal axis
    // the ion at the origin: the sums across the band peak at both ends
    const mapprojection::Profile& p = dialog->profile;
    ASSERT_GE(p.sums.size(), 50);
    EXPECT_GT(p.sums.front(), 5 * std::abs(p.sums[p.sums.size() / 2]));
    EXPECT_NEAR(p.sums.front(), p.sums.back(), 1e-9);
    const QByteArray out = qgetenv("QUORVEX_SCREENSHOTS");
    if (!out.isEmpty()) dialog->grab().save(QString::fromLocal8Bit(out) + "/projection.png");
    dialog->askSaveName = [this](const QString&, const QString&) { return dir.filePath("profile.dat"); };
    QTest::mouseClick(dialog->ui->pushButton_2, Qt::LeftButton);
    const QList<QByteArray> lines = contents(dir.filePath("profile.dat")).split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[1].simplified(), "(1 0 0) intensity");
    EXPECT_NEAR(lines[2].simplified().split(' ')[1].toDouble(), p.sums.front(), 1e-5 * std::abs(p.sums.front()));
}

TEST_F(DensityFlow, ExportedFactorsLoadBackAsObservedDataAndTheGridsReadBack)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::MagDensity_window& f = *w->ui;
    ASSERT_EQ(f.fouriermap->count(), 5);
    f.maptype->setCurrentIndex(1);

    w->askExportChoice = [](const QStringList& items) { return items[1]; }; // magnetic structure factors
    next = QStringLiteral("calc");
    QTest::mouseClick(f.saveascii, Qt::LeftButton);
    const magdensityfiles::FactorRead written = magdensityfiles::readFactors(contents(dir.filePath("calc.msf")));
    ASSERT_TRUE(written.ok) << written.message.toStdString();
    EXPECT_EQ(written.records.size(), w->list(0).size());

    const DensityMap calculated = *w->shownMap();
    next = QStringLiteral("calc.msf");
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.load, Qt::LeftButton); }).empty());
    EXPECT_EQ(f.filename->toolTip(), dir.filePath("calc.msf"));
    EXPECT_EQ(w->list(3).size(), w->list(0).size());
    EXPECT_EQ(w->list(4).size(), w->list(0).size());
    f.fouriermap->setCurrentIndex(3); // observed: the same coefficients to seven significant figures
    ASSERT_NE(w->shownMap(), nullptr);
    EXPECT_NEAR(w->shownMap()->value(0, 0), calculated.value(0, 0), 1e-5 * calculated.value(0, 0));
    f.fouriermap->setCurrentIndex(4); // difference: what the rounding to seven figures leaves
    EXPECT_LT(std::abs(w->shownMap()->value(0, 0)), 1e-5 * calculated.value(0, 0));

    // a bad list is refused naming its line, and the loaded data stay
    QFile bad(dir.filePath("bad.msf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("1 0 0 0.5 0.01\n1 0 0 x 0.01\n");
    bad.close();
    next = QStringLiteral("bad.msf");
    const std::vector<ShownBox> refused = boxesShownBy([&] { QTest::mouseClick(f.load, Qt::LeftButton); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].text.contains("line 2")) << refused[0].text.toStdString();
    EXPECT_EQ(w->list(3).size(), w->list(0).size());

    // the map on screen as a grid
    f.fouriermap->setCurrentIndex(0);
    w->askExportChoice = [](const QStringList& items) { return items[0]; };
    next = QStringLiteral("cut");
    QTest::mouseClick(f.saveascii, Qt::LeftButton);
    const magdensityfiles::MapRead map = magdensityfiles::readMap(contents(dir.filePath("cut.dat")));
    ASSERT_TRUE(map.ok) << map.message.toStdString();
    EXPECT_TRUE(map.header.startsWith("// Fourier map, cut [1 0 0] - [0 1 0]")) << map.header.toStdString();
    ASSERT_EQ(map.keys.size(), 51u);
    EXPECT_NEAR(map.values[0], w->shownMap()->value(0, 0), 1e-5 * std::abs(w->shownMap()->value(0, 0)));

    // the volumetric grid holds every layer it announces
    next = QStringLiteral("cell");
    QTest::mouseClick(f.saveVolumetric, Qt::LeftButton);
    const magdensityfiles::VolumeRead grid = magdensityfiles::readVolume(contents(dir.filePath("cell.grd")));
    ASSERT_TRUE(grid.ok) << grid.message.toStdString();
    EXPECT_EQ(grid.header.layers, 10);
    EXPECT_EQ(grid.header.nb, 50);
    EXPECT_EQ(grid.header.nc, 50);
    EXPECT_NEAR(grid.values[0], calculated.value(0, 0), 1e-6 * calculated.value(0, 0)); // the ion at the origin
}

// The layer's menu: "set single step" takes the layer as the step, "calculate all layers" computes every
// layer at that step and comes back to the layer shown.
TEST_F(DensityFlow, LayerMenuSetsTheStepAndComputesEveryLayer)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::MagDensity_window& f = *w->ui;
    f.maptype->setCurrentIndex(1);
    auto menuAction = [&f](const QString& text) -> QAction* {
        emit f.layer->customContextMenuRequested(QPoint(2, 2));
        const QList<QMenu*> menus = f.layer->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        if (menus.isEmpty()) return nullptr;
        QMenu* menu = menus.back();
        menu->hide();
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    QAction* step = menuAction(QStringLiteral("set single step"));
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(step->isEnabled()); // at layer 0
    typeInto(f.layer, QStringLiteral("0.25"));
    step = menuAction(QStringLiteral("set single step"));
    ASSERT_TRUE(step && step->isEnabled());
    step->trigger();
    EXPECT_DOUBLE_EQ(f.layer->singleStep(), 0.25);
    // the projection, the cuts at 0 and 0.25, and 0.75 made from 0.25 by the inversion
    const int before = w->cachedMaps();
    menuAction(QStringLiteral("calculate all layers"))->trigger();
    EXPECT_EQ(w->cachedMaps(), before + 1); // 0.5; 0.75 was made, layer 1 is layer 0
    EXPECT_DOUBLE_EQ(f.layer->value(), 0.25);
}

// With "apply symmetry" the inversion of P-1 makes the cut at 1 - z from the one at z without summing it
// when the moments follow it (an ion at the origin), and the made map is the summed one. An ion off the
// centre carries its moment alone (no inverted copy in the magnetic cell): nothing is made from it.
TEST_F(DensityFlow, ApplySymmetryMakesOnlyLayersTheMomentsFollow)
{
    struct Case
    {
        Eigen::Vector3d at;
        int made; // maps a typed layer adds
    } cases[] = {{{0, 0, 0}, 2}, {{0.1, 0.2, 0.3}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.transpose());
        ion(QStringLiteral("P-1"), c.at);
        MagDensity_window* w = open();
        ASSERT_NE(w, nullptr);
        Ui::MagDensity_window& f = *w->ui;
        ASSERT_TRUE(f.useSymmetry->isChecked());
        f.maptype->setCurrentIndex(1);
        const int before = w->cachedMaps();
        typeInto(f.layer, QStringLiteral("0.1"));
        EXPECT_EQ(w->cachedMaps(), before + c.made);
        typeInto(f.layer, QStringLiteral("0.9"));
        EXPECT_EQ(w->cachedMaps(), before + 2);
        ASSERT_NE(w->shownMap(), nullptr);
        magdensity::MapRequest r;
        r.geometry = magdensity::Geometry::Cut;
        r.layer = 0.9;
        r.bin = f.bin->value();
        r.cellVolume = 125;
        const DensityMap summed = magdensity::synthesise(w->list(0), w->currentPlane(), r);
        ASSERT_EQ(summed.values.size(), w->shownMap()->values.size());
        double largest = 0, worst = 0;
        for (std::size_t i = 0; i < summed.values.size(); ++i) {
            largest = std::max(largest, std::abs(summed.values[i]));
            worst = std::max(worst, std::abs(summed.values[i] - w->shownMap()->values[i]));
        }
        if (c.made == 2) {
            EXPECT_GT(largest, 1e-4); // the ion half an angstrom away
        }
        EXPECT_LE(worst, 1e-9 * largest);
        w->close();
    }
}

// Unticked, each layer is summed alone.
TEST_F(DensityFlow, WithoutSymmetryEachLayerIsSummed)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::MagDensity_window& f = *w->ui;
    QTest::mouseClick(f.useSymmetry, Qt::LeftButton);
    EXPECT_FALSE(f.useSymmetry->isChecked());
    f.maptype->setCurrentIndex(1);
    const int before = w->cachedMaps();
    typeInto(f.layer, QStringLiteral("0.1"));
    EXPECT_EQ(w->cachedMaps(), before + 1);
}

// A 9 x 5 A plane: the window opens at the size of its map, whole; a size a person gives it by dragging
// its frame outlives a new bin, a cut, a layer and a plane; another window opens at the map's size again.
TEST_F(DensityFlow, ASizeAPersonGaveOutlivesNewMapsAndAFreshWindowOpensAtItsMapsSize)
{
    ion(QStringLiteral("P1"), Eigen::Vector3d(0.1, 0.2, 0.3), 9);
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    Ui::MagDensity_window& f = *w->ui;
    auto expectWhole = [](MagDensity_window& window) {
        const QRect plot = window.ui->plot->geometry();
        const QRect map = window.ui->plot->axisRect()->rect();
        EXPECT_TRUE(window.rect().contains(plot, true)) << plot.width() << " x " << plot.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), plot.size()).contains(window.colorScale->outerRect()));
        ASSERT_GT(map.height(), 50);
        EXPECT_NEAR(double(map.width()) / map.height(), 9.0 / 5.0, 0.25) << map.width() << " x " << map.height();
    };
    expectWhole(*w);
    const QSize opened = w->size();

    const QSize given = opened + QSize(140, 90);
    w->resize(given);
    QApplication::processEvents();
    typeInto(f.bin, QStringLiteral("0.2"));
    EXPECT_EQ(w->shownMap()->nKey, 46); // 9 A in steps of 0.2 A
    EXPECT_EQ(w->size(), given);
    f.maptype->setCurrentIndex(1);
    typeInto(f.layer, QStringLiteral("0.3"));
    EXPECT_EQ(w->size(), given);
    typeInto(f.b2, 0);
    typeInto(f.c2, 1);
    EXPECT_EQ(w->currentPlane().second, Eigen::Vector3i(0, 0, 1));
    EXPECT_EQ(w->size(), given);

    MagDensity_window* fresh = open();
    ASSERT_NE(fresh, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(fresh->size(), opened);
    expectWhole(*fresh);
}

TEST_F(DensityFlow, ClosingAWindowTellsTheHost)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    MagDensity_window* first = open();
    MagDensity_window* second = open();
    ASSERT_NE(first, second);
    second->close();
    EXPECT_EQ(doc.forgotten, std::vector<QWidget*>{second});
    first->close();
    EXPECT_EQ(doc.forgotten, (std::vector<QWidget*>{second, first}));
}

// Both looks, for a person to see (the pictures go to the test's temporary folder on request).
TEST_F(DensityFlow, LightAndDarkLooks)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    w->ui->maptype->setCurrentIndex(1);
    const QByteArray out = qgetenv("QUORVEX_SCREENSHOTS");
    for (bool dark : {false, true}) {
        // the program's theme change reaches the open density windows
        doc.settings.darkMode = dark;
        ThemeNotifier::instance().announce(doc.settings.themeColor, dark);
        EXPECT_EQ(w->ui->plot->axisRect()->backgroundBrush().color(), dark ? QColor(Qt::black) : QColor(Qt::white));
        const QImage picture = w->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        if (!out.isEmpty()) picture.save(QString::fromLocal8Bit(out) + (dark ? "/density_dark.png" : "/density_light.png"));
    }
}

// Counts the layout requests a window is sent.
class LayoutRequests : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// At font 40, where the window's contents scroll, Load opens Qt's own file dialog on the window shown as
// the launcher shows it (its text kept whole, its frame on the screen, both following its contents): the
// window comes to rest while the dialog is open (the dialog is answered once the window has had turns
// without a layout request), and Cancel leaves it as it was. The window was laid out without end, each
// pass walking the dialog's widgets too.
TEST_F(DensityFlow, LoadsFileDialogOpensOnARestingWindowAndCancelLeavesItAsItWas)
{
    ion(QStringLiteral("P-1"), Eigen::Vector3d(0, 0, 0));
    const QFont font = QApplication::font();
    const QString sheet = qApp->styleSheet();
    theme::apply(doc.settings, doc.settings.themeColor, false, 40);
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    customwidgets::keepWholeWindow(*w);
    windowroom::wholeOnScreen(*w);
    customwidgets::followContents(*w);
    windowroom::followFont(*w);
    EXPECT_TRUE(windowroom::scrolls(*w));
    QApplication::processEvents();
    w->askOpenName = nullptr; // Qt's own dialog
    LayoutRequests requests;
    w->installEventFilter(&requests);
    constexpr int bound = 100, turnsAtRest = 20;
    bool answered = false;
    int seen = -1, still = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (requests.count < bound) {
            still = requests.count == seen ? still + 1 : 0;
            seen = requests.count;
            if (still < turnsAtRest) return;
        }
        answered = requests.count < bound;
        dialog->reject();
    });
    answer.start(0);
    const QString before = w->ui->filename->text();
    QTest::mouseClick(w->ui->load, Qt::LeftButton);
    answer.stop();
    w->removeEventFilter(&requests);
    EXPECT_TRUE(answered) << requests.count << " layout requests while the dialog was open";
    EXPECT_EQ(w->ui->filename->text(), before);
    EXPECT_TRUE(w->list(3).empty());
    w->close();
    QApplication::setFont(font);
    qApp->setStyleSheet(sheet);
}

} // namespace
