// The Patterns tab driven as a person drives it: loading synthetic pattern files, the stored patterns of
// the main window, cell ties, presets and links through the section menus, background points and
// excluded regions by mouse on the plot, the x unit, and the two exports.
#include "data/synthetic_patterns.h"
#include "fit/fit_session.h"
#include "fit/pattern_panel_calc.h"
#include "fit/viewdata.h"
#include "fit_fixture.h"
#include "fit_run_data.h"
#include "fit_test_host.h"
#include "stored_lebail.h"
#include "first_pass.h"
#include "message_boxes.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "tools/powder/satellites_window.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "app/maps_projections.h"
#include "formats/samplefile.h"
#include "model/magmode.h"
#include "model/powderpattern_links.h"
#include "model/setting_ranges.h"
#include "parameters/parameter_vector.h"
#include "symmetry/spacegroupsymbols.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <qcustomplot.h>

namespace {

using fitfixture::makeCubic;
using fitfixture::makeGroup;
using fitfixture::storeLeBailPattern;

// Runs `run` while every file question is answered with `path`, every input dialog with `choice` (its
// proposal when empty) and every message box with OK.
std::vector<ShownBox> answeringWith(const QString& path, const std::function<void()>& run,
                                    const QString& choice = QString())
{
    // The same path is queued eight times because one run may ask for a file more than once, and
    // each question takes an answer of its own.
    QStringList answers;
    for (int i = 0; i < 8; ++i)
        answers << path;
    const fitfixture::FileAnswers files(answers);
    // The input handler and the file answers are named locals on purpose: they have to live until
    // `run` has returned, and a temporary would be gone before the first dialog opens. The handler
    // holds `choice` by reference, which works because the parameter lives as long as this
    // function does.
    const WhenShown<QInputDialog> input([&choice](QInputDialog& in) {
        if (!choice.isEmpty()) in.setTextValue(choice);
        in.accept();
    });
    return boxesShownBy(run);
}

// The model's sample file read back into `back` as File > Open reads it (the pattern data left out).
SampleFileResult reopened(FitTestHost& m, SampleFile& back)
{
    // The callers compare single values of the patterns, such as the scale, a shape value or the
    // overall B, and these stand in the sample file itself. So the measured points are not needed
    // for the comparison.
    SampleReadOptions noData;
    noData.readPatternData = false;
    return parseSampleFile(fitfixture::sampleBytes(m), QStringLiteral("saved.xml"), back, noData);
}

// The action at `path` (titles of the submenus, then the action text) in the newest menu of `owner`.
QAction* menuAction(QWidget* owner, const QStringList& path)
{
    // Qt keeps children in the order they were added, so the last direct child menu is the one
    // opened most recently. The search stays at direct children because submenus, which belong to
    // their parent menu, would otherwise turn up in the list and be taken for the newest menu.
    const QList<QMenu*> menus = owner->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    if (menus.isEmpty()) return nullptr;
    QMenu* m = menus.last();
    for (int i = 0; i < path.size(); ++i) {
        // A submenu is known by its title and a plain entry by its text, and both have to match
        // exactly. The loop does not stop at the first match, so of two entries with the same name
        // the later one is taken.
        QAction* found = nullptr;
        for (QAction* a : m->actions())
            if ((a->menu() ? a->menu()->title() : a->text()) == path[i]) found = a;
        if (!found) return nullptr;
        // The last name is returned as it stands, without stepping into it. That lets a path such
        // as {"Constrain scale"} yield the entry of a submenu itself, which a test needs to ask
        // whether the whole submenu is enabled. A plain entry in the middle of a path has no menu
        // and gives null, as does a name that is not found.
        if (i + 1 == path.size()) return found;
        m = found->menu();
        if (!m) return nullptr;
    }
    return nullptr;
}

// Deletes the context menus a test has opened, so that the next menuAction() finds the newly built
// one and no old menu stays on screen. The actions go with their menu: a QAction taken from
// menuAction() must be triggered and read before this call. The loop walks the list findChildren()
// returned, so deleting a child does not disturb it.
void closeMenus(QWidget* owner)
{
    for (QMenu* m : owner->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete m;
}

// Delivers one mouse event at once, without the event queue. `button` is the button that caused
// the event and `held` the buttons down after it, as Qt defines them: a press has left and left, a
// move during a drag has none and left, a release has left and none. With the wrong pair a drag
// would not look like one to the plot.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}


// Holds what a test of the tab needs: the host with the model, the fit window opened on it, and a
// folder for the files. A test calls open() first and load() afterwards. The host is owned here,
// while `fit` is a bare pointer to the window of that host: it no longer points to anything usable
// after TearDown() or after the window has been closed and deleted, and has to be set again by a
// new opening.
struct FitPatternsTest : ::testing::Test
{
    std::unique_ptr<FitTestHost> main;
    FitWindowUnderTest* fit = nullptr;
    QTemporaryDir dir;

    // Writes the synthetic file on the first request for a name and hands out the same file
    // afterwards. The `tof` flag therefore counts only at that first request, and a test that
    // wants both kinds has to use two names. The check is an EXPECT because an ASSERT cannot leave
    // a function that returns a value.
    QString file(const QString& name, bool tof = false)
    {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path)) {
            const bool ok = tof ? syntheticpatterns::writeTimeOfFlight(path) : syntheticpatterns::writeConstantWavelength(path);
            EXPECT_TRUE(ok);
        }
        return path;
    }
    // A document's host with the fixture's three phases and no stored pattern (or the fixture's patterns
    // pointed at synthetic files with `stored`).
    void open(bool stored = false, const std::function<void(FitTestHost&)>& prepare = {},
              bool fullModel = true)
    {
        // The settings are cleared before the host is built, so that it starts without what an
        // earlier test has stored.
        clearTestSettings();
        main = fitfixture::host(fullModel);
        if (stored) {
            // The file is read once, and its measured data are then given to each stored pattern,
            // whose other values stay those of the fixture.
            const PowderPattern fresh(file(QStringLiteral("stored.qvx")), 0);
            for (PowderPattern* p : main->powderPatterns)
                fitsession::takeMeasuredData(*p, fresh);
        } else {
            // The host's list holds bare pointers, so the patterns are deleted before the list is
            // emptied; clearing alone would lose them, and deleting alone would leave dangling
            // entries for the window to find.
            for (PowderPattern* p : main->powderPatterns)
                delete p;
            main->powderPatterns.clear();
        }
        // The preparation comes after the patterns are settled, so that it can change them, and
        // before the window opens, because the window works on its own copies of the model. A
        // change made to the host's phases later would not be seen by the tab.
        if (prepare) prepare(*main);
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
        // A fixed size and a shown window give the plot a real layout, which processEvents()
        // carries out. The mouse tests turn plot coordinates into pixels, and without a layout
        // these pixels would mean nothing.
        fit->resize(1500, 950);
        fit->show();
        fit->ui->tabWidget->setCurrentWidget(fit->patternsTab);
        QApplication::processEvents();
    }
    // The boxes the loading showed.
    std::vector<ShownBox> load(const QString& path)
    {
        // The format choice is set back to its first entry before each load, so that the synthetic
        // files are read the same way whatever was chosen before.
        fit->ui->instrType->setCurrentIndex(0);
        std::vector<ShownBox> boxes = answeringWith(path, [this] { fit->ui->loadPatternDat->click(); });
        // The tab is chosen again after loading, since without a pattern it is not part of the tab
        // widget and the choice made in open() has no effect then. The first load brings the tab
        // in, and only from there on can it be made the current one.
        fit->ui->tabWidget->setCurrentWidget(fit->patternsTab);
        QApplication::processEvents();
        return boxes;
    }
    PowderPattern* shown() { return fit->shownPattern(); }
    // Turns a place in plot coordinates into a widget pixel, using the axis ranges of the moment.
    // Set the ranges first and ask for the pixel afterwards: a pixel taken before a zoom points
    // elsewhere after it. The result is cut to whole pixels, so a click lands up to one pixel off
    // the wanted value, and the tests compare clicked positions with a tolerance.
    QPoint pixel(double x, double y)
    {
        CustomPlotZoom* p = fit->ui->patternPlot;
        return QPoint(int(p->xAxis->coordToPixel(x)), int(p->yAxis->coordToPixel(y)));
    }
    // Closes the window with its questions answered, then sends the deferred deletions by hand,
    // since no event loop runs between tests, and frees the host last, because the window works on
    // it. Tests that open several hosts in a loop call this themselves; `main` is null afterwards,
    // so the second call made by the test framework skips the closing and does no harm.
    void TearDown() override
    {
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
};

TEST_F(FitPatternsTest, LoadedPatternsShareTheWeight)
{
    open();
    // A negative index is how QTabWidget says that a page is not among its tabs: with no pattern
    // loaded the tab is absent and not just disabled.
    EXPECT_LT(fit->ui->tabWidget->indexOf(fit->patternsTab), 0);
    // The source is set in the host after the window has opened and still reaches the pattern, so
    // loading reads the setting at the moment of the load.
    main->settings.cstype = QStringLiteral("xray");
    load(file(QStringLiteral("a.qvx")));
    EXPECT_GE(fit->ui->tabWidget->indexOf(fit->patternsTab), 0);
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    EXPECT_EQ(shown()->source, QStringLiteral("xray"));
    EXPECT_EQ(fit->ui->source->currentText(), QStringLiteral("xray"));
    load(file(QStringLiteral("b.qvx")));
    // Each load shares the weight anew among all patterns, the earlier ones included: two patterns
    // get 1/2 = 0.5 each, three get 1/3, shown with three digits as 0.333. The loop below
    // therefore checks the first two rows again after the third load.
    EXPECT_EQ(fit->ui->loadedPatterns->item(0)->text(), QStringLiteral("a.qvx (weight = 0.5)"));
    EXPECT_EQ(fit->ui->loadedPatterns->item(1)->text(), QStringLiteral("b.qvx (weight = 0.5)"));
    load(file(QStringLiteral("c.qvx")));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fit->ui->loadedPatterns->item(i)->text().endsWith(QStringLiteral("(weight = 0.333)")));
    EXPECT_EQ(fit->ui->patternFileName->count(), 3);
    // The pattern loaded last becomes the shown one; the index counts from 0, so the third pattern
    // is 2.
    EXPECT_EQ(fit->currentPattern, 2);
    // The program's own format keeps the file's wavelength; the section shows it.
    EXPECT_DOUBLE_EQ(shown()->lambda, 1.5);
    EXPECT_FALSE(shown()->yCalc.isEmpty());
    EXPECT_FALSE(fit->ui->patternPlot->xAxis->label().isEmpty());
}

TEST_F(FitPatternsTest, StoredPatternComesBackWithItsBackgroundAndLeBailFit)
{
    double target = 0.0;
    // The stored fit is written in the preparation, before the window opens, because the window
    // recovers it while opening. `target` receives the chi square the recovery has to reach.
    open(true, [&](FitTestHost& m) { storeLeBailPattern(m, &target); });
    ASSERT_EQ(fit->session->patterns().size(), main->powderPatterns.size());
    fit->ui->patternFileName->setCurrentIndex(0);
    PowderPattern* p = shown();
    ASSERT_TRUE(p->hasLeBail);
    // The bound is one-sided: a recovered fit may be better than the stored one, but worse by
    // 0.0051 at most. A negative infinity would satisfy it too, which the finiteness check below
    // rules out.
    EXPECT_LE(p->chiSquare - target, 0.0051);
    EXPECT_TRUE(std::isfinite(p->chiSquare));
    EXPECT_EQ(p->backgroundType, 1);
    EXPECT_EQ(p->polyCoefficients(0), 120);
    EXPECT_EQ(p->backgroundX, QVector<double>({20, 40, 70}));
    EXPECT_EQ(fit->ui->bgrTable->rowCount(), 7);
    // Row 0 of the table is the origin, whose fit box is locked, so the first coefficient of the
    // polynomial, 120, stands in row 1. Table rows and coefficient indices are thus shifted by
    // one.
    EXPECT_EQ(fit->bgrY[1]->value(), 120);
    EXPECT_FALSE(fit->bgrYFit[0]->isEnabled()); // the origin row
    EXPECT_EQ(fit->ui->exclTable->rowCount(), 1);
    // One excluded region inside the data leaves two stretches of points, one on each side of it.
    EXPECT_EQ(p->includedRanges.rows(), 2);
}

