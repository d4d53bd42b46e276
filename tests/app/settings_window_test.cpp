// The settings dialog driven over a main window that counts its apply steps and theme changes.
#include "tests/app/main_window/main_window_under_test.h"
#include "app/settings_window.h"
#include "model/powderpattern.h"
#include "seen_contrast.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Stands in for the main window so a test can count what the dialog asks of it. The two overrides
// differ: a model edit is counted and goes no further, while a theme change is counted and then
// really carried out.
class CountingMainWindow : public MainWindowUnderTest
{
public:
    int applied = 0;
    int themed = 0;
    // Reports success without performing the edit, so the dialog carries on as after a good apply
    // while the model stays as it was.
    bool changeModel(const ModelEdit&, QString* = nullptr) override
    {
        ++applied;
        return true;
    }
    // Forwards to the base because the tests read real fonts and colours afterwards. A call the
    // test makes itself is counted too, so the tests that call it leave `themed` unchecked.
    void setStylesheet(const QString& colour, bool dark) override
    {
        ++themed;
        MainWindow::setStylesheet(colour, dark);
    }
};

class SettingsDialog : public ::testing::Test
{
protected:
    // Settings are cleared before the window is constructed, so that it cannot start from what an
    // earlier test stored.
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<CountingMainWindow>();
    }
    // Opens the dialog through the same action a user triggers. The trigger returns with the
    // dialog still open, which lets the test go on to drive it.
    Settings_window* open()
    {
        window->findChild<QAction*>("actionSettings")->trigger();
        return window->settingsWindow;
    }
    template <class T>
    T* child(const char* name)
    {
        // Needs an open dialog, since `settingsWindow` is dereferenced here. A missing name is
        // reported with EXPECT because ASSERT cannot be used in a function that returns a value;
        // the caller then gets null.
        T* w = window->settingsWindow->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clicks 6 pixels from the left edge at half height, where a check box has its indicator. The
    // default click at the centre can miss a box that the layout stretched wider than its caption.
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    void press(QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(child<QDialogButtonBox>("buttonBox")->button(which), Qt::LeftButton);
    }
    std::unique_ptr<CountingMainWindow> window;
};

TEST_F(SettingsDialog, OpeningChangesNothingAndPreviewThenCancelRestores)
{
    // A contradictory pair: several cells without the unit cell. The dialog shows the second box
    // unticked and disabled, yet showing it that way must not count as an edit.
    window->settings.plotUnitCell = false;
    window->settings.plotMultipleCells = true;
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(window->applied, 0);
    EXPECT_FALSE(child<QCheckBox>("multiplecells")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("multiplecells")->isEnabled());

    // The box starts ticked, so one click turns the atoms off. Each previewed change reaches the
    // settings at once and costs one apply: 1 here, 2 after the spin box.
    click(child<QCheckBox>("atoms"));
    EXPECT_FALSE(window->settings.plotatoms);
    EXPECT_EQ(window->applied, 1);
    child<QDoubleSpinBox>("legendDx")->setValue(2.5);
    EXPECT_DOUBLE_EQ(window->settings.legendDx, 2.5);
    EXPECT_EQ(window->applied, 2);

    // A recent file, an applied instrument and the theme shortcuts (dark mode, accent) used meanwhile
    // survive Cancel, as does a preview field changed elsewhere after the dialog previewed it.
    window->settings.recentFiles[1] = "/data/new.xml";
    window->settings.instrument.name = "Q42";
    const bool dark = window->settings.darkMode;
    // The shortcuts are found by key and their signal is emitted directly, so the test does not
    // depend on which window has the focus.
    for (const char* key : {"Alt+8", "Alt+3"})
        for (QShortcut* s : window->findChildren<QShortcut*>())
            if (s->key() == QKeySequence(QLatin1String(key))) emit s->activated();
    ASSERT_NE(window->settings.darkMode, dark);
    ASSERT_EQ(window->settings.themeColor, "Pink");
    // The dialog previewed 2.5, so 3.5 is no longer the value it left there and Cancel must keep
    // it. `plotatoms` still holds the previewed value and goes back to true.
    window->settings.legendDx = 3.5;
    press(QDialogButtonBox::Cancel);
    EXPECT_TRUE(window->settings.plotatoms);
    EXPECT_DOUBLE_EQ(window->settings.legendDx, 3.5);
    EXPECT_EQ(window->settings.recentFiles.at(1), "/data/new.xml");
    EXPECT_EQ(window->settings.instrument.name, "Q42");
    EXPECT_NE(window->settings.darkMode, dark);
    EXPECT_EQ(window->settings.themeColor, "Pink");
    // Two previews plus a single apply for the whole restore.
    EXPECT_EQ(window->applied, 3);
    EXPECT_EQ(window->settingsWindow, nullptr);
}

