// The irreducible-representations window over a real phase on a document's host, opened through its entry
// of the tool-window table as a person's request would: the analysis of a site that splits into two
// orbits, the transfer through the irreps table's row-header menu (repeated: split once), header clicks
// below the last row, and the geometry kept across a restart. The menu entry and its one window at a
// time are the main window's (irreps_main_window_test.cpp).

#include "tools/irreps/irreps_window.h"
#include "tools/irreps/irreps_windows.h"

#include "app/document/spacegroup_entry.h"
#include "app/tool_windows.h"
#include "irreps_test_phases.h"
#include "message_boxes.h"
#include "project_host.h"
#include "widget_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

const QString G(QChar(0x0393));

class IrrepsWindowFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        start();
    }
    // A program start: a document whose phase has one site that splits into two orbits.
    void start()
    {
        doc = std::make_unique<ProjectHost>();
        doc->show();
        replacePhase(irreps_phases::splitting({{"MFE3", irreps_phases::general, true, 0.7, 0.9}}));
    }
    // The first phase replaced by `built` through the host's edit, as a file read replaces it.
    void replacePhase(std::unique_ptr<MagMode> built)
    {
        QString why;
        ASSERT_TRUE(doc->replacePhase(0, std::move(built), &why)) << why.toStdString();
    }
    void changePhase(const std::function<void(MagMode*&)>& change)
    {
        ASSERT_TRUE(doc->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            change(phases.front());
            changed.push_back(0);
            return true;
        }));
    }
    // The window as its entry of the tool-window table makes it, shown.
    Irreps_window* open()
    {
        toolwindows::Factories table;
        addIrrepsWindows(table);
        const toolwindows::Kind* kind = table.find(QStringLiteral("actionIrreps"));
        if (!kind) return nullptr;
        EXPECT_EQ(kind->instances, toolwindows::Instances::RaiseOpen);
        auto* w = qobject_cast<Irreps_window*>(kind->make(doc.get(), 0));
        if (!w) return nullptr;
        w->show();
        if (kind->shown) kind->shown(w);
        return w;
    }
    const MagMode& phase() const { return *doc->project.phases().front(); }
    std::unique_ptr<ProjectHost> doc;
};

// The menu a right-click on `row`'s header opens (null when none opens).
QMenu* headerMenu(QTableWidget* table, int row)
{
    QHeaderView* header = table->verticalHeader();
    const QList<QMenu*> before = header->findChildren<QMenu*>();
    const int y = row < table->rowCount() ? header->sectionViewportPosition(row) + 2 : header->length() + 10;
    emit header->customContextMenuRequested(QPoint(2, y));
    for (QMenu* m : header->findChildren<QMenu*>())
        if (!before.contains(m)) return m;
    return nullptr;
}

// The basis-vector table as a click on orbit tab `tab` of the "Basis vectors" tab shows it.
QTableWidget* showOrbit(Irreps_window* w, int tab)
{
    w->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(3);
    QTabBar* bar = w->findChild<QTabWidget*>("bvTabWidget")->tabBar();
    const QPoint at = bar->tabRect(tab).center();
    if (bar->rect().contains(at))
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    else
        bar->setCurrentIndex(tab); // past the bar's end: where its scroll arrows lead
    return w->basisVectorTable();
}

} // namespace

TEST_F(IrrepsWindowFlow, OpensAsAWindowOfItsHostAndClosingForgetsIt)
{
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w->windowTitle(), "Irreducible representations");
    EXPECT_EQ(w->parentWidget(), doc.get());
    w->close();
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{w});
    EXPECT_NE(open(), nullptr);
}