// The recovery of a stored LeBail fit runs once the window is open and lets events through; a close or a
// deletion given at its first pass waits until it has returned, and the stored pattern stays as stored.
// (Esc only hides a dialog here: the main window closes it, LeBailRecoveryRoad.)
TEST_F(FitPatternsTest, LeBailRecoveryOutlivesEachEndingGivenAtItsFirstPass)
{
    for (const WindowEnding& ending : windowEndings()) {
        if (std::string(ending.name) == "Esc") continue;
        clearTestSettings();
        // The host is built here and not through open(), because openFit() itself has to run under
        // the watcher below: the recovery happens within that call, and its first event pass would
        // be over before a watcher set up later could see it.
        main = fitfixture::host(true);
        const PowderPattern fresh(file(QStringLiteral("stored.qvx")), 0);
        for (PowderPattern* p : main->powderPatterns)
            fitsession::takeMeasuredData(*p, fresh);
        double target = 0.0;
        storeLeBailPattern(*main, &target);
        // A QPointer becomes null when its widget is destroyed. This lets the checks below tell a
        // window that was deleted from one that is only hidden.
        QPointer<QWidget> calculating;
        {
            AtFirstPass at([&](QWidget& w) {
                calculating = &w;
                ending.give(w);
            });
            boxesShownBy([&] { fitfixture::openFit(*main); }, QMessageBox::No);
            // Without this check the test could pass although the recovery never let an event
            // through and the ending was never given.
            EXPECT_TRUE(at.done) << ending.name;
        }
        // The watcher's block has ended here, so it cannot catch a pass of the settling. What the
        // ending left waiting is carried out now, with No as the answer to any question, and only
        // after that are the window and the stored pattern looked at.
        boxesShownBy(settleEndings, QMessageBox::No);
        EXPECT_TRUE(!calculating || !calculating->isVisible()) << ending.name << ": the window stays";
        EXPECT_TRUE(std::string(ending.name) != "Deletion" || calculating.isNull()) << ending.name << ": not deleted";
        EXPECT_EQ(main->fitWindowUnderTest(), nullptr) << ending.name;
        ASSERT_FALSE(main->powderPatterns.empty());
        EXPECT_DOUBLE_EQ(main->powderPatterns[0]->chiSquare, target) << ending.name;
        // A window that was closed may still exist as a hidden object, so it is deleted before the
        // next round replaces the host. For a window already destroyed the pointer is null, and
        // deleting null does nothing.
        delete calculating.data();
    }
}

TEST_F(FitPatternsTest, EditingACubicCellMovesBAndCAndThePeaks)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    fit->ui->patternPhase->setCurrentIndex(0);
    PowderPattern* p = shown();
    ASSERT_FALSE(p->nuclearPositions.isEmpty());
    ASSERT_FALSE(p->nuclearPositions[0].isEmpty());
    // The smallest position stands for the whole set, since the number of reflections in the range
    // may change with the cell. A larger cell has larger spacings and so smaller angles: at the
    // file's wavelength of 1.5, a spacing of 4.12 gives 2θ = 20.98° and one of 4.3 gives 20.09°.
    const double before = *std::min_element(p->nuclearPositions[0].begin(), p->nuclearPositions[0].end());
    EXPECT_FALSE(fit->ui->latticeB->isEnabled());
    EXPECT_FALSE(fit->ui->latticeC_fit->isEnabled());
    EXPECT_EQ(fit->ui->latticeAlpha->value(), 90.0);
    // Only a is set; b and c have to follow both in their boxes and in the pattern, since the
    // pattern's values and not the boxes are what the calculation uses.
    fit->ui->latticeA->setValue(4.3);
    EXPECT_EQ(fit->ui->latticeB->value(), 4.3);
    EXPECT_EQ(fit->ui->latticeC->value(), 4.3);
    EXPECT_EQ(p->b[0], 4.3);
    EXPECT_EQ(p->c[0], 4.3);
    ASSERT_FALSE(p->nuclearPositions[0].isEmpty());
    EXPECT_LT(*std::min_element(p->nuclearPositions[0].begin(), p->nuclearPositions[0].end()), before); // lower angles
    // A fit box only stores its flag.
    const QVector<double> calc = p->yCalc;
    fit->ui->u_fit->setChecked(true);
    EXPECT_EQ(p->phaseFlags[0][7], 1);
}

// A tetragonal cell typed into the pattern's boxes with the lattice ties off (the preferences): b apart
// from a makes the pattern panel say that the cell does not keep the metric of P4/mmm, and (2 1 0) and
// (1 2 0) are counted apart, four indices each (by hand: (±2 ±1 0) and (±1 ±2 0)); b = a again takes the
// notice away and joins them into one reflection of eight.
TEST_F(FitPatternsTest, ACellThatBreaksItsGroupsMetricIsNamed)
{
    // The ties are switched off before the window opens; with them on, the box of b would be
    // locked and the cell could not be brought out of its metric.
    open(true, [](FitTestHost& m) {
        m.settings.constrainLattice = false;
        makeGroup(*m.phases[0], "P4/mmm", "tetragonal", 4.0, 5.0);
    });
    fit->ui->patternPhase->setCurrentIndex(0);
    PowderPattern* p = shown();
    ASSERT_NE(p, nullptr);
    auto* notice = fit->findChild<QLabel*>(QStringLiteral("metricNotice"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(fit->ui->latticeB->isEnabled());

    // Types a value the way a person does: the old text is selected so that the keys replace it,
    // and Return commits it. processEvents() lets the recalculation and the notice settle before
    // anything is compared.
    auto type = [&](QDoubleSpinBox* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    };
    // Gives the multiplicity of the first listed reflection whose indices match apart from their
    // signs, or 0 if none does. When (2 1 0) and (1 2 0) are one reflection, only one of them is
    // in the list and the other counts 0. The tests add both, so the sum is 8 whichever stands for
    // the pair.
    auto count = [&](int h, int k, int l) {
        for (const PowderPattern::Reflection& r : p->nuclearReflections[0])
            if (std::abs(std::abs(r.h) - h) + std::abs(std::abs(r.k) - k) + std::abs(std::abs(r.l) - l) <
                1e-9)
                return r.multiplicity;
        return 0;
    };
    // The pattern carries a cell of its own beside that of the phase, so the tetragonal cell is
    // typed in full before the starting state is checked.
    type(fit->ui->latticeA, QStringLiteral("4"));
    type(fit->ui->latticeB, QStringLiteral("4"));
    type(fit->ui->latticeC, QStringLiteral("5"));
    for (QDoubleSpinBox* angle : {fit->ui->latticeAlpha, fit->ui->latticeBeta, fit->ui->latticeGamma})
        type(angle, QStringLiteral("90"));
    ASSERT_EQ(p->a[0], 4.0);
    ASSERT_EQ(p->c[0], 5.0);
    ASSERT_FALSE(p->nuclearReflections.empty());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(count(2, 1, 0) + count(1, 2, 0), 8);

    // A difference of 0.001 is enough to leave the metric. It must split the pair although the two
    // reflections still lie almost at the same angle, which shows that the counting goes by the
    // metric and not by overlapping positions.
    type(fit->ui->latticeB, QStringLiteral("4.001"));
    EXPECT_DOUBLE_EQ(p->b[0], 4.001);
    EXPECT_DOUBLE_EQ(p->a[0], 4.0);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("P4/mmm"))) << notice->text().toStdString();
    EXPECT_EQ(count(2, 1, 0), 4);
    EXPECT_EQ(count(1, 2, 0), 4);
    // The notice under the plot in both themes, for a look.
    for (bool dark : {false, true}) {
        main->setStylesheet(QStringLiteral("Red"), dark);
        QCoreApplication::processEvents();
        fit->grab().toImage().save(
            QDir(testPictureFolder())
                .filePath(QStringLiteral("fit_metric_notice_%1.png").arg(dark ? "dark" : "light")));
    }
    // The light theme is set again, so that the rest of the test runs with one theme whatever the
    // pictures needed.
    main->setStylesheet(QStringLiteral("Red"), false);

    type(fit->ui->latticeB, QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(p->b[0], 4.0);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(count(2, 1, 0) + count(1, 2, 0), 8);
}

TEST_F(FitPatternsTest, PresetFromTheGeometryMenu)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    // The signal is emitted in place of a right click; the menu is built anew by it, for the
    // pattern shown at that moment.
    emit fit->ui->labelSection3->customContextMenuRequested(QPoint(2, 2));
    QAction* isis = menuAction(fit->ui->labelSection3, {"Instruments", "ISIS"});
    ASSERT_NE(isis, nullptr);
    EXPECT_FALSE(isis->isEnabled()); // a 2θ pattern
    QAction* a = menuAction(fit->ui->labelSection3, {"Instruments", "KRN", "V4P", "high flux, PG(002)"});
    ASSERT_NE(a, nullptr);
    // The action is triggered before its menu is deleted; after closeMenus() the pointer is no
    // longer valid.
    a->trigger();
    closeMenus(fit->ui->labelSection3);
    PowderPattern* p = shown();
    EXPECT_DOUBLE_EQ(p->lambda, 2.524575);
    // The second wavelength is half of the first, 2.524575 / 2 = 1.2622875, held to six decimals,
    // and the ratio gives it a small share.
    EXPECT_DOUBLE_EQ(p->lambda2, 1.262287);
    EXPECT_DOUBLE_EQ(p->ratio, 0.00074);
    EXPECT_EQ(p->peakFunction[std::size_t(fit->currentPhase)], 7);
    EXPECT_EQ(p->source, QStringLiteral("neutron"));
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on
    // whether its parents are on screen.
    EXPECT_TRUE(fit->ui->xrayTthM->isHidden());
}

TEST_F(FitPatternsTest, ScaleChainOfThreePatterns)
{
    open();
    for (const char* n : {"a.qvx", "b.qvx", "c.qvx"})
        load(file(QString::fromLatin1(n)));
    // Links the scale of one pattern to an earlier one through the menu. `pattern` counts from 0
    // while the menu's titles count from 1, so link(2, "Pattern 2") ties the third pattern to the
    // second.
    auto link = [this](int pattern, const char* source) {
        fit->ui->patternFileName->setCurrentIndex(pattern);
        emit fit->ui->labelSection7->customContextMenuRequested(QPoint(1, 1));
        QAction* a = menuAction(fit->ui->labelSection7, {"Constrain scale", source});
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        closeMenus(fit->ui->labelSection7);
    };
    link(1, "Pattern 1");
    link(2, "Pattern 2");
    fit->ui->patternFileName->setCurrentIndex(0);
    // Only the first pattern's scale is set. The third is tied to the second and the second to the
    // first, so 3.25 has to run through the whole chain, and not only to the pattern tied
    // directly.
    fit->ui->powderScale_fit->setChecked(true);
    fit->ui->powderScale->setValue(3.25);
    const auto& list = fit->session->patterns();
    for (PowderPattern* p : list)
        EXPECT_EQ(p->scale, 3.25);
    // A tied scale must not be refined as a parameter of its own. Entry 4 of the pattern flags
    // belongs to the scale, and it stays 0 for both tied patterns although the first one's box is
    // ticked.
    EXPECT_EQ(list[1]->patternFlags[4], 0);
    EXPECT_EQ(list[2]->patternFlags[4], 0);
    fit->ui->patternFileName->setCurrentIndex(2);
    EXPECT_FALSE(fit->ui->powderScale->isEnabled());
    EXPECT_EQ(fit->ui->powderScale->value(), 3.25);
    // The first pattern's menu offers no earlier pattern.
    fit->ui->patternFileName->setCurrentIndex(0);
    emit fit->ui->labelSection7->customContextMenuRequested(QPoint(1, 1));
    // The path has one name only, so menuAction() returns the entry of the submenu itself. A
    // pattern may be tied only to an earlier one, and the first has none, so the whole submenu is
    // off.
    QAction* entry = menuAction(fit->ui->labelSection7, {"Constrain scale"});
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());
    closeMenus(fit->ui->labelSection7);
}

TEST_F(FitPatternsTest, BackgroundClicksAddSortedPoints)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    CustomPlotZoom* plot = fit->ui->patternPlot;
    // Both axes are set to known ranges before the clicks, because pixel() works with the ranges
    // of the moment and the clicked height becomes the counts of the point.
    plot->xAxis->setRange(10, 90);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
    fit->ui->bgrSelect->click();
    ASSERT_TRUE(plot->bgrSelectMode);
    // The points are clicked out of order. The list has to come out as 20, 40, 60, since a
    // background drawn through its points needs them in rising order.
    for (double x : {60.0, 20.0, 40.0}) {
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, pixel(x, 100));
        QApplication::processEvents();
    }
    PowderPattern* p = shown();
    ASSERT_EQ(p->backgroundX.size(), 3);
    EXPECT_LT(p->backgroundX[0], p->backgroundX[1]);
    EXPECT_LT(p->backgroundX[1], p->backgroundX[2]);
    EXPECT_NEAR(p->backgroundX[0], 20, 0.5);
    EXPECT_NEAR(p->backgroundCounts[0], 100, 5);
    EXPECT_EQ(fit->ui->bgrTable->rowCount(), 3);
    // Background points keep their fit flags in a list of their own, so adding three of them must
    // leave the eight pattern flags at their length.
    EXPECT_EQ(p->patternFlags.size(), 8u);
    // Leaving the mode recomputes the background through the points.
    fit->ui->bgrSelect->click();
    EXPECT_FALSE(plot->bgrSelectMode);
    // The data run from 10 to 90 in steps of 0.05, which makes 1601 points; the middle one, index
    // 800, lies at 50, between the points at 40 and 60 that were both clicked at 100 counts.
    EXPECT_NEAR(p->backgroundCurve[int(p->x.size() / 2)], 100, 6);
}

