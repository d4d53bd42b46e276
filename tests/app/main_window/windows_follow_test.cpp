// The tool windows that show the model follow every road by which it changes. Nine windows are open on
// an orthorhombic magnetic phase while it changes four ways: a typed and applied in the main window, the
// space-group tables' Transfer (which keeps an a typed and applied after they opened), a powder
// simulator's slider and the fit window's Accept (which moves a site). After each road, every window
// shows the model as it is now. The expected numbers come from the cell and the group alone: the
// distance (0 0 0)-(1 0 0) is a; at sin(theta)/lambda <= 1/lambda the largest h of an orthorhombic cell is
// floor(2 a / lambda); a site at (x 0 0) of Pmmm has the two images (x 0 0) and (-x 0 0) in the cell;
// Calc UB with c along z and a* along x gives B = diag(1/a, 1/b, 1/c) of an orthorhombic cell; the little
// group of k = 0 is the whole point group (8 operations in Pmmm, 4 in P222). The windows that work on
// copies (irreps, domains, basis vectors, multipoles) say after each road that they show the model as it
// was, and their Reload shows it as it is. On LaMnO3 a cell, a site and a group change applied in the
// main window reach the intensity map, a reflection list, the data reduction and the fit window: the
// reduction follows (2 theta from Bragg's law in the new cell), the others say they show the model as it
// was and take it up on request (sin(theta)/lambda from the new metric).
#include "structure_fixture.h"

#include "app/formfactors/formfactor_list.h"
#include "app/formfactors/manage_ff.h"
#include "app/formfactors/multipoles_window.h"
#include "app/main_window/bv_window.h"
#include "app/snapshot_notice.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "tools/crystal/crystalcalculator.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "tools/detached/uc_detach_window.h"
#include "tools/irreps/irreps_window.h"
#include "tools/datared/datared_window.h"
#include "tools/maps/intmaps_window.h"
#include "tools/maps/reflist.h"
#include "tools/maps/reflistresult.h"
#include "tools/maps/magdensity_files.h"
#include "tools/maps/magdensity_window.h"
#include "tools/orientation/ub_window.h"
#include "tools/powder/patterneditor_window.h"
#include "tools/powder/powder_window.h"
#include "tools/sample/domain_window.h"
#include "tools/sample/sampleinfo_window.h"
#include "tools/spincorr/spincorr_window.h"
#include "tools/view3d_editors/bonds_window.h"
#include "tools/view3d_editors/guide_form.h"
#include "tools/view3d_editors/guidestotheeye_window.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The shortest distance between two atoms the view draws (atoms drawn twice at one place count once).
double shortestDistance(const GLWidget& v)
{
    std::vector<Eigen::Vector3d> at;
    for (const auto& e : v.scene.actors)
        if (const auto* s = dynamic_cast<const GLSphere*>(e.second); s && !s->legend) at.push_back(s->getPos());
    double shortest = HUGE_VAL;
    for (std::size_t i = 0; i < at.size(); ++i)
        for (std::size_t j = i + 1; j < at.size(); ++j)
            if (const double d = (at[i] - at[j]).norm(); d > 1e-6) shortest = std::min(shortest, d);
    return shortest;
}

// "p/q" or a plain number.
double number(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : text.toDouble();
}

// The order of the point group of the two groups the phase has here.
int pointGroupOrder(const QString& group)
{
    return group == QLatin1String("Pmmm") ? 8 : group == QLatin1String("P222") ? 4 : -1;
}

// What the model holds after a road: the cell's a and the site's x.
struct Expected
{
    double a, x;
};