TEST_F(IrrepsWindowFlow, SplitSiteShowsItsIrrepsAndARepeatedTransferSplitsItOnce)
{
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    const Irreps& ir = w->analysis();
    // G_k = {1, 2y}: two one-dimensional irreps; both orbits of two atoms carry 3 G1 + 3 G2.
    auto* irrepsTable = w->findChild<QTableWidget*>("irrepsTable");
    ASSERT_EQ(irrepsTable->rowCount(), 2);
    ASSERT_EQ(irrepsTable->columnCount(), 2);
    EXPECT_EQ(irrepsTable->verticalHeaderItem(1)->text(), G + "2");
    auto* tabs = w->findChild<QTabWidget*>("bvTabWidget");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Site 1a");
    EXPECT_EQ(tabs->tabText(1), "Site 1b");
    EXPECT_EQ(tabs->currentIndex(), 0);
    for (int o = 0; o < 2; ++o) {
        EXPECT_EQ(ir.orbits[o].size(), 2u);
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(ir.irrepMultiplicities(r, o), 3);
        QTableWidget* bv = showOrbit(w, o);
        EXPECT_EQ(tabs->currentIndex(), o);
        EXPECT_EQ(bv->rowCount(), 3);
        EXPECT_EQ(bv->columnCount(), 2);
        EXPECT_EQ(bv->horizontalHeaderItem(1)->text(), irrepscalc::positionLabel(ir.orbits[o][1].position));
    }
    // The characters of 2y in the two rows are +1 and -1.
    const QString a = irrepsTable->item(0, 1)->text().trimmed(), b = irrepsTable->item(1, 1)->text().trimmed();
    EXPECT_TRUE((a == "1" && b == "-1") || (a == "-1" && b == "1")) << a.toStdString() << " " << b.toStdString();

    QMenu* menu = headerMenu(irrepsTable, 0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Use " + G + "1");
    const auto boxes = boxesShownBy([&] { menu->actions()[0]->trigger(); });
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(phase().sites.size(), 2u);
    EXPECT_TRUE(phase().useIrrepsBasisVectors);
    EXPECT_TRUE(phase().irreps.selectedIrreps.value(0));

    QSignalSpy changed(w, &Irreps_window::phaseSitesChanged);
    menu = headerMenu(irrepsTable, 0);
    ASSERT_NE(menu, nullptr);
    for (const ShownBox& box : boxesShownBy([&] { menu->actions()[0]->trigger(); }))
        ADD_FAILURE() << box.shown().toStdString();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().toInt(), 0);
    EXPECT_EQ(phase().sites.size(), 2u);
    EXPECT_EQ(w->rowsInsertedByLastTransfer(), std::vector<int>{1});
}

TEST_F(IrrepsWindowFlow, AnalysisExpressesItsModesAlongTheUnitAxesOfThePhasesCell)
{
    changePhase([](MagMode*& p) { p->setCell(4.5, 6.25, 7.75, 90, 101.5, 90); });
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->analysis().cellLengths, Eigen::Vector3d(4.5, 6.25, 7.75));
}

TEST_F(IrrepsWindowFlow, RightClickBelowTheLastRowDoesNothing)
{
    Irreps_window* w = open();
    auto* irrepsTable = w->findChild<QTableWidget*>("irrepsTable");
    EXPECT_EQ(headerMenu(irrepsTable, 99), nullptr);
    QTableWidget* bv = showOrbit(w, 0);
    EXPECT_EQ(headerMenu(bv, 99), nullptr);
    EXPECT_EQ(phase().sites.size(), 1u);
}

TEST_F(IrrepsWindowFlow, MultiplyByITwiceNegatesTheBasisVector)
{
    Irreps_window* w = open();
    QTableWidget* bv = showOrbit(w, 0);
    const Eigen::Vector3cd before = w->analysis().basisVectors[0][0][0][1];
    for (int n = 0; n < 2; ++n) {
        QMenu* menu = headerMenu(bv, 1);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions()[0]->text(), "Multiply by i");
        menu->actions()[0]->trigger();
    }
    EXPECT_LT((w->analysis().basisVectors[0][0][0][1] + before).norm(), 1e-12);
    EXPECT_EQ(w->analysis().basisVectorPhases[0][0][0][1], std::complex<double>(-1, 0));
}

TEST_F(IrrepsWindowFlow, GeometrySurvivesARestart)
{
    Irreps_window* w = open();
    w->resize(710, 640);
    w->move(150, 120);
    const QSize size = w->size();
    const QPoint at = w->pos();
    w->close();
    QSettings s;
    s.beginGroup("Quorvex");
    EXPECT_EQ(s.value("irrepsWindowSize").toSize(), size);
    EXPECT_EQ(s.value("irrepsWindowPosition").toPoint(), at);
    s.endGroup();

    doc.reset();
    start();
    Irreps_window* again = open();
    EXPECT_EQ(again->size(), size);
    EXPECT_EQ(again->pos(), at);
}

TEST_F(IrrepsWindowFlow, FirstStartUsesTheDefaultGeometry)
{
    Irreps_window* w = open();
    EXPECT_EQ(w->size(), QSize(600, 600));
    EXPECT_EQ(w->pos(), QPoint(200, 200));
}

TEST_F(IrrepsWindowFlow, EscapeClosesAndForgetsTheWindow)
{
    QPointer<Irreps_window> w = open();
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{w.data()});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    Irreps_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}