TEST_F(FitPatternsTest, ExcludedRegionsDrawnOnThePlot)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    CustomPlotZoom* plot = fit->ui->patternPlot;
    // The mode is switched on before the axis ranges are set, so that a redraw by the switch
    // cannot move the ranges the drag's pixels are worked out from.
    fit->ui->excludedRegionsSelect->click();
    plot->xAxis->setRange(0, 100);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
    ASSERT_TRUE(plot->exclRegSelectMode);
    // Draws a region from one x to another as a hand would: press, a move to the middle, a move to
    // the end, release. The moves carry the held button, since a plot that follows a drag needs to
    // see one; the height of 500 only keeps the pointer inside the plot.
    auto drag = [&](double from, double to) {
        send(plot, QEvent::MouseButtonPress, pixel(from, 500), Qt::LeftButton, Qt::LeftButton);
        send(plot, QEvent::MouseMove, pixel((from + to) / 2, 500), Qt::NoButton, Qt::LeftButton);
        send(plot, QEvent::MouseMove, pixel(to, 500), Qt::NoButton, Qt::LeftButton);
        send(plot, QEvent::MouseButtonRelease, pixel(to, 500), Qt::LeftButton, Qt::NoButton);
    };
    // The higher region is drawn first, so the comparison below shows that the list is sorted by
    // position and not by the order of drawing.
    drag(30, 40);
    drag(20, 25);
    PowderPattern* p = shown();
    ASSERT_EQ(p->excludedRegions.size(), 2);
    EXPECT_LT(p->excludedRegions[0].lower, p->excludedRegions[1].lower);
    EXPECT_EQ(fit->exclRects.size(), 2u);
    // Exact bounds typed into the table, then the mode is left: the data are split.
    fit->exclRegMin[0]->setValue(20);
    fit->exclRegMax[0]->setValue(25);
    fit->exclRegMin[1]->setValue(30);
    fit->exclRegMax[1]->setValue(40);
    fit->ui->excludedRegionsSelect->click();
    EXPECT_TRUE(fit->exclRects.empty());
    // Two regions inside the data leave three stretches, each held by its first and last point.
    ASSERT_EQ(p->includedRanges.rows(), 3);
    const int n = p->x.size();
    // 2θ 10 … 90 in 0.05 steps: 20° is point 200, 25° point 300.
    EXPECT_EQ(p->includedRanges(0, 1), 199);
    EXPECT_EQ(p->includedRanges(1, 0), 301);
    EXPECT_EQ(p->includedRanges(2, 1), n - 1);
    // Both ends of a region are excluded with it. The data have 1601 points; 20 to 25 takes points
    // 200 to 300, which are 101, and 30 to 40 takes points 400 to 600, which are 201. That leaves
    // 1601 - 302 = 1299 residuals.
    EXPECT_EQ(p->weightedResiduals.size(), n - 101 - 201);
    // A right click inside a region in the mode deletes it.
    fit->ui->excludedRegionsSelect->click();
    // The range is set again after re-entering the mode, so that the pixel for 35 falls inside the
    // region from 30 to 40 and the click removes that one.
    plot->xAxis->setRange(0, 100);
    plot->replot();
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, pixel(35, 500));
    EXPECT_EQ(p->excludedRegions.size(), 1);
}

TEST_F(FitPatternsTest, ThreeUnitCyclesRestoreTheBoundaries)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    PowderPattern* p = shown();
    // The range is copied by value, since the pattern's own range is converted with each change of
    // the unit and a reference would change with it.
    const PowderPattern::Range start = p->plotXRange;
    fit->ui->xAxis->click();
    EXPECT_EQ(p->xAxis, 1);
    EXPECT_TRUE(fit->ui->patternPlot->xAxis->label().startsWith(QLatin1Char('Q')));
    // Q = 4π sin θ / λ, and the plot's upper end of 2θ = 90° has θ = 45°: with λ = 1.5 this is
    // 5.924. The range is converted along with the axis, so the same data stay in view.
    EXPECT_NEAR(p->plotXRange.upper, 4 * M_PI * std::sin(45 * M_PI / 180) / 1.5, 1e-3);
    fit->ui->xAxis->click();
    EXPECT_TRUE(fit->ui->patternPlot->xAxis->label().startsWith(QLatin1Char('d')));
    fit->ui->xAxis->click();
    EXPECT_EQ(p->xAxis, 0);
    // Three conversions, to Q, to d and back to 2θ, must not let the range drift. On the way the
    // ends swap roles, since a large d belongs to a small angle, and lower and upper have to come
    // back in their places.
    EXPECT_NEAR(p->plotXRange.lower, start.lower, 1e-6);
    EXPECT_NEAR(p->plotXRange.upper, start.upper, 1e-6);
}

TEST_F(FitPatternsTest, SavedPatternReloadsWithPointsAndWavelength)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    PowderPattern* p = shown();
    // The wavelength is changed in its box after loading, so the 2.4 read back shows that the
    // pattern as it is held is saved, and not a copy of the file with its 1.5.
    fit->ui->lambda1->setValue(2.4);
    const QString out = dir.filePath(QStringLiteral("saved.qvx"));
    answeringWith(out, [this] { fit->ui->savePattern->click(); });
    PowderPattern back(out, 0);
    ASSERT_FALSE(back.fileError);
    EXPECT_EQ(back.x, p->x);
    EXPECT_EQ(back.y, p->y);
    EXPECT_DOUBLE_EQ(back.lambda, 2.4);
}

// A pattern saved from the window, its questions answered with their proposals, reads back with every
// value it holds, bit for bit: two wavelengths with their ratio, and time of flight with D1 and D2.
TEST_F(FitPatternsTest, SavedPatternsReadBackBitForBit)
{
    // Compares values by their bit patterns. The ordinary comparison takes 0 and -0 as equal, and
    // a NaN as unequal to itself, so it could not decide whether a file gave back exactly what was
    // held.
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // The files as a person brings them: values with more digits than the old columns, rows by words.
    auto source = [](double x0, double step, const char* header) {
        QString text = QString::fromLatin1(header);
        for (int j = 0; j < 200; ++j) {
            const double x = x0 + j * step,
                         y = 1000.0 / 3.0 + 7.0 * j + 400.0 * std::exp(-0.01 * (j - 90) * (j - 90));
            text += QStringLiteral("    %1 %2 %3\n")
                        .arg(QString::number(x, 'g', 17), QString::number(y, 'g', 17),
                             QString::number(std::sqrt(y) / 3.0, 'g', 17));
        }
        return text;
    };
    const struct
    {
        const char* name;
        double x0, step;
        const char* header;
    } kinds[] = {
        {"cw.qvx", 20.0, 0.1234567891,
         "TITLE   two wavelengths\n"
         "WAVE      L1 = 2.5246317    L2 = 2.5289417123  ratio = 0.4987654321\n"
         "TEMP    Tset = 1.23456789  Treg = 10.125  Tsamp = 300.015625\n"
         "COMP       x = 0.0123456789 \n"
         "DATA       2theta       counts        sigma\n"},
        {"tof.qvx", 5000.0, 51.234567891,
         "TITLE   time of flight\n"
         "WAVE      L1 = 1.798197    L2 = 1.798197  ratio = 0.00000\n"
         "TOFD      D1 = 12345.67891  D2 = -4.123456789  \n"
         "TEMP    Tset = 4.2  Treg = 4.25  Tsamp = 4.3\n"
         "DATA        TOF         counts        sigma\n"},
    };
    open();
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString in = dir.filePath(QString::fromLatin1(k.name));
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(source(k.x0, k.step, k.header).toUtf8());
        f.close();
        load(in);
        PowderPattern* p = shown();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->file, in);
        // The source file is read a second time without the window. Its values are the reference
        // that tells whether a difference arose in loading, where the held value differs, or in
        // saving, where the value read back does.
        const PowderPattern read(in, 0);
        const QString out = dir.filePath(QStringLiteral("saved-") + QString::fromLatin1(k.name));
        // With the second file two patterns are in the list, so the row of the one just loaded is
        // selected before Save is clicked.
        fit->ui->loadedPatterns->setCurrentRow(fit->currentPattern);
        answeringWith(out, [this] { fit->ui->savePattern->click(); });
        const PowderPattern back(out, 0);
        ASSERT_FALSE(back.fileError) << back.fileErrorReason.toStdString();
        EXPECT_EQ(back.title, read.title);
        EXPECT_EQ(back.constantWavelength, read.constantWavelength);
        // The three arrays list the same nine values in the same order, and the loop below goes by
        // that order: the first three are the wavelengths and their ratio, the next two the
        // offsets, and the rest the temperatures and the composition. A value added in one array
        // has to be added at the same place in the others.
        const double held[] = {p->lambda, p->lambda2, p->ratio, p->deltaX,     p->deltaY,
                               p->Tset,   p->Treg,    p->Tsamp, p->composition};
        const double fromFile[] = {read.lambda, read.lambda2, read.ratio, read.deltaX,     read.deltaY,
                                   read.Tset,   read.Treg,    read.Tsamp, read.composition};
        const double saved[] = {back.lambda, back.lambda2, back.ratio, back.deltaX,     back.deltaY,
                                back.Tset,   back.Treg,    back.Tsamp, back.composition};
        const int values = read.constantWavelength ? 3 : 5; // the offsets are no file values of a 2θ pattern
        for (int i = 0; i < 9; ++i) {
            // For a 2θ pattern `values` is 3, so entries 3 and 4, the two offsets, are passed over
            // and the comparison goes on at 5. For time of flight `values` is 5 and no entry is
            // left out.
            if (i >= values && i < 5) continue;
            EXPECT_EQ(bits(held[i]), bits(fromFile[i])) << "value " << i << " held as " << held[i];
            EXPECT_EQ(bits(saved[i]), bits(held[i])) << "value " << i << " saved as " << saved[i];
        }
        ASSERT_EQ(back.x.size(), p->x.size());
        for (int j = 0; j < p->x.size(); ++j) {
            EXPECT_EQ(bits(back.x[j]), bits(p->x[j])) << j;
            EXPECT_EQ(bits(back.y[j]), bits(p->y[j])) << j;
            EXPECT_EQ(bits(back.sigma[j]), bits(p->sigma[j])) << j;
        }
    }
}

TEST_F(FitPatternsTest, ExportsHoldTheVisibleRangeAndAPdf)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    CustomPlotZoom* plot = fit->ui->patternPlot;
    // The export takes what the plot shows, so the zoom is set before the button is clicked.
    plot->xAxis->setRange(40, 50);
    plot->replot();
    const QString ascii = dir.filePath(QStringLiteral("plot.dat"));
    answeringWith(ascii, [this] { fit->ui->exportButton->click(); }, QStringLiteral("ASCII"));
    QFile f(ascii);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[2].trimmed().startsWith(QStringLiteral("40.00")));
    // Counts the lines that are neither empty nor begin with //, and stops at the peak markers,
    // which follow the data and would be counted as rows.
    int rows = 0;
    for (const QString& l : lines) {
        if (l.startsWith(QStringLiteral("// peak marker"))) break;
        if (!l.startsWith(QStringLiteral("//")) && !l.isEmpty()) ++rows;
    }
    // The column heading carries no // and is therefore counted as the one extra row. From 40 to
    // 50 in steps of 0.05 there are 10 / 0.05 + 1 = 201 points with both ends.
    EXPECT_EQ(rows, 1 + 201); // heading and 40 … 50 in 0.05 steps

    const QString pdf = dir.filePath(QStringLiteral("plot.pdf"));
    // No choice is given this time, so the format dialog is accepted with its proposal, which has
    // to be the PDF. Such a file begins with the four characters %PDF.
    answeringWith(pdf, [this] { fit->ui->exportButton->click(); });
    QFile g(pdf);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_TRUE(g.read(4) == "%PDF");
}

TEST_F(FitPatternsTest, TimeOfFlightPatternStartsWithItsInstrument)
{
    open();
    load(file(QStringLiteral("t.qvx"), true));
    PowderPattern* p = shown();
    EXPECT_FALSE(p->constantWavelength);
    EXPECT_EQ(p->twoThetaM, 90.0);
    EXPECT_EQ(fit->ui->deltaX->value(), p->deltaX);
    EXPECT_EQ(fit->ui->exclTable->horizontalHeaderItem(0)->text(), QStringLiteral("TOFmin"));
    EXPECT_EQ(fit->ui->labelSection6->text(), QStringLiteral("Time of flight"));
    emit fit->ui->labelSection3->customContextMenuRequested(QPoint(2, 2));
    // This is the branch that a 2θ pattern finds disabled; with a time-of-flight pattern its
    // entries can be triggered.
    QAction* a = menuAction(fit->ui->labelSection3, {"Instruments", "ISIS", "PEARL", "bank 1"});
    ASSERT_NE(a, nullptr);
    fit->ui->source->setCurrentIndex(1);
    a->trigger();
    closeMenus(fit->ui->labelSection3);
    EXPECT_EQ(p->source, QStringLiteral("neutron"));
    EXPECT_EQ(p->twoThetaM, 90.0);
}

