/*
 * Turns an accent name, a mode and a font size into the application's style sheet, with the
 * palette colours read from the App_settings record. The path is apply, then styleSheet, which
 * fills the template in sequence from the list styleSheetArguments builds, so that list's order is
 * a contract with the template. accentText searches for a readable text colour by measuring
 * contrast against the blended backgrounds. The mark colours stand apart: they are fixed here, and
 * restyleMarks recognises marked widgets by the exact style string markStyle makes.
 */
#include "theme.h"

#include "app_settings.h"
#include "stylesheet.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMap>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace theme {

const QStringList& accentNames()
{
    static const QStringList names = {"Blue", "Red", "Green", "Orange", "Purple", "Pink", "Yellow"};
    return names;
}

// The match is case-sensitive: "red" gives "Blue".
QString knownAccent(const QString& name) { return accentNames().contains(name) ? name : QStringLiteral("Blue"); }

// Red, Purple and Yellow have a second colour for dark mode and return the suffix with it. The
// other four use one colour in both modes, so `dark` changes nothing for them; Blue is what
// remains after the comparisons.
Accent accent(const App_settings& p, const QString& name, bool dark)
{
    const QString n = knownAccent(name);
    const QString d = dark ? QStringLiteral("_dark") : QString();
    if (n == "Red") return {dark ? p.colorRedDark : p.colorRed, d};
    if (n == "Purple") return {dark ? p.colorPurpleDark : p.colorPurple, d};
    if (n == "Yellow") return {dark ? p.colorYellowDark : p.colorYellow, d};
    if (n == "Green") return {p.colorGreen, {}};
    if (n == "Orange") return {p.colorOrange, {}};
    if (n == "Pink") return {p.colorPink, {}};
    return {p.colorBlue, {}};
}

