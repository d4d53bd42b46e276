/*
 * Tests the style sheet built from a numbered template, the accent colours, the icons and splash
 * images it relies on, and the startup choices of splash place and dark mode. Most theme tests
 * fill the sheet from default settings for an accent, a mode and a font size, then search the
 * resulting text. The contrast tests go further: declaration() cuts one property out of the filled
 * sheet, coloursOf() turns it into opaque colours, and wcagContrast() rates text against
 * background. That chain reads plain text, so it depends on how the sheet spells its selectors and
 * colours. The startup test of dark mode shares the stored settings with other tests and clears
 * them first.
 */
#include "widgets/app_settings.h"
#include "widgets/startup.h"
#include "widgets/stylesheet.h"
#include "widgets/theme.h"
#include "widget_test_support.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

namespace {

// A plain, case-sensitive substring search: the expected text has to match the sheet's spacing and
// punctuation exactly.
bool has(const QString& css, const char* text) { return css.contains(QLatin1String(text)); }

TEST(Theme, TemplateUsesEveryPlaceholderAndFillsCompletely)
{
    const QString t = getStyleSheetString();
    // declaration() below compares selectors untrimmed, so a line break in front of one would hide
    // its rule from the contrast tests.
    EXPECT_FALSE(t.contains('\n'));
    // arg() replaces the %1 and leaves the percent sign before it, so i = 5 gives the pattern
    // %5(?!\d). The lookahead keeps %50 to %55 from passing as a use of %5.
    for (int i = 1; i <= 55; ++i)
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("%%1(?!\\d)").arg(i)))) << "%" << i;
    // After filling, a percent sign followed by a digit means a placeholder that received no
    // value.
    const App_settings p;
    for (const QString& name : theme::accentNames())
        for (bool dark : {false, true})
            EXPECT_FALSE(theme::styleSheet(p, name, dark, 13).contains(QRegularExpression("%\\d")))
                << name.toStdString() << dark;
}

TEST(Theme, LightBlueDarkPurpleAndDarkBlue)
{
    // Default settings supply the base colours, so the literals below have to change together with
    // those defaults.
    const App_settings p;
    const QString light = theme::styleSheet(p, "Blue", false, 13);
    EXPECT_TRUE(has(light, "QMainWindow, QDialog{background:rgb(239,239,242);}"));
    EXPECT_TRUE(has(light, "rgba(0,126,249,50)"));
    EXPECT_TRUE(has(light, ":/resources/icons/Blue/icon_uparrow.svg"));
    EXPECT_TRUE(has(light, ":/resources/icons/Blue/icon_checkbox_checked.svg"));
    // The tab font is derived from the size passed in: 13 gives 12 px here. The point sizes below
    // are fixed for the same input.
    EXPECT_TRUE(has(light, "QTabBar::tab{font-size:12px;"));
    EXPECT_TRUE(has(light, "font-size:9pt"));
    EXPECT_TRUE(has(light, "font-size:12pt"));

    const QString purple = theme::styleSheet(p, "Purple", true, 13);
    EXPECT_TRUE(has(purple, "rgba(167,82,164,100)"));
    EXPECT_TRUE(has(purple, ":/resources/icons/Purple/icon_uparrow_dark.svg"));
    EXPECT_TRUE(has(purple, ":/resources/icons/Purple/icon_checkbox_checked_dark.svg"));

    // Blue in dark mode mixes both kinds of icon: the tick box has the _dark suffix and the arrow
    // does not, whereas Purple above uses it for both. The negative check catches a suffix applied
    // to all icons alike.
    const QString darkBlue = theme::styleSheet(p, "Blue", true, 13);
    EXPECT_TRUE(has(darkBlue, ":/resources/icons/Blue/icon_checkbox_checked_dark.svg"));
    EXPECT_TRUE(has(darkBlue, ":/resources/icons/Blue/icon_uparrow.svg"));
    EXPECT_FALSE(has(darkBlue, "icon_uparrow_dark"));
}