class WindowsFollowTheModel : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    template <class T> T* in(QWidget* window, const char* name)
    {
        T* child = window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Opens a window from its action; the boxes it showed must be `expected` (none by default).
    template <class W = QWidget>
    W* open(const char* action, const std::function<QWidget*()>& window, const QStringList& expected = {})
    {
        const QStringList shown =
            texts(boxesShownBy([&] { m().findChild<QAction*>(QLatin1String(action))->trigger(); }));
        EXPECT_EQ(shown, expected) << action << ": " << shown.join(" | ").toStdString();
        QWidget* opened = window();
        EXPECT_NE(opened, nullptr) << action;
        return static_cast<W*>(opened);
    }

    // One row per window: what it shows of the model, checked against what the model should hold.
    struct Shows
    {
        const char* window;
        std::function<void(const Expected&)> check;
    };
    std::vector<Shows> windows()
    {
        const double lambda = this->lambda;
        return {
            {"reflection-list generator",
             [=](const Expected& e) {
                 EXPECT_EQ(in<QSpinBox>(reflist, "hmax")->value(), int(std::floor(2 * e.a / lambda)));
                 EXPECT_EQ(in<QSpinBox>(reflist, "hmin")->minimum(), -int(std::floor(2 * e.a / lambda)));
             }},
            {"crystal calculator",
             [=](const Expected& e) { EXPECT_NEAR(in<QDoubleSpinBox>(calculator, "distance")->value(), e.a, 1e-3); }},
            {"sample info",
             [=](const Expected& e) {
                 const QString abc = in<QLabel>(sample, "label_abc")->text();
                 EXPECT_TRUE(abc.startsWith(QStringLiteral("a = %1").arg(e.a))) << abc.toStdString();
                 const QAbstractItemModel* atoms = in<QTableView>(sample, "atomlist")->model();
                 // The images (x 0 0) and (1-x 0 0), their x written as fractions.
                 ASSERT_EQ(atoms->rowCount(), 2);
                 std::vector<double> x = {number(atoms->index(0, 2).data().toString()),
                                          number(atoms->index(1, 2).data().toString())};
                 std::sort(x.begin(), x.end());
                 EXPECT_NEAR(x[0], e.x, 1e-6);
                 EXPECT_NEAR(x[1], 1 - e.x, 1e-6);
             }},
            {"powder simulators",
             [=](const Expected& e) {
                 for (QWidget* simulator : {simulatorA, simulatorB})
                     EXPECT_NEAR(in<QDoubleSpinBox>(simulator, "cellA")->value(), e.a, 1e-9);
             }},
            {"spin correlations",
             [=](const Expected& e) {
                 EXPECT_NEAR(spins->configuration().cell[0], e.a, 1e-9);
             }},
            {"density map",
             [=](const Expected& e) {
                 // Its grid file: the lengths of the cell it was computed on.
                 exported = dir.filePath(QStringLiteral("cell%1.grd").arg(++grids));
                 QTest::mouseClick(in<QPushButton>(density, "saveVolumetric"), Qt::LeftButton);
                 QFile grid(exported);
                 ASSERT_TRUE(grid.open(QIODevice::ReadOnly));
                 const magdensityfiles::VolumeRead read = magdensityfiles::readVolume(grid.readAll());
                 ASSERT_TRUE(read.ok) << read.message.toStdString();
                 EXPECT_NEAR(read.header.a, e.a, 1e-4);
                 EXPECT_NEAR(read.header.b, 6.1, 1e-4);
                 EXPECT_NEAR(read.header.alpha, 90, 1e-4);
             }},
            {"Full window",
             [=](const Expected& e) {
                 EXPECT_DOUBLE_EQ(full->glWidget->a, e.a);
                 // The images (x 0 0) and (1-x 0 0) of one cell on each a edge, (1 - 2x) a apart; b and c
                 // are longer.
                 EXPECT_NEAR(shortestDistance(*full->glWidget), std::min({std::abs(1 - 2 * e.x) * e.a, 6.1, 7.2}), 1e-6);
             }},
            {"space-group tables",
             [=](const Expected& e) {
                 // After the Transfer to P222 its parameter table holds the site's free x.
                 auto* parameters = in<QTableWidget>(tables, "crystalParameters");
                 if (!transferred) return;
                 ASSERT_EQ(parameters->rowCount(), 1);
                 EXPECT_NEAR(qobject_cast<QDoubleSpinBox*>(parameters->cellWidget(0, 3))->value(), e.x, 1e-5);
             }},
            {"orientation matrix",
             [=](const Expected& e) {
                 QTest::mouseClick(in<QPushButton>(ub, "calcUB"), Qt::LeftButton);
                 EXPECT_TRUE(ub->getUB().isApprox(
                     Eigen::Vector3d(1 / e.a, 1 / 6.1, 1 / 7.2).asDiagonal().toDenseMatrix(), 1e-5))
                     << ub->getUB();
             }},
            {"irreps",
             [=](const Expected&) {
                 expectSnapshot(irreps);
                 EXPECT_EQ(int(irreps->analysis().littleGroup.size()), pointGroupOrder(w.phase().spaceGroup));
             }},
            {"domains",
             [=](const Expected&) {
                 expectSnapshot(domains);
                 ASSERT_EQ(domains->copies().size(), 1u);
                 EXPECT_EQ(domains->copies()[0].phaseId, w.phase().id);
             }},
            {"basis vectors", [=](const Expected&) { expectSnapshot(vectors); }},
            {"multipoles",
             [=](const Expected&) {
                 expectSnapshot(multipoles);
                 EXPECT_EQ(multipoles->multipoles.size(), 1u);
             }},
            {"bonds",
             [=](const Expected& e) {
                 // Its atom lists are the phase's sites; its Apply writes its rules into the phase as it is
                 // now and keeps what the road changed.
                 EXPECT_EQ(bonds->choices().siteLabels, QStringList{QStringLiteral("MFE3")});
                 EXPECT_TRUE(texts(boxesShownBy([&] { QTest::mouseClick(in<QPushButton>(bonds, "apply"), Qt::LeftButton); }))
                                 .isEmpty());
                 EXPECT_EQ(w.phase().a, e.a);
                 EXPECT_EQ(w.phase().sites[0]->position.x(), e.x);
             }},
        };
    }
    // A window on copies: after the first look its notice says the model changed; Reload takes it away.
    void expectSnapshot(QWidget* window)
    {
        auto* notice = window ? window->findChild<SnapshotNotice*>() : nullptr;
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->stale(), !firstLook);
        EXPECT_EQ(notice->isVisible(), !firstLook);
        QTest::mouseClick(in<QPushButton>(window, "snapshotReload"), Qt::LeftButton);
        EXPECT_FALSE(notice->stale());
    }
    void expectEverywhere(const Expected& e, const char* road)
    {
        SCOPED_TRACE(road);
        EXPECT_EQ(w.phase().a, e.a);
        EXPECT_EQ(w.phase().sites[0]->position.x(), e.x);
        for (const Shows& s : windows()) {
            SCOPED_TRACE(s.window);
            s.check(e);
        }
        // The bonds window's Apply is a change too: the next road starts from copies of the model as it is.
        for (QWidget* snapshot : std::initializer_list<QWidget*>{irreps, domains, vectors, multipoles})
            if (snapshot->findChild<SnapshotNotice*>()->stale())
                QTest::mouseClick(in<QPushButton>(snapshot, "snapshotReload"), Qt::LeftButton);
        firstLook = false;
    }
    // The phase of the first test, applied: Pmmm, one magnetic site on (x 0 0).
    void typePhase()
    {
        w.typeGroup(QStringLiteral("Pmmm"));
        w.typeCell(5.537, 6.1, 7.2, 90, 90, 90);
        w.typeSites({{QStringLiteral("MFE3"), {0.1, 0, 0}, 0, 1}});
        w.number("lambda")->setValue(lambda);
        ASSERT_TRUE(w.apply().isEmpty());
        m().spinRows.setValue(0, 2, 4);
        ASSERT_TRUE(w.apply().isEmpty());
    }
    template <class W> W* openedWindow()
    {
        return m().template findChild<W*>(QString(), Qt::FindDirectChildrenOnly);
    }

    StructureWindow w;
    QTemporaryDir dir;
    QString exported;
    int grids = 0;
    bool transferred = false;
    const double lambda = 1.5;
    QWidget *reflist = nullptr, *calculator = nullptr, *sample = nullptr, *tables = nullptr;
    QWidget *simulatorA = nullptr, *simulatorB = nullptr;
    MagDensity_window* density = nullptr;
    Spincorr_window* spins = nullptr;
    Uc_detach_window* full = nullptr;
    Bonds_window* bonds = nullptr;
    UB_window* ub = nullptr;
    Irreps_window* irreps = nullptr;
    Domain_window* domains = nullptr;
    BV_window* vectors = nullptr;
    Multipoles_window* multipoles = nullptr;
    bool firstLook = true;
};

