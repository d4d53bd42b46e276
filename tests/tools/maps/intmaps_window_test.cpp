// The intensity map driven as a person would, on a document's host: opened through its entry of the
// tool-window table on bcc iron, its tables checked against the core's reflections, the plane, layer and
// switches changed, the map exported, Add and Cancel, Ctrl-drag and "View 3D" with a window set in its
// place, the theme followed, and the host told as windows close. The menu entry (refused without a
// wavelength), the main window's list of maps and its 3-D map window are the main window's
// (tests/app/main_window/intmaps_road_test.cpp).
#include "tools/maps/intmaps_window.h"
#include "tools/maps/intmaps_windows.h"
#include "ui_intmaps_window.h"
#include "app/maps_projections.h"

#include "app/document/phase_edit.h"
#include "app/tool_windows.h"
#include "message_boxes.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "project_host.h"
#include "widget_test_support.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/theme_notifier.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

double coreIntensity(ProjectHost& w, double h, double k, double l, bool magnetic)
{
    const PhaseView phases = w.phaseList();
    hkl r(h, k, l, phases, magnetic ? 2 : 1, Eigen::Vector3d(0, 0, 1), 0);
    const MagMode& p = *phases[std::size_t(w.currentPhase())];
    r.setdata(p.extinctionTensor.transpose(), w.project.wavelength(), phases.front()->scale.front(), false, false, true);
    r.calcFn();
    if (!magnetic) return r.nuclearIntensity;
    r.calcFm();
    return r.magneticIntensity;
}

double cellAt(QCPColorMapData* grid, double x, double y)
{
    int i = 0, j = 0;
    grid->coordToCell(x, y, &i, &j);
    return grid->cell(i, j);
}

void drag(QWidget* target, QPoint from, QPoint to, Qt::KeyboardModifiers mods)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(target, &release);
}

class IntmapFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        // The wavelength typed beside the phase, then bcc iron with an MFE3 moment of 2 along c, applied.
        doc.project.edit([](Project::Contents& m, ModelChange& change, QString*) {
            m.wavelength = 0.84;
            change.merge(ModelChange::of(ModelChange::Preferences));
            return true;
        });
        const double a = 2.8665;
        record = doc.recordOfGroup(QStringLiteral("Im-3m"), (structurecalc::Cell() << a, a, a, 90, 90, 90).finished());
        record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), Eigen::Vector3d::Zero(), 0.35)};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
        ASSERT_GT(doc.project.phases().front()->magneticSites.size(), 0u);
        applyMoment(0, 0, 2);
    }
    // The first spin row typed (components along the cell axes) and applied.
    void applyMoment(double x, double y, double z)
    {
        record.spins = {{x, y, z, 0, 0, 0, 0}};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
    }
    void TearDown() override
    {
        Intmaps_window::map3dFactory = nullptr;
        CustomPlotZoom::projectionsFactory = nullptr;
    }
    // A new window as its entry of the tool-window table makes one on every request, shown.
    Intmaps_window* open()
    {
        toolwindows::Factories table;
        addIntmapsWindows(table);
        const toolwindows::Kind* kind = table.find(QStringLiteral("actionIntensity_map"));
        if (!kind) return nullptr;
        EXPECT_EQ(kind->instances, toolwindows::Instances::NewEach);
        auto* w = qobject_cast<Intmaps_window*>(kind->make(&doc, 0));
        if (!w) return nullptr;
        w->show();
        if (kind->shown) kind->shown(w);
        return w;
    }
    ProjectHost doc;
    phaseedit::PhaseEdit record;
};

} // namespace