TEST(FitPatternsSampleFile, AbsorptionAndExtinctionLinksAreKept)
{
    // No window is opened here: the links are set in the host's second pattern, and the sample
    // file's bytes are written and parsed directly.
    auto m = fitfixture::host(true);
    ASSERT_GE(m->powderPatterns.size(), 2u);
    PowderPattern* p = m->powderPatterns[1];
    ASSERT_FALSE(p->phaseConstraints.empty());
    p->phaseConstraints[0][QStringLiteral("absorption")] = qMakePair(0, 0);
    p->phaseConstraints[0][QStringLiteral("extinction")] = qMakePair(0, 0);
    const QByteArray bytes = fitfixture::sampleBytes(*m);
    SampleFile back;
    ASSERT_TRUE(parseSampleFile(bytes, QStringLiteral("t.xml"), back).ok);
    ASSERT_GE(back.powderPatterns.size(), 2u);
    const auto& links = back.powderPatterns[1]->phaseConstraints[0];
    EXPECT_EQ(links.value(QStringLiteral("absorption")), qMakePair(0, 0));
    EXPECT_EQ(links.value(QStringLiteral("extinction")), qMakePair(0, 0));
}

} // namespace

namespace {

TEST_F(FitPatternsTest, SatelliteClicksAndPurelyMagnetic)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    fit->ui->patternPhase->setCurrentIndex(0);
    PowderPattern* p = shown();
    ASSERT_TRUE(p->magneticContribution[0]);
    CustomPlotZoom* plot = fit->ui->patternPlot;
    plot->xAxis->setRange(10, 90);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
    fit->ui->satelliteSelect->click();
    ASSERT_TRUE(plot->satelliteSelectMode);
    for (int i = 0; i < 2; ++i) // the same place twice: one satellite
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, pixel(45, 300));
    // The map is keyed by the position, so the second click at the same place must find the first
    // entry again and not add one beside it.
    ASSERT_EQ(p->observedSatellites[0].size(), 1);
    EXPECT_NEAR(p->observedSatellites[0].firstKey(), 45, 0.2);
    EXPECT_GT(p->observedSatellites[0].first(), 100); // the counts of the peak's data point
    EXPECT_EQ(fit->observedSatelliteBars->dataCount(), 1);
    // The x-unit button leaves the mode.
    fit->ui->xAxis->click();
    EXPECT_FALSE(fit->ui->satelliteSelect->isChecked());
    EXPECT_FALSE(plot->satelliteSelectMode);
    // A purely magnetic pattern shows no nuclear contribution, and the box is locked.
    fit->ui->puremagPowder->setChecked(true);
    fit->on_puremagPowder_clicked(true);
    EXPECT_FALSE(p->nuclearContribution[0]);
    EXPECT_FALSE(fit->ui->nuclearContribution->isChecked());
    EXPECT_FALSE(fit->ui->nuclearContribution->isEnabled());
}

// Take up the model while a satellites search runs on the copies it would free: refused with a word, and
// the search ends on the same copies with its results.
TEST_F(FitPatternsTest, TakeUpTheModelWaitsForARunningSatellitesSearch)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    fit->ui->patternPhase->setCurrentIndex(0);
    CustomPlotZoom* plot = fit->ui->patternPlot;
    plot->xAxis->setRange(10, 90);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
    fit->ui->satelliteSelect->click();
    // A QPointer is used because the window may be deleted while the test still holds it; it then
    // reads as null.
    QPointer<satellites_window> w = fit->satellitesWindow;
    ASSERT_TRUE(w);
    for (double x : {30.0, 45.0, 60.0})
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, pixel(x, 300));
    // Ticks the box qa00 and clears the other ones with the same call, so that the search tries
    // one choice only and stays short.
    for (QCheckBox* b : w->findChildren<QCheckBox*>())
        b->setChecked(b->objectName() == QLatin1String("qa00"));
    // Only the address is kept, to see later whether the session still holds the same copy. It is
    // compared and never read through, so the check works even if the copy had been freed.
    const MagMode* copies = fit->session->phases().front();
    // Starts as true, so that the false expected below can only come from a refusal and not from a
    // call that was never made.
    bool taken = true;
    std::vector<ShownBox> said;
    // Waits for the first time the search lets events through and tries to take up the model
    // there, as a person would in the middle of it. It has to be set up before the Find button is
    // clicked, since the click returns only when the search has ended.
    const AtFirstPass person([&](QWidget&) { said = boxesShownBy([&] { taken = fit->takeUpModel(); }); });
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("findButton")), Qt::LeftButton);
    ASSERT_TRUE(person.done) << "no event pass in the search";
    EXPECT_FALSE(taken);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].text.contains(QLatin1String("A calculation is running"))) << said[0].text.toStdString();
    EXPECT_EQ(fit->session->phases().front(), copies);
    ASSERT_TRUE(w);
    // The results show that the refusal left the search running to its end, and did not cut it
    // short.
    EXPECT_FALSE(w->searchOutcome().results.empty());
    // Once it has ended, the model is taken up.
    EXPECT_TRUE(fit->takeUpModel());
}

// The pattern plot's Export button is off while no pattern is shown, its tip saying why, and on with one.
TEST_F(FitPatternsTest, ThePlotsExportButtonSaysWhyItIsOffWithoutAPattern)
{
    open();
    QPushButton* exportButton = fit->ui->exportButton;
    // Checks both halves of the locked state together, the button and its tip, and names the
    // moment in a failure, since the same state is expected before the first load and after the
    // last deletion.
    const auto off = [&](const char* when) {
        EXPECT_FALSE(exportButton->isEnabled()) << when;
        EXPECT_TRUE(exportButton->toolTip().contains(QLatin1String("no pattern is loaded")))
            << when << ": " << exportButton->toolTip().toStdString();
    };
    off("before a pattern is loaded");
    load(file(QStringLiteral("a.qvx")));
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_EQ(exportButton->toolTip(), QStringLiteral("export plot"));
    // The pattern deleted through its list's menu.
    QListWidget* list = fit->ui->loadedPatterns;
    list->setCurrentRow(0);
    emit list->customContextMenuRequested(QPoint(4, 4));
    // The newest menu is the last one found. With no menu at all the index is -1, and value() then
    // gives a null pointer where a plain index would be out of range.
    QPointer<QMenu> menu = list->findChildren<QMenu*>().value(list->findChildren<QMenu*>().size() - 1);
    ASSERT_TRUE(menu);
    QAction* remove = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String("Delete")) remove = a;
    ASSERT_NE(remove, nullptr);
    // Deleting asks first, so the question is answered with Yes while the action runs.
    boxesShownBy([remove] { remove->trigger(); }, QMessageBox::Yes);
    delete menu.data();
    ASSERT_TRUE(fit->session->patterns().empty());
    off("after the pattern is deleted");
}

// The Sat mode opens the satellites window, which lists the clicked satellites; Cancel leaves q and the
// mode; a search's q goes into the pattern and its panel on OK; the x-unit button closes the window.
TEST_F(FitPatternsTest, SatModeOpensTheSatellitesWindowWhichWritesQOnlyOnOk)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    fit->ui->patternPhase->setCurrentIndex(0);
    PowderPattern* p = shown();
    CustomPlotZoom* plot = fit->ui->patternPlot;
    plot->xAxis->setRange(10, 90);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
    // The propagation vector is kept as it was before the window opened, to show that Cancel
    // writes nothing back.
    const Eigen::Vector3d before(p->qx[0], p->qy[0], p->qz[0]);
    fit->ui->satelliteSelect->click();
    QPointer<satellites_window> w = fit->satellitesWindow;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    for (double x : {30.0, 45.0, 60.0})
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, pixel(x, 300));
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("satellites"));
    EXPECT_EQ(table->rowCount(), 3);
    auto* buttons = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // OK stays locked until a search has given a vector to hand over; the clicked satellites alone
    // are not enough.
    EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // The window is deleted later by way of the event loop. The deferred deletions are sent here,
    // or the pointer would still be set in the check that follows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(fit->ui->satelliteSelect->isChecked());
    EXPECT_FALSE(plot->satelliteSelectMode);
    EXPECT_EQ(Eigen::Vector3d(p->qx[0], p->qy[0], p->qz[0]), before);

    fit->ui->satelliteSelect->click();
    w = fit->satellitesWindow;
    ASSERT_TRUE(w);
    // The satellites belong to the pattern and not to the window, so the three clicked before the
    // Cancel are listed again in the new window without a click.
    EXPECT_EQ(w->findChild<QTableWidget*>(QStringLiteral("satellites"))->rowCount(), 3);
    for (QCheckBox* b : w->findChildren<QCheckBox*>())
        b->setChecked(b->objectName() == QLatin1String("qa00"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("findButton")), Qt::LeftButton);
    ASSERT_FALSE(w->searchOutcome().results.empty());
    EXPECT_FALSE(p->calculatedSatellites[0].isEmpty()); // drawn in the fit window's plot
    // The chosen vector is copied before OK is clicked, because the window closes with it and
    // cannot be asked afterwards.
    const Eigen::Vector3d found = w->chosen();
    buttons = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(p->qx[0], found[0]);
    // The pattern takes the vector in full, while the box rounds it to its own decimals; hence the
    // exact comparison for one and the tolerance for the other.
    EXPECT_NEAR(fit->ui->qx->value(), found[0], 1e-3);
    // The calculated satellites were only a preview of the search in the plot and go away with the
    // window.
    EXPECT_TRUE(p->calculatedSatellites[0].isEmpty());
    EXPECT_FALSE(fit->ui->satelliteSelect->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());

    // Leaving the mode by the x-unit button closes the window too.
    fit->ui->satelliteSelect->click();
    w = fit->satellitesWindow;
    ASSERT_TRUE(w);
    fit->ui->xAxis->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(fit->satellitesWindow, nullptr);
}

} // namespace

