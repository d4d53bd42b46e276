// Draws the program's pictures into a folder and writes the resource list that embeds them: the themed
// icons of the style sheet (SVG from text templates; the dock buttons as PNG), the action icons of the
// main window (PNG, action_art.cpp), the 21 splash frames and the two About pictures (QPainter), and the
// licence text as rich text, and the manual (Markdown in docs/) printed to PDF. Run at build time, offscreen.
//
//   quorvex_resgen OUTPUT_DIR LICENCE_TEXT MANUAL_SOURCE
#include "action_art.h"
#include "tool_art.h"
#include "plot_art.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The accents of the preferences record; the dark colour differs only for Red, Purple and Yellow.
struct AccentRow
{
    // Doubles as the folder name under resources/icons, so it has to be usable in a path.
    const char* name;
    QColor light, dark;
};
// The write functions for icons loop over this table, so a new row gets its own folder with a full
// set of pictures.
const AccentRow accents[] = {
    {"Blue", {0, 126, 249}, {0, 126, 249}},   {"Red", {228, 55, 67}, {255, 81, 91}},
    {"Green", {95, 185, 81}, {95, 185, 81}},  {"Orange", {251, 129, 50}, {251, 129, 50}},
    {"Purple", {150, 64, 147}, {167, 82, 164}}, {"Pink", {250, 80, 157}, {250, 80, 157}},
    {"Yellow", {255, 197, 68}, {255, 196, 56}},
};
// Decides whether "_dark" files exist for pictures that depend on the accent alone. The comparison
// is exact, so even Yellow's small shift from (255, 197, 68) to (255, 196, 56) counts.
bool hasDarkAccent(const AccentRow& a) { return a.light != a.dark; }

const QColor lightBase(255, 255, 255), darkBase(49, 51, 55);
const QColor lightBorder(205, 205, 205), darkBorder(100, 100, 100);
const QColor offGrey(170, 170, 170);

// Gives the form #rrggbb, (0, 126, 249) becoming #007ef9. Alpha is dropped, so a translucent
// colour would come out solid in the SVG.
QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QString svg(int w, int h, const QString& body)
{
    // arg() replaces each occurrence of the lowest marker left, so %1 and %2 serve both the size
    // and the view box. body goes in last, so that a percent marker inside it is not taken for one
    // of these.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">%3</svg>\n")
        .arg(w)
        .arg(h)
        .arg(body);
}

// Icon templates: each takes the accent (or grey) colour and the palette's base and border colours.
struct Palette
{
    // writeIcons() fills this by position, so ink, base and border must keep their order.
    QColor ink, base, border;
};
using SvgTemplate = std::function<QString(const Palette&)>;