TEST_F(IntmapFlow, OpensWithTheCoreIntensitiesAndDrawsThem)
{
    Intmaps_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Intmaps_window& f = *w->ui;
    EXPECT_EQ(w->windowTitle(), "Intensity maps");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(f.addcomponent->toolTip(), "Add scattering from (modified) structure in main window");
    EXPECT_EQ(f.layer->minimum(), -10);
    EXPECT_EQ(f.hres->maximum(), 0.5);
    EXPECT_EQ(f.lres->maximum(), 1.0);
    EXPECT_GE(f.hres->minimum(), 0.01); // a zero width is not offered
    EXPECT_TRUE(f.rescale->isChecked());
    EXPECT_EQ(f.intmap->xAxis->label(), "[h 0 0]");
    EXPECT_EQ(f.intmap->yAxis->label(), "[0 k 0]");
    EXPECT_EQ(f.label_2->toolTip(), "[0 0 1]");
    EXPECT_EQ(w->colorMap->data()->keySize(), 1001);

    // The tables: nuclear and magnetic intensities of the core, the centring absences left out.
    ASSERT_EQ(w->tables.nuclearMaps.size(), 1u);
    ASSERT_EQ(w->tables.magneticMaps.size(), 1u);
    ProjectHost& m = doc;
    EXPECT_FALSE(w->tables.nuclearMaps[0].contains("1 0 0"));
    for (const auto& H : {Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(-3, 2, 1)}) {
        const QString n = intmap::positionKey(int(H.x()), int(H.y()), int(H.z()));
        EXPECT_NEAR(w->tables.nuclearMaps[0].value(n), coreIntensity(m, H.x(), H.y(), H.z(), false), 1e-9);
        EXPECT_NEAR(w->tables.magneticMaps[0].value(intmap::positionKey(H)), coreIntensity(m, H.x(), H.y(), H.z(), true),
                    1e-9);
    }
    EXPECT_GT(w->tables.magneticMaps[0].value("1 1 0"), 0);
    EXPECT_NEAR(w->tables.magneticMaps[0].value("0 0 2"), 0, 1e-12); // the moment along Q is not seen

    // Peaks where the reflections are, nothing where they are absent.
    QCPColorMapData* map = w->colorMap->data();
    const double I110 = w->tables.nuclearMaps[0].value("1 1 0") + w->tables.magneticMaps[0].value("1 1 0");
    const double peak = I110 * 0.69314718055994531 / 3.14159265358979323846 / (0.1 * std::sqrt(0.02));
    EXPECT_NEAR(cellAt(map, 1, 1), peak, 1e-6 * peak);
    EXPECT_EQ(cellAt(map, 1, 0), 0.0);
    EXPECT_NEAR(w->colorMap->dataRange().upper, peak * std::max(1.0, cellAt(map, 2, 0) / peak), 1e-6 * peak);

    // "Hide nuclear" leaves the magnetic peak.
    QTest::mouseClick(f.hidenuclear, Qt::LeftButton);
    EXPECT_NEAR(cellAt(map, 1, 1), peak * w->tables.magneticMaps[0].value("1 1 0") / I110, 1e-6 * peak);
    QTest::mouseClick(f.hidenuclear, Qt::LeftButton);

    // A plane [h h 0] - [0 0 l]: typed box by box, the steps through a parallel pair are skipped.
    f.h2->setValue(1);
    EXPECT_EQ(f.intmap->yAxis->label(), "[h h 0]");
    f.k1->setValue(1); // q1 = (1 1 0) = q2: refused, the plane stays
    EXPECT_EQ(w->plane.q1, Eigen::Vector3i(1, 0, 0));
    f.h2->setValue(0);
    f.k2->setValue(0);
    f.l2->setValue(1);
    EXPECT_EQ(w->plane.q1, Eigen::Vector3i(1, 1, 0));
    EXPECT_EQ(w->plane.q2, Eigen::Vector3i(0, 0, 1));
    EXPECT_EQ(f.intmap->xAxis->label(), "[h h 0]");
    EXPECT_EQ(f.label_2->toolTip(), "[1 -1 0]");
    EXPECT_NEAR(cellAt(map, 1, 0), peak, 1e-6 * peak); // (1 1 0) at x = 1
    // Layer 0.5 along (1 -1 0) holds (1 0 0) and (0 -1 1)... (1 0 0) is absent, (1 0 1) is there at x = 1/2.
    f.layer->setValue(0.5);
    const double I101 = w->tables.nuclearMaps[0].value("1 0 1") + w->tables.magneticMaps[0].value("1 0 1");
    ASSERT_GT(I101, 0);
    EXPECT_NEAR(cellAt(map, 0.5, 1), I101 / I110 * peak, 1e-6 * peak);
}