namespace {

// Which optional profile groups each peak function reads (η, X, Y, S1, S/L, D/L), row by row.
struct GroupRow
{
    int row;
    bool eta, X, Y, S1, SL, DL;
    const char* etaLabel;
};
// The expected state for each row of the function list. S1 belongs to row 4 alone, S/L and D/L to
// rows 7 and 8, and row 7 is the one of the rows 4 to 10 that has no shape value. The label of
// that value changes with its meaning: an exponent m in row 6, a Gaussian size term in rows 9 and
// 10. A new function needs its row here.
const GroupRow kGroupRows[] = {
    {0, false, false, false, false, false, false, "\u03b7 ="}, {1, false, false, false, false, false, false, "\u03b7 ="},
    {2, false, false, false, false, false, false, "\u03b7 ="}, {3, false, false, false, false, false, false, "\u03b7 ="},
    {4, true, true, true, true, false, false, "\u03b7 ="},     {5, true, true, false, false, false, false, "\u03b7 ="},
    {6, true, true, true, false, false, false, "m ="},         {7, false, true, true, false, true, true, "\u03b7 ="},
    {8, true, true, false, false, true, true, "\u03b7 ="},     {9, true, true, true, false, false, false, "I<sub>G</sub> ="},
    {10, true, true, true, false, false, false, "I<sub>G</sub> ="},
};

// Caglioti width with the Gaussian size term, in degrees, at 2θ = tth degrees.
double caglioti(double tth, double u, double v, double w, double ig)
{
    // Dividing by 360 halves the angle and turns it into radians in one step. At 2θ = 90° the
    // tangent is 1 and the squared cosine 0.5, so u = 0.3, v = -0.2, w = 0.1 and ig = 0.01 give
    // sqrt(0.3 - 0.2 + 0.1 + 0.02) = 0.469.
    const double th = tth * M_PI / 360.0;
    return std::sqrt(u * std::pow(std::tan(th), 2) + v * std::tan(th) + w + ig / std::pow(std::cos(th), 2));
}

TEST_F(FitPatternsTest, PeakFunctionSwitchesTheProfileInputs)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    fit->ui->patternPhase->setCurrentIndex(0);
    PowderPattern* p = shown();
    ASSERT_TRUE(fit->ui->magneticContribution->isChecked());
    Ui::Fit_window& ui = *fit->ui;
    struct Set
    {
        QLabel* label;
        QWidget* box;
        QCheckBox* flag;
    };
    // Both lists keep the order of the flags in GroupRow (η, X, Y, S1, S/L, D/L), because the loop
    // below pairs them with `on` by index. A changed order would check one group against the flag
    // of another.
    const Set nuc[] = {{ui.label_eta, ui.eta, ui.eta_fit}, {ui.label_X, ui.X, ui.X_fit}, {ui.label_Y, ui.Y, ui.Y_fit},
                       {ui.label_S1, ui.S1, ui.S1_fit},    {ui.label_SL, ui.SL, ui.SL_fit}, {ui.label_DL, ui.DL, ui.DL_fit}};
    const Set mag[] = {{ui.label_etaMag, ui.etaMag, ui.etaMag_fit}, {ui.label_Xmag, ui.Xmag, ui.Xmag_fit},
                       {ui.label_Ymag, ui.Ymag, ui.Ymag_fit},       {ui.label_S1mag, ui.S1mag, ui.S1mag_fit},
                       {ui.label_SLmag, ui.SLmag, ui.SLmag_fit},    {ui.label_DLmag, ui.DLmag, ui.DLmag_fit}};
    for (const GroupRow& r : kGroupRows) {
        if (r.row > 8) continue; // the time-of-flight rows: below
        SCOPED_TRACE(r.row);
        // Every fit box ticked, then another function chosen.
        ui.peakFunction->setCurrentIndex(r.row == 0 ? 1 : 0);
        ui.peakFunctionMag->setCurrentIndex(r.row == 0 ? 1 : 0);
        for (const Set* sets : {nuc, mag})
            for (int k = 0; k < 6; ++k) {
                // The boxes are unlocked and ticked by force, so that a group the function does
                // not read has a tick to lose. Otherwise the unchecking could not be seen.
                sets[k].flag->setEnabled(true);
                sets[k].flag->setChecked(true);
            }
        // The magnetic function first: the magnetic groups follow their own row only.
        ui.peakFunctionMag->setCurrentIndex(r.row);
        ui.peakFunction->setCurrentIndex(r.row);
        const bool on[] = {r.eta, r.X, r.Y, r.S1, r.SL, r.DL};
        for (const Set* sets : {nuc, mag})
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(sets[k].label->isEnabled(), on[k]) << k;
                EXPECT_EQ(sets[k].box->isEnabled(), on[k]) << k;
                EXPECT_EQ(sets[k].flag->isEnabled(), on[k]) << k;
                EXPECT_EQ(sets[k].flag->isChecked(), on[k]) << k; // off unchecks, on keeps the tick
            }
        EXPECT_EQ(ui.label_eta->text(), QString::fromUtf8(r.etaLabel));
        // These widths and asymmetries are read by each of the functions 0 to 8, so no choice may
        // lock them.
        for (QWidget* w : std::initializer_list<QWidget*>{ui.u, ui.v, ui.w, ui.Ig, ui.Asy1, ui.Asy4, ui.u_fit,
                                                          ui.Asy4_fit, ui.deltaU, ui.IgMag_fit, ui.Asy4mag})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // The read-back refines nothing the function ignores (η is phase flag 11, S1 flag 14).
        const std::vector<int>& flags = p->phaseFlags[0];
        EXPECT_EQ(flags[11] != 0, r.eta);
        EXPECT_EQ(flags[14] != 0, r.S1);
        EXPECT_EQ(p->peakFunction[0], r.row);
    }
    EXPECT_EQ(ui.label_u->text(), QStringLiteral("u ="));
    EXPECT_EQ(ui.label_Asy4mag->text(), QString::fromUtf8("\u0394A<sub>4m</sub> ="));
    // The magnetic shape box holds the increment of the nuclear one under every function, and says so.
    ui.peakFunctionMag->setCurrentIndex(6);
    EXPECT_EQ(ui.label_etaMag->text(), QString::fromUtf8("\u0394m<sub>m</sub> ="));
    EXPECT_TRUE(ui.label_etaMag->toolTip().startsWith(
        QStringLiteral("The magnetic peaks' increment of the Pearson VII exponent")));
    ui.peakFunctionMag->setCurrentIndex(5);
    EXPECT_EQ(ui.label_etaMag->text(), QString::fromUtf8("\u0394\u03b7<sub>m</sub> ="));
    EXPECT_TRUE(ui.label_etaMag->toolTip().startsWith(
        QString::fromUtf8("The magnetic peaks' increment of the mixing \u03b7")));
    EXPECT_EQ(ui.etaMag->toolTip(), ui.label_etaMag->toolTip());
    // A constant-wavelength pattern offers rows 0-8 only.
    auto* items = qobject_cast<QStandardItemModel*>(ui.peakFunction->model());
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->item(8)->isEnabled());
    EXPECT_FALSE(items->item(9)->isEnabled());
    // Another kind leaves the section alone.
    ui.eta->setEnabled(true);
    fit->togglePeakFunctionValues(QStringLiteral("nuclear"));
    EXPECT_TRUE(ui.eta->isEnabled());
}

TEST_F(FitPatternsTest, TimeOfFlightFunctionsRelabelWidthsAndAsymmetry)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("t.qvx"), true));
    fit->ui->patternPhase->setCurrentIndex(0);
    Ui::Fit_window& ui = *fit->ui;
    ASSERT_TRUE(ui.magneticContribution->isChecked());
    auto* items = qobject_cast<QStandardItemModel*>(ui.peakFunction->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(8)->isEnabled());
    EXPECT_TRUE(items->item(10)->isEnabled());
    // The labels are written as UTF-8 literals with Greek letters, so they are converted from
    // UTF-8 before they are compared.
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    ui.peakFunction->setCurrentIndex(9);
    ui.peakFunctionMag->setCurrentIndex(9);
    EXPECT_EQ(ui.label_u->text(), s("\u03c3<sub>2</sub> ="));
    EXPECT_EQ(ui.label_Ig->text(), s("\u03b3<sub>2</sub> ="));
    EXPECT_EQ(ui.label_Asy1->text(), s("\u03b1<sub>0</sub> ="));
    EXPECT_EQ(ui.label_Asy4->text(), s("\u03b2<sub>1</sub> ="));
    EXPECT_EQ(ui.label_eta->text(), s("I<sub>G</sub> ="));
    EXPECT_EQ(ui.label_deltaU->text(), s("\u0394\u03c3<sub>2m</sub> ="));
    EXPECT_EQ(ui.label_Asy4mag->text(), s("\u0394\u03b2<sub>1m</sub> ="));
    EXPECT_EQ(ui.label_etaMag->text(), s("\u0394I<sub>Gm</sub> ="));
    // Rows 9 and 10 differ only in the fourth asymmetry label, for both contributions.
    ui.peakFunction->setCurrentIndex(10);
    EXPECT_EQ(ui.label_Asy4->text(), s("\u03ba ="));
    EXPECT_EQ(ui.label_Asy4mag->text(), s("\u0394\u03ba ="));
    EXPECT_EQ(ui.label_u->text(), s("\u03c3<sub>2</sub> ="));
    EXPECT_TRUE(ui.eta->isEnabled());
    EXPECT_TRUE(ui.Y->isEnabled());
    EXPECT_FALSE(ui.S1->isEnabled());
    // The magnetic labels follow the nuclear function, the magnetic η label its own.
    ui.peakFunction->setCurrentIndex(9);
    // A magnetic function of another family is chosen here on purpose. The widths keep the
    // time-of-flight names of the nuclear function, while the shape label goes back to Δη and S1,
    // which row 4 reads, becomes free.
    ui.peakFunctionMag->setCurrentIndex(4);
    EXPECT_EQ(ui.label_deltaV->text(), s("\u0394\u03c3<sub>1m</sub> ="));
    EXPECT_EQ(ui.label_Asy3mag->text(), s("\u0394\u03b2<sub>0m</sub> ="));
    EXPECT_EQ(ui.label_etaMag->text(), s("\u0394\u03b7<sub>m</sub> ="));
    EXPECT_TRUE(ui.S1mag->isEnabled());
    // The section menu offers the resolution plot for 2θ patterns only.
    emit ui.labelSection10->customContextMenuRequested(QPoint(1, 1));
    // The entry is not just disabled but absent, so menuAction() gives null.
    EXPECT_EQ(menuAction(ui.labelSection10, {QStringLiteral("Plot FWHM vs. 2") + QChar(0x03b8)}), nullptr);
    closeMenus(ui.labelSection10);
}

TEST_F(FitPatternsTest, ProfileAndAsymmetryLinksLockTheirInputs)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    load(file(QStringLiteral("b.qvx")));
    Ui::Fit_window& ui = *fit->ui;
    ui.patternFileName->setCurrentIndex(1);
    ui.patternPhase->setCurrentIndex(0);
    ui.peakFunction->setCurrentIndex(5);
    // Ties a section of the shown pattern to phase 1 of pattern 1 through its menu. The entry must
    // be enabled, since triggering a disabled action does nothing and the checks after it would
    // then fail for the wrong reason.
    auto link = [&](QLabel* section, const QString& entry) {
        emit section->customContextMenuRequested(QPoint(1, 1));
        QAction* a = menuAction(section, {entry, QStringLiteral("Pattern 1"), QStringLiteral("Phase 1")});
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        closeMenus(section);
    };
    link(ui.labelSection10, QStringLiteral("Constrain profile (nuclear)"));
    // The link locks the whole profile group, S1 included, which function 5 does not read anyway.
    // The asymmetry is a link of its own, so Asy1 stays free until the second link is made.
    for (QWidget* w : std::initializer_list<QWidget*>{ui.u, ui.u_fit, ui.w, ui.Ig_fit, ui.eta, ui.X, ui.Y_fit, ui.S1})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(ui.Asy1->isEnabled());
    // The link copied pattern 1's function; a new choice relabels but keeps the boxes locked.
    ui.peakFunction->setCurrentIndex(6);
    EXPECT_EQ(ui.label_eta->text(), QStringLiteral("m ="));
    EXPECT_FALSE(ui.u->isEnabled());
    EXPECT_FALSE(ui.eta->isEnabled());
    link(ui.labelSection11, QStringLiteral("Constrain asymmetry (nuclear)"));
    for (QWidget* w : std::initializer_list<QWidget*>{ui.Asy1, ui.Asy1_fit, ui.Asy4, ui.SL, ui.DL_fit})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The source pattern shows everything its function uses.
    ui.patternFileName->setCurrentIndex(0);
    ui.peakFunction->setCurrentIndex(5);
    EXPECT_TRUE(ui.u->isEnabled());
    EXPECT_TRUE(ui.eta->isEnabled());
    EXPECT_TRUE(ui.Asy1->isEnabled());
    ui.patternFileName->setCurrentIndex(1);
    EXPECT_FALSE(ui.u->isEnabled());
    EXPECT_FALSE(ui.Asy1->isEnabled());
}

