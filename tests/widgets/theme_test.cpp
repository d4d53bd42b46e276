#include "widgets/app_settings.h"
#include "widgets/startup.h"
#include "widgets/stylesheet.h"
#include "widgets/theme.h"
#include "widget_test_support.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

bool has(const QString& css, const char* text) { return css.contains(QLatin1String(text)); }

TEST(Theme, TemplateUsesEveryPlaceholderAndFillsCompletely)
{
    const QString t = getStyleSheetString();
    EXPECT_FALSE(t.contains('\n'));
    for (int i = 1; i <= 49; ++i)
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("%%1(?!\\d)").arg(i)))) << "%" << i;
    const App_settings p;
    for (const QString& name : theme::accentNames())
        for (bool dark : {false, true})
            EXPECT_FALSE(theme::styleSheet(p, name, dark, 13).contains(QRegularExpression("%\\d")))
                << name.toStdString() << dark;
}

TEST(Theme, LightBlueDarkPurpleAndDarkBlue)
{
    const App_settings p;
    const QString light = theme::styleSheet(p, "Blue", false, 13);
    EXPECT_TRUE(has(light, "QMainWindow, QDialog{background:rgb(239,239,242);}"));
    EXPECT_TRUE(has(light, "rgba(0,126,249,50)"));
    EXPECT_TRUE(has(light, ":/resources/icons/Blue/icon_uparrow.svg"));
    EXPECT_TRUE(has(light, ":/resources/icons/Blue/icon_checkbox_checked.svg"));
    EXPECT_TRUE(has(light, "font-size:9pt"));
    EXPECT_TRUE(has(light, "font-size:12pt"));

    const QString purple = theme::styleSheet(p, "Purple", true, 13);
    EXPECT_TRUE(has(purple, "rgba(167,82,164,100)"));
    EXPECT_TRUE(has(purple, ":/resources/icons/Purple/icon_uparrow_dark.svg"));
    EXPECT_TRUE(has(purple, ":/resources/icons/Purple/icon_checkbox_checked_dark.svg"));

    const QString darkBlue = theme::styleSheet(p, "Blue", true, 13);
    EXPECT_TRUE(has(darkBlue, ":/resources/icons/Blue/icon_checkbox_checked_dark.svg"));
    EXPECT_TRUE(has(darkBlue, ":/resources/icons/Blue/icon_uparrow.svg"));
    EXPECT_FALSE(has(darkBlue, "icon_uparrow_dark"));
}

TEST(Theme, AccentsAndUnknownNames)
{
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
    EXPECT_EQ(startup::splashPosition({100, 50}, {1000, 800}), QPoint(350, 120));
    EXPECT_EQ(startup::splashFrameName(3, true), ":resources/images/Quorvex_splash_new_03.png");
    EXPECT_EQ(startup::splashFrameName(21, true), ":resources/images/Quorvex_splash_new_21_dark.png");
}

TEST(Startup, DarkDecisionWritesOnlyInAutomaticMode)
{
    clearTestSettings();
    QSettings s;
    s.setValue("Quorvex/view/autoDarkMode", false);
    s.setValue("Quorvex/view/darkMode", true);
    EXPECT_TRUE(startup::decideDark(s, QTime(12, 0)));
    s.setValue("Quorvex/view/autoDarkMode", true);
    s.setValue("Quorvex/view/darkFromHours", 18);
    s.setValue("Quorvex/view/darkFromMinutes", 0);
    s.setValue("Quorvex/view/darkTillHours", 6);
    s.setValue("Quorvex/view/darkTillMinutes", 0);
    EXPECT_FALSE(startup::decideDark(s, QTime(12, 0)));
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
            EXPECT_GE(count, 19);
        }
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
        ASSERT_FALSE(on.isNull());
        ASSERT_FALSE(off.isNull());
        const QImage a = on.scaled(16, 16), b = off.scaled(16, 16);
        EXPECT_NE(a.pixel(7, 11), a.pixel(3, 3)) << suffix;
        EXPECT_EQ(b.pixel(7, 11), b.pixel(3, 3)) << suffix;
    }
}

} // namespace