TEST_F(IrrepsWindowFlow, TooManyBasisVectorsAreRefusedWithAWarning)
{
    // C4v at k = 0, general site: the two-dimensional irrep has 12 basis vectors on the orbit.
    replacePhase(irreps_phases::phase("P4mm", Eigen::Vector3d::Zero(), {{"Co", irreps_phases::general, true}}));
    Irreps_window* w = open();
    auto* irrepsTable = w->findChild<QTableWidget*>("irrepsTable");
    int row = -1;
    for (int r = 0; r < int(w->analysis().irrepMatrices.size()); ++r)
        if (w->analysis().irrepMatrices[r][0].rows() == 2) row = r;
    ASSERT_GE(row, 0);
    QMenu* menu = headerMenu(irrepsTable, row);
    ASSERT_NE(menu, nullptr);
    const auto boxes = boxesShownBy([&] { menu->actions()[0]->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(boxes[0].text, "Too many basis vectors! Select a maximum of 6 per site.");
    EXPECT_FALSE(phase().useIrrepsBasisVectors);
    EXPECT_EQ(phase().sites.size(), 1u);
}

TEST_F(IrrepsWindowFlow, ProductWithoutElementShowsAQuestionMarkAndTheReason)
{
    // A fourfold rotation without its square: no group.
    changePhase([](MagMode*& p) {
        p->spaceGroup = "P4";
        p->propagationVector = Eigen::Vector3d::Zero();
        p->operators = {Symmetry_operator(), Symmetry_operator(QStringList{"-y", "x", "z"}, "xyz")};
    });
    Irreps_window* w = open();
    ASSERT_FALSE(w->analysis().analysisErrors.isEmpty());
    auto* table = w->findChild<QTableWidget*>("multTable");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 1)->text(), "?");
    EXPECT_TRUE(w->findChild<QLabel*>("legend_mt")->text().contains(w->analysis().analysisErrors.front()));
    EXPECT_EQ(w->findChild<QTableWidget*>("irrepsTable")->rowCount(), 0);
}

// A phase that holds operations as listed in a file (named "16 listed operations", no group of the table):
// the window says so, says at most once per text that no irreducible representations came out, and prints
// nothing.
TEST_F(IrrepsWindowFlow, ListedOperationsAreNamedAsSuchAndNothingIsPrinted)
{
    changePhase([](MagMode*& q) {
        MagMode& p = *q;
        p.spaceGroup = spacegroupentry::listedGroupName(QString(), 16);
        p.centringLetter = "P";
        p.propagationVector = Eigen::Vector3d::Zero();
        p.operators.clear();
        // Four operations of a monoclinic cell times three translations that are not lattice vectors.
        const Eigen::Matrix3d rotations[] = {Eigen::Matrix3d::Identity(), Eigen::Vector3d(-1, 1, -1).asDiagonal(),
                                             -Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, -1, 1).asDiagonal()};
        const Eigen::Vector3d shifts[] = {{0, 0, 0}, {0.5, 0, 0.5}, {0, 0, 0.5}, {0.5, 0, 0}};
        const Eigen::Vector3d centrings[] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0}, {0.5, 0.5, 0.5}};
        for (const Eigen::Vector3d& c : centrings)
            for (int i = 0; i < 4; ++i) {
                Eigen::Vector3d t = shifts[i] + c;
                for (int j = 0; j < 3; ++j)
                    t[j] -= std::floor(t[j]);
                p.operators.push_back(Symmetry_operator(rotations[i], t, 1));
            }
    });
    testing::internal::CaptureStdout();
    Irreps_window* w = open();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(printed, "");
    const QString report = w->findChild<QTextEdit*>("output")->toPlainText();
    EXPECT_TRUE(report.startsWith("16 operators as listed for the phase (no space group of the table)"))
        << report.left(200).toStdString();
    EXPECT_FALSE(report.contains("operators in space group"));
    const QString phrase = "no irreducible representations were generated";
    for (const QString& text : {report, w->findChild<QLabel*>("legend_mt")->text(),
                                w->findChild<QLabel*>("legend_irreps_left")->text()})
        EXPECT_LE(text.count(phrase, Qt::CaseInsensitive), 1) << text.toStdString();
}