TEST_F(FitPatternsTest, MagneticLinksStayLockedWhenThePhaseIsShownAgain)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    load(file(QStringLiteral("b.qvx")));
    Ui::Fit_window& ui = *fit->ui;
    ui.patternFileName->setCurrentIndex(1);
    ui.patternPhase->setCurrentIndex(0);
    ASSERT_TRUE(ui.magneticContribution->isChecked());
    // Both magnetic links are made in one loop, each through the menu of its own section; the
    // widgets of both are checked together afterwards.
    for (const auto& [section, entry] : {std::pair<QLabel*, QString>{ui.labelSection9, QStringLiteral("Constrain q-vector")},
                                         {ui.labelSection12, QStringLiteral("Constrain preferred orientation (magnetic)")}}) {
        emit section->customContextMenuRequested(QPoint(1, 1));
        QAction* a = menuAction(section, {entry, QStringLiteral("Pattern 1"), QStringLiteral("Phase 1")});
        ASSERT_NE(a, nullptr);
        a->trigger();
        closeMenus(section);
    }
    const QWidget* locked[] = {ui.qx, ui.qy_fit, ui.qz, ui.prefFunctionMag, ui.prefHmag, ui.P1mag, ui.P2mag_fit};
    for (const QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Leaving the pattern and coming back fills the panel anew. The magnetic boxes are enabled by
    // the magnetic contribution in that filling, and the links have to lock them after that.
    ui.patternFileName->setCurrentIndex(0);
    ui.patternFileName->setCurrentIndex(1);
    ui.patternPhase->setCurrentIndex(0);
    for (const QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(FitPatternsTest, ResolutionCurveFollowsTheWidthBoxes)
{
    open(false, [](FitTestHost& m) { makeCubic(*m.phases[0], 4.12); });
    load(file(QStringLiteral("a.qvx")));
    fit->ui->patternPhase->setCurrentIndex(0);
    Ui::Fit_window& ui = *fit->ui;
    ui.u->setValue(0.3);
    ui.v->setValue(-0.2);
    ui.w->setValue(0.1);
    ui.Ig->setValue(0.01);
    // The magnetic increments are set to zero so that the magnetic widths equal the nuclear ones
    // and one curve is enough.
    for (QDoubleSpinBox* b : {ui.deltaU, ui.deltaV, ui.deltaW, ui.IgMag})
        b->setValue(0.0);
    // Opens the resolution plot through the menu and returns its plot, or null if there is no
    // entry or not exactly one window. Earlier plot windows are deleted first, so that the one
    // found is new; a plot pointer from an earlier call is no longer valid after that and has to
    // be replaced by the result.
    auto plotWindow = [&]() -> CustomPlotZoom* {
        for (Maps_projections* m : fit->findChildren<Maps_projections*>())
            delete m;
        emit ui.labelSection10->customContextMenuRequested(QPoint(1, 1));
        QAction* a = menuAction(ui.labelSection10, {QStringLiteral("Plot FWHM vs. 2") + QChar(0x03b8)});
        if (!a) return nullptr;
        a->trigger();
        closeMenus(ui.labelSection10);
        const auto windows = fit->findChildren<Maps_projections*>();
        if (windows.size() != 1) return nullptr;
        EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Resolution curve"));
        EXPECT_TRUE(windows[0]->isVisible());
        return windows[0]->findChild<CustomPlotZoom*>();
    };
    const PowderPattern* p = shown();
    CustomPlotZoom* plot = plotWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->graphCount(), 1);
    EXPECT_FALSE(plot->legend->visible());
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("2") + QChar(0x03b8) + QStringLiteral(" (deg)"));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("FWHM (deg)"));
    EXPECT_EQ(plot->yAxis->range().lower, 0.0);
    QCPGraph* g = plot->graph(0);
    ASSERT_EQ(g->dataCount(), p->x.size());
    // The first, one middle and the last point are compared: index 0 is 10°, 400 is 30° and 1600
    // is 90°. The curve has one point for each data point of the pattern.
    for (int i : {0, 400, p->x.size() - 1}) {
        const double tth = p->x[i];
        EXPECT_DOUBLE_EQ(g->data()->at(i)->key, tth);
        EXPECT_NEAR(g->data()->at(i)->value, caglioti(tth, 0.3, -0.2, 0.1, 0.01), 1e-12);
    }
    EXPECT_GE(plot->yAxis->range().upper, caglioti(p->x.last(), 0.3, -0.2, 0.1, 0.01));
    // A magnetic width term adds the second curve and the legend.
    ui.deltaU->setValue(0.05);
    ui.IgMag->setValue(0.02);
    plot = plotWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->graphCount(), 2);
    EXPECT_TRUE(plot->legend->visible());
    EXPECT_EQ(plot->graph(1)->name(), QStringLiteral("magnetic"));
    const double tth = p->x[300];
    EXPECT_NEAR(plot->graph(1)->data()->at(300)->value, caglioti(tth, 0.35, -0.2, 0.1, 0.03), 1e-12);
    // A width set whose square-root argument turns negative leaves a gap, not a number.
    ui.w->setValue(-5.0);
    plot = plotWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(std::isnan(plot->graph(0)->data()->at(0)->value));
    EXPECT_TRUE(std::isfinite(plot->yAxis->range().upper));
}

TEST_F(FitPatternsTest, ZoomRangeAndDataViewer)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    load(file(QStringLiteral("b.qvx")));
    CustomPlotZoom* plot = fit->ui->patternPlot;
    plot->xAxis->setRange(12.5, 34.0);
    plot->yAxis->setRange(-20.0, 640.0);
    // Only "x" names the x axis; another word gives the range of the y axis.
    EXPECT_EQ(fit->getPatternPlotZoomRange(QStringLiteral("x")), PowderPattern::Range(12.5, 34.0));
    EXPECT_EQ(fit->getPatternPlotZoomRange(QStringLiteral("y")), PowderPattern::Range(-20.0, 640.0));
    EXPECT_EQ(fit->getPatternPlotZoomRange(QStringLiteral("anything")), PowderPattern::Range(-20.0, 640.0));
    // The settings dialog's options reach every pattern through the main window; the redraw keeps the zoom.
    main->setFitPatternOptions({true, true, 7, 1});
    for (const PowderPattern* q : fit->session->patterns()) {
        EXPECT_EQ(q->peakProfileRange, 7);
        EXPECT_EQ(q->calcPatternExcluded, 1);
        EXPECT_TRUE(q->constrainPropagationVector);
    }
    // The zoom set at the start differs from the full range of the data, so a redraw that fitted
    // the axes again would show here.
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 12.5);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 34.0);
    EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, 640.0);
    // The viewer shows the selected row's pattern, or the first without a selection.
    fit->ui->loadedPatterns->setCurrentRow(1);
    fit->ui->viewPattern->click();
    auto* view = qobject_cast<ViewData*>(fit->viewDataWindow.data());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->kind, "pattern");
    EXPECT_EQ(view->index, 1);
    const PowderPattern* p = fit->session->patterns()[1];
    auto* table = view->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), p->x.size());
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("counts"));
    // The table shows six significant digits, so the expected text is made with the same format
    // and not compared as a number.
    EXPECT_EQ(table->item(7, 0)->text(), QString::number(p->x[7], 'g', 6));
    EXPECT_EQ(table->item(7, 1)->text(), QString::number(p->y[7], 'g', 6));
    // Row -1 clears the selection, and the viewer then falls back to the first pattern, index 0.
    fit->ui->loadedPatterns->setCurrentRow(-1);
    fit->ui->viewPattern->click();
    auto* second = qobject_cast<ViewData*>(fit->viewDataWindow.data());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, view);
    EXPECT_EQ(second->index, 0);
}

TEST_F(FitPatternsTest, AcceptKeepsBackgroundPointsAndExcludedRegions)
{
    open();
    load(file(QStringLiteral("a.qvx")));
    CustomPlotZoom* plot = fit->ui->patternPlot;
    plot->xAxis->setRange(10, 90);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
    fit->ui->bgrSelect->click();
    for (double x : {70.0, 20.0, 45.0})
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, pixel(x, 100));
    fit->ui->bgrSelect->click();
    fit->ui->excludedRegionsSelect->click();
    plot->xAxis->setRange(10, 90);
    plot->replot();
    send(plot, QEvent::MouseButtonPress, pixel(30, 500), Qt::LeftButton, Qt::LeftButton);
    send(plot, QEvent::MouseMove, pixel(33, 500), Qt::NoButton, Qt::LeftButton);
    send(plot, QEvent::MouseMove, pixel(36, 500), Qt::NoButton, Qt::LeftButton);
    send(plot, QEvent::MouseButtonRelease, pixel(36, 500), Qt::LeftButton, Qt::NoButton);
    fit->ui->excludedRegionsSelect->click();
    const PowderPattern* p = shown();
    ASSERT_EQ(p->backgroundX.size(), 3);
    ASSERT_EQ(p->excludedRegions.size(), 1);
    // The working lists are copied before Accept, so that the comparison stands on what was there
    // before and not on lists the window may still change.
    const QVector<double> points = p->backgroundX, counts = p->backgroundCounts;
    const PowderPattern::Range region = p->excludedRegions[0];
    bool accepted = false;
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    ASSERT_TRUE(accepted);
    ASSERT_EQ(main->powderPatterns.size(), 1u);
    const PowderPattern* kept = main->powderPatterns[0];
    // The points are kept twice in the model: in the stored lists, which the next opening reads,
    // and in the working list. Both have to hold the clicked values in full.
    EXPECT_EQ(kept->storedBackgroundX, points);
    EXPECT_EQ(kept->storedBackgroundCounts, counts);
    EXPECT_EQ(kept->storedExcludedRegions, QVector<PowderPattern::Range>({region}));
    EXPECT_EQ(kept->backgroundX, points);
    // The next opening rebuilds the working lists from the stored ones.
    fitfixture::answering([this] { main->fitWindow->close(); });
    // The closed window has to be really gone before a new one is opened on the same host, and
    // `fit` is set anew from that opening because the old pointer is no longer valid.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    const PowderPattern* again = fit->session->patterns()[0];
    EXPECT_EQ(again->backgroundX, points);
    EXPECT_EQ(again->excludedRegions, QVector<PowderPattern::Range>({region}));
    EXPECT_EQ(fit->ui->bgrTable->rowCount(), 3);
    EXPECT_EQ(fit->ui->exclTable->rowCount(), 1);
}

TEST_F(FitPatternsTest, SampleFilePointsSurviveTheOpening)
{
    // A sample file's reader fills the working lists only.
    open(true, [](FitTestHost& m) {
        // The stored lists are emptied so that the points exist in the working lists only. The
        // opening normally rebuilds the working lists from the stored ones, and an empty stored
        // list must not wipe out points that came from a file.
        for (PowderPattern* p : m.powderPatterns) {
            p->storedBackgroundX.clear();
            p->storedBackgroundCounts.clear();
            p->storedBackgroundFlags.clear();
            p->storedExcludedRegions.clear();
            p->backgroundType = 0;
            p->backgroundX = {20, 50, 80};
            p->backgroundCounts = {100, 100, 100};
            p->backgroundFlags = {0, 0, 0};
            p->excludedRegions = {{40, 42}};
        }
    });
    ASSERT_FALSE(fit->session->patterns().empty());
    fit->ui->patternFileName->setCurrentIndex(0);
    const PowderPattern* p = shown();
    EXPECT_EQ(p->backgroundX, QVector<double>({20, 50, 80}));
    EXPECT_EQ(p->excludedRegions.size(), 1);
    EXPECT_EQ(fit->ui->bgrTable->rowCount(), 3);
}

} // namespace

namespace {

// Every fit flag of the phases cleared, so that a run refines only what a test ticks.
void holdEveryPhaseParameter(FitTestHost& m)
{
    // The form factors and the number of data sets decide which parameters the vector holds. Left
    // out here, their flags would not be part of it and would stay as they are.
    // buildParameterVector() and writeParameterVector() have to get the same options, since the
    // position of a value follows from them.
    fitparams::LayoutOptions o;
    o.formFactors = true;
    o.dataSets = int(m.phases.front()->scale.size());
    const fitparams::ParameterVector v = fitparams::buildParameterVector(m.phasePointers(), o);
    const Eigen::VectorXi none = Eigen::VectorXi::Zero(v.values.size());
    QString why;
    // The values go back exactly as they were read, and only the flags change, to zeros of the
    // same length.
    ASSERT_TRUE(fitparams::writeParameterVector(m.phasePointers(), o, v.values, &none, &why))
        << why.toStdString();
}

} // namespace

// The first pattern loaded carries the whole weight, so Fit runs at once; the scale it refines survives
// the next edit in the tab, comes back in the panel after an undo (Accept stays enabled), and is what
// Accept hands to the main window, with every digit.
TEST_F(FitPatternsTest, RefinedScaleSurvivesTheNextEditUndoAndAccept)
{
    // The model is a small one with no phase parameter ticked, so the scale ticked below is the
    // only value the fit refines.
    open(
        false,
        [](FitTestHost& m) {
            fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment);
            holdEveryPhaseParameter(m);
        },
        false);
    load(file(QStringLiteral("a.qvx")));
    EXPECT_DOUBLE_EQ(fit->ui->weightPatterns->value(), 1.0);
    EXPECT_TRUE(fit->ui->fitButton->isEnabled());
    fit->ui->powderScale->setValue(0.5);
    ASSERT_DOUBLE_EQ(shown()->scale, 0.5);
    fit->ui->powderScale_fit->setChecked(true);
    const auto runFit = [this] {
        const QStringList boxes =
            fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    };
    runFit();
    ASSERT_EQ(fit->fitCount(), 1) << fit->ui->textEdit->toPlainText().right(600).toStdString();
    const double refined = shown()->scale;
    // The scale has to move away from its start, or the later comparisons with 0.5 and with the
    // refined value could not tell one from the other.
    ASSERT_GT(std::abs(refined - 0.5), 1e-3);
    EXPECT_TRUE(fit->ui->powderScale->value() != 0.5);
    // A small edit of another value makes the tab read its boxes again. The scale box holds a
    // rounded number, and this reading must not put it in place of the refined one; the exact
    // comparison below would show it.
    const auto editZeroShift = [this] { fit->ui->zeroShift->setValue(fit->ui->zeroShift->value() + 0.001); };
    editZeroShift();
    EXPECT_EQ(shown()->scale, refined);

    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    EXPECT_EQ(fit->fitCount(), 0);
    EXPECT_EQ(shown()->scale, 0.5);
    EXPECT_DOUBLE_EQ(fit->ui->powderScale->value(), 0.5);
    // After the undo the window is back at the values typed before the fit, and these can still be
    // accepted.
    EXPECT_TRUE(fit->ui->acceptButton->isEnabled());

    runFit();
    ASSERT_EQ(fit->fitCount(), 1);
    const double again = shown()->scale;
    // The edit is made once more before Accept, so that what arrives in the main window has gone
    // through both the fit and a later reading of the panel.
    editZeroShift();
    bool accepted = false;
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    ASSERT_TRUE(accepted);
    ASSERT_EQ(main->powderPatterns.size(), 1u);
    EXPECT_EQ(main->powderPatterns[0]->scale, again);
}