TEST_F(SettingsDialog, UnitCellEnablesMultipleCellsWithoutCheckingIt)
{
    open();
    auto* unit = child<QCheckBox>("unitcell");
    auto* multiple = child<QCheckBox>("multiplecells");
    // The unit cell starts ticked. Turning it off disables the dependent box; turning it on again
    // only makes that box available, and the tick stays the user's choice.
    click(unit);
    EXPECT_FALSE(multiple->isChecked());
    EXPECT_FALSE(multiple->isEnabled());
    click(unit);
    EXPECT_TRUE(multiple->isEnabled());
    EXPECT_FALSE(multiple->isChecked());
}

TEST_F(SettingsDialog, DarkPeriodOfTheEditedTimes)
{
    Settings_window* w = open();
    auto* from = child<QTimeEdit>("darkFrom");
    auto* till = child<QTimeEdit>("darkTill");
    from->setTime({18, 0});
    till->setTime({6, 0});
    // From 18:00 till 6:00 the period runs over midnight: 23:00 lies after the start, 5:59 before
    // the end, and 6:00 itself still counts as dark. 12:00 lies in neither part.
    EXPECT_TRUE(w->isDarkTime({23, 0}));
    EXPECT_TRUE(w->isDarkTime({5, 59}));
    EXPECT_TRUE(w->isDarkTime({6, 0}));
    EXPECT_FALSE(w->isDarkTime({12, 0}));
    from->setTime({8, 0});
    till->setTime({20, 0});
    // Within one day the end is inclusive to the second: 20:00:00 is dark, 20:00:01 is not.
    EXPECT_TRUE(w->isDarkTime({20, 0}));
    EXPECT_FALSE(w->isDarkTime({20, 0, 1}));
    // Equal ends mean the whole day, not an empty period, so 15:00 is dark with both at 8:00.
    till->setTime({8, 0});
    EXPECT_TRUE(w->isDarkTime({15, 0}));
}

TEST_F(SettingsDialog, ChoosingDarkModeByHandEndsTheAutomaticMode)
{
    window->settings.autoDarkMode = true;
    open();
    ASSERT_TRUE(child<QCheckBox>("autoDarkMode")->isChecked());
    // A click on the dark-mode box unticks the automatic mode, which in turn disables the time
    // fields. OK then stores that and leaves the timer stopped.
    click(child<QCheckBox>("darkMode"));
    EXPECT_FALSE(child<QCheckBox>("autoDarkMode")->isChecked());
    EXPECT_FALSE(child<QTimeEdit>("darkFrom")->isEnabled());
    press(QDialogButtonBox::Ok);
    EXPECT_FALSE(window->settings.autoDarkMode);
    EXPECT_FALSE(window->darkModeTimer->isActive());
    EXPECT_EQ(window->themed, 1);
}

// The captions of the dark period and of the shortest distance read against the window in the theme it
// is drawn in: opened in the light theme with the dark period on all day (the dark-mode box ticked by the
// clock, not yet applied), then the theme turned dark while it is open; off, they read as off. Their
// colour followed the dark-mode box: white on the light theme.
TEST_F(SettingsDialog, CaptionsReadInTheThemeTheWindowIsDrawnIn)
{
    window->settings.autoDarkMode = true;
    window->settings.darkFrom = window->settings.darkTill = QTime(12, 0);
    window->settings.darkMode = false;
    window->settings.checkspecial = true;
    window->setStylesheet(window->settings.themeColor, false);
    Settings_window* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(child<QCheckBox>("darkMode")->isChecked());
    // Pending events run first so that a theme or state change is taken up before measuring. The
    // caption's rectangle is mapped into the dialog's coordinates, as the contrast is taken from
    // the dialog as a whole.
    const auto seen = [w](QLabel* caption) {
        QCoreApplication::processEvents();
        return seencontrast::ofWindow(*w, QRect(caption->mapTo(w, QPoint(0, 0)), caption->size()));
    };
    auto* period = child<QLabel>("fromToLabel");
    auto* distance = child<QLabel>("shortestDistance_label");
    // The light pass changes nothing and measures the dialog as opened; the dark pass toggles the
    // theme once through the shortcut, with the dialog still open.
    for (const char* theme : {"light", "dark"}) {
        if (std::string(theme) == "dark")
            for (QShortcut* s : window->findChildren<QShortcut*>())
                if (s->key() == QKeySequence(QStringLiteral("Alt+8"))) emit s->activated();
        EXPECT_EQ(window->settings.darkMode, std::string(theme) == "dark");
        EXPECT_GE(seen(period), 4.5) << theme;
        EXPECT_GE(seen(distance), 4.5) << theme;
    }
    // Each click switches off the option one caption belongs to, which disables that caption. A
    // disabled caption may be fainter, hence the lower bound of 3.0 instead of 4.5.
    click(child<QCheckBox>("autoDarkMode"));
    click(child<QCheckBox>("check_special"));
    for (QLabel* caption : {period, distance}) {
        EXPECT_FALSE(caption->isEnabled()) << caption->objectName().toStdString();
        EXPECT_GE(seen(caption), 3.0) << caption->objectName().toStdString();
    }
    click(child<QCheckBox>("check_special"));
    EXPECT_TRUE(distance->isEnabled());
    EXPECT_GE(seen(distance), 4.5);
}