QString upArrow(const Palette& p) { return svg(8, 4, QStringLiteral("<path d=\"M0 4 L4 0 L8 4 Z\" fill=\"%1\"/>").arg(hex(p.ink))); }
QString downArrow(const Palette& p) { return svg(8, 4, QStringLiteral("<path d=\"M0 0 L8 0 L4 4 Z\" fill=\"%1\"/>").arg(hex(p.ink))); }
QString comboArrow(const Palette& p)
{
    return svg(16, 18, QStringLiteral("<path d=\"M4 7 L12 7 L8 12 Z\" fill=\"%1\"/>").arg(hex(p.ink)));
}
QString splitterH(const Palette& p)
{
    // Three dots of radius 1 fill the width of 2; splitterV is the same picture lying on its side.
    return svg(2, 24, QStringLiteral("<circle cx=\"1\" cy=\"6\" r=\"1\" fill=\"%1\"/><circle cx=\"1\" cy=\"12\" r=\"1\" fill=\"%1\"/>"
                                     "<circle cx=\"1\" cy=\"18\" r=\"1\" fill=\"%1\"/>").arg(hex(p.ink)));
}
QString splitterV(const Palette& p)
{
    return svg(24, 2, QStringLiteral("<circle cx=\"6\" cy=\"1\" r=\"1\" fill=\"%1\"/><circle cx=\"12\" cy=\"1\" r=\"1\" fill=\"%1\"/>"
                                     "<circle cx=\"18\" cy=\"1\" r=\"1\" fill=\"%1\"/>").arg(hex(p.ink)));
}
QString boxWith(const QColor& fill, const QColor& stroke, const QString& mark)
{
    // A stroke of width 1 centred on this rectangle covers exactly 0 to 16, so it is not clipped
    // and its straight edges fall on whole pixels. The three values are inserted in one call, so
    // the text of mark is not searched for markers.
    return svg(16, 16, QStringLiteral("<rect x=\"0.5\" y=\"0.5\" width=\"15\" height=\"15\" rx=\"3.5\" fill=\"%1\" stroke=\"%2\"/>%3")
                           .arg(hex(fill), hex(stroke), mark));
}
QString tick(const QColor& c)
{
    // Returns a fragment and not a whole document; it is meant as the mark of boxWith().
    return QStringLiteral("<path d=\"M4 8.5 L7 11.5 L12.5 5\" fill=\"none\" stroke=\"%1\" stroke-width=\"2\" "
                          "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>").arg(hex(c));
}
QString checked(const Palette& p) { return boxWith(p.ink, p.ink, tick(Qt::white)); }
// The ink plays no part here, so the picture is the same in the folders of all accents.
QString checkedDisabled(const Palette& p) { return boxWith(p.base, p.border, tick(p.border)); }
QString pressed(const Palette& p) { return boxWith(p.base, p.ink, QString()); }
QString unchecked(const Palette& p) { return boxWith(p.base, p.border, QString()); }
// Greyed and empty: a disabled box must not look ticked.
QString uncheckedDisabled(const Palette& p)
{
    // Three parts base to one part border: in the light palette 0.75 * 255 + 0.25 * 205 = 242.5,
    // slightly darker than the plain box.
    const QColor fill = QColor::fromRgbF(0.75 * p.base.redF() + 0.25 * p.border.redF(),
                                         0.75 * p.base.greenF() + 0.25 * p.border.greenF(),
                                         0.75 * p.base.blueF() + 0.25 * p.border.blueF());
    return boxWith(fill, p.border, QString());
}
QString sliderHandle(const Palette& p)
{
    // Radius 6.5 plus half the stroke makes 7.5, which just reaches the edge of the 15-unit
    // picture.
    return svg(15, 15, QStringLiteral("<circle cx=\"7.5\" cy=\"7.5\" r=\"6.5\" fill=\"%1\" stroke=\"%2\" stroke-width=\"2\"/>")
                           .arg(hex(p.base), hex(p.ink)));
}

// Which icon a style-sheet rule names, and which colour variants exist of it.
enum class Variant { Accent, PaletteDark, Common, CommonPaletteDark };
// variant sets how many files one row yields in writeIcons(). With seven accents, three of them
// with a dark colour, Accent gives 10, PaletteDark 14, CommonPaletteDark 2 and Common 1.
struct SvgIcon
{
    const char* name;
    SvgTemplate draw;
    Variant variant;
};
// The "_off" rows reuse the arrow templates; their grey comes from the palette writeIcons() passes
// for Common. The unchecked boxes do not read the ink, so one light and one dark file serve all
// accents.
const SvgIcon svgIcons[] = {
    {"uparrow", upArrow, Variant::Accent},
    {"downarrow", downArrow, Variant::Accent},
    {"combobox_arrow", comboArrow, Variant::Accent},
    {"splitter_horizontal", splitterH, Variant::Accent},
    {"splitter_vertical", splitterV, Variant::Accent},
    {"checkbox_checked", checked, Variant::PaletteDark},
    {"checkbox_checked_disabled", checkedDisabled, Variant::PaletteDark},
    {"checkbox_pressed", pressed, Variant::PaletteDark},
    {"slider_handle", sliderHandle, Variant::PaletteDark},
    {"checkbox_unchecked", unchecked, Variant::CommonPaletteDark},
    {"checkbox_unchecked_disabled", uncheckedDisabled, Variant::CommonPaletteDark},
    {"uparrow_off", upArrow, Variant::Common},
    {"downarrow_off", downArrow, Variant::Common},
    {"combobox_arrow_off", comboArrow, Variant::Common},
};

