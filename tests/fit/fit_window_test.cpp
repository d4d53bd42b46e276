// The fit window on its own: the wiring of its parameter families, the header menus, the theme's icons,
// the one-phase tab set, the layout kept in the settings store and the picking-rules document.
#include "fit/fit_theme.h"
#include "fit/fit_wiring.h"
#include "fit/picking_rules.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "widgets/customwidgets.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Owns the host and keeps a plain pointer to the window opened on it. The window is closed and its
// deferred deletion delivered before the host goes.
struct FitWindowTest : ::testing::Test
{
    std::unique_ptr<FitTestHost> main;
    FitWindowUnderTest* fit = nullptr;
    // With false the model has a single phase, with true it has three. The settings are emptied
    // first, so a test that needs stored values must not come through here after writing them.
    void open(bool fullModel)
    {
        clearTestSettings();
        main = fitfixture::host(fullModel);
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
    }
    void TearDown() override
    {
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    // Gives null when no child has both this name and this type.
    template <class W> W* get(const char* name) { return fit->findChild<W*>(QLatin1String(name)); }
};

// An edit of a widget as a person makes it.
void edit(QObject* w)
{
    // Picks a value that differs from the present one, because Qt's change signals are not emitted
    // when the same value is set. In a range of 0 to 10 a value of 3 goes to 10, and 10 goes to 0.
    // A combo box moves to the next entry and wraps round, so it needs at least two.
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
        d->setValue(d->value() == d->maximum() ? d->minimum() : d->maximum());
    else if (auto* i = qobject_cast<QSpinBox*>(w))
        i->setValue(i->value() == i->maximum() ? i->minimum() : i->maximum());
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->toggle();
    else if (auto* b = qobject_cast<QComboBox*>(w))
        b->setCurrentIndex((b->currentIndex() + 1) % b->count());
}

TEST_F(FitWindowTest, AfterOnOnOffOnEveryEditRunsItsSlotOnce)
{
    open(false);
    // Connecting twice must not stack connections, and one disconnect must take them all away. A
    // connection left over would make a single edit count 2 in the loop below.
    fit->connect_signals(true);
    fit->connect_signals(false);
    fit->connect_signals(true);
    fit->connect_patternSignals(true);
    fit->connect_MPsignals(true);
    // These widgets belong to the crystal model and to the form factor panel, so one edit of them
    // has to raise both signals, each once.
    const QStringList shared = {"expansionType", "orbitalType", "radialType",
                                "localtheta",    "localphi",    "localchi"};
    QSignalSpy model(fit, &Fit_window::crystalModelEdited), pattern(fit, &Fit_window::patternEdited),
        panel(fit, &Fit_window::formFactorPanelEdited);
    // A list of widget names together with the spy that their edits must reach.
    struct Family
    {
        const QStringList& names;
        QSignalSpy& spy;
    };
    for (const Family& f :
         {Family{fitwiring::crystalModelNames(), model}, Family{fitwiring::patternNames(), pattern},
          Family{fitwiring::formFactorPanelNames(), panel}}) {
        for (const QString& name : f.names) {
            QObject* w = fit->findChild<QObject*>(name);
            ASSERT_NE(w, nullptr) << name.toStdString();
            // All three spies are emptied for each widget, so that the counts below belong to this
            // one edit.
            model.clear();
            pattern.clear();
            panel.clear();
            // With fewer than two entries the edit could not change the index and no signal would
            // come.
            if (auto* c = qobject_cast<QComboBox*>(w); c && c->count() < 2) c->addItems({"one", "two"});
            edit(w);
            // A count of 0 means the widget is not wired to its family, a count of 2 that it is
            // wired twice.
            EXPECT_EQ(f.spy.count(), 1) << name.toStdString();
            if (shared.contains(name)) {
                EXPECT_EQ(model.count(), 1) << name.toStdString();
                EXPECT_EQ(panel.count(), 1) << name.toStdString();
            }
        }
    }
    // The loop walks just the names that are listed, so a name dropped from a list would pass
    // unnoticed without these sizes. Adding a widget to a family means raising its number here.
    EXPECT_EQ(fitwiring::crystalModelNames().size(), 135);
    EXPECT_EQ(fitwiring::patternNames().size(), 116);
    EXPECT_EQ(fitwiring::formFactorPanelNames().size(), 16);
}

TEST_F(FitWindowTest, ADisconnectedFamilyIgnoresWritesAndRowWidgetsJoinTheCycle)
{
    open(false);
    QTableWidget* table = fit->ui->atomFitTable;
    fit->connect_signals(false);
    fit->atomRows.resize(1, std::vector<paramtable::Range>(paramtable::AtomColumnCount - 1));
    QSignalSpy model(fit, &Fit_window::crystalModelEdited);
    // A person's edits of a row while the family is disconnected, and a write of a named box.
    ASSERT_TRUE(fitfixture::answering([&] { EXPECT_TRUE(fitfixture::typeIntoCell(table, 0, 1, "0.5")); }).isEmpty());
    ASSERT_TRUE(fitfixture::toggleCellCheck(table, 0, 1));
    // Stands for the named widgets of the form, as the two edits before it stand for the cells of
    // a row. Neither kind may report while the family is off.
    fit->ui->x11->setValue(1.5);
    EXPECT_EQ(model.count(), 0);
    fit->connect_signals(true);
    fit->connect_signals(true);
    fitfixture::answering([&] { EXPECT_TRUE(fitfixture::typeIntoCell(table, 0, 1, "0.25")); });
    ASSERT_TRUE(fitfixture::toggleCellCheck(table, 0, 1));
    // One for the typed value and one for the toggled check. If the second connect had doubled the
    // wiring, this would be 4.
    EXPECT_EQ(model.count(), 2);
    // Writes through the rows are no edits.
    fit->atomRows.setValue(0, paramtable::AtomX, 0.125);
    fit->atomRows.setFlag(0, paramtable::AtomX, true);
    EXPECT_EQ(model.count(), 2);
}

TEST_F(FitWindowTest, CheckAllTicksTheEnabledVisibleFlagsOfTheColumnOnly)
{
    open(false);
    QTableWidget* table = fit->ui->atomFitTable;
    fit->connect_signals(false);
    // Rows of the test's own instead of the phase's.
    fit->atomRows.resize(0, {});
    // Emptied and then built anew, so no value or flag of the phase's atoms is left. Row 0 stays
    // as it is, row 1 is disabled, row 2 gets hidden and row 3 is ticked beforehand.
    fit->atomRows.resize(4, std::vector<paramtable::Range>(paramtable::AtomColumnCount - 1));
    const int occ = paramtable::AtomOcc;
    fit->atomRows.setEnabled(1, occ, false);
    fit->atomRows.setFlag(3, occ, true);
    // The table has to be on a shown, current page, so that its header is laid out and the point
    // computed below falls into the right section.
    fit->ui->tabWidget->insertTab(1, fit->atomsTab, QStringLiteral("Atoms"));
    fit->ui->tabWidget->setCurrentWidget(fit->atomsTab);
    fit->show();
    QCoreApplication::processEvents();
    table->hideRow(2);
    // Connected once the rows are ready, so that preparing them is not counted as edits.
    fit->connect_signals(true);
    QSignalSpy model(fit, &Fit_window::crystalModelEdited);
    QHeaderView* header = table->horizontalHeader();
    // A point 2 pixels inside section 5, the occupancy column as the texts of the menu confirm.
    const QPoint at(header->sectionViewportPosition(5) + 2, 2);
    emit header->customContextMenuRequested(at);
    QMenu* menu = table->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("check all occ"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("uncheck all occ"));
    // Row 0 is the one flag that can change here: 1 is disabled, 2 is hidden and 3 was ticked
    // before.
    fitfixture::answering([&] { menu->actions()[0]->trigger(); });
    EXPECT_TRUE(fit->atomRows.flag(0, occ));
    EXPECT_FALSE(fit->atomRows.flag(1, occ)); // disabled
    EXPECT_FALSE(fit->atomRows.flag(2, occ)); // hidden
    EXPECT_TRUE(fit->atomRows.flag(3, occ));
    EXPECT_FALSE(fit->atomRows.flag(0, paramtable::AtomB)); // another column
    EXPECT_EQ(model.count(), 1); // one read-back for the flags that changed
    menu->close();
    // No menu on the row-label column, nor on the domain table's symmetry column.
    using Column = std::pair<QTableWidget*, int>;
    for (auto [t, column] : {Column{table, 0}, Column{fit->ui->domainTable, 1}}) {
        // Counted before and after, because the menu closed above may still be a child of its
        // table.
        const int before = int(t->findChildren<QMenu*>().size());
        emit t->horizontalHeader()->customContextMenuRequested(
            QPoint(t->horizontalHeader()->sectionViewportPosition(column) + 1, 2));
        EXPECT_EQ(int(t->findChildren<QMenu*>().size()), before);
    }
}

TEST_F(FitWindowTest, DarkIconsByAccentAndEveryIconIsInTheResources)
{
    int darkInRed = 0, darkInBlue = 0;
    for (const fittheme::PlotButton& b : fittheme::plotButtons()) {
        // Adds 1 for each button whose path ends in the dark variant. In Blue a single icon has
        // one, in Red eight do, so the choice depends on the accent and not on the dark switch
        // alone.
        darkInRed += fittheme::iconPath(b, "Red", true).endsWith("_dark.png");
        const QString blue = fittheme::iconPath(b, "Blue", true);
        if (blue.endsWith("_dark.png")) {
            ++darkInBlue;
            EXPECT_EQ(blue, QStringLiteral(":/resources/icons/Blue/icon_bgr_dark.png"));
        }
        EXPECT_FALSE(fittheme::iconPath(b, "Red", false).contains("_dark"));
        // Seven accents in two themes make 14 paths per button. They are looked up in the
        // compiled-in resources, so an icon missing from there is named here.
        for (const char* accent : {"Blue", "Red", "Green", "Orange", "Purple", "Pink", "Yellow"})
            for (bool dark : {false, true})
                EXPECT_TRUE(QFile::exists(fittheme::iconPath(b, accent, dark)))
                    << fittheme::iconPath(b, accent, dark).toStdString();
    }
    EXPECT_EQ(darkInRed, 8);
    EXPECT_EQ(darkInBlue, 1);
    open(false);
    fit->setStylesheet("Red", true);
    // A path that exists can still hold no usable picture, so the icons set on the real buttons
    // are drawn at 24 x 24 too.
    for (const fittheme::PlotButton& b : fittheme::plotButtons())
        EXPECT_FALSE(get<QPushButton>(b.name)->icon().pixmap(24, 24).isNull()) << b.name;
    EXPECT_TRUE(fit->darkMode);
    // Called on the main window this time: the open fit window has to follow its theme without a
    // call of its own.
    main->setStylesheet("Blue", false);
    EXPECT_FALSE(fit->darkMode);
}

TEST_F(FitWindowTest, OnePhaseHidesThePhasesPageAndKeepsAHiddenVolumeOfOne)
{
    open(false);
    for (int i = 0; i < fit->ui->tabWidget->count(); ++i)
        EXPECT_NE(fit->ui->tabWidget->tabText(i), QStringLiteral("Phases"));
    EXPECT_EQ(fit->ui->selectedPhase->count(), 1);
    EXPECT_EQ(fit->ui->selectedPhase->itemText(0), QStringLiteral("phase 1"));
    // The volume entry exists even with one phase, at 1 and out of sight, so code that goes
    // through the phases finds a value for it.
    ASSERT_EQ(fit->phaseVolume.size(), 1u);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[0]->value(), 1.0);
    EXPECT_FALSE(fit->phaseVolume[0]->isVisible());
}