// LaMnO3 in Pbnm at a wavelength of 1 angstrom.
void typeLaMnO3(StructureWindow& w)
{
    w.typeLaMnO3();
    w.number("lambda")->setValue(1.0);
}

// sin(theta)/lambda = |d*| / 2 of an orthorhombic cell.
double sinThetaOverLambda(const Eigen::Vector3d& h, const Eigen::Vector3d& cell)
{
    return 0.5 * h.cwiseQuotient(cell).norm();
}

// The row of a table whose first three cells read h k l; -1 when none does.
int rowOf(const QTableWidget& t, int h, int k, int l)
{
    for (int r = 0; r < t.rowCount(); ++r) {
        const int want[3] = {h, k, l};
        bool match = true;
        for (int c = 0; c < 3 && match; ++c)
            match = t.item(r, c) && t.item(r, c)->data(Qt::DisplayRole).toDouble() == want[c];
        if (match) return r;
    }
    return -1;
}

double cellNumber(const QTableWidget& t, int row, int column)
{
    return t.item(row, column) ? t.item(row, column)->data(Qt::DisplayRole).toDouble() : NAN;
}

TEST_F(WindowsFollowTheModel, EveryRoadReachesEveryOpenWindow)
{
    typePhase();
    ASSERT_FALSE(HasFailure());

    // No orientation matrix: the generator says its angle limits are ignored.
    reflist = open("actionReflection_list", [&] { return m().reflist; },
                   {QStringLiteral("UB matrix not set!\nInstrument angles are ignored!")});
    calculator = open("actionCrystal_calculator", [&] { return m().crystalCalculator; });
    sample = open("actionSample_info", [&] { return m().sampleInfoWindow; });
    density = open<MagDensity_window>("actionMagnetization_density_map", [&] { return m().magDensityWindow; });
    simulatorA = open("actionPowder_pattern", [&] { return m().powderWindow; });
    simulatorB = open("actionPowder_pattern", [&] { return m().powderWindow; });
    spins = open<Spincorr_window>("actionSpin_correlations", [&] { return m().spincorrWindow; });
    tables = open("actionSpace_group_tables", [&] { return m().spaceGroupInfoWindow; });
    bonds = open<Bonds_window>("actionBonds", [&] { return m().bondsWindow; });
    ub = open<UB_window>("actionOrientation_matrix", [&] { return openedWindow<UB_window>(); });
    irreps = open<Irreps_window>("actionIrreps", [&] { return openedWindow<Irreps_window>(); });
    domains = open<Domain_window>("actionMagnetic_domains", [&] { return openedWindow<Domain_window>(); });
    vectors = open<BV_window>("actionBasis_vectors", [&] { return openedWindow<BV_window>(); });
    multipoles =
        open<Multipoles_window>("actionMultipoles", [&] { return openedWindow<Multipoles_window>(); });
    QTest::mouseClick(m().findChild<QPushButton*>(QStringLiteral("detach")), Qt::LeftButton);
    full = m().ucDetachWindow;
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(simulatorA, simulatorB);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(bonds, nullptr);
    density->askSaveName = [this](const QString&, const QString&) { return exported; };
    // The calculator's positions at the origin and one cell along a.
    for (const char* box : {"pos1x", "pos1y", "pos1z", "pos2y", "pos2z"})
        in<QDoubleSpinBox>(calculator, box)->setValue(0);
    in<QDoubleSpinBox>(calculator, "pos2x")->setValue(1);
    QTest::mouseClick(in<QPushButton>(calculator, "pushButton"), Qt::LeftButton);
    expectEverywhere({5.537, 0.1}, "as opened");

    w.number("cell_a")->setValue(6.137);
    ASSERT_TRUE(w.apply().isEmpty());
    expectEverywhere({6.137, 0.1}, "Apply");

    // An a typed and applied after the tables opened survives their Transfer to a subgroup.
    w.number("cell_a")->setValue(6.2);
    ASSERT_TRUE(w.apply().isEmpty());
    auto* label = in<QLineEdit>(tables, "sgLabel");
    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("P222"));
    in<QTabWidget>(tables, "tabWidget")->setCurrentIndex(3);
    ASSERT_TRUE(texts(boxesShownBy([&] { QTest::mouseClick(in<QPushButton>(tables, "transferSG"), Qt::LeftButton); }))
                    .isEmpty());
    EXPECT_EQ(w.phase().spaceGroup, "P222");
    transferred = true;
    expectEverywhere({6.2, 0.1}, "Transfer");

    // The older simulator's slider moves a; the newer one and every other window follow.
    ASSERT_TRUE(texts(boxesShownBy([&] { in<QSlider>(simulatorA, "cellASlider")->setValue(580000); })).isEmpty());
    expectEverywhere({5.8, 0.1}, "slider");

    // The fit window's Accept moves the site off the origin.
    boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    FitWindowUnderTest* fit = m().fitWindowUnderTest();
    ASSERT_NE(fit, nullptr);
    fit->session->phases()[0]->sites[0]->position.x() = 0.25;
    fit->resultsSaved = false;
    bool accepted = false;
    boxesShownBy([&] { accepted = fit->acceptResults(); }, QMessageBox::Yes);
    ASSERT_TRUE(accepted);
    expectEverywhere({5.8, 0.25}, "Accept");
    boxesShownBy([&] { fit->close(); }, QMessageBox::No);
}

