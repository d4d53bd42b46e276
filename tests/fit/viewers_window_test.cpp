// The two result viewers driven from the fit window's buttons over a synthetic fit result.
#include "fit/viewcorrelations_window.h"
#include "fit/viewresults.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "first_pass.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "ui_viewcorrelations_window.h"
#include "ui_viewresults.h"
#include "viewer_results_fixture.h"
#include "widget_test_support.h"

#include "app/maps_projections.h"
#include "app/window_life.h"

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets its own host and fit window. The host is owned here, while `fit` is a plain
// pointer that dangles once a test has closed the window.
struct Viewers : ::testing::Test
{
    std::unique_ptr<FitTestHost> main;
    FitWindowUnderTest* fit = nullptr;
    void SetUp() override
    {
        clearTestSettings();
        main = fitfixture::host(false);
        fit = fitfixture::openFit(*main);
        // A fatal failure here skips the test body, but googletest still runs TearDown, which is
        // why that checks `main` before using it.
        ASSERT_NE(fit, nullptr);
    }
    void TearDown() override
    {
        // A test may have closed the fit window itself, so the host's own pointer is checked
        // rather than `fit`. Closing runs under `answering` so that a message box cannot block the
        // run.
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        // Deletions posted with deleteLater would otherwise wait for an event loop; they are
        // carried out here, while the host still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    // Opens the viewer through the button, as a user would, and returns null if none opened, so
    // callers check the result. The caller must keep `s` alive while the viewer is open, because
    // the history points to records that `s` owns.
    ViewResults* openResults(const viewerfixture::Synthetic& s)
    {
        fit->setViewerResults(s.results);
        EXPECT_TRUE(fit->ui->viewres->isEnabled());
        QTest::mouseClick(fit->ui->viewres, Qt::LeftButton);
        return fit->resultsViewer;
    }
};

TEST_F(Viewers, WithoutResultsTheButtonsStayDisabledAndRequestsRefuse)
{
    EXPECT_FALSE(fit->ui->viewres->isEnabled());
    EXPECT_FALSE(fit->ui->viewCorr->isEnabled());
    const QStringList shown = fitfixture::answering([this] { fit->openResultsViewer(); });
    // Fatal, because the next line indexes the first message.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Warning"));
    EXPECT_EQ(fit->resultsViewer, nullptr);
}

TEST_F(Viewers, IntensityRunOpensOnItsTabWithTheHistorysRows)
{
    const viewerfixture::Synthetic s = viewerfixture::make("int");
    ViewResults* v = openResults(s);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "Fit results");
    EXPECT_FALSE(v->ui->tabWidget->isTabEnabled(0));
    EXPECT_TRUE(v->ui->tabWidget->isTabEnabled(1));
    EXPECT_FALSE(v->ui->tabWidget->isTabEnabled(2));
    EXPECT_EQ(v->ui->tabWidget->currentIndex(), 1);
    ASSERT_EQ(v->ui->intData->count(), 2);
    EXPECT_EQ(v->ui->intData->itemText(0), "scan7.int");
    EXPECT_EQ(v->ui->tableINT->rowCount(), 3);
    EXPECT_EQ(v->ui->tableINT->item(2, 6)->text(), "103.25");
    EXPECT_EQ(v->ui->tableINT->item(2, 7)->text(), "102");
    v->ui->intData->setCurrentIndex(1);
    EXPECT_EQ(v->ui->tableINT->rowCount(), 2);
    // The second set continues after the 103.25 that ends the first, so this value shows that the
    // rows themselves changed and not just their number.
    EXPECT_EQ(v->ui->tableINT->item(0, 6)->text(), "104.25");
    // A second request raises the open viewer.
    QTest::mouseClick(fit->ui->viewres, Qt::LeftButton);
    EXPECT_EQ(fit->resultsViewer, v);
    v->close();
    // No events are processed in between, so the fit window's pointer has to be cleared during the
    // close itself.
    EXPECT_EQ(fit->resultsViewer, nullptr);
}

// Choosing another set lays the table out in an event pass before it is measured. A close, Esc or a
// deletion of the viewer given in that pass waits until it has returned, and the viewer goes; so does a
// close of the fit window it reads, which takes the viewer with it.
TEST_F(Viewers, ChoosingASetOutlivesEachEndingGivenInItsPass)
{
    const viewerfixture::Synthetic s = viewerfixture::make("int");
    // Switches between indices 0 and 1. Setting the index already current would emit no change
    // signal, and no layout pass would follow.
    const auto choose = [](ViewResults& v) { v.ui->intData->setCurrentIndex(1 - v.ui->intData->currentIndex()); };
    for (const WindowEnding& ending : windowEndings()) {
        SCOPED_TRACE(ending.name);
        // A guarded pointer, since an ending may delete the viewer; it then reads null in the
        // checks below.
        QPointer<ViewResults> v = openResults(s);
        ASSERT_TRUE(v);
        ASSERT_TRUE(atFirstPassWhere([&v] { return v && windowlife::calculating(*v); }, [&] { ending.give(*v); },
                                     [&] { choose(*v); }));
        settleEndings();
        EXPECT_TRUE(!v || !v->isVisible()) << "the viewer stays";
        // Deleting null does nothing, so this serves the endings that already removed the viewer
        // too, and the next round starts without one.
        delete v.data(); // Esc only hides it
        EXPECT_EQ(fit->resultsViewer, nullptr);
    }
    QPointer<ViewResults> v = openResults(s);
    ASSERT_TRUE(v);
    const QPointer<Fit_window> window = fit;
    // The postponed close may ask its question only while the endings settle, so that step is
    // inside `answering` as well. From here on `fit` may dangle; the checks use the guarded
    // `window`.
    fitfixture::answering([&] {
        ASSERT_TRUE(atFirstPassWhere([&v] { return v && windowlife::calculating(*v); },
                                     [&] { windowEndings()[0].give(*window); }, [&] { choose(*v); }));
        settleEndings();
    }, QMessageBox::No);
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(window.isNull());
}

