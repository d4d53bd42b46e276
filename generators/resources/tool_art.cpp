/*
 * Paints small icons as vector drawings on a canvas of 24 by 24 units, chosen by a string key. One
 * static table pairs a key with its drawing function; the name list and the lookup both walk that
 * table, so an entry added there is listed and drawable at once. To draw, a transparent square
 * image is made, the painter is scaled from units to pixels, and the entry's function gets the
 * painter with the accent and muted inks. The painter arrives with default pen and brush, so a
 * function sets what it needs before its first shape.
 */
#include "tool_art.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace toolart {
namespace {

using Draw = std::function<void(QPainter&, const QColor& accent, const QColor& muted)>;

// Round caps reach half the width beyond the end points: a 2.0 wide line from 5 to 9.5 covers 4 to
// 10.5.
QPen pen(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A powder-like trace over [x0, x1] with its baseline at y0.
QPolygonF trace(double x0, double x1, double y0, double h)
{
    QPolygonF pts;
    // 61 points make 60 segments, so both x0 and x1 are hit.
    for (int i = 0; i <= 60; ++i) {
        const double x = x0 + (x1 - x0) * i / 60.0;
        // A Gaussian of height 1; w is its standard deviation in canvas units, so the peaks keep
        // their width when the span changes.
        const auto g = [x](double at, double w) { return std::exp(-(x - at) * (x - at) / (2 * w * w)); };
        // y grows downwards, hence the minus. For trace(4, 21, 19, 13) the peaks stand at x = 9.1
        // and 15.9 and rise to about y = 6 and 11.9.
        pts << QPointF(x, y0 - h * (g(x0 + 0.3 * (x1 - x0), 0.9) + 0.55 * g(x0 + 0.7 * (x1 - x0), 0.8)));
    }
    return pts;
}

struct Row
{
    const char* name;
    Draw draw;
};

const std::vector<Row>& rows()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Row> table = {
        {"legend",
         [](QPainter& g, const QColor& a, const QColor& m) {
             g.setPen(pen(m, 1.4));
             g.setBrush(Qt::NoBrush);
             g.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
             for (int i = 0; i < 3; ++i) {
                 const double y = 8.5 + 3.5 * i;
                 g.setPen(pen(i == 0 ? a : m, 2.0));
                 g.drawLine(QPointF(5, y), QPointF(9.5, y));
                 g.setPen(pen(m, 1.2));
                 g.drawLine(QPointF(12, y), QPointF(19, y));
             }
         }},
        {"sigmas",
         [](QPainter& g, const QColor& a, const QColor& m) {
             // es are half lengths: the first bar runs from y = 12 to 18 around its centre at 15.
             const double xs[] = {4, 9, 14, 19}, ys[] = {15, 8, 12, 16}, es[] = {3, 4.5, 3.5, 2.5};
             g.setPen(pen(m, 1.3));
             for (int i = 0; i < 4; ++i) {
                 g.drawLine(QPointF(xs[i], ys[i] - es[i]), QPointF(xs[i], ys[i] + es[i]));
                 g.drawLine(QPointF(xs[i] - 1.5, ys[i] - es[i]), QPointF(xs[i] + 1.5, ys[i] - es[i]));
                 g.drawLine(QPointF(xs[i] - 1.5, ys[i] + es[i]), QPointF(xs[i] + 1.5, ys[i] + es[i]));
             }
             // The markers come after the bars to cover them; without a pen their radius stays
             // 1.9.
             g.setPen(Qt::NoPen);
             g.setBrush(a);
             for (int i = 0; i < 4; ++i)
                 g.drawEllipse(QPointF(xs[i], ys[i]), 1.9, 1.9);
         }},
        {"grid",
         [](QPainter& g, const QColor& a, const QColor& m) {
             // Built directly, because pen() gives solid lines.
             g.setPen(QPen(m, 1.0, Qt::DotLine, Qt::RoundCap));
             for (double v : {8.0, 13.0, 18.0}) {
                 g.drawLine(QPointF(v, 3), QPointF(v, 20));
                 g.drawLine(QPointF(4, v - 5), QPointF(21, v - 5));
             }
             g.setPen(pen(m, 1.5));
             g.drawPolyline(QPolygonF({QPointF(3.5, 2.5), QPointF(3.5, 20.5), QPointF(21.5, 20.5)}));
             g.setPen(pen(a, 1.8));
             g.drawPolyline(trace(4, 21, 19, 13));
         }},
        {"xaxis",
         [](QPainter& g, const QColor& a, const QColor& m) {
             g.setPen(pen(m, 1.5));
             g.drawLine(QPointF(2.5, 19.5), QPointF(21.5, 19.5));
             for (double x : {5.0, 10.0, 15.0, 20.0})
                 g.drawLine(QPointF(x, 19.5), QPointF(x, 21.5));
             g.setPen(pen(a, 1.8));
             // The shaft ends inside the arrow heads, whose tips lie at 3 and 21, so its round
             // caps stay hidden.
             g.drawLine(QPointF(5, 10), QPointF(19, 10));
             g.setPen(Qt::NoPen);
             g.setBrush(a);
             g.drawPolygon(QPolygonF({QPointF(21, 10), QPointF(17, 7.3), QPointF(17, 12.7)}));
             g.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(7, 7.3), QPointF(7, 12.7)}));
             QFont f(QStringLiteral("DejaVu Sans"));
             f.setPixelSize(48);
             f.setBold(true);
             g.save();
             // At one eighth, the 48 pixel font becomes 6 units high and the 192 by 64 box 24 by 8
             // units; restore() ends this scale.
             g.scale(0.125, 0.125);
             g.setFont(f);
             g.setPen(m);
             g.drawText(QRectF(0, 0, 192, 64), Qt::AlignCenter, QStringLiteral("Q d"));
             g.restore();
         }},
        // The photo player of the crystal-faces window: play backwards, step back, stop, step on, play.
        {"playback",
         [](QPainter& g, const QColor& a, const QColor&) {
             g.setPen(Qt::NoPen);
             g.setBrush(a);
             g.drawPolygon(QPolygonF({QPointF(5, 12), QPointF(18, 4.5), QPointF(18, 19.5)}));
         }},
        {"previous",
         [](QPainter& g, const QColor& a, const QColor& m) {
             g.setPen(Qt::NoPen);
             g.setBrush(m);
             g.drawRoundedRect(QRectF(4.5, 5, 3, 14), 1, 1);
             g.setBrush(a);
             g.drawPolygon(QPolygonF({QPointF(8.5, 12), QPointF(19.5, 5), QPointF(19.5, 19)}));
         }},
        {"stop",
         [](QPainter& g, const QColor& a, const QColor&) {
             g.setPen(Qt::NoPen);
             g.setBrush(a);
             g.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
         }},
        {"next",
         [](QPainter& g, const QColor& a, const QColor& m) {
             g.setPen(Qt::NoPen);
             g.setBrush(m);
             // Mirror image of "previous" about x = 12: each x there becomes 24 - x.
             g.drawRoundedRect(QRectF(16.5, 5, 3, 14), 1, 1);
             g.setBrush(a);
             g.drawPolygon(QPolygonF({QPointF(15.5, 12), QPointF(4.5, 5), QPointF(4.5, 19)}));
         }},
        {"play",
         [](QPainter& g, const QColor& a, const QColor&) {
             g.setPen(Qt::NoPen);
             g.setBrush(a);
             g.drawPolygon(QPolygonF({QPointF(19, 12), QPointF(6, 4.5), QPointF(6, 19.5)}));
         }},
    };
    return table;
}

} // namespace

QStringList names()
{
    QStringList out;
    for (const Row& r : rows())
        out << QLatin1String(r.name);
    return out;
}

QImage draw(const QString& name, const actionart::Ink& ink, int pixels)
{
    for (const Row& r : rows()) {
        if (name != QLatin1String(r.name)) continue;
        QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it must be cleared before anything is
        // blended onto it.
        img.fill(Qt::transparent);
        QPainter g(&img);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        // Floating division keeps sizes that are no multiple of 24 exact; 48 pixels give a factor
        // of 2.
        g.scale(pixels / 24.0, pixels / 24.0);
        r.draw(g, ink.accent, ink.muted);
        return img;
    }
    return QImage();
}

} // namespace toolart