TEST_F(WindowsFollowTheModel, MapListReductionAndFitMeetACellSiteAndGroupChange)
{
    typeLaMnO3(w);
    ASSERT_TRUE(w.apply().isEmpty());
    const Eigen::Vector3d before(5.5367, 5.7473, 7.6929), after(6.5367, 5.7473, 7.6929);

    auto* map = open<Intmaps_window>("actionIntensity_map", [&] { return m().intmapsWindow; });
    auto* generator = open<Reflist>("actionReflection_list", [&] { return m().reflist; },
                                    {QStringLiteral("UB matrix not set!\nInstrument angles are ignored!")});
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(texts(boxesShownBy([&] { QTest::mouseClick(in<QPushButton>(generator, "create"), Qt::LeftButton); }))
                  .size(),
              1);
    Reflistresult* list = generator->resultWindow;
    ASSERT_NE(list, nullptr);
    boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    FitWindowUnderTest* fit = m().fitWindowUnderTest();
    ASSERT_NE(fit, nullptr);
    const QString col = dir.filePath(QStringLiteral("lamno3.col"));
    {
        QFile f(col);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1  2  0  0  50  2\n2  0  2  0  40  2\n3  1  1  1  30  3\n4  0  0  2  20  2\n");
    }
    ASSERT_TRUE(boxesShownBy([&] { fit->loadcol(col); }).empty());
    auto* reduction = qobject_cast<Datared_window*>(fit->dataReductionWindow.data());
    ASSERT_NE(reduction, nullptr);
    auto* reduced = in<QTableWidget>(reduction, "tableWidget");
    auto* group = in<QLineEdit>(reduction, "spg");
    ASSERT_FALSE(HasFailure());

    // As opened: 2 theta of (2 0 0) is 2 asin(lambda / a); (-11 -1 -1) lies just inside 1/lambda.
    EXPECT_EQ(group->text(), QStringLiteral("Pbnm"));
    int r200 = rowOf(*reduced, 2, 0, 0);
    ASSERT_GE(r200, 0);
    EXPECT_NEAR(cellNumber(*reduced, r200, 5), 2 * std::asin(1 / before.x()) * 180 / M_PI, 1e-3);
    auto* listed = in<QTableWidget>(list, "tableWidget");
    int r11 = rowOf(*listed, -11, -1, -1);
    ASSERT_GE(r11, 0);
    EXPECT_NEAR(cellNumber(*listed, r11, 5), sinThetaOverLambda({-11, -1, -1}, before), 0.005);
    // (10 4 5) is beyond 2/lambda in the first cell and within it in the second.
    ASSERT_GT(2 * sinThetaOverLambda({10, 4, 5}, before), 2.0);
    ASSERT_LT(2 * sinThetaOverLambda({10, 4, 5}, after), 2.0);
    const QString far = intmap::positionKey(10, 4, 5);
    ASSERT_EQ(map->tables.nuclearMaps.size(), 1u);
    EXPECT_EQ(map->tables.nuclearMaps[0].value(far, -1), 0.0);
    const double aStarBefore = map->readForm().reciprocalBasis.col(0).norm();

    // a, site 1's x and the group changed and applied in the main window.
    w.number("cell_a")->setValue(after.x());
    ASSERT_TRUE(typeIntoCell(m().findChild<QTableWidget*>(QStringLiteral("atomTable")), 0, sitetable::X,
                             QStringLiteral("1")));
    w.typeGroup(QStringLiteral("P212121"));
    ASSERT_TRUE(w.apply().isEmpty());
    ASSERT_EQ(w.phase().a, after.x());
    ASSERT_EQ(w.phase().spaceGroup, QStringLiteral("P212121"));
    ASSERT_EQ(w.phase().sites[0]->position.x(), 1.0);

    // The reduction follows: its group and the Bragg angle of the new cell.
    EXPECT_EQ(group->text(), QStringLiteral("P212121"));
    r200 = rowOf(*reduced, 2, 0, 0);
    ASSERT_GE(r200, 0);
    EXPECT_NEAR(cellNumber(*reduced, r200, 5), 2 * std::asin(1 / after.x()) * 180 / M_PI, 1e-3);

    // The list says it shows the model as it was; Reload lists the same indices in the new metric.
    EXPECT_TRUE(list->notice->stale());
    EXPECT_NEAR(cellNumber(*listed, rowOf(*listed, -11, -1, -1), 5), sinThetaOverLambda({-11, -1, -1}, before), 0.005);
    EXPECT_EQ(texts(boxesShownBy([&] { QTest::mouseClick(in<QPushButton>(list, "snapshotReload"), Qt::LeftButton); }))
                  .size(),
              1);
    EXPECT_FALSE(list->notice->stale());
    r11 = rowOf(*listed, -11, -1, -1);
    ASSERT_GE(r11, 0);
    EXPECT_NEAR(cellNumber(*listed, r11, 5), sinThetaOverLambda({-11, -1, -1}, after), 0.005);

    // The map keeps its tables and the metric they were computed on until Reload, which gives what a map
    // opened now gives.
    EXPECT_TRUE(map->notice->stale());
    EXPECT_EQ(map->tables.nuclearMaps[0].value(far, -1), 0.0);
    EXPECT_DOUBLE_EQ(map->readForm().reciprocalBasis.col(0).norm(), aStarBefore);
    QTest::mouseClick(in<QPushButton>(map, "snapshotReload"), Qt::LeftButton);
    EXPECT_FALSE(map->notice->stale());
    EXPECT_NEAR(map->readForm().reciprocalBasis.col(0).norm() / aStarBefore, before.x() / after.x(), 1e-9);
    auto* fresh = open<Intmaps_window>("actionIntensity_map", [&] { return m().intmapsWindow; });
    ASSERT_NE(fresh, map);
    ASSERT_EQ(fresh->tables.nuclearMaps.size(), 1u);
    EXPECT_EQ(map->tables.nuclearMaps[0], fresh->tables.nuclearMaps[0]);
    EXPECT_GT(map->tables.nuclearMaps[0].value(far), 0.0);

    // The fit window says so before a run and before Accept; Cancel leaves everything as it was.
    EXPECT_TRUE(fit->copiesStale());
    EXPECT_TRUE(fit->findChild<SnapshotNotice*>()->isVisible());
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(in<QPushButton>(reduction, "accept"), Qt::LeftButton); }).empty());
    ASSERT_TRUE(in<QPushButton>(fit, "fitButton")->isEnabled());
    // Runs `act`: the fit window's question about the model is answered with `answer`, any other box with
    // OK; the titles of the boxes shown.
    const auto asked = [&](const std::function<void()>& act, QMessageBox::StandardButton answer) {
        QStringList titles;
        boxesAnswered(act, [&](QMessageBox& box) {
            titles << box.windowTitle();
            const bool question = box.windowTitle() == QLatin1String("Model changed");
            if (QAbstractButton* b = box.button(question ? answer : QMessageBox::Ok))
                b->click();
            else
                box.close();
        });
        return titles;
    };
    EXPECT_EQ(asked([&] { QTest::mouseClick(in<QPushButton>(fit, "fitButton"), Qt::LeftButton); }, QMessageBox::Cancel),
              QStringList{QStringLiteral("Model changed")});
    EXPECT_EQ(fit->fitCount(), 0);
    bool accepted = true;
    EXPECT_EQ(asked([&] { accepted = fit->acceptResults(); }, QMessageBox::Cancel),
              QStringList{QStringLiteral("Model changed")});
    EXPECT_FALSE(accepted);
    const MagMode& copy = *fit->session->phases()[0];
    EXPECT_EQ(copy.a, before.x());
    EXPECT_EQ(copy.spaceGroup, QStringLiteral("Pbnm"));
    EXPECT_EQ(copy.sites[0]->position.x(), 0.9922);
    EXPECT_EQ(w.phase().a, after.x());
    EXPECT_EQ(w.phase().sites[0]->position.x(), 1.0);

    // Taking up the model: the copies are the model as it is, and the notice goes.
    QTest::mouseClick(in<QPushButton>(fit, "snapshotReload"), Qt::LeftButton);
    EXPECT_FALSE(fit->copiesStale());
    const MagMode& taken = *fit->session->phases()[0];
    EXPECT_EQ(taken.a, after.x());
    EXPECT_EQ(taken.spaceGroup, QStringLiteral("P212121"));
    EXPECT_EQ(taken.sites[0]->position.x(), 1.0);
    // An accept now asks nothing about the model and writes none of the old values back.
    EXPECT_TRUE(asked([&] { accepted = fit->acceptResults(); }, QMessageBox::Cancel).isEmpty());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(w.phase().a, after.x());
    EXPECT_EQ(w.phase().spaceGroup, QStringLiteral("P212121"));
    EXPECT_EQ(w.phase().sites[0]->position.x(), 1.0);
    EXPECT_FALSE(fit->copiesStale());
    boxesShownBy([&] { fit->close(); }, QMessageBox::No);
}