TEST_F(IrrepsWindowFlow, SelectedBasisVectorsAreKeptAcrossIrrepsAndDisplayModesScale)
{
    Irreps_window* w = open();
    QTableWidget* bv = showOrbit(w, 0);
    for (int c = 0; c < bv->columnCount(); ++c)
        bv->item(1, c)->setSelected(true);
    emit bv->verticalHeader()->sectionClicked(1);
    auto* irrep = w->findChild<QComboBox*>("selectedIrrep");
    irrep->setCurrentIndex(1);
    irrep->setCurrentIndex(0);
    for (int r = 0; r < bv->rowCount(); ++r)
        for (int c = 0; c < bv->columnCount(); ++c)
            EXPECT_EQ(bv->item(r, c)->isSelected(), r == 1) << r << " " << c;

    // "smallest component = 1": each basis vector divided by its smallest non-negligible part.
    w->findChild<QComboBox*>("displayMode")->setCurrentIndex(2);
    const auto& atoms = w->analysis().basisVectors[0][0];
    for (int v = 0; v < bv->rowCount(); ++v) {
        const double m = irrepscalc::smallestComponent(atoms, std::size_t(v));
        for (int c = 0; c < bv->columnCount(); ++c)
            EXPECT_EQ(bv->item(v, c)->text(), irrepscalc::basisVectorText(atoms[c][v] / m, irrepscalc::DisplayMode::Normalized, 1, {}));
    }
    EXPECT_TRUE(w->findChild<QLabel*>("legend_irreps_left_2")->text().isEmpty());
}

TEST(IrrepsWindowNewPhase, OpensOverTheNewPhaseOfAFreshStart)
{
    clearTestSettings();
    ProjectHost doc;
    doc.show();
    auto* w = new Irreps_window(&doc);
    w->show();
    EXPECT_EQ(w->findChild<QTabWidget*>("bvTabWidget")->count(), 0);
    EXPECT_EQ(w->findChild<QTabWidget*>("bvTabWidget")->currentIndex(), -1);
    w->close();
}

TEST_F(IrrepsWindowFlow, FormCarriesItsNamesTextsAndPromotedSelectors)
{
    Irreps_window* w = open();
    EXPECT_EQ(w->objectName(), "Irreps_window");
    const struct
    {
        const char* name;
        const char* className;
    } widgets[] = {{"tabWidget", "QTabWidget"},      {"output", "QTextEdit"},
                   {"multTable", "QTableWidget"},    {"legend_mt", "QLabel"},
                   {"irrepsTable", "QTableWidget"},  {"legend_irreps_left", "QLabel"},
                   {"legend_irreps_right", "QLabel"}, {"label", "QLabel"},
                   {"selectedIrrep", "CustomComboBox"}, {"label_2", "QLabel"},
                   {"displayMode", "CustomComboBox"}, {"bvTabWidget", "QTabWidget"},
                   {"legend_irreps_left_2", "QLabel"}, {"legend_irreps_right_2", "QLabel"}};
    for (const auto& x : widgets) {
        QWidget* found = w->findChild<QWidget*>(x.name);
        ASSERT_NE(found, nullptr) << x.name;
        EXPECT_STREQ(found->metaObject()->className(), x.className) << x.name;
    }
    auto* tabs = w->findChild<QTabWidget*>("tabWidget");
    const QStringList texts{"Symmetry", "Multiplication table", "Irreps", "Basis vectors"};
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->tabText(i), texts[i]);
    auto* mode = w->findChild<QComboBox*>("displayMode");
    ASSERT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->itemText(1), "normalized (abbreviations)");
    EXPECT_EQ(w->findChild<QLabel*>("label_2")->text(), "Display of basis vectors:");
    EXPECT_EQ(w->findChild<QComboBox*>("selectedIrrep")->itemText(0), G + "1");
}

TEST_F(IrrepsWindowFlow, AbbreviationsModeShowsTheIrrepsLegendsBelowTheBasisVectors)
{
    // C6 at k = 0: one-dimensional irreps with the sixth roots of unity, abbreviated by letters.
    replacePhase(irreps_phases::phase("P6", Eigen::Vector3d::Zero(), {{"Ni", irreps_phases::general, true}}));
    Irreps_window* w = open();
    ASSERT_FALSE(w->abbreviationTable().isEmpty());
    const QString left = w->findChild<QLabel*>("legend_irreps_left")->text();
    EXPECT_TRUE(left.startsWith("a = "));
    w->findChild<QComboBox*>("displayMode")->setCurrentIndex(1);
    EXPECT_EQ(w->findChild<QLabel*>("legend_irreps_left_2")->text(), left);
    EXPECT_EQ(w->findChild<QLabel*>("legend_irreps_right_2")->text(),
              w->findChild<QLabel*>("legend_irreps_right")->text());
    w->findChild<QComboBox*>("displayMode")->setCurrentIndex(0);
    EXPECT_TRUE(w->findChild<QLabel*>("legend_irreps_left_2")->text().isEmpty());
}