// The dock title buttons are PNG: a cross and two overlapping squares, the hover forms on an accent disc.
QImage dockButton(const QColor& ink, bool isClose, bool hover)
{
    // Coordinates below are pixels of this fixed size; unlike the action pictures there is no
    // scale.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QColor stroke = ink;
    if (hover) {
        g.setPen(Qt::NoPen);
        g.setBrush(ink);
        g.drawEllipse(QRectF(2, 2, 28, 28));
        // The disc has used up the ink, so the mark on it must be white to show.
        stroke = Qt::white;
    }
    g.setPen(QPen(stroke, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    if (isClose) {
        g.drawLine(QPointF(10, 10), QPointF(22, 22));
        g.drawLine(QPointF(22, 10), QPointF(10, 22));
    } else {
        g.drawRect(QRectF(9, 13, 10, 10));
        // Just the visible part of the rear square, which is the front one moved by (4, -4). The
        // line starts and ends on the front square's edge, so nothing shows through it.
        g.drawPolyline(QPolygonF({QPointF(13, 13), QPointF(13, 9), QPointF(23, 9), QPointF(23, 19), QPointF(19, 19)}));
    }
    return img;
}

// The program's emblem: a crystal lattice of spheres with arrows (magnetic moments) turning along a row.
// `progress` runs from 0 to 1 over the splash animation.
void drawEmblem(QPainter& g, const QRectF& box, double progress, bool dark)
{
    const QColor ink = dark ? QColor(235, 235, 240) : QColor(40, 44, 52);
    const QColor accent(0, 126, 249);
    // One tenth of the width is the unit for both directions, with the nodes at 1, 3, 5, 7 and 9.
    // The height of the box is not read, so pass a square one. Pen and brush are left changed.
    const double s = box.width() / 10.0;
    const QPointF o = box.topLeft();
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(dark ? QColor(110, 110, 120) : QColor(190, 190, 200), s * 0.06));
    for (int i = 0; i <= 4; ++i) {
        g.drawLine(o + QPointF(s * (1 + 2 * i), s), o + QPointF(s * (1 + 2 * i), s * 9));
        g.drawLine(o + QPointF(s, s * (1 + 2 * i)), o + QPointF(s * 9, s * (1 + 2 * i)));
    }
    int shown = 0;
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c) {
            // Nodes appear row by row. Node k, counted from 0, is drawn while k <= 25 * progress:
            // 1/21 gives 1.19 and so two nodes, 1 gives all 25. The counter also has to advance
            // for skipped nodes.
            if (shown++ > progress * 25.0) continue;
            const QPointF at = o + QPointF(s * (1 + 2 * c), s * (1 + 2 * r));
            // The bright centre is moved up and to the left. The far side of the sphere lies about
            // 0.59 s from it, beyond the gradient's radius of 0.5 s, and so reaches the full
            // colour.
            QRadialGradient shade(at - QPointF(s * 0.15, s * 0.15), s * 0.5);
            shade.setColorAt(0, QColor(255, 255, 255));
            // The parity of r + c alternates the two colours like a chessboard.
            shade.setColorAt(1, (r + c) % 2 ? accent : QColor(228, 55, 67));
            g.setPen(Qt::NoPen);
            g.setBrush(shade);
            g.drawEllipse(at, s * 0.38, s * 0.38);
            // At progress 0 the arrows point up, and they turn clockwise as it grows. At the end
            // those of the first row stand at 0, 90, 180, 270 and 360 degrees, and each row
            // further down adds 45.
            const double angle = (c * 0.5 + r * 0.25) * M_PI * progress;
            // The reach of 0.85 s passes the sphere's rim at 0.38 s, and arrows of neighbouring
            // nodes, 2 s apart, cannot meet.
            const QPointF tip = at + QPointF(std::sin(angle), -std::cos(angle)) * s * 0.85;
            g.setPen(QPen(ink, s * 0.09, Qt::SolidLine, Qt::RoundCap));
            g.drawLine(at, tip);
        }
}