// A tab's label is painted in the tabs' font and measured in the tab bar's (the application's): at every
// size the settings offer the first is no larger, so no label is cut.
TEST(Theme, TabLabelsAreNeverLargerThanTheFontTheyAreMeasuredIn)
{
    const App_settings p;
    const QRegularExpression tabFont(QStringLiteral("QTabBar::tab\\{font-size:(\\d+)px;"));
    for (int size = 1; size <= 99; ++size) {
        const QRegularExpressionMatch m = tabFont.match(theme::styleSheet(p, "Blue", false, size));
        // Stops at a missing rule, because an empty capture converts to 0 and would satisfy the
        // upper bound below.
        ASSERT_TRUE(m.hasMatch()) << size;
        EXPECT_LE(m.captured(1).toInt(), size) << size;
        // The lower bound matters at the small end: at size 1 the two checks together leave 1 px
        // as the sole valid result, so a plain "size minus one" would fail.
        EXPECT_GE(m.captured(1).toInt(), 1) << size;
    }
}

TEST(Theme, AccentsAndUnknownNames)
{
    // Red has a colour of its own and an icon suffix for dark mode; Green has no suffix even
    // there. The suffix therefore depends on the accent as well as on the mode.
    const App_settings p;
    EXPECT_EQ(theme::accent(p, "Red", true).colour, QColor(255, 81, 91));
    EXPECT_EQ(theme::accent(p, "Red", true).suffix, "_dark");
    EXPECT_EQ(theme::accent(p, "Red", false).colour, QColor(228, 55, 67));
    EXPECT_EQ(theme::accent(p, "Red", false).suffix, "");
    EXPECT_EQ(theme::accent(p, "Green", true).suffix, "");
    // An edited store's unknown name falls back to Blue, icon folder included.
    EXPECT_EQ(theme::accent(p, "Teal", false).colour, QColor(0, 126, 249));
    EXPECT_TRUE(has(theme::styleSheet(p, "Teal", false, 13), ":/resources/icons/Blue/"));
}

TEST(Startup, SplashSitsOverTheStoredWindow)
{
    // The expected point lies 250 right of and 70 below the first argument, for a second argument
    // of 1000 by 800.
    EXPECT_EQ(startup::splashPosition({100, 50}, {1000, 800}), QPoint(350, 120));
    // Frame numbers are padded to two digits, so 3 becomes 03. The flag is true in both calls, yet
    // frame 3 gets no _dark ending and frame 21 does.
    EXPECT_EQ(startup::splashFrameName(3, true), ":resources/images/Quorvex_splash_new_03.png");
    EXPECT_EQ(startup::splashFrameName(21, true), ":resources/images/Quorvex_splash_new_21_dark.png");
}

TEST(Startup, DarkDecisionWritesOnlyInAutomaticMode)
{
    // Values left by an earlier test would otherwise take part in the decision.
    clearTestSettings();
    QSettings s;
    s.setValue("Quorvex/view/autoDarkMode", false);
    s.setValue("Quorvex/view/darkMode", true);
    // With automatic mode off the stored darkMode is the answer, although no hours have been set
    // yet.
    EXPECT_TRUE(startup::decideDark(s, QTime(12, 0)));
    s.setValue("Quorvex/view/autoDarkMode", true);
    // The dark span runs from 18:00 to 6:00 and so passes midnight. At 23:00 a simple "from <= now
    // and now < till" would fail, since 23 is not below 6; noon lies outside the span either way.
    s.setValue("Quorvex/view/darkFromHours", 18);
    s.setValue("Quorvex/view/darkFromMinutes", 0);
    s.setValue("Quorvex/view/darkTillHours", 6);
    s.setValue("Quorvex/view/darkTillMinutes", 0);
    EXPECT_FALSE(startup::decideDark(s, QTime(12, 0)));
    // The value stored above was true, so reading false proves that the decision was written back;
    // the 23:00 call then turns it to true again.
    EXPECT_FALSE(s.value("Quorvex/view/darkMode").toBool());
    EXPECT_TRUE(startup::decideDark(s, QTime(23, 0)));
    EXPECT_TRUE(s.value("Quorvex/view/darkMode").toBool());
}

} // namespace