// A pattern whose counts ask for a pattern scale beyond what the panel's box and the sample file keep
// (1e7): the fit holds the scale at the end with a line in the log, the box shows it, Accept hands it to the
// model, and the model saves and opens again with it.
TEST_F(FitPatternsTest, AScaleBeyondThePanelIsHeldWithALineAcceptedSavedAndOpenedAgain)
{
    open(
        false,
        [](FitTestHost& m) {
            MagMode& p = *m.phases[0];
            fitrundata::makeFerromagnet(p, fitrundata::kStartMoment);
            // A faint phase: its intensities a millionth of the ferromagnet's.
            for (AtomInfo* a : p.sites)
                a->occupancy = 1e-3;
            for (AtomInfo* a : p.cellAtoms)
                a->occupancy = 1e-3;
            for (auto& list : p.magneticCellAtoms)
                for (AtomInfo* a : list)
                    a->occupancy = 1e-3;
            holdEveryPhaseParameter(m);
        },
        false);
    // The synthetic pattern of the other tests a million times as bright.
    const QString path = dir.filePath(QStringLiteral("bright.qvx"));
    // A million times the counts on a phase a millionth as strong asks for a scale about 1e12
    // times the usual one, far beyond the end of 1e7 whatever the exact result is. The start of
    // 5e6 below is still inside the range.
    ASSERT_TRUE(syntheticpatterns::write(path, 10.0, 90.0, 0.05, 1e8,
                                         {{30, 5e8, 0.1}, {45, 8e8, 0.12}, {60, 3e8, 0.15}}));
    load(path);
    fit->ui->powderScale->setValue(5e6);
    fit->ui->powderScale_fit->setChecked(true);
    const QStringList boxes =
        fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(fit->fitCount(), 1) << fit->ui->textEdit->toPlainText().right(600).toStdString();
    const double end = settingranges::patternScale.hi;
    // The refined value is taken out of the log line, so that the test can show that it lay beyond
    // the end without fixing its digits.
    const QRegularExpressionMatch said =
        QRegularExpression(
            QStringLiteral("refined to (\\S+), beyond the values the model keeps: it is held at 1e\\+07\\."))
            .match(fit->ui->textEdit->toPlainText());
    ASSERT_TRUE(said.hasMatch()) << fit->ui->textEdit->toPlainText().right(600).toStdString();
    EXPECT_GT(said.captured(1).toDouble(), end);
    EXPECT_EQ(shown()->scale, end);
    EXPECT_EQ(fit->ui->powderScale->value(), end);

    bool accepted = false;
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    ASSERT_TRUE(accepted);
    ASSERT_EQ(main->powderPatterns.size(), 1u);
    EXPECT_EQ(main->powderPatterns[0]->scale, end);
    // Saved and opened again as the reader takes it, the held value whole.
    SampleFile back;
    const SampleFileResult r = reopened(*main, back);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(back.powderPatterns.size(), 1u);
    EXPECT_EQ(back.powderPatterns[0]->scale, end);
}

// The eta box holds a Pearson VII exponent as far as the profile and the sample file take it (-1 to 100), a
// mixing to 2; the etaMag box the magnetic peaks' increment of eta, to a magnetic Pearson VII exponent of 100
// from a nuclear mixing of -1. A value beyond the mixing's box typed after choosing Pearson VII is the
// pattern's, and stays through Accept, saving and opening again.
TEST_F(FitPatternsTest, APearsonExponentBeyondTheMixingRangeIsKept)
{
    // The box, its function and the pattern's lists are named by pointers to members, because each
    // case opens a new window and a widget pointer from the round before would be of no use.
    struct Case
    {
        const char* name;
        CustomComboBox* Ui_Fit_window::*function;
        CustomDoubleSpinBox* Ui_Fit_window::*box;
        std::vector<double> PowderPattern::*value;
        std::vector<int> PowderPattern::*chosen;
        double maximum; // the box's with Pearson VII chosen
        const char* typed;
    } cases[] = {
        {"nuclear", &Ui_Fit_window::peakFunction, &Ui_Fit_window::eta, &PowderPattern::eta,
         &PowderPattern::peakFunction, 100.0, "3"},
        {"magnetic", &Ui_Fit_window::peakFunctionMag, &Ui_Fit_window::etaMag, &PowderPattern::etaMag,
         &PowderPattern::peakFunctionMag, 101.0, "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(false, [](FitTestHost& m) { fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment); },
             false);
        const QString path = dir.filePath(QStringLiteral("pearson.qvx"));
        ASSERT_TRUE(syntheticpatterns::write(path, 10.0, 90.0, 0.05, 100.0, {{30, 500, 0.1}}));
        load(path);
        ASSERT_NE(shown(), nullptr);
        ASSERT_TRUE(fit->ui->magneticContribution->isChecked());
        QComboBox* function = fit->ui->*c.function;
        QDoubleSpinBox* box = fit->ui->*c.box;
        // Before the choice the box ends at 2, so both typed values, 3 and 2.5, would not fit.
        // They are typed only after the function has widened the range.
        EXPECT_EQ(box->maximum(), 2.0);
        function->setFocus();
        function->setCurrentIndex(6);
        QApplication::processEvents();
        EXPECT_EQ(box->maximum(), c.maximum);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        const double typed = QString::fromLatin1(c.typed).toDouble();
        EXPECT_EQ((shown()->*c.chosen)[0], 6);
        EXPECT_EQ((shown()->*c.value)[0], typed);
        bool accepted = false;
        fitfixture::answering([&] { accepted = fit->acceptResults(); });
        ASSERT_TRUE(accepted);
        ASSERT_EQ(main->powderPatterns.size(), 1u);
        EXPECT_EQ(((*main->powderPatterns[0]).*c.value)[0], typed);
        SampleFile back;
        const SampleFileResult r = reopened(*main, back);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        ASSERT_EQ(back.powderPatterns.size(), 1u);
        EXPECT_EQ(((*back.powderPatterns[0]).*c.value)[0], typed);
        EXPECT_EQ(((*back.powderPatterns[0]).*c.chosen)[0], 6);
    }
}

// A shape value beyond the range of the peak function chosen next is not held at its end without a word:
// the change asks. Keep puts the function back with the value as typed; Switch holds it at the end, which
// Accept hands to the model and the sample file opens again with.
TEST_F(FitPatternsTest, AShapeValueBeyondTheNextFunctionsRangeAsksBeforeTheSwitch)
{
    struct Case
    {
        const char* name;
        int nuclear, magnetic;                   // the functions the value is typed under
        CustomComboBox* Ui_Fit_window::*changed; // the function changed next
        int next;
        CustomDoubleSpinBox* Ui_Fit_window::*box;
        std::vector<double> PowderPattern::*value;
        const char* typed;
        const char* says;
        double end;
        bool preset = false;      // the functions come with an instrument of the geometry menu
        bool magneticOff = false; // the magnetic contribution is unticked before the change
    } cases[] = {
        {"the exponent, to a mixing function", 6, 5, &Ui_Fit_window::peakFunction, 5, &Ui_Fit_window::eta,
         &PowderPattern::eta, "3",
         "The Pearson VII exponent m = 3 lies outside -1 to 2, the values it takes with "
         "Pseudo-Voigt.",
         2.0},
        {"the magnetic increment, to a magnetic mixing function", 5, 6, &Ui_Fit_window::peakFunctionMag, 8,
         &Ui_Fit_window::etaMag, &PowderPattern::etaMag, "50",
         "increment of the exponent, \u0394m = 50 lies outside -1 to 2, the values it takes with "
         "Pseudo-Voigt "
         "(nuclear) and Pseudo-Voigt + FCJ (magnetic).",
         2.0},
        // The increment's range follows the nuclear function too.
        {"the magnetic increment, to a nuclear mixing function", 6, 6, &Ui_Fit_window::peakFunction, 0,
         &Ui_Fit_window::etaMag, &PowderPattern::etaMag, "-50",
         "\u0394m = -50 lies outside -3 to 101, the values it takes with Gaussian (nuclear) and Pearson VII "
         "(magnetic).",
         -3.0},
        {"the exponent, by an instrument's preset", 6, 5, &Ui_Fit_window::peakFunction, 7,
         &Ui_Fit_window::eta, &PowderPattern::eta, "3",
         "The Pearson VII exponent m = 3 lies outside -1 to 2, the values it takes with TCH Pseudo-Voigt + "
         "FCJ.",
         2.0, true},
        // Unticked, the increment stays the pattern's and comes back with the contribution.
        {"the magnetic increment without the magnetic contribution", 6, 6, &Ui_Fit_window::peakFunction, 0,
         &Ui_Fit_window::etaMag, &PowderPattern::etaMag, "-50", "\u0394m = -50 lies outside -3 to 101", -3.0,
         false, true},
    };
    // Makes the change of function and answers the question it raises with the button whose text
    // begins with `answer`. The result holds one text for each box shown, so its size tells
    // whether the question came exactly once. With `preset` the function is changed through the
    // geometry menu, which has to ask in the same way.
    const auto choose = [this](const Case& c, const QString& answer) {
        const auto road = [&] {
            if (!c.preset) return (fit->ui->*c.changed)->setCurrentIndex(c.next);
            emit fit->ui->labelSection3->customContextMenuRequested(QPoint(2, 2));
            QAction* a =
                menuAction(fit->ui->labelSection3, {"Instruments", "KRN", "V4P", "high flux, PG(002)"});
            ASSERT_NE(a, nullptr);
            a->trigger();
            closeMenus(fit->ui->labelSection3);
        };
        QStringList said;
        boxesAnswered(road, [&](QMessageBox& b) {
            said << b.text() + QLatin1Char(' ') + b.informativeText();
            for (QAbstractButton* button : b.buttons())
                if (button->text().startsWith(answer)) button->click();
        });
        QApplication::processEvents();
        return said;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(
            false,
            [](FitTestHost& m) { fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment); },
            false);
        const QString path = dir.filePath(QStringLiteral("switch.qvx"));
        ASSERT_TRUE(syntheticpatterns::write(path, 10.0, 90.0, 0.05, 100.0, {{30, 500, 0.1}}));
        load(path);
        ASSERT_NE(shown(), nullptr);
        ASSERT_TRUE(fit->ui->magneticContribution->isChecked());
        // Both functions are set before the value is typed, since they decide how far the box
        // goes; in the other order the value would not be taken.
        fit->ui->peakFunction->setCurrentIndex(c.nuclear);
        fit->ui->peakFunctionMag->setCurrentIndex(c.magnetic);
        QDoubleSpinBox* box = fit->ui->*c.box;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        const double typed = QString::fromLatin1(c.typed).toDouble();
        ASSERT_EQ((shown()->*c.value)[0], typed);
        // The contribution is switched off only after the value has been typed and stored, since
        // the case is about a value no longer in use that still belongs to the pattern.
        if (c.magneticOff) fit->ui->magneticContribution->click();
        QComboBox* changed = fit->ui->*c.changed;
        const int before = changed->currentIndex();

        // Keep: the function the value belongs to, the value as typed.
        QStringList said = choose(c, QStringLiteral("Keep"));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.says))) << said[0].toStdString();
        // After Keep both functions and the value are checked, in the panel and in the pattern. A
        // refused change must leave no half of itself behind, which matters most for the preset,
        // where the function is one of several values being set.
        EXPECT_EQ(changed->currentIndex(), before);
        EXPECT_EQ(box->value(), typed);
        EXPECT_EQ((shown()->*c.value)[0], typed);
        EXPECT_EQ(shown()->peakFunction[0], c.nuclear);
        EXPECT_EQ(shown()->peakFunctionMag[0], c.magnetic);

        // Switch: the value held at the new range's end, as the question said.
        said = choose(c, QStringLiteral("Switch"));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QStringLiteral("hold the value at %1").arg(c.end)))
            << said[0].toStdString();
        EXPECT_EQ(changed->currentIndex(), c.next);
        EXPECT_EQ(box->value(), c.end);
        EXPECT_EQ((shown()->*c.value)[0], c.end);
        if (c.magneticOff) {
            // The contribution is ticked again, and the value that returns to its box has to be
            // the held one and not the one typed before the switch.
            fit->ui->magneticContribution->click();
            ASSERT_TRUE(fit->ui->magneticContribution->isChecked());
            EXPECT_EQ(box->value(), c.end);
            EXPECT_EQ((shown()->*c.value)[0], c.end);
        }
        bool accepted = false;
        fitfixture::answering([&] { accepted = fit->acceptResults(); });
        ASSERT_TRUE(accepted);
        ASSERT_EQ(main->powderPatterns.size(), 1u);
        EXPECT_EQ(((*main->powderPatterns[0]).*c.value)[0], c.end);
        SampleFile back;
        const SampleFileResult r = reopened(*main, back);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        ASSERT_EQ(back.powderPatterns.size(), 1u);
        EXPECT_EQ(((*back.powderPatterns[0]).*c.value)[0], c.end);
        // Each case opens a host of its own, so the window and host of this one are closed here
        // and not left to the end of the test.
        TearDown();
    }
}