TEST_F(Viewers, QuickPlotOfIobsAgainstIcalSharesTheRange)
{
    const viewerfixture::Synthetic s = viewerfixture::make("int");
    ViewResults* v = openResults(s);
    ASSERT_NE(v, nullptr);
    QHeaderView* header = v->ui->tableINT->horizontalHeader();
    // A point three pixels inside column 7, in header viewport coordinates; the slot is called
    // directly with it in place of a real right click.
    const QPoint at(header->sectionViewportPosition(7) + 3, 3);
    v->on_INTcustomHHeaderContextMenuRequested(at);
    auto* menu = header->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* ical = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Plot vs. Ical") ical = a;
    ASSERT_NE(ical, nullptr);
    ical->trigger();
    menu->close();
    auto* plot = v->findChild<Maps_projections*>();
    ASSERT_NE(plot, nullptr);
    EXPECT_DOUBLE_EQ(plot->shownRanges.yLower, 0.0);
    // The upper limit is the 102 of column 7 plus a tenth, 112.2. The x axis takes the same limit,
    // which also leaves room for the 103.25 in column 6.
    EXPECT_DOUBLE_EQ(plot->shownRanges.yUpper, 1.1 * 102);
    EXPECT_DOUBLE_EQ(plot->shownRanges.xUpper, plot->shownRanges.yUpper);
}

TEST_F(Viewers, FlippingRatioRunTitlesItsTab)
{
    const viewerfixture::Synthetic s = viewerfixture::make("FRs");
    ViewResults* v = openResults(s);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ui->tabWidget->tabText(0), "Flipping ratios");
    EXPECT_TRUE(v->ui->tabWidget->isTabEnabled(0));
    // The reverse of the intensity run: tab 0 is enabled and current, tab 1 disabled.
    EXPECT_FALSE(v->ui->tabWidget->isTabEnabled(1));
    EXPECT_EQ(v->ui->tabWidget->currentIndex(), 0);
    EXPECT_EQ(v->ui->table->rowCount(), 3);
    EXPECT_EQ(v->ui->table->horizontalHeaderItem(5)->text(), "Rcal");
    EXPECT_EQ(v->ui->table->item(1, 5)->text(), "102.25");
}

TEST_F(Viewers, CorrelationsMarkAboveTheThresholdAndFollowTheTheme)
{
    viewerfixture::Synthetic s = viewerfixture::make("int");
    fit->setViewerResults(s.results);
    QTest::mouseClick(fit->ui->viewCorr, Qt::LeftButton);
    ViewCorrelations_window* c = fit->viewCorrelationsWindow;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Correlations");
    QTableWidget* t = c->ui->tableWidget;
    // Rows stand for refined positions, so the six positions with four refined give four rows.
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Bov");
    EXPECT_EQ(t->verticalHeaderItem(3)->text(), "twin1_pop");
    const QColor marked(0, 126, 249, 50), plain(255, 255, 255);
    // The comparison is strict and uses the absolute value: 0.7 itself stays plain, 0.700001 is
    // marked, and so is -0.75.
    EXPECT_EQ(t->item(0, 1)->background().color(), plain);  // 0.7
    EXPECT_EQ(t->item(1, 2)->background().color(), marked); // 0.700001
    EXPECT_EQ(t->item(0, 2)->background().color(), marked); // -0.75
    // The theme changes while the window is open, so existing cells must be recoloured, both
    // marked and plain ones.
    fit->themeViewers("Red", true);
    EXPECT_EQ(t->item(1, 2)->background().color(), QColor(255, 81, 91, 100));
    EXPECT_EQ(t->item(0, 1)->background().color(), QColor(49, 51, 55));
    c->ui->matrix->setCurrentIndex(1);
    // The other matrix has no threshold marking, so its value field is disabled while the cells
    // are refilled.
    EXPECT_FALSE(c->ui->markValue->isEnabled());
    EXPECT_EQ(t->item(0, 0)->text(), "0.001");
    c->close();
    EXPECT_EQ(fit->viewCorrelationsWindow, nullptr);
}

} // namespace