namespace {

// Every picture the filled style sheet names is among the built-in resources, in every theme.
TEST(Theme, EveryNamedIconExists)
{
    const App_settings p;
    // Captures whatever stands between the brackets, which is used as a file name as it is; a
    // quoted path would keep its quotes and not be found.
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    for (const QString& name : theme::accentNames())
        for (bool dark : {false, true}) {
            auto it = url.globalMatch(theme::styleSheet(p, name, dark, 13));
            int count = 0;
            while (it.hasNext()) {
                const QString file = it.next().captured(1);
                ++count;
                EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
            }
            // Without a least count, a sheet that names no pictures would pass, since the loop
            // above would have nothing to check.
            EXPECT_GE(count, 19);
        }
    // Loading the image checks more than its existence: a file that cannot be decoded gives a null
    // QImage too.
    for (int n = 1; n <= 21; ++n) EXPECT_FALSE(QImage(startup::splashFrameName(n, false)).isNull()) << n;
    EXPECT_EQ(QImage(startup::splashFrameName(21, true)).size(), QSize(1024, 1256));
    EXPECT_FALSE(QImage(":/Quorvex_about_new_dark.png").isNull());
}

// The two disabled boxes differ only by the tick: the unchecked one must not show it. The tick's
// middle (7, 11) is stroked in the checked box; in the unchecked box it has the fill of the centre's
// left, which the tick never reaches.
TEST(Theme, DisabledBoxesShowTheirState)
{
    for (const char* suffix : {"", "_dark"}) {
        const QImage on(QStringLiteral(":/resources/icons/Blue/icon_checkbox_checked_disabled%1.svg").arg(suffix));
        const QImage off(QStringLiteral(":/resources/icons/icon_checkbox_unchecked_disabled%1.svg").arg(suffix));
        // Pixels cannot be read from a null image, so a failed load ends the test here.
        ASSERT_FALSE(on.isNull());
        ASSERT_FALSE(off.isNull());
        // Scaling to 16 x 16 makes the coordinates below hold whatever size the icons load at. The
        // default fast transformation picks existing pixels without blending them, which allows an
        // exact comparison.
        const QImage a = on.scaled(16, 16), b = off.scaled(16, 16);
        EXPECT_NE(a.pixel(7, 11), a.pixel(3, 3)) << suffix;
        EXPECT_EQ(b.pixel(7, 11), b.pixel(3, 3)) << suffix;
    }
}

} // namespace

// ---- contrast: every text colour of every theme against the background it is drawn on, read from the
// filled style sheet itself and measured with the WCAG 2 formulas written out here.

