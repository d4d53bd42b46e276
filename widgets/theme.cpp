#include "theme.h"

#include "app_settings.h"
#include "stylesheet.h"

#include <QApplication>
#include <QFont>

namespace theme {

const QStringList& accentNames()
{
    static const QStringList names = {"Blue", "Red", "Green", "Orange", "Purple", "Pink", "Yellow"};
    return names;
}

QString knownAccent(const QString& name) { return accentNames().contains(name) ? name : QStringLiteral("Blue"); }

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

void addColour(QStringList& args, const QColor& c)
{
    args << QString::number(c.red()) << QString::number(c.green()) << QString::number(c.blue());
}

} // namespace

QStringList styleSheetArguments(const App_settings& p, const QString& name, bool dark, int fontSize)
{
    const Accent a = accent(p, name, dark);
    QStringList args;
    addColour(args, a.colour);                                // %1-%3
    args << QString::number(dark ? 100 : 50) << knownAccent(name); // %4, %5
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
    args << a.suffix;                                                                   // %46
    args << QString::number(fontSize - 4) << QString::number(fontSize - 1) << QString::number(fontSize - 4);
    return args;
}

QString styleSheet(const App_settings& p, const QString& name, bool dark, int fontSize)
{
    QString text = getStyleSheetString();
    for (const QString& arg : styleSheetArguments(p, name, dark, fontSize)) text = text.arg(arg);
    return text;
}

void apply(const App_settings& p, const QString& name, bool dark, int fontSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(fontSize);
    QApplication::setFont(font);
    qApp->setStyleSheet(styleSheet(p, name, dark, fontSize));
}

} // namespace theme