TEST_F(SettingsDialog, AutomaticModeAppliesTheClocksStateOnOk)
{
    // Equal ends: the whole day is dark, whatever the time of the test.
    window->settings.autoDarkMode = true;
    window->settings.darkFrom = window->settings.darkTill = QTime(12, 0);
    window->settings.darkMode = false;
    open();
    // The setting was light while the clock says dark, so OK must store dark, change the theme
    // once and keep the timer running.
    press(QDialogButtonBox::Ok);
    EXPECT_TRUE(window->settings.darkMode);
    EXPECT_EQ(window->themed, 1);
    EXPECT_TRUE(window->darkModeTimer->isActive());
}

TEST_F(SettingsDialog, FontSizeReachesEveryOpenWindowAtOnceAndOkReachesThePatterns)
{
    window->powderPatterns.push_back(new PowderPattern(10.0, 20.0, 0.5));
    // The tool window is opened before the size changes, so it can only get the new font by being
    // updated while open.
    window->findChild<QAction*>("actionScale")->trigger();
    QWidget* scale = window->toolWindows.latest("actionScale");
    ASSERT_NE(scale, nullptr);
    open();
    child<QSpinBox>("fontsize")->setValue(17);
    child<QSpinBox>("profileWidth")->setValue(9);
    click(child<QCheckBox>("constrainKvec"));
    child<QDoubleSpinBox>("convcrit")->setValue(0.0025);
    press(QDialogButtonBox::Ok);
    // The size change must cost one theme change in all, not one for each window or edited field.
    EXPECT_EQ(window->themed, 1);
    EXPECT_DOUBLE_EQ(window->settings.fontsize, 17.0);
    EXPECT_EQ(QApplication::font().pixelSize(), 17);
    // The open window and the main window's own labels take the size without a restart.
    EXPECT_EQ(scale->font().pixelSize(), 17);
    EXPECT_EQ(window->findChild<QLabel*>("label_15")->font().pixelSize(), 17);
    EXPECT_DOUBLE_EQ(window->settings.convcrit, 0.0025);
    EXPECT_EQ(window->powderPatterns[0]->peakProfileRange, 9);
    EXPECT_TRUE(window->powderPatterns[0]->constrainPropagationVector);
}

TEST_F(SettingsDialog, AnUntouchedFontSizeKeepsItsFractionAndChangesNoTheme)
{
    // The spin box holds whole numbers and cannot show 13.5. OK must therefore write the size only
    // when it was edited; otherwise the fraction would be lost and the theme set again. The apply
    // itself still happens once.
    window->settings.fontsize = 13.5;
    open();
    press(QDialogButtonBox::Ok);
    EXPECT_DOUBLE_EQ(window->settings.fontsize, 13.5);
    EXPECT_EQ(window->themed, 0);
    EXPECT_EQ(window->applied, 1);
}

TEST_F(SettingsDialog, TheTimesReadWholeAtTheLargerFontSizes)
{
    for (int size : {13, 18, 20}) {
        window->settings.fontsize = size;
        // Puts the new size into effect before the dialog is built; each pass ends with Cancel, so
        // the next one opens a fresh dialog.
        window->setStylesheet(window->settings.themeColor, window->settings.darkMode);
        Settings_window* w = open();
        ASSERT_NE(w, nullptr);
        w->show();
        auto* from = child<QTimeEdit>("darkFrom");
        from->setTime({18, 0});
        QCoreApplication::processEvents();
        // The box is as wide as it asks to be for "18:00" in its font.
        const int text = from->fontMetrics().horizontalAdvance(QStringLiteral("18:00"));
        EXPECT_GE(from->width(), from->sizeHint().width()) << size;
        EXPECT_GT(from->width(), text) << size;
        // Confirms that the size really reached the field, without which the width checks would
        // say nothing about larger fonts.
        EXPECT_EQ(from->font().pixelSize(), size);
        press(QDialogButtonBox::Cancel);
    }
}

TEST_F(SettingsDialog, EscapeCancelsAndTheDialogOpensAgain)
{
    Settings_window* w = open();
    click(child<QCheckBox>("atoms"));
    // Escape must do all that Cancel does: undo the previewed click and clear the window's
    // pointer, so that the action can open a dialog again.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(window->settingsWindow, nullptr);
    EXPECT_TRUE(window->settings.plotatoms);
    Settings_window* again = open();
    ASSERT_NE(again, nullptr);
    // `w` is compared by address only and must not be dereferenced here, as its dialog has been
    // closed.
    EXPECT_NE(again, w);
    EXPECT_TRUE(again->isVisible());
}

} // namespace