namespace {

// Turns an sRGB channel of 0 to 255 into linear light from 0 to 1. Dark values take the straight
// part of the curve: 10 / 255 is 0.0392, just under the limit, and gives about 0.0030, while 11
// already takes the power branch. The argument is a double because blended colours have fractions.
double channel(double c8)
{
    const double c = c8 / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(double r, double g, double b)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// Channels run from 0 to 255 and stay unrounded, so that blending in coloursOf() does not shift a
// ratio close to the limit.
struct Rgb
{
    double r, g, b;
};

double wcagContrast(const Rgb& x, const Rgb& y)
{
    const double a = relativeLuminance(x.r, x.g, x.b), c = relativeLuminance(y.r, y.g, y.b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant and the
    // result at least 1. The 0.05 also keeps the divisor above zero for black.
    return (std::max(a, c) + 0.05) / (std::min(a, c) + 0.05);
}

// rgb(...) and rgba(...) values of a declaration, each made opaque over `under`.
std::vector<Rgb> coloursOf(const QString& value, const Rgb& under)
{
    std::vector<Rgb> out;
    // Accepts whole numbers with no spaces around the commas. Colours written as hex or by name
    // are not matched and leave the result empty, which the callers assert against.
    static const QRegularExpression re(QStringLiteral("rgba?\\((\\d+),(\\d+),(\\d+)(?:,(\\d+))?\\)"));
    auto it = re.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        // The fourth number is an alpha of 0 to 255, and a missing one means opaque. For example,
        // rgba(0,126,249,50) over (239,239,242) has a = 0.196 and becomes about (192.1, 216.8,
        // 243.4).
        const double a = m.captured(4).isEmpty() ? 1.0 : m.captured(4).toDouble() / 255.0;
        out.push_back({a * m.captured(1).toDouble() + (1 - a) * under.r, a * m.captured(2).toDouble() + (1 - a) * under.g,
                       a * m.captured(3).toDouble() + (1 - a) * under.b});
    }
    // Colours come back in the order written, so a gradient yields one entry for each stop.
    return out;
}

// The value of `property` in the rule whose selector list is `selector` (or starts with it).
QString declaration(const QString& css, const QString& selector, const QString& property)
{
    // Splitting at the closing brace is enough because style sheet rules do not nest. The first
    // matching rule that has the property wins; a matching rule without it lets the search go on.
    for (const QString& rule : css.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const int brace = rule.indexOf(QLatin1Char('{'));
        if (brace < 0) continue;
        const QString selectors = rule.left(brace);
        // "QTableView" matches a rule for exactly that or a list beginning "QTableView,", but
        // neither "QTableView::item" nor a list that names it second.
        if (selectors != selector && !selectors.startsWith(selector + QLatin1Char(','))) continue;
        for (const QString& d : rule.mid(brace + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int colon = d.indexOf(QLatin1Char(':'));
            // The name is compared whole, so "color" does not pick up "selection-color". Cutting
            // at the first colon leaves later ones, as in ":/resources", inside the value.
            if (colon > 0 && d.left(colon).trimmed() == property) return d.mid(colon + 1);
        }
    }
    // An empty value yields no colours in coloursOf(), so a renamed or removed rule fails the
    // contrast test instead of being skipped.
    return QString();
}

// One text colour and one background it has to be readable on, each named by rule and property as
// declaration() looks them up.
struct Pair
{
    const char *textRule, *textProperty, *backRule, *backProperty;
    const char* underRule; // the rule whose background shows through a translucent one; null: none
};

// Selector lists must be spelled as in the sheet, including the space after the comma. A
// translucent background is listed once for each surface it may lie on, such as the combo box over
// a window and over a table.
const Pair pairs[] = {
    {"QLabel", "color", "QMainWindow, QDialog", "background", nullptr},
    {"QLabel", "color", "QDockWidget > QWidget", "background", nullptr},
    {"QLabel", "color", "QFrame#bgrFrame", "background", nullptr},
    {"QCheckBox", "color", "QMainWindow, QDialog", "background", nullptr},
    {"QDockWidget", "color", "QDockWidget::title", "background", nullptr},
    {"QTabBar::tab", "color", "QTabBar::tab", "background", nullptr},
    {"QTabBar::tab", "color", "QTabBar::tab:top, QTabBar::tab:bottom", "background", nullptr},
    {"QTabBar::tab:selected", "color", "QTabBar::tab", "background", nullptr},
    {"QTabBar::tab:selected", "color", "QTabBar::tab:top, QTabBar::tab:bottom", "background", nullptr},
    {"QTabBar::tab:disabled", "color", "QTabBar::tab", "background", nullptr},
    {"QTabBar::tab:disabled", "color", "QTabBar::tab:top, QTabBar::tab:bottom", "background", nullptr},
    {"CustomSpinBox[buttonSymbols=\"2\"]", "color", "CustomSpinBox[buttonSymbols=\"2\"]", "background", nullptr},
    {"CustomSpinBox[buttonSymbols=\"2\"]", "selection-color", "CustomSpinBox[buttonSymbols=\"2\"]",
     "selection-background-color", "CustomSpinBox[buttonSymbols=\"2\"]"},
    {"CustomSpinBox[buttonSymbols=\"0\"]:disabled", "color", "CustomSpinBox[buttonSymbols=\"0\"]:disabled", "background",
     nullptr},
    {"QComboBox", "color", "QComboBox", "background", nullptr},
    {"QComboBox:disabled", "color", "QComboBox:disabled", "background", nullptr},
    {"QComboBox:!editable:!on", "color", "QComboBox:!editable:!on", "background", "QMainWindow, QDialog"},
    {"QComboBox:!editable:!on", "color", "QComboBox:!editable:!on", "background", "QTableView"},
    {"QComboBox:!editable:on", "color", "QComboBox:!editable:on", "background", "QMainWindow, QDialog"},
    {"QComboBox:!editable:on", "color", "QComboBox:!editable:on", "background", "QTableView"},
    {"QComboBox:!editable:disabled", "color", "QComboBox:disabled", "background", nullptr},
    {"QPushButton", "color", "QPushButton", "background", nullptr},
    {"QPushButton:disabled", "color", "QPushButton:disabled", "background", nullptr},
    {"CustomLineEdit, QLineEdit", "color", "CustomLineEdit, QLineEdit", "background", nullptr},
    {"CustomLineEdit, QLineEdit", "selection-color", "CustomLineEdit, QLineEdit", "selection-background-color",
     "CustomLineEdit, QLineEdit"},
    {"QTextEdit, QPlainTextEdit", "color", "QTextEdit, QPlainTextEdit", "background", nullptr},
    {"QTableView", "color", "QTableView", "background", nullptr},
    {"QTableView", "selection-color", "QTableView", "selection-background-color", "QTableView"},
    {"QHeaderView::section", "color", "QHeaderView::section", "background", nullptr},
    {"CustomListWidget", "color", "CustomListWidget", "background", nullptr},
    {"CustomListWidget::item:selected", "color", "CustomListWidget::item:selected", "background", "CustomListWidget"},
    {"QMenu::item", "color", "QMenu", "background", nullptr},
    {"QMenu::item:disabled", "color", "QMenu", "background", nullptr},
    {"QMenu::item", "color", "QMenu::item:selected", "background", "QMenu"},
    {"QMenuBar", "color", "QMenuBar", "background", nullptr},
    {"QMenuBar::item", "color", "QMenuBar", "background", nullptr},
    {"QMenuBar::item:disabled", "color", "QMenuBar", "background", nullptr},
    {"QMenuBar::item", "color", "QMenuBar::item:selected, QMenuBar::item:pressed", "background", "QMenuBar"},
    // A file's notes in the status bar (black on the dark bar before).
    {"QStatusBar", "color", "QStatusBar", "background", nullptr},
};

TEST(ThemeContrast, EveryTextColourReadsOnItsBackgroundInEveryTheme)
{
    const App_settings p;
    for (const QString& name : theme::accentNames())
        for (bool dark : {false, true}) {
            const QString css = theme::styleSheet(p, name, dark, 13);
            const std::string theme = name.toStdString() + (dark ? " dark" : " light");
            for (const Pair& c : pairs) {
                const std::string where = theme + ": " + c.textRule + " " + c.textProperty + " on " + c.backRule;
                // Black is a mere starting value: opaque colours ignore it, and rows with an
                // underRule replace it before their own colours are read.
                Rgb under{0, 0, 0};
                if (c.underRule) {
                    const std::vector<Rgb> u = coloursOf(declaration(css, c.underRule, "background"), under);
                    // The surface behind must be a single colour, since a gradient would give no
                    // one value to blend over.
                    ASSERT_EQ(u.size(), 1u) << where;
                    under = u.front();
                }
                const std::vector<Rgb> text = coloursOf(declaration(css, c.textRule, c.textProperty), under);
                const std::vector<Rgb> back = coloursOf(declaration(css, c.backRule, c.backProperty), under);
                ASSERT_EQ(text.size(), 1u) << where;
                // The loop below would pass without checking anything if no background colour were
                // found.
                ASSERT_FALSE(back.empty()) << where;
                for (const Rgb& b : back) // every stop of a gradient
                    EXPECT_GE(wcagContrast(text.front(), b), 4.5) << where;
            }
            // The marks (green and red entries, plain texts) on the inputs, and the 3-D view's texts.
            const std::vector<Rgb> input = coloursOf(declaration(css, "CustomLineEdit, QLineEdit", "background"), {});
            ASSERT_EQ(input.size(), 1u);
            for (theme::Mark m : {theme::Mark::Plain, theme::Mark::Good, theme::Mark::Bad}) {
                // Mark colours depend on the mode and not on the accent, yet they are measured
                // against the input background of each theme. The conversions to double are needed
                // because brace initialisation refuses a narrowing from int.
                const QColor c = theme::markColour(m, dark);
                EXPECT_GE(wcagContrast({double(c.red()), double(c.green()), double(c.blue())}, input.front()), 4.5)
                    << theme << " mark " << int(m);
            }
            // These colours come straight from the settings and not from the style sheet, so the
            // pairs above do not cover them.
            const QColor text = dark ? p.darkText : p.lightText, frame = dark ? p.darkFrame : p.lightFrame;
            EXPECT_GE(wcagContrast({double(text.red()), double(text.green()), double(text.blue())},
                                   {double(frame.red()), double(frame.green()), double(frame.blue())}),
                      4.5)
                << theme << " 3-D view";
        }
}

// The formula itself: black on white is 21:1, a colour on itself 1:1; the old yellow tab text on white
// and the old green site name on the dark input were the faults.
TEST(ThemeContrast, TheFormulaAndTheOldFaults)
{
    EXPECT_NEAR(wcagContrast({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(wcagContrast({49, 51, 55}, {49, 51, 55}), 1.0, 1e-12);
    EXPECT_LT(wcagContrast({255, 197, 68}, {250, 250, 250}), 4.5);
    EXPECT_LT(wcagContrast({0, 128, 0}, {49, 51, 55}), 4.5);
    // The program's own ratio agrees with the one written here.
    for (const QColor& c : {QColor(255, 197, 68), QColor(0, 126, 249), QColor(95, 185, 81), QColor(10, 200, 30)})
        EXPECT_NEAR(theme::contrastRatio(c, QColor(49, 51, 55)),
                    wcagContrast({double(c.red()), double(c.green()), double(c.blue())}, {49, 51, 55}), 1e-3);
}

// A mode change takes every mark along; other style sheets stay as they are.
TEST(ThemeContrast, MarksFollowTheMode)
{
    // The root owns the three children and is never shown; restyling works on the widget tree
    // alone.
    QWidget root;
    auto* good = new QWidget(&root);
    auto* held = new QWidget(&root);
    auto* other = new QWidget(&root);
    // Nothing but the style sheet text tells these widgets apart, so restyleMarks() has to
    // recognise a mark by its text.
    good->setStyleSheet(theme::markStyle(theme::Mark::Good, false));
    held->setStyleSheet(theme::markStyle(theme::Mark::Bad, false, true));
    other->setStyleSheet(QStringLiteral("background: #123456;"));
    theme::restyleMarks(&root, true);
    EXPECT_EQ(good->styleSheet(), theme::markStyle(theme::Mark::Good, true));
    // The third argument of markStyle() has to survive the change of mode along with the kind of
    // mark.
    EXPECT_EQ(held->styleSheet(), theme::markStyle(theme::Mark::Bad, true, true));
    EXPECT_EQ(other->styleSheet(), QStringLiteral("background: #123456;"));
    // Going back shows that a restyled sheet is still recognised as a mark, so the mode can be
    // switched repeatedly.
    theme::restyleMarks(&root, false);
    EXPECT_EQ(good->styleSheet(), theme::markStyle(theme::Mark::Good, false));
}

} // namespace