namespace {

// Appends three separate decimal arguments, so one colour uses up three placeholders; its alpha is
// dropped.
void addColour(QStringList& args, const QColor& c)
{
    args << QString::number(c.red()) << QString::number(c.green()) << QString::number(c.blue());
}

// sRGB channel to linear light (WCAG 2 relative luminance).
double linear(int channel)
{
    // Channels 0 to 10 take the straight segment (10/255 is about 0.039), 11 and up the power
    // curve.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// `over` painted with opacity `alpha` (0-255) on `under`.
QColor blend(const QColor& over, int alpha, const QColor& under)
{
    // With alpha 50, a channel 0 over 255 gives 205.
    const double a = alpha / 255.0;
    const auto mix = [a](int o, int u) { return int(std::lround(a * o + (1 - a) * u)); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// `t` runs from 0 (`from`) to 1 (`to`): 200 towards 0 at 0.2 gives 160.
QColor towards(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](int f, int e) { return int(std::lround((1 - t) * f + t * e)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

// Green and red for light and dark inputs (white and rgb(49,51,55) by default): each reads at 5:1 or more.
struct MarkColours
{
    QColor plain, good, bad;
};
const MarkColours& markColours(bool dark)
{
    static const MarkColours light{QColor(0, 0, 0), QColor(0, 120, 0), QColor(192, 0, 0)};
    static const MarkColours night{QColor(255, 255, 255), QColor(110, 210, 110), QColor(255, 120, 120)};
    return dark ? night : light;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor accentText(const App_settings& p, const QString& name, bool dark)
{
    const QColor accentColour = accent(p, name, dark).colour;
    const QColor text = dark ? p.darkText : p.lightText;
    // The same opacities as argument %4; change both together, or the contrast is measured against
    // a tint that is not painted.
    const int alpha = dark ? 100 : 50;
    const QColor window = dark ? p.darkWindow : p.lightWindow, base = dark ? p.darkBase : p.lightBase;
    const QColor backgrounds[] = {dark ? p.darkTabEdge : p.lightTabEdge, dark ? p.darkTabMid1 : p.lightTabMid1,
                                  dark ? p.darkTabMid2 : p.lightTabMid2, blend(accentColour, alpha, window),
                                  blend(accentColour, alpha, base)};
    // Moves in steps of 2 % and stops at the first colour that reads on all five backgrounds, so
    // the accent keeps as much of its hue as it can. Step 0 is the pure accent, step 10 is 80 %
    // accent and 20 % text.
    for (int step = 0; step <= 50; ++step) {
        const QColor c = towards(accentColour, text, step / 50.0);
        bool reads = true;
        for (const QColor& b : backgrounds)
            // A hair above the least ratio: the tint's blend is rounded differently where it is painted.
            reads = reads && contrastRatio(c, b) >= minimumContrast + 0.05;
        if (reads) return c;
    }
    // Reached only when even the plain text colour, tried at step 50, misses the ratio on some
    // background.
    return text;
}

QColor markColour(Mark mark, bool dark)
{
    const MarkColours& m = markColours(dark);
    return mark == Mark::Good ? m.good : mark == Mark::Bad ? m.bad : m.plain;
}

QString markStyle(Mark mark, bool dark, bool onBase)
{
    QString style = QStringLiteral("color: %1;").arg(markColour(mark, dark).name());
    if (onBase) {
        // The background comes from a default-constructed record, not from the user's colours, as
        // no record is passed in.
        static const App_settings defaults;
        style += QStringLiteral(" background: %1;").arg((dark ? defaults.darkBase : defaults.lightBase).name());
    }
    return style;
}

// Widgets are matched by their whole style string, so one with any further rule is left alone, and
// so is `root` itself. Marks already in the wanted mode are no keys of the map, which makes a
// second call harmless.
void restyleMarks(QWidget* root, bool dark)
{
    if (!root) return;
    QMap<QString, QString> swap;
    for (Mark m : {Mark::Plain, Mark::Good, Mark::Bad})
        for (bool onBase : {false, true})
            swap.insert(markStyle(m, !dark, onBase), markStyle(m, dark, onBase));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const auto it = swap.constFind(w->styleSheet());
        if (it != swap.constEnd()) w->setStyleSheet(*it);
    }
}

QStringList styleSheetArguments(const App_settings& p, const QString& name, bool dark, int fontSize)
{
    const Accent a = accent(p, name, dark);
    QStringList args;
    addColour(args, a.colour);                                // %1-%3
    args << QString::number(dark ? 100 : 50) << knownAccent(name); // %4, %5
    // Both arrays must keep the same order, since the index alone ties a colour to its
    // placeholders: 8 colours of 3 numbers fill 24.
    const QColor* palette[] = {&p.lightWindow, &p.lightBase,   &p.lightButton,   &p.lightText,
                               &p.lightBorder, &p.lightBar,    &p.lightDisabled, &p.lightDisabledText};
    const QColor* darkPalette[] = {&p.darkWindow, &p.darkBase, &p.darkButton,   &p.darkText,
                                   &p.darkBorder, &p.darkBar,  &p.darkDisabled, &p.darkDisabledText};
    for (int i = 0; i < 8; ++i) addColour(args, dark ? *darkPalette[i] : *palette[i]); // %6-%29
    args << (dark ? QStringLiteral("_dark") : QString());                               // %30
    addColour(args, dark ? p.darkTabBar : p.lightTabBar);                               // %31-%33
    addColour(args, dark ? p.darkTabMid2 : p.lightTabMid2);                             // %34-%36
    addColour(args, dark ? p.darkTabMid1 : p.lightTabMid1);                             // %37-%39
    addColour(args, dark ? p.darkTabEdge : p.lightTabEdge);                             // %40-%42
    addColour(args, dark ? p.darkFrame : p.lightFrame);                                 // %43-%45
    // Differs from %30, which follows the mode alone: dark Green has "_dark" there and an empty
    // string here.
    args << a.suffix;                                                                   // %46
    // The tabs, section captions and headers a little smaller; a size below 1 would be refused. The tabs'
    // size is in pixels, a pixel below the font's: the tab bar measures its labels in its own font, and a
    // tab font in points passes it from font 17 on (96 dpi), which cut the labels.
    const auto smaller = [fontSize](int by) { return QString::number(std::max(1, fontSize - by)); };
    args << smaller(1) << smaller(1) << smaller(4); // %47-%49
    addColour(args, accentText(p, name, dark)); // %50-%52
    // A menu's icons a line of the font high, as the check boxes' 1em indicators: icon-size takes no em.
    QFont font = QApplication::font();
    font.setPixelSize(fontSize);
    args << QString::number(QFontMetrics(font).height()); // %53
    // Integer division: size 12 gives 9, raised to 13; size 20 gives 15, followed by 16.
    const int button = std::max(13, fontSize * 3 / 4);
    args << QString::number(button) << QString::number(button + 1); // %54, %55
    return args;
}

QString styleSheet(const App_settings& p, const QString& name, bool dark, int fontSize)
{
    QString text = getStyleSheetString();
    // Each arg() call replaces the lowest-numbered placeholder left, so a number missing from the
    // template would shift the later values. No argument contains a percent sign, so a filled-in
    // value is not taken for a placeholder.
    for (const QString& arg : styleSheetArguments(p, name, dark, fontSize)) text = text.arg(arg);
    return text;
}

void apply(const App_settings& p, const QString& name, bool dark, int fontSize)
{
    // Starts from the current font, so family and weight stay and only the size changes.
    QFont font = QApplication::font();
    font.setPixelSize(fontSize);
    QApplication::setFont(font);
    qApp->setStyleSheet(styleSheet(p, name, dark, fontSize));
}

} // namespace theme