TEST_F(IntmapFlow, BoundariesLogScaleSlidersAndExport)
{
    Intmaps_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Intmaps_window& f = *w->ui;
    f.firstindexmin->setValue(0);
    f.secondindexmax->setValue(2);
    QCPColorMapData* map = w->colorMap->data();
    EXPECT_EQ(map->keySize(), 501);
    EXPECT_EQ(map->valueSize(), 701);
    EXPECT_NEAR(f.intmap->xAxis->range().lower, 0, 0.01);
    const double linear = cellAt(map, 1, 1);
    QTest::mouseClick(f.logscale, Qt::LeftButton);
    EXPECT_NEAR(cellAt(map, 1, 1), std::log10(linear), 1e-9);
    // The sliders span the data range in fine steps: half-way is half the range.
    const QCPRange span = w->colorMap->dataRange();
    f.maxslider->setValue(Intmaps_window::sliderSteps / 2);
    EXPECT_NEAR(w->colorMap->dataRange().upper, span.lower + span.size() / 2, 1e-9);
    EXPECT_EQ(f.minslider->maximum(), Intmaps_window::sliderSteps / 2 - 1);
    QTest::mouseClick(f.logscale, Qt::LeftButton);

    QTemporaryDir dir;
    const QString path = dir.filePath("map.dat");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file\n");
    }
    w->askFileName = [&](const QString& caption, const QString& filter) {
        EXPECT_EQ(caption, "Save dat-file...");
        EXPECT_EQ(filter, "*.dat");
        return path;
    };
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.saveascii, Qt::LeftButton); }).empty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 701);
    EXPECT_EQ(lines[0], "// Intensity map [1 0 0] - [0 1 0]   Layer:  z =  0.00");
    EXPECT_EQ(lines[1].split(' ', Qt::SkipEmptyParts).size(), 501);
    const QStringList row = lines[2 + 600].split(' ', Qt::SkipEmptyParts); // y = 1
    ASSERT_EQ(row.size(), 502);
    EXPECT_EQ(row[0], "1.00");
    EXPECT_NEAR(row[1 + 100].toDouble(), linear, 1e-5 * linear); // x = 1, six digits kept
    // An unwritable place: said, nothing written.
    w->askFileName = [&](const QString&, const QString&) { return dir.filePath("no/such/folder/x.dat"); };
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(f.saveascii, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    // PDF beside it.
    w->askFileName = [&](const QString&, const QString&) { return dir.filePath("map.pdf"); };
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.savepdf, Qt::LeftButton); }).empty());
    EXPECT_GT(QFileInfo(dir.filePath("map.pdf")).size(), 1000);
    // Cancelled dialogs do nothing.
    w->askFileName = [&](const QString&, const QString&) { return QString(); };
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.saveascii, Qt::LeftButton); }).empty());
}

TEST_F(IntmapFlow, AddCancelAndClosing)
{
    Intmaps_window* a = open();
    ASSERT_NE(a, nullptr);
    // The moment turned: Add takes the phase again as one more magnetic table.
    applyMoment(2, 0, 0);
    QTest::mouseClick(a->ui->addcomponent, Qt::LeftButton);
    EXPECT_EQ(a->tables.nuclearMaps.size(), 1u);
    ASSERT_EQ(a->tables.magneticMaps.size(), 2u);
    EXPECT_NEAR(a->tables.magneticMaps[1].value("0 0 2"), coreIntensity(doc, 0, 0, 2, true), 1e-9);
    EXPECT_GT(a->tables.magneticMaps[1].value("0 0 2"), 0);

    // Cancel during the next component: its table is there, partly filled.
    {
        const WhenShown<QProgressDialog> cancel([](QProgressDialog& d) { d.cancel(); });
        QTest::mouseClick(a->ui->addcomponent, Qt::LeftButton);
        EXPECT_EQ(cancel.shown, 1);
    }
    ASSERT_EQ(a->tables.magneticMaps.size(), 3u);
    EXPECT_LT(a->tables.magneticMaps[2].size(), a->tables.magneticMaps[1].size());

    // Each window closing tells the host.
    Intmaps_window* b = open();
    ASSERT_NE(b, a);
    a->close();
    EXPECT_EQ(doc.forgotten, std::vector<QWidget*>{a});
    b->close();
    EXPECT_EQ(doc.forgotten, (std::vector<QWidget*>{a, b}));
    QSettings settings;
    EXPECT_TRUE(settings.contains("Quorvex/intmapsWindowSize"));
}