TEST_F(IrrepsWindowFlow, MenuNamesUpToTwoFullySelectedIrreps)
{
    replacePhase(irreps_phases::phase("P6", Eigen::Vector3d::Zero(), {{"Ni", irreps_phases::general, true}}));
    Irreps_window* w = open();
    auto* table = w->findChild<QTableWidget*>("irrepsTable");
    ASSERT_GE(table->rowCount(), 3);
    auto selectRow = [&](int r) {
        for (int c = 0; c < table->columnCount(); ++c)
            table->item(r, c)->setSelected(true);
    };
    selectRow(2);
    QMenu* menu = headerMenu(table, 0); // the right-clicked row counts too
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "Use " + G + "1 + " + G + "3");
    menu->close();
    selectRow(2);
    selectRow(0);
    menu = headerMenu(table, 4);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), irrepscalc::kTooManyIrreps);
    // That entry transfers nothing.
    menu->actions()[0]->trigger();
    EXPECT_FALSE(phase().useIrrepsBasisVectors);
}

TEST_F(IrrepsWindowFlow, ClickedProductShowsItsNote)
{
    Irreps_window* w = open();
    auto* table = w->findChild<QTableWidget*>("multTable");
    auto* note = w->findChild<QLabel*>("legend_mt");
    const QString standing = note->text();
    EXPECT_EQ(standing, irrepscalc::defaultProductNote(w->analysis()));
    table->setCurrentCell(1, 1);
    EXPECT_EQ(note->text(), irrepscalc::productNote(w->analysis(), 1, 1));
    EXPECT_NE(note->text(), standing);
    table->clearSelection();
    emit table->cellClicked(1, 1);
    EXPECT_EQ(note->text(), standing);
}