// The windows that show what the cell roads leave alone follow what they show: the guides window's list
// when another road writes the phase's guides, the form-factor manager's and browser's lists of the user's
// elements, the pattern editor's plot fonts of the preferences. The windows of one phase close when it is
// deleted.
TEST_F(WindowsFollowTheModel, ListsFollowAndTheWindowsOfADeletedPhaseClose)
{
    typePhase();
    ASSERT_FALSE(HasFailure());
    auto* guides = open<GuidesToTheEye_window>("actionGuides_to_the_eye",
                                               [&] { return openedWindow<GuidesToTheEye_window>(); });
    auto* manager = open<Manage_ff>("actionManage_user_defined", [&] { return openedWindow<Manage_ff>(); });
    auto* browser = open<Formfactor_list>("actionView_list", [&] { return openedWindow<Formfactor_list>(); });
    auto* editor = open<PatternEditor_window>("actionPattern_editor",
                                              [&] { return openedWindow<PatternEditor_window>(); });
    ASSERT_FALSE(HasFailure());

    GuideToTheEye sphere(QStringLiteral("sphere"));
    sphere.position = Eigen::Vector3d(0.5, 0.5, 0.5);
    sphere.number1 = 0.7;
    ASSERT_TRUE(m().changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases[0]->plotControls.guides = {sphere, sphere};
        changed.push_back(0);
        return true;
    }));
    ASSERT_EQ(guides->guideList().size(), 2u);
    auto* list = in<QListWidget>(guides, "listWidget");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), guideform::entryText(sphere));
    // Its Delete writes the list it shows: the other guide stays.
    list->setCurrentRow(0);
    QTest::mouseClick(in<QPushButton>(guides, "deleteButton"), Qt::LeftButton);
    ASSERT_EQ(w.phase().plotControls.guides.size(), 1u);
    EXPECT_EQ(w.phase().plotControls.guides[0].number1, 0.7);

    Element made;
    made.atomicNumber = 26;
    ASSERT_TRUE(m().changeUserElements({{"FEX", made}, {"NIX", made}}));
    auto* keys = in<QComboBox>(manager, "comboBox");
    ASSERT_EQ(keys->count(), 2);
    EXPECT_EQ(keys->itemText(0), QStringLiteral("FEX"));
    EXPECT_EQ(keys->itemText(1), QStringLiteral("NIX"));
    // The browser lists the built-in keys and the user's.
    auto* browsed = in<QComboBox>(browser, "comboBox");
    EXPECT_GE(browsed->findText(QStringLiteral("FEX")), 0);
    EXPECT_GE(browsed->findText(QStringLiteral("NIX")), 0);

    m().changePreferences([](App_settings& p) {
        p.axisLabelFontSize = 17;
        p.tickLabelFontSize = 9;
    });
    ASSERT_TRUE(m().changeModel(redrawOnly));
    auto* plot = in<QCustomPlot>(editor, "patternPlot");
    EXPECT_EQ(plot->xAxis->labelFont().pointSize(), 17);
    EXPECT_EQ(plot->yAxis->tickLabelFont().pointSize(), 9);
    boxesShownBy([&] { editor->close(); }, QMessageBox::Discard);

    // A second phase shown, its windows opened, then deleted: they close; the first phase's guides stay open.
    ASSERT_TRUE(
        texts(boxesShownBy([&] { w.phaseMenuEntry(QStringLiteral("New phase"))->trigger(); })).isEmpty());
    typePhase();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(m().currentPhase(), 1);
    QPointer<Irreps_window> analysis =
        open<Irreps_window>("actionIrreps", [&] { return openedWindow<Irreps_window>(); });
    QPointer<Multipoles_window> models =
        open<Multipoles_window>("actionMultipoles", [&] { return openedWindow<Multipoles_window>(); });
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(
        texts(boxesShownBy([&] { w.phaseMenuEntry(QStringLiteral("Delete phase"))->trigger(); })).isEmpty());
    ASSERT_EQ(m().phaseList().size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(analysis.isNull() || !analysis->isVisible());
    EXPECT_TRUE(models.isNull() || !models->isVisible());
    EXPECT_TRUE(guides->isVisible());
}

} // namespace