// A phase whose overall B lies beyond what the pattern's box and the sample file keep (+-99.99): a pattern
// loaded for it starts from the end, and the box that opens says so; Accept hands the end to the model,
// which saves and opens again with it, and the phase keeps its own value.
TEST_F(FitPatternsTest, APhasesOverallBBeyondThePatternsBoxStartsThePatternAtTheEndWithAWord)
{
    // One value lies below the range and one above it, so both ends are tried.
    for (const double overall : {-150.0, 1e6}) {
        SCOPED_TRACE(overall);
        open(
            false,
            [overall](FitTestHost& m) {
                fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment);
                m.phases[0]->overallB = overall;
            },
            false);
        const QString path = dir.filePath(QStringLiteral("overall.qvx"));
        ASSERT_TRUE(syntheticpatterns::write(path, 10.0, 90.0, 0.05, 100.0, {{30, 500, 0.1}}));
        const std::vector<ShownBox> boxes = load(path);
        const double end = overall < 0 ? settingranges::patternTerm.lo : settingranges::patternTerm.hi;
        // The numbers are written in their shortest exact form, so that 99.99 appears as 99.99 and
        // not with the digits of its binary value.
        const QString word = QStringLiteral("The overall B %1 of phase 1 lies beyond the -99.99 to 99.99 the "
                                            "pattern holds: the pattern starts from %2.")
                                 .arg(QString::number(overall, 'g', QLocale::FloatingPointShortest),
                                      QString::number(end, 'g', QLocale::FloatingPointShortest));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(word)) << boxes[0].text.toStdString();
        ASSERT_NE(shown(), nullptr);
        EXPECT_EQ(shown()->Bov[0], end);
        EXPECT_EQ(fit->ui->Bov->value(), end);

        bool accepted = false;
        fitfixture::answering([&] { accepted = fit->acceptResults(); });
        ASSERT_TRUE(accepted);
        ASSERT_EQ(main->powderPatterns.size(), 1u);
        EXPECT_EQ(main->powderPatterns[0]->Bov[0], end);
        // Only the pattern's value is held at the end. Accept must not carry it back into the
        // phase, whose own value has no such limit here.
        EXPECT_EQ(main->phases[0]->overallB, overall);
        SampleFile back;
        const SampleFileResult r = reopened(*main, back);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        ASSERT_EQ(back.powderPatterns.size(), 1u);
        EXPECT_EQ(back.powderPatterns[0]->Bov[0], end);
        TearDown();
    }
}

namespace {

// The values of graph g of a plot, in order.
QVector<double> graphValues(QCustomPlot* plot, int g)
{
    QVector<double> out;
    for (auto it = plot->graph(g)->data()->constBegin(); it != plot->graph(g)->data()->constEnd(); ++it)
        out << it->value;
    return out;
}

} // namespace

// A 10 … 12° pattern holds no reflection of the ferromagnet's cell (its largest d, 5.3 Å, lies at
// 2θ = 16.3°): Fit with the scale ticked says so, with nothing ticked it says where values are ticked; the
// log, the pattern, the plot and the buttons stay as they were.
TEST_F(FitPatternsTest, AFitWithNothingToFitSaysWhyAndChangesNothing)
{
    open(
        false,
        [](FitTestHost& m) {
            fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment);
            holdEveryPhaseParameter(m);
        },
        false);
    const QString narrow = dir.filePath(QStringLiteral("narrow.qvx"));
    ASSERT_TRUE(syntheticpatterns::write(narrow, 10.0, 12.0, 0.05, 100.0, {}));
    load(narrow);
    ASSERT_NE(shown(), nullptr);
    // The state before the fit is kept here and compared after each step, because a refused fit
    // must leave no trace.
    const double scale = shown()->scale;
    const QString log = fit->ui->textEdit->toPlainText();
    const bool acceptOn = fit->ui->acceptButton->isEnabled();
    struct Step
    {
        bool scaleTicked;
        const char* says;
    };
    // The first step has a value to refine but no reflection to refine it on; the second lacks the
    // value as well. The message then names the missing tick, so that question comes before the
    // one about the reflections.
    const Step steps[] = {
        {true,
         "Warning: Powder pattern 1 (narrow.qvx) has no reflection in its range (2\u03b8 = 10 to 12\u00b0)"},
        {false, "Warning: Nothing to refine: no parameter is ticked for refinement. Tick the fit box of each "
                "value to refine, on the Phases, Atoms, Moments, Form factor, Domains or Patterns tab."},
    };
    for (const Step& step : steps) {
        fit->ui->powderScale_fit->setChecked(step.scaleTicked);
        const QStringList boxes =
            fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8(step.says))) << boxes[0].toStdString();
        EXPECT_EQ(fit->fitCount(), 0);
        EXPECT_EQ(fit->ui->textEdit->toPlainText(), log);
        EXPECT_EQ(shown()->scale, scale);
        EXPECT_EQ(fit->ui->acceptButton->isEnabled(), acceptOn);
        EXPECT_FALSE(fit->ui->undoButton->isEnabled());
        // An empty plot shows that the refusal came before anything was drawn.
        EXPECT_EQ(fit->ui->fitplot->plottableCount(), 0);
    }
}

// Fit, Accept, then Undo of the only fit: the fit tab shows the pattern again, its measured counts and its
// curve at the scale the undo restored; the counts above the background scale with it.
TEST_F(FitPatternsTest, UndoAfterAcceptShowsThePatternAtTheRestoredScale)
{
    open(
        false,
        [](FitTestHost& m) {
            fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment);
            holdEveryPhaseParameter(m);
        },
        false);
    load(file(QStringLiteral("a.qvx")));
    fit->ui->powderScale->setValue(0.5);
    fit->ui->powderScale_fit->setChecked(true);
    QStringList boxes =
        fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(fit->fitCount(), 1);
    const double refined = shown()->scale;
    ASSERT_GT(std::abs(refined - 0.5), 1e-3);
    QCustomPlot* plot = fit->ui->fitplot;
    ASSERT_EQ(plot->graphCount(), 3); // observed, calculated, difference
    // The fitted curve is copied out now, since the undo draws the plot anew and its graphs no
    // longer hold these values.
    const QVector<double> fitted = graphValues(plot, 1);
    boxes = fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(main->powderPatterns.size(), 1u);

    QTest::mouseClick(fit->ui->undoButton, Qt::LeftButton);
    EXPECT_EQ(fit->fitCount(), 0);
    const PowderPattern* p = shown();
    EXPECT_EQ(p->scale, 0.5);
    ASSERT_EQ(plot->graphCount(), 3);
    EXPECT_EQ(graphValues(plot, 0), p->y);
    const QVector<double> restored = graphValues(plot, 1);
    ASSERT_EQ(restored.size(), fitted.size());
    ASSERT_EQ(p->backgroundCurve.size(), fitted.size());
    int peakPoints = 0;
    for (int i = 0; i < fitted.size(); ++i) {
        const double bg = p->backgroundCurve[i], above = fitted[i] - bg;
        // Where the curve lies less than one count above the background there is nothing to scale,
        // and the comparison would only measure rounding.
        if (above < 1.0) continue;
        ++peakPoints;
        // The background is not refined, so it is the same in both curves, and the part above it
        // is proportional to the scale. If the fit had ended at 2, a point 400 above the
        // background would have to come back at 400 * 0.5 / 2 = 100 above it.
        EXPECT_NEAR(restored[i] - bg, above * 0.5 / refined, 1e-4 * above) << i;
    }
    // Guards against a loop that skipped the points and compared nothing.
    EXPECT_GT(peakPoints, 10);
}

// A pattern whose wavelength box holds 0 cannot be calculated: a fit and an Accept refuse with the box
// named, and the model keeps its patterns as they were; with a wavelength typed again both go through.
TEST_F(FitPatternsTest, APatternWithoutAWavelengthIsNeitherFittedNorAccepted)
{
    open(
        false,
        [](FitTestHost& m) {
            fitrundata::makeFerromagnet(*m.phases[0], fitrundata::kStartMoment);
            holdEveryPhaseParameter(m);
        },
        false);
    load(file(QStringLiteral("plain.qvx")));
    ASSERT_NE(shown(), nullptr);
    fit->ui->powderScale_fit->setChecked(true);
    const double lambda = fit->ui->lambda1->value();
    ASSERT_GT(lambda, 0.0);
    // The box takes 0 and passes it to the pattern; the refusal comes at the fit and at Accept,
    // not at the typing.
    fit->ui->lambda1->setValue(0);
    ASSERT_EQ(shown()->lambda, 0.0);
    const QString says =
        QString::fromUtf8("Warning: Powder pattern 1 (plain.qvx) has no wavelength: type a positive one into its "
                          "\u03bb1 box on the Patterns tab.");
    QStringList boxes = fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    EXPECT_EQ(boxes, QStringList{says});
    EXPECT_EQ(fit->fitCount(), 0);
    bool accepted = true;
    boxes = fitfixture::answering([&] { accepted = fit->acceptResults(); });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(boxes, QStringList{says});
    // The host started without a pattern, so an empty list means that the refused Accept handed
    // nothing over.
    EXPECT_TRUE(main->powderPatterns.empty());

    fit->ui->lambda1->setValue(lambda);
    boxes = fitfixture::answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(fit->fitCount(), 1);
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    EXPECT_TRUE(accepted);
    ASSERT_EQ(main->powderPatterns.size(), 1u);
    EXPECT_EQ(main->powderPatterns.front()->lambda, lambda);
}

namespace {
// A synthetic pattern of 3,100 rows (row k on line k + 5, after the five header lines) with the rows of
// `replace` put in place.
QString patternWith(const QString& path, const std::map<int, QByteArray>& replace)
{
    // From 10 to 164.95 in steps of 0.05 there are 154.95 / 0.05 + 1 = 3100 rows.
    EXPECT_TRUE(syntheticpatterns::write(path, 10.0, 164.95, 0.05, 100.0, {{30, 500, 0.1}, {60, 300, 0.15}}));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    // The text ends with a line break, so the split gives one empty piece after the five header
    // lines and the 3,100 rows.
    EXPECT_EQ(lines.size(), 5 + 3100 + 1);
    for (const auto& [row, text] : replace)
        lines[4 + row] = text;
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n'));
    return path;
}
} // namespace

// A pattern whose data end at row 100 of 3,100, and one with sigma 0 and a negative sigma: each loads
// with what it holds, and one warning at load says where the data end, or which points the fit refuses.
TEST_F(FitPatternsTest, LoadSaysWhereTheDataEndAndWhichSigmasTheFitRefuses)
{
    open();
    fit->ui->instrType->setCurrentIndex(0);
    const struct
    {
        const char* file;
        std::map<int, QByteArray> rows;
        int points;
        QStringList told;
    } cases[] = {
        {"cut.qvx",
         {{100, "          nan      120.000       10.954"}},
         99,
         {"cut.qvx was read, but:",
          "line 105: \"nan      120.000       10.954\" holds no x, counts and sigma; "
          "the data end here: 99 points were read (lines 6 to 104)"}},
        {"sigma.qvx",
         {{10, "       10.450      120.000        0.000"}, {20, "       10.950      120.000       -3.000"}},
         3100,
         {"sigma.qvx was read, but:", "line 15: sigma 0; kept as read, and the fit refuses such points",
          "line 25: a negative sigma (-3); kept as read, and the fit refuses such points"}},
    };
    // Patterns stay in the session from one case to the next, so the expected number grows with
    // each load.
    std::size_t loaded = 0;
    for (const auto& c : cases) {
        const QString path = patternWith(dir.filePath(c.file), c.rows);
        const fitfixture::FileAnswers files({path});
        // The button is clicked directly with a single answer for the file question, since each
        // case is one load with one warning.
        const std::vector<ShownBox> boxes = boxesShownBy([this] { fit->ui->loadPatternDat->click(); });
        ASSERT_EQ(boxes.size(), 1u) << c.file;
        EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
        for (const QString& part : c.told)
            EXPECT_TRUE(boxes[0].text.contains(part)) << c.file << ": " << qPrintable(boxes[0].text);
        ASSERT_EQ(fit->session->patterns().size(), ++loaded);
        const PowderPattern* p = fit->session->patterns().back();
        EXPECT_EQ(p->x.size(), c.points) << c.file;
    }
    const PowderPattern* p = fit->session->patterns().back();
    // Rows 10 and 20 of the file are points 9 and 19. Their sigmas are kept as read, since the
    // warning promises that nothing was altered.
    EXPECT_EQ(p->sigma[9], 0.0);
    EXPECT_EQ(p->sigma[19], -3.0);

    // A whole file loads without a word.
    const fitfixture::FileAnswers files({file(QStringLiteral("whole.qvx"))});
    EXPECT_TRUE(boxesShownBy([this] { fit->ui->loadPatternDat->click(); }).empty());
    EXPECT_EQ(fit->session->patterns().size(), 3u);
}