QImage splashFrame(int n, bool dark)
{
    QImage img(1024, 1256, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient bg(0, 0, 0, img.height());
    bg.setColorAt(0, dark ? QColor(38, 40, 44) : QColor(250, 250, 252));
    bg.setColorAt(1, dark ? QColor(22, 24, 28) : QColor(225, 230, 240));
    QPainter g(&img);
    // The opaque gradient covers the whole image, so no clearing is needed beforehand.
    g.fillRect(img.rect(), bg);
    // n counts from 1, so frame 21 gives exactly 1, the finished picture; the first frame is
    // already at 1/21.
    const double progress = n / 21.0;
    drawEmblem(g, QRectF(112, 150, 800, 800), progress, dark);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(120);
    title.setBold(true);
    g.setFont(title);
    QColor text = dark ? QColor(240, 240, 245) : QColor(30, 34, 42);
    // The text fades in faster than the lattice grows and is solid from frame 14 on, where 14 / 21
    // * 1.5 = 1. The smaller line below uses the same pen and fades with it.
    text.setAlphaF(std::min(1.0, progress * 1.5));
    g.setPen(text);
    g.drawText(QRectF(0, 980, 1024, 150), Qt::AlignCenter, QStringLiteral("Quorvex"));
    QFont sub = title;
    sub.setPixelSize(40);
    sub.setBold(false);
    g.setFont(sub);
    g.drawText(QRectF(0, 1110, 1024, 80), Qt::AlignCenter, QStringLiteral("nuclear and magnetic structures from neutrons"));
    return img;
}

QImage aboutPicture(bool dark)
{
    QImage img(700, 720, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter g(&img);
    // Progress 1 gives the end state of the animation. The box is square, so the lowest 20 rows of
    // the image stay transparent.
    drawEmblem(g, QRectF(0, 0, 700, 700), 1.0, dark);
    return img;
}

// The licence as rich text: section headings bold, paragraphs kept.
QString licenceHtml(const QString& plain)
{
    QString html = QStringLiteral("<html><body>");
    // Paragraphs are parted by two line feeds in a row. Longer runs leave empty pieces or stray
    // line feeds, which trimming and the test for empty text remove.
    for (const QString& para : plain.split(QStringLiteral("\n\n"))) {
        const QString t = para.trimmed();
        if (t.isEmpty()) continue;
        // A single line shorter than 80 characters counts as a heading. This has to be decided
        // before the line feeds are replaced below, or a wrapped short paragraph would pass as
        // one.
        const bool heading = !t.contains('\n') && t.size() < 80;
        // Escaping comes before the tags are added, so a "<" in the licence stays text while the
        // markup remains markup.
        QString body = t.toHtmlEscaped();
        body.replace('\n', ' ');
        html += heading ? QStringLiteral("<p><b>%1</b></p>").arg(body) : QStringLiteral("<p>%1</p>").arg(body);
    }
    return html + QStringLiteral("</body></html>");
}

// Collects what main() needs at the end: files becomes the resource list and ok the exit code.
// main() fills the struct by position, so out and files must stay first. A failed write is
// reported and the run goes on, so several failures can show up in one run.
struct Writer
{
    QDir out;
    // Paths relative to out, in the order written; a file that text() or image() reports as failed
    // is left out.
    QStringList files;
    // Set to false by fail() and not set back.
    bool ok = true;

    void text(const QString& rel, const QString& content)
    {
        QFile f(out.filePath(rel));
        // Opening a file does not create its folder, so this comes first; a folder that exists
        // already does no harm.
        out.mkpath(QFileInfo(f).path());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(rel);
        f.write(content.toUtf8());
        files << rel;
    }
    void image(const QString& rel, const QImage& img)
    {
        out.mkpath(QFileInfo(out.filePath(rel)).path());
        // Saving a null image fails as well, so a picture name that its draw() does not know is
        // reported here as a file that cannot be written.
        if (!img.save(out.filePath(rel), "PNG")) return fail(rel);
        files << rel;
    }
    void fail(const QString& rel)
    {
        std::fprintf(stderr, "quorvex_resgen: cannot write %s\n", qPrintable(out.filePath(rel)));
        ok = false;
    }
};

void writeIcons(Writer& w)
{
    for (const SvgIcon& icon : svgIcons) {
        const QString name = QStringLiteral("icon_") + QLatin1String(icon.name);
        switch (icon.variant) {
        case Variant::Common:
            w.text("resources/icons/" + name + ".svg", icon.draw({offGrey, lightBase, lightBorder}));
            break;
        case Variant::CommonPaletteDark:
            // The ink is a filler, as the templates with this variant read base and border.
            w.text("resources/icons/" + name + ".svg", icon.draw({offGrey, lightBase, lightBorder}));
            w.text("resources/icons/" + name + "_dark.svg", icon.draw({offGrey, darkBase, darkBorder}));
            break;
        case Variant::Accent:
            for (const AccentRow& a : accents) {
                const QString dir = "resources/icons/" + QLatin1String(a.name) + "/";
                w.text(dir + name + ".svg", icon.draw({a.light, lightBase, lightBorder}));
                // An accent with one colour gets no "_dark" file for these icons, so code that
                // builds the file names has to follow the same rule.
                if (hasDarkAccent(a)) w.text(dir + name + "_dark.svg", icon.draw({a.dark, darkBase, darkBorder}));
            }
            break;
        case Variant::PaletteDark:
            for (const AccentRow& a : accents) {
                const QString dir = "resources/icons/" + QLatin1String(a.name) + "/";
                w.text(dir + name + ".svg", icon.draw({a.light, lightBase, lightBorder}));
                // Written for all accents, since base and border differ between the palettes even
                // where the accent does not.
                w.text(dir + name + "_dark.svg", icon.draw({a.dark, darkBase, darkBorder}));
            }
            break;
        }
    }
    for (const AccentRow& a : accents) {
        const QString dir = "resources/icons/" + QLatin1String(a.name) + "/";
        for (bool isClose : {true, false})
            for (bool hover : {false, true}) {
                // The suffix order is part of the file name: "_hover" comes before "_dark", as in
                // icon_close_hover_dark.png.
                const QString name = QString(isClose ? "icon_close" : "icon_float") + (hover ? "_hover" : "");
                w.image(dir + name + ".png", dockButton(a.light, isClose, hover));
                if (hasDarkAccent(a)) w.image(dir + name + "_dark.png", dockButton(a.dark, isClose, hover));
            }
    }
}

// Action icons: every picture in each accent, the hover form for the toolbar actions (the three submenu
// pictures have none), and "_dark" forms where the accent has a dark colour.
const QColor mutedLight(130, 134, 142), mutedDark(172, 174, 180);
// These must match names in the action table letter for letter; an entry that matches nothing has
// no effect.
const QStringList withoutHover = {QStringLiteral("converter"), QStringLiteral("tex"), QStringLiteral("openrecent")};

void writeActionIcons(Writer& w)
{
    for (const AccentRow& a : accents) {
        // Ends in the file prefix, so the name is appended directly: Red gives
        // resources/icons/Red/icon_save_hover_dark.png for the dark hover form of "save".
        const QString dir = "resources/icons/" + QLatin1String(a.name) + "/icon_";
        for (const QString& name : actionart::names())
            for (bool hover : {false, true}) {
                if (hover && withoutHover.contains(name)) continue;
                const QString file = dir + name + (hover ? "_hover" : "");
                w.image(file + ".png", actionart::draw(name, {a.light, mutedLight}, hover));
                if (hasDarkAccent(a)) w.image(file + "_dark.png", actionart::draw(name, {a.dark, mutedDark}, hover));
            }
    }
}

// The plot-button pictures of the tool windows, in each accent and its dark form where there is one.
void writeToolIcons(Writer& w)
{
    for (const AccentRow& a : accents) {
        const QString dir = "resources/icons/" + QLatin1String(a.name) + "/icon_";
        for (const QString& name : toolart::names()) {
            w.image(dir + name + ".png", toolart::draw(name, {a.light, mutedLight}));
            if (hasDarkAccent(a)) w.image(dir + name + "_dark.png", toolart::draw(name, {a.dark, mutedDark}));
        }
    }
}

// Buttons over the pattern plots (the export button takes the export action's hover picture): each
// picture in the accent, and a dark form; the background-point picture has its dark form in every accent,
// the others where the accent has a dark colour.
void writePlotIcons(Writer& w)
{
    const QColor lightOnDark(225, 226, 230);
    for (const AccentRow& a : accents) {
        const QString dir = "resources/icons/" + QLatin1String(a.name) + "/icon_";
        for (const QString& name : plotart::names()) {
            // writeToolIcons() writes to the same path, so drawing the picture again would replace
            // that file and list it twice in the resources.
            if (toolart::names().contains(name)) continue; // one picture for a button both windows have
            w.image(dir + name + ".png", plotart::draw(name, a.light));
            // For "bgr" an accent without a dark colour falls back to a near-white ink: Blue gets
            // (225, 226, 230), while Red uses its own dark colour.
            if (hasDarkAccent(a) || name == QLatin1String("bgr"))
                w.image(dir + name + "_dark.png", plotart::draw(name, hasDarkAccent(a) ? a.dark : lightOnDark));
        }
    }
}

// The manual: its Markdown source laid out on A4 pages.
bool writeManual(Writer& w, const QString& source, const QString& rel)
{
    QFile in(source);
    // False tells main() that the source cannot be read; nothing has been written or listed by
    // then.
    if (!in.open(QIODevice::ReadOnly)) return false;
    QTextDocument doc;
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(10);
    doc.setDefaultFont(body);
    doc.setMarkdown(QString::fromUtf8(in.readAll()));
    QPdfWriter pdf(w.out.filePath(rel));
    pdf.setTitle(QStringLiteral("Quorvex manual"));
    pdf.setCreator(QStringLiteral("Quorvex"));
    // Page size and margins come before print(), which lays the text out on the writer's page.
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    doc.print(&pdf);
    // Listed like the pictures, so the manual is embedded as a resource too.
    w.files << rel;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object exists, since Qt picks its platform plugin while
    // constructing it. The offscreen plugin needs no display, and the object must be there before
    // fonts and text are used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Counted after Qt has taken its own options out of argc: the program name and three
    // arguments. A wrong call ends with 2, a failed run with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorvex_resgen OUTPUT_DIR LICENCE_TEXT MANUAL_SOURCE\n");
        return 2;
    }
    Writer w{QDir(QDir(QString::fromLocal8Bit(argv[1])).absolutePath()), {}}; // paths below are joined to it
    // Creates the output folder itself, with its parents.
    w.out.mkpath(QStringLiteral("."));

    writeIcons(w);
    writeActionIcons(w);
    writeToolIcons(w);
    writePlotIcons(w);
    // Numbers are padded to two digits, 01 to 21. Of the dark form just the last frame is made.
    for (int n = 1; n <= 21; ++n)
        w.image(QStringLiteral("resources/images/Quorvex_splash_new_%1.png").arg(n, 2, 10, QLatin1Char('0')), splashFrame(n, false));
    w.image(QStringLiteral("resources/images/Quorvex_splash_new_21_dark.png"), splashFrame(21, true));
    w.image(QStringLiteral("Quorvex_about_new.png"), aboutPicture(false));
    w.image(QStringLiteral("Quorvex_about_new_dark.png"), aboutPicture(true));

    QFile licence(QString::fromLocal8Bit(argv[2]));
    // Read after the pictures are done, so a wrong path leaves them on disk but no resource list.
    if (!licence.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorvex_resgen: cannot read the licence text %s\n", argv[2]);
        return 1;
    }
    w.text(QStringLiteral("resources/licence/LGPL-3.html"), licenceHtml(QString::fromUtf8(licence.readAll())));
    if (!writeManual(w, QString::fromLocal8Bit(argv[3]), QStringLiteral("Quorvex_manual.pdf"))) {
        std::fprintf(stderr, "quorvex_resgen: cannot read the manual source %s\n", argv[3]);
        return 1;
    }

    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n");
    // Has to follow all other output, as it lists what was written. The paths are relative to the
    // output folder, where the list itself is placed, and that is how the resource compiler
    // resolves them. The text is complete before w.text() adds the list's own name to files, so it
    // does not name itself.
    for (const QString& f : w.files) qrc += QStringLiteral("    <file>%1</file>\n").arg(f);
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    w.text(QStringLiteral("quorvex_pictures.qrc"), qrc);
    // Turns an earlier failed write into a failing exit code, even though the list has been
    // written without that file.
    return w.ok ? 0 : 1;
}