TEST_F(IntmapFlow, CtrlDragOpensTheProjectionAndView3dTheMapWindow)
{
    Intmaps_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Intmaps_window& f = *w->ui;
    w->resize(900, 800);
    QApplication::processEvents();
    EXPECT_TRUE(f.view3D->isEnabled());
    // Ctrl-drag opens the projection dialog on the rectangle; the map's view stays.
    CustomPlotZoom* p = f.intmap;
    const QCPRange x = p->xAxis->range();
    const QPoint a(p->xAxis->coordToPixel(-1), p->yAxis->coordToPixel(2));
    const QPoint b(p->xAxis->coordToPixel(2), p->yAxis->coordToPixel(-1));
    drag(p, a, b, Qt::ControlModifier);
    EXPECT_EQ(p->xAxis->range(), x);
    ASSERT_TRUE(p->projectionsWindow);
    EXPECT_NE(qobject_cast<Maps_projections*>(p->projectionsWindow.data()), nullptr);
    delete p->projectionsWindow.data();
    // A dialog set in its place gets the rectangle in map coordinates.
    double got[4] = {0, 0, 0, 0};
    CustomPlotZoom::projectionsFactory = [&](CustomPlotZoom* plot, double x1, double x2, double y1, double y2) {
        got[0] = x1, got[1] = x2, got[2] = y1, got[3] = y2;
        return new QWidget(plot, Qt::Window);
    };
    drag(p, a, b, Qt::ControlModifier);
    EXPECT_NEAR(got[0], -1, 0.05);
    EXPECT_NEAR(got[1], 2, 0.05);
    EXPECT_NEAR(got[2], 2, 0.05);
    EXPECT_NEAR(got[3], -1, 0.05);
    ASSERT_TRUE(p->projectionsWindow);
    delete p->projectionsWindow;

    // "View 3D" with a 3-D window: it gets its own copy of the grid.
    std::vector<intmap::Map3dRequest> requests;
    Intmaps_window::map3dFactory = [&](Intmaps_window* parent, const intmap::Map3dRequest& r) {
        requests.push_back(r);
        return new QWidget(parent, Qt::Window);
    };
    Intmaps_window* v = open();
    ASSERT_TRUE(v->ui->view3D->isEnabled());
    QTest::mouseClick(v->ui->view3D, Qt::LeftButton);
    QTest::mouseClick(v->ui->view3D, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(v->map3dWindows.size(), 2u);
    EXPECT_NEAR(requests[0].lengths[0], 25 / 2.8665, 1e-9);
    EXPECT_NE(requests[0].grid.get(), v->grid3d.get());
    const double kept = cellAt(requests[0].grid.get(), 1, 1);
    EXPECT_GT(kept, 0);
    v->ui->layer->setValue(3); // a drawing elsewhere
    EXPECT_EQ(cellAt(v->grid3d.get(), 1, 1), 0.0);
    EXPECT_EQ(cellAt(requests[0].grid.get(), 1, 1), kept);

    // Without a window set in its place, "View 3D" asks the host, which has no 3-D map window here.
    Intmaps_window::map3dFactory = nullptr;
    QTest::mouseClick(v->ui->view3D, Qt::LeftButton);
    EXPECT_EQ(v->map3dWindows.size(), 2u);
}

TEST_F(IntmapFlow, FollowsTheTheme)
{
    Intmaps_window* w = open();
    ASSERT_NE(w, nullptr);
    // The program's theme switch announces the new theme to every window.
    doc.settings.darkMode = true;
    ThemeNotifier::instance().announce(QStringLiteral("Blue"), true);
    EXPECT_EQ(w->colorScale->axis()->labelColor(), QColor(Qt::white));
    EXPECT_EQ(w->ui->intmap->xAxis->tickLabelColor(), QColor(Qt::white));
    const QString shots = qEnvironmentVariable("QUORVEX_SHOTS");
    if (!shots.isEmpty()) w->grab().save(shots + "/intmap_dark.png");
    doc.settings.darkMode = false;
    ThemeNotifier::instance().announce(QStringLiteral("Blue"), false);
    EXPECT_EQ(w->colorScale->axis()->labelColor(), QColor(Qt::black));
    if (!shots.isEmpty()) w->grab().save(shots + "/intmap_light.png");
    // Opened in dark mode, it starts dark; a closed window's size and place come back with the next one.
    doc.settings.darkMode = true;
    w->resize(1000, 700);
    w->close();
    Intmaps_window* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->colorScale->axis()->labelColor(), QColor(Qt::white));
    EXPECT_EQ(d->size(), QSize(1000, 700));
}