TEST_F(FitWindowTest, SeveralPhasesFillThePhaseTable)
{
    open(true);
    bool phasesShown = false;
    for (int i = 0; i < fit->ui->tabWidget->count(); ++i)
        phasesShown |= fit->ui->tabWidget->tabText(i) == QStringLiteral("Phases");
    EXPECT_TRUE(phasesShown);
    EXPECT_EQ(fit->ui->phaseTable->rowCount(), 3);
    ASSERT_EQ(fit->phaseVolume.size(), 3u);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[0]->value(), 0.6); // the first phase's own fraction, not 1
    EXPECT_DOUBLE_EQ(fit->phaseVolume[1]->value(), 0.3);
    EXPECT_FALSE(fit->phaseVolume[0]->isEnabled());
    QTableWidget* t = fit->ui->phaseTable;
    // The table is just as high as its rows need: with a header of 24 and rows of 30 pixels that
    // is 24 + 90 + 2 = 116.
    EXPECT_EQ(t->maximumHeight(), t->horizontalHeader()->height() + 3 * t->rowHeight(0) + 2);
}

TEST_F(FitWindowTest, TheLayoutSurvivesReopeningAndARestart)
{
    open(false);
    // Shown and laid out, as a person sees it: the least size it keeps is then its own.
    fit->show();
    QApplication::processEvents();
    const QSize stored = sizeWithinScreen(*fit);
    // If the chosen size were the one the window opens with, the check after the restart would
    // pass without anything being stored.
    ASSERT_NE(stored, fit->size()) << "the case is meaningful: not the first-open size";
    fit->resize(stored);
    fit->move(40, 50);
    fit->ui->splitter_4->setSizes({300, 500});
    // Taken before closing, since the window is deleted afterwards and nothing could be read from
    // it.
    const QByteArray state = fit->ui->splitter_4->saveState();
    const QSize closedAt = fit->size();
    fitfixture::answering([this] { fit->close(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The host must have let go of the closed window, or a later opening would meet a pointer to a
    // deleted object.
    EXPECT_EQ(main->fitWindow, nullptr);
    {
        QSettings s;
        EXPECT_EQ(s.value("Quorvex/FWsize").toSize(), closedAt);
        EXPECT_EQ(s.value("Quorvex/FWpowderPatternSplitterState").toByteArray(), state);
    }
    // Built directly and not through open(), which would empty the store and with it the size and
    // the splitter state under test.
    main = fitfixture::host(false); // a restart: a new main window on the same store
    fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    fit->show();
    QApplication::processEvents();
    // Also once its pages have settled at the first show (they grew the window to the screen's height).
    EXPECT_EQ(fit->size(), stored);
    EXPECT_EQ(fit->ui->splitter_4->saveState(), state);
}

// The first opening asks for a size within a 1600 x 900 screen less a window manager's frame (it asked for
// 1304 x 980, its title bar off a 900-px screen), and the least size of every tab, on both models, fits there too.
TEST_F(FitWindowTest, AFirstOpeningHasTheFormsSizeAndAStoredPlaceOffScreenIsBroughtBack)
{
    // Leaves 1588 x 860 for the window, so a first size of 1280 x 820 fits with 40 pixels of
    // height to spare.
    const QSize room = QSize(1600, 900) - QSize(12, 40), firstOpen(1280, 820);
    EXPECT_LE(firstOpen.width(), room.width());
    EXPECT_LE(firstOpen.height(), room.height());
    for (bool fullModel : {false, true}) {
        clearTestSettings();
        {
            QSettings s;
            // Far off any screen, stored before the window opens. The other keys are absent, so
            // the size is still that of a first opening.
            s.setValue("Quorvex/FWpos", QPoint(90000, 90000));
        }
        // The window of the previous round is deleted by now, so its pointer is dropped before the
        // host is replaced.
        fit = nullptr;
        main = fitfixture::host(fullModel);
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
        fit->show();
        QApplication::processEvents();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The first size is cut to the screen and then raised to the least the window needs. On a
        // free area of 1024 x 768 this expects 1024 x 768, unless the least size is larger in one
        // direction.
        EXPECT_EQ(fit->size(), firstOpen.boundedTo(screen.size()).expandedTo(fit->minimumSizeHint())) << fullModel;
        EXPECT_TRUE(screen.contains(fit->geometry().topLeft()));
        // The larger of the layout's own least size and an explicitly set one, in each direction.
        const QSize least = fit->minimumSizeHint().expandedTo(fit->minimumSize());
        EXPECT_LE(least.width(), room.width()) << fullModel;
        EXPECT_LE(least.height(), room.height()) << fullModel;
        QTabWidget* tabs = fit->ui->tabWidget;
        // A page may need at most 820 - 100 = 720 pixels of height, which leaves 100 for the rest
        // of the window.
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_LE(tabs->widget(i)->minimumSizeHint().height(), firstOpen.height() - 100)
                << tabs->tabText(i).toStdString() << " " << fullModel;
        // Closing writes this window's place into the store, which the next round empties before
        // it stores its own.
        fitfixture::answering([this] { fit->close(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Takes the place of the desktop's file viewer and notes what it is asked to open.
// QDesktopServices calls the slot by its name, so the class needs Q_OBJECT and the moc file
// included at the end.
struct UrlCatcher : QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST_F(FitWindowTest, PickingRulesOpenFromAPrivateFolderOrTheFailureIsSaid)
{
    open(false);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QStringList boxes =
        fitfixture::answering([this] { QTest::mouseClick(fit->ui->pickingRules, Qt::LeftButton); });
    // Removed right after the click, because the handler refers to a local object that is gone
    // when the test ends.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The document may or may not be built into the resources. With it one file is opened and no
    // box appears; without it nothing is opened and one error box says so.
    if (QFile::exists(QString::fromLatin1(pickingrules::resourcePath))) {
        ASSERT_EQ(catcher.opened.size(), 1);
        const QString path = catcher.opened[0].toLocalFile();
        EXPECT_NE(path, QStringLiteral("/tmp/Quorvex_picking_rules.pdf"));
        // The file must still be there after the click has been handled, since a viewer reads it
        // later.
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(boxes.isEmpty());
    } else {
        EXPECT_TRUE(catcher.opened.isEmpty());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error: "))) << boxes[0].toStdString();
    }
}

// Pictures of every page in the light and the dark theme, left for a person to look at.
TEST_F(FitWindowTest, EveryPageIsDrawnInBothThemes)
{
    open(true);
    // Pages that the switches may leave out are put in by hand, so that the loop below draws them
    // as well.
    fit->ui->tabWidget->insertTab(1, fit->atomsTab, QStringLiteral("Atoms"));
    fit->ui->tabWidget->insertTab(3, fit->formFactorTab, QStringLiteral("Form factor"));
    fit->ui->tabWidget->insertTab(6, fit->patternsTab, QStringLiteral("Patterns"));
    fit->resize(1280, 820); // the first-open size
    for (bool dark : {false, true}) {
        main->setStylesheet(QStringLiteral("Red"), dark);
        for (int i = 0; i < fit->ui->tabWidget->count(); ++i) {
            fit->ui->tabWidget->setCurrentIndex(i);
            // Lets the page change and the new style take effect before the picture is taken.
            QCoreApplication::processEvents();
            const QImage picture = fit->grab().toImage();
            // The picture is measured in device pixels: at a ratio of 2 a window of 1280 x 820
            // gives 2560 x 1640.
            EXPECT_EQ(picture.size(), fit->size() * picture.devicePixelRatio());
            picture.save(QDir(testPictureFolder())
                             .filePath(QStringLiteral("fit_page%1_%2.png").arg(i).arg(dark ? "dark" : "light")));
        }
    }
}

} // namespace

#include "fit_window_test.moc"