// P1 at k = 0 with 10,000 sites, every fourth magnetic: 2,500 orbits of one atom, each with the three unit
// moments as its basis vectors. Every orbit has its tab; the table shows the orbit of the tab clicked, keeps
// each orbit's selected rows and multiplies the vector of that orbit only.
TEST_F(IrrepsWindowFlow, ThousandsOfOrbitsHaveATabEachAndTheTableShowsTheOrbitClicked)
{
    constexpr int sites = 10000, magnetic = sites / 4, n = 22;
    std::vector<irreps_phases::Site> rows;
    std::vector<Eigen::Vector3d> magneticAt;
    for (int i = 0; i < sites; ++i) {
        const Eigen::Vector3d at = (Eigen::Vector3d(i % n, (i / n) % n, i / (n * n)) + Eigen::Vector3d::Constant(0.25)) / n;
        rows.push_back({i % 4 == 0 ? "MFE3" : "O", at, i % 4 == 0});
        if (i % 4 == 0) magneticAt.push_back(at);
    }
    replacePhase(irreps_phases::phase("P1", Eigen::Vector3d::Zero(), rows));
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    auto* tabs = w->findChild<QTabWidget*>("bvTabWidget");
    ASSERT_EQ(tabs->count(), magnetic);
    EXPECT_EQ(w->findChildren<QTableWidget*>().size(), 3); // the group's tables and the one of basis vectors
    for (const int t : {0, 1, 1234, magnetic - 1}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(tabs->tabText(t), QStringLiteral("Site %1").arg(t + 1));
        QTableWidget* bv = showOrbit(w, t);
        EXPECT_EQ(tabs->currentIndex(), t);
        EXPECT_TRUE(bv->isVisible());
        ASSERT_EQ(bv->rowCount(), 3);
        ASSERT_EQ(bv->columnCount(), 1);
        EXPECT_EQ(bv->horizontalHeaderItem(0)->text(), irrepscalc::positionLabel(magneticAt[std::size_t(t)]));
        // The three vectors are the unit moments along a, b and c, one each.
        Eigen::Matrix3d axes;
        for (int v = 0; v < 3; ++v) {
            const Eigen::Vector3cd m = w->analysis().basisVectors[0][std::size_t(t)][0][std::size_t(v)];
            EXPECT_LT(m.imag().norm(), 1e-12);
            axes.row(v) = m.real().cwiseAbs().transpose();
            EXPECT_EQ(bv->item(v, 0)->text(), irrepscalc::basisVectorText(m, irrepscalc::DisplayMode::Normalized, 1, {}));
        }
        EXPECT_LT((axes.colwise().sum() - Eigen::RowVector3d::Ones()).norm(), 1e-12);
        EXPECT_LT((axes.rowwise().sum() - Eigen::Vector3d::Ones()).norm(), 1e-12);
    }

    // Row 2 of orbit 1234 chosen by its header, then orbit 7 looked at: each keeps its own rows.
    QTableWidget* bv = showOrbit(w, 1234);
    bv->selectRow(2);
    emit bv->verticalHeader()->sectionClicked(2);
    bv = showOrbit(w, 7);
    EXPECT_TRUE(bv->selectedItems().isEmpty());
    const Eigen::Vector3cd other = w->analysis().basisVectors[0][7][0][1];
    bv = showOrbit(w, 1234);
    ASSERT_EQ(bv->selectedItems().size(), 1);
    EXPECT_EQ(bv->selectedItems().front()->row(), 2);

    // "Multiply by i" on row 1 of the orbit shown turns that orbit's vector only.
    const Eigen::Vector3cd before = w->analysis().basisVectors[0][1234][0][1];
    QMenu* menu = headerMenu(bv, 1);
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    EXPECT_LT((w->analysis().basisVectors[0][1234][0][1] - std::complex<double>(0, 1) * before).norm(), 1e-12);
    EXPECT_EQ(w->analysis().basisVectors[0][7][0][1], other);

    QPointer<Irreps_window> closing = w;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

namespace {

// What a reader sees of a document laid out at `width`: each line's top and left where it is drawn, its
// text and the look of each of its characters (b bold, i italic, s subscript, . plain).
QStringList shownLines(QTextDocument& doc, double width)
{
    doc.setTextWidth(width);
    doc.documentLayout()->documentSize(); // laid out whole
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            QString text, look;
            for (int c = line.textStart(); c < line.textStart() + line.textLength(); ++c) {
                const QChar ch = b.text().at(c);
                if (ch == QChar::LineSeparator) continue;
                text += ch;
                QTextCursor at(b);
                at.setPosition(b.position() + c + 1);
                const QTextCharFormat f = at.charFormat();
                look += f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 's'
                        : f.fontWeight() == QFont::Bold                         ? 'b'
                        : f.fontItalic()                                         ? 'i'
                                                                                 : '.';
            }
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(layout->position().y() + line.y(), 0, 'f', 2)
                         .arg(layout->position().x() + line.x(), 0, 'f', 2)
                         .arg(text, look);
        }
    }
    lines << QStringLiteral("height %1").arg(doc.documentLayout()->documentSize().height(), 0, 'f', 2);
    return lines;
}

} // namespace

TEST_F(IrrepsWindowFlow, SymmetryReportReadsAsItsHtmlDoes)
{
    // Sites that split and one that does not: the report's long paragraphs of lines look line for line
    // as the HTML reader lays them out, at a wide and a narrow width.
    replacePhase(irreps_phases::splitting({{"MFE3", irreps_phases::general, true},
                                           {"MFE3", Eigen::Vector3d(0, 0.5, 0), true},
                                           {"MCO2", Eigen::Vector3d(0.31, 0.12, 0.5), true},
                                           {"O", Eigen::Vector3d(0.2, 0.1, 0.4), false}}));
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    const std::unique_ptr<QTextDocument> shown(w->findChild<QTextEdit*>("output")->document()->clone());
    QTextDocument read;
    read.setDefaultFont(shown->defaultFont());
    read.setDocumentMargin(shown->documentMargin());
    QTextCursor cursor(&read);
    const QFontMetrics metrics(QApplication::font());
    for (const irrepscalc::ReportPiece& piece : irrepscalc::symmetryReport(
             w->analysis(), QString(), [&metrics](const QString& s) { return metrics.horizontalAdvance(s); })) {
        if (piece.html)
            cursor.insertHtml(piece.text);
        else
            cursor.insertText(piece.text);
    }
    ASSERT_TRUE(read.toPlainText().contains("Atoms within primitive unit cell:"));
    EXPECT_EQ(shown->toPlainText(), read.toPlainText());
    for (const double width : {600.0, 150.0}) {
        SCOPED_TRACE(width);
        const QStringList expected = shownLines(read, width), seen = shownLines(*shown, width);
        EXPECT_GT(expected.size(), 30);
        EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
    }
}
