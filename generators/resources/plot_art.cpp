/*
 * Draws small pictograms in a single ink: draw() finds the name in a static table, clears a square
 * image and runs the matching lambda under a scale that makes the image 24 units wide. The lambdas
 * set pen and brush themselves and use faint() where a second tone is needed. Their curves come
 * from pattern(), which turns a height function into a polyline above the baseline y = 20.
 */
#include "plot_art.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace plotart {
namespace {

// A peak shape for the pattern pictures: a Lorentzian over a sloping background.
double peak(double x, double at, double height, double width)
{
    // width is the half width at half height and must not be zero: peak(13.2, 12, 11, 1.2) has d =
    // 1 and gives 5.5.
    const double d = (x - at) / width;
    return height / (1 + d * d);
}

QPolygonF pattern(const std::function<double(double)>& y)
{
    QPolygonF pts;
    // 81 points from x = 2 to 22, a quarter unit apart. Subtracting from 20 turns heights into
    // painter coordinates, so a height of 16 lands at y = 4.
    for (int i = 0; i <= 80; ++i) {
        const double x = 2 + 20.0 * i / 80;
        pts << QPointF(x, 20 - y(x));
    }
    return pts;
}

using Painter = std::function<void(QPainter&, const QColor&)>;

void pen(QPainter& g, const QColor& c, double w = 1.6)
{
    g.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
}

QColor faint(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

const std::vector<std::pair<const char*, Painter>>& pictures()
{
    // The order here is the order of names(); with a repeated name draw() would reach just the
    // first entry.
    static const std::vector<std::pair<const char*, Painter>> table = {
        {"bgr",
         [](QPainter& g, const QColor& c) {
             pen(g, faint(c, 0.45), 1.2);
             g.drawPolyline(pattern([](double x) { return 3 + 0.1 * x + peak(x, 12, 11, 1.2); }));
             g.setPen(Qt::NoPen);
             g.setBrush(c);
             for (double x : {3.0, 7.5, 16.5, 21.0})
                 g.drawEllipse(QPointF(x, 17 - 0.1 * x), 1.7, 1.7);
         }},
        {"excluded",
         [](QPainter& g, const QColor& c) {
             // The band comes first so that the curve stays visible over it; 9 to 15 lies between
             // the peaks at 6 and 17.
             g.fillRect(QRectF(9, 3, 6, 18), faint(c, 0.3));
             pen(g, c);
             g.drawPolyline(pattern([](double x) { return 3 + peak(x, 6, 8, 1) + peak(x, 17, 10, 1); }));
         }},
        {"satellite",
         [](QPainter& g, const QColor& c) {
             pen(g, c);
             g.drawPolyline(pattern([](double x) {
                 return 2 + peak(x, 12, 14, 0.9) + peak(x, 6, 5, 0.8) + peak(x, 18, 5, 0.8);
             }));
         }},
        {"xaxis",
         [](QPainter& g, const QColor& c) {
             pen(g, c);
             g.drawLine(QPointF(2, 16), QPointF(20, 16));
             g.drawPolyline(QPolygonF({QPointF(17, 13), QPointF(21, 16), QPointF(17, 19)}));
             for (double x : {5.0, 9.0, 13.0})
                 g.drawLine(QPointF(x, 16), QPointF(x, 18.5));
             QFont f(QStringLiteral("DejaVu Sans"));
             // The painter's scale applies to fonts too, so this is 8 grid units.
             f.setPixelSize(8);
             f.setBold(true);
             g.setFont(f);
             g.drawText(QRectF(2, 3, 20, 10), Qt::AlignCenter, QStringLiteral("x"));
         }},
        {"grid",
         [](QPainter& g, const QColor& c) {
             pen(g, faint(c, 0.55), 1.1);
             for (double v : {8.0, 12.0, 16.0}) {
                 g.drawLine(QPointF(v, 3), QPointF(v, 21));
                 g.drawLine(QPointF(3, v), QPointF(21, v));
             }
             // The frame follows the inner lines and covers their ends in full ink.
             pen(g, c);
             g.drawRect(QRectF(3, 3, 18, 18));
         }},
        {"legend",
         [](QPainter& g, const QColor& c) {
             pen(g, c, 1.3);
             g.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
             for (double y : {9.0, 15.0}) {
                 g.drawLine(QPointF(5.5, y), QPointF(10, y));
                 g.drawLine(QPointF(12, y), QPointF(18.5, y));
             }
         }},
        {"chi",
         [](QPainter& g, const QColor& c) {
             g.setPen(c);
             QFont f(QStringLiteral("DejaVu Sans"));
             f.setPixelSize(14);
             g.setFont(f);
             // Chi and a superscript two, given as code points so that the encoding of the source
             // plays no part.
             g.drawText(QRectF(1, 2, 22, 20), Qt::AlignCenter, QString(QChar(0x03c7)) + QChar(0x00b2));
         }},
    };
    return table;
}

} // namespace

QStringList names()
{
    QStringList out;
    for (const auto& p : pictures())
        out << QString::fromLatin1(p.first);
    return out;
}

QImage draw(const QString& name, const QColor& ink, int pixels)
{
    for (const auto& p : pictures()) {
        if (name != QLatin1String(p.first)) continue;
        QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter g(&img);
        g.setRenderHint(QPainter::Antialiasing);
        // 24.0 keeps the division from being cut to a whole number.
        g.scale(pixels / 24.0, pixels / 24.0);
        p.second(g, ink);
        return img;
    }
    return {};
}

} // namespace plotart
