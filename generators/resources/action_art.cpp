/*
 * Draws named pictograms: draw() looks a name up in a static table of lambdas and runs the match
 * on a transparent square image. It scales the painter so that 24 units span the image and hands
 * painter and two inks to the lambda in a Pen, so one row serves different pixel sizes. Pen and
 * brush are state of the shared painter, and the helpers that change them leave them changed, so a
 * drawing has to set its ink again after an arrow or a helper picture. names() walks the same
 * table, so a new row is listed and drawable at once.
 */
#include "action_art.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace actionart {
namespace {

// A painter on the 24-unit grid with the two inks at hand.
struct Pen
{
    // Borrowed, so the painter has to outlive the Pen. draw() fills the struct by position, which
    // ties it to the member order g, a, m.
    QPainter& g;
    QColor a, m;

    // Widths are in grid units: 1.8 at 64 pixels comes out as 1.8 * 64 / 24 = 4.8 pixels. Dropping
    // the brush keeps rectangles and ellipses drawn next as bare outlines.
    void stroke(const QColor& c, double w = 1.8)
    {
        g.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.setBrush(Qt::NoBrush);
    }
    // With the pen off, shapes end exactly on their coordinates, but line(), poly() and curve()
    // draw nothing until stroke() or setPen() is called.
    void fill(const QColor& c)
    {
        g.setPen(Qt::NoPen);
        g.setBrush(c);
    }
    // Works on a copy, so the caller's ink keeps its own alpha. The alpha given replaces the old
    // one and is not multiplied with it.
    static QColor faint(QColor c, double alpha = 0.3)
    {
        c.setAlphaF(alpha);
        return c;
    }
    void line(QPointF p, QPointF q) { g.drawLine(p, q); }
    void poly(std::initializer_list<QPointF> pts) { g.drawPolyline(QPolygonF(pts)); }
    void shape(std::initializer_list<QPointF> pts) { g.drawPolygon(QPolygonF(pts)); }
    void dot(QPointF c, double r) { g.drawEllipse(c, r, r); }
    // A shaft from p to q with a filled head at q.
    void arrow(QPointF p, QPointF q, const QColor& c, double w = 1.8, double head = 3.2)
    {
        const QPointF d = q - p;
        const double len = std::hypot(d.x(), d.y());
        // A zero length has no direction and would divide by zero below; the painter's state is
        // still untouched at this point.
        if (len <= 0) return;
        const QPointF u = d / len, n(-u.y(), u.x());
        stroke(c, w);
        // The shaft stops 0.7 head lengths before q, inside the head, whose base lies a full
        // length back. With the defaults that is 2.24 units, so the round cap of 0.9 cannot stick
        // out past the point.
        line(p, q - u * head * 0.7);
        fill(c);
        // Tip first, then the two base corners, 0.55 head lengths to either side of the axis: 1.76
        // units for a head of 3.2.
        shape({q, q - u * head + n * head * 0.55, q - u * head - n * head * 0.55});
    }
    // Curve of y(x) over [x0, x1], sampled finely.
    void curve(double x0, double x1, const std::function<double(double)>& y)
    {
        QPolygonF pts;
        // Both ends are included, which makes 61 points; over 20 units they lie a third of a unit
        // apart. y is passed through as a painter coordinate growing downwards, so callers
        // subtract heights from a baseline.
        for (int i = 0; i <= 60; ++i) {
            const double x = x0 + (x1 - x0) * i / 60.0;
            pts << QPointF(x, y(x));
        }
        g.drawPolyline(pts);
    }
    void text(const QRectF& box, const QString& s, double size)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        // Pixel sizes of fonts are whole numbers, so the text is laid out eight times too large
        // and scaled back by 1/8: a size of 10.5 becomes 84 and keeps its half unit, where
        // int(10.5) would lose it.
        f.setPixelSize(int(size * 8) );
        f.setBold(true);
        // Keeps the scale and the font local to this call. The text takes the colour of the pen
        // the caller has set, so it must not follow fill().
        g.save();
        g.scale(0.125, 0.125);
        g.setFont(f);
        g.drawText(QRectF(box.x() * 8, box.y() * 8, box.width() * 8, box.height() * 8), Qt::AlignCenter, s);
        g.restore();
    }
};

// A Gaussian with top h at `at` and standard deviation w, which must not be zero. One w from the
// centre about 0.61 of h is left.
double peak(double x, double at, double h, double w) { return h * std::exp(-(x - at) * (x - at) / (2 * w * w)); }

// Powder-like trace: a few Gaussian lines above a baseline at y0.
void pattern(Pen& p, double x0, double x1, double y0, double s)
{
    // The positions are fractions of the range, while heights and widths are in grid units; s
    // scales the heights alone. For x0 = 2 and x1 = 22 the lines stand at 6, 11, 15 and 19.6, and
    // with y0 = 19.5 and s = 1 the tallest reaches up to 5.5.
    p.curve(x0, x1, [=](double x) {
        return y0 - s * (peak(x, x0 + 0.2 * (x1 - x0), 11, 0.7) + peak(x, x0 + 0.45 * (x1 - x0), 5, 0.7) +
                         peak(x, x0 + 0.65 * (x1 - x0), 14, 0.6) + peak(x, x0 + 0.88 * (x1 - x0), 4, 0.7));
    });
}

void pencil(Pen& p, QPointF tip, double len)
{
    // Unit vector up and to the right; n below is perpendicular to it.
    const QPointF u(0.7071, -0.7071);
    p.stroke(p.a, 3.2);
    p.line(tip + u * 2.2, tip + u * len);
    p.fill(p.a);
    const QPointF n(0.7071, 0.7071);
    // The half width of 1.6 is half the shaft's stroke of 3.2, so the point widens to just the
    // shaft. It reaches back to 2.4, past the shaft's start at 2.2, which leaves no gap.
    p.shape({tip, tip + u * 2.4 + n * 1.6, tip + u * 2.4 - n * 1.6});
}

void floppy(Pen& p, double x, double y, double s)
{
    p.stroke(p.a);
    p.g.drawRoundedRect(QRectF(x, y, s, s), 1.5, 1.5);
    p.fill(p.a);
    // Parts scale with s, but stroke widths and the corner radius do not. For x = 4 and s = 16
    // this block starts at 8.48 and measures 7.04 by 4.8.
    p.g.drawRect(QRectF(x + s * 0.28, y, s * 0.44, s * 0.3));
    p.stroke(p.m, 1.5);
    // 0.56 + 0.44 = 1, so the lower edge falls on that of the case.
    p.g.drawRect(QRectF(x + s * 0.2, y + s * 0.56, s * 0.6, s * 0.44));
}

void formFactorCurve(Pen& p, double x1, double y1)
{
    p.stroke(p.m, 1.5);
    p.poly({{3, 3}, {3, y1}, {x1, y1}});
    p.stroke(p.a, 2.0);
    // The factor 15 / 18 ties the height to that of the axes: for y1 = 21 the curve starts at y =
    // 6 and has sunk onto the axis by x = 21. The 40 is fixed, so the fall does not stretch with
    // x1.
    p.curve(3.5, x1, [=](double x) { return y1 - 15.0 * (y1 - 3) / 18.0 * std::exp(-(x - 3.5) * (x - 3.5) / 40.0); });
}

using Drawing = std::function<void(Pen&)>;
struct Row
{
    // Must point to storage that outlives the table, as the string literals below do; it is read
    // as Latin-1.
    const char* name;
    Drawing draw;
};

const std::vector<Row>& rows()
{
    // Built on the first call and kept for the run, so the reference stays valid. Names have to be
    // unique, since draw() stops at the first match.
    static const std::vector<Row> table = {
        {"open", [](Pen& p) {
             p.stroke(p.m);
             p.poly({{3, 19}, {3, 5}, {9, 5}, {11, 7}, {18, 7}, {18, 10}});
             // A shape with both fill and outline sets brush and pen on the painter directly:
             // stroke() would clear the brush and fill() would clear the pen.
             p.g.setBrush(Pen::faint(p.a));
             p.g.setPen(QPen(p.a, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.shape({{3, 19}, {6.5, 10}, {22, 10}, {18.5, 19}});
         }},
        {"save", [](Pen& p) { floppy(p, 4, 4, 16); }},
        {"saveas", [](Pen& p) {
             floppy(p, 2.5, 2.5, 14);
             pencil(p, {12, 21.5}, 11);
         }},
        {"export", [](Pen& p) {
             p.stroke(p.m);
             p.poly({{4, 13}, {4, 20}, {20, 20}, {20, 13}});
             p.arrow({12, 17}, {12, 3}, p.a, 2.0, 5);
         }},
        {"cell", [](Pen& p) {
             p.stroke(p.m, 1.4);
             // The three edges meeting at the far corner (9, 15) come first, so the accent lines
             // drawn after them lie on top where they cross.
             p.poly({{4, 20}, {9, 15}, {21, 15}});
             p.line({9, 15}, {9, 3});
             p.stroke(p.a);
             p.g.drawRect(QRectF(4, 8, 12, 12));
             p.poly({{4, 8}, {9, 3}, {21, 3}, {21, 15}, {16, 20}});
             p.line({16, 8}, {21, 3});
         }},
        {"bonds", [](Pen& p) {
             p.stroke(p.m, 2.2);
             // A polyline does not close itself, hence the first point again at the end. The dots
             // follow later to cover the corners.
             p.poly({{6, 17}, {18, 6}, {18, 18}, {6, 17}});
             p.fill(p.a);
             p.dot({6, 17}, 3.6);
             p.dot({18, 6}, 3.2);
             p.dot({18, 18}, 2.6);
         }},
        {"list", [](Pen& p) {
             for (double y : {5.0, 12.0, 19.0}) {
                 p.fill(p.a);
                 p.g.drawRect(QRectF(3, y - 1.7, 3.4, 3.4));
                 p.stroke(p.m, 2.0);
                 p.line({9, y}, {21, y});
             }
         }},
        {"intmap", [](Pen& p) {
             // Dot radii, the first index running along x. Centres are 5 units apart and the
             // largest sum of two neighbours is 2.8 + 1.4 = 4.2, so no dots touch; keep that in
             // mind when changing a value.
             const double r[4][4] = {{1.0, 2.4, 0.8, 1.6}, {2.0, 0.7, 2.8, 1.1}, {0.9, 2.6, 1.4, 2.2}, {1.8, 1.0, 2.1, 0.8}};
             p.fill(p.a);
             for (int i = 0; i < 4; ++i)
                 for (int j = 0; j < 4; ++j) p.dot({4.5 + 5.0 * i, 4.5 + 5.0 * j}, r[i][j]);
         }},
        {"powder", [](Pen& p) {
             p.stroke(p.m, 1.4);
             p.line({2, 20.5}, {22, 20.5});
             p.stroke(p.a, 1.8);
             pattern(p, 2, 22, 19.5, 1.0);
         }},
        {"magmap", [](Pen& p) {
             p.stroke(p.m, 1.4);
             p.g.drawEllipse(QPointF(12, 12), 10, 7.5);
             p.stroke(p.a, 1.6);
             p.g.drawEllipse(QPointF(12, 12), 6.5, 4.8);
             p.fill(p.a);
             p.g.drawEllipse(QPointF(12, 12), 3, 2.2);
         }},
        {"irreps", [](Pen& p) {
             p.stroke(p.m);
             p.poly({{6, 3}, {3.5, 3}, {3.5, 21}, {6, 21}});
             p.poly({{18, 3}, {20.5, 3}, {20.5, 21}, {18, 21}});
             p.fill(p.a);
             p.g.drawRect(QRectF(6, 5.5, 5.5, 5.5));
             p.g.drawRect(QRectF(12.5, 13, 5.5, 5.5));
         }},
        {"scale", [](Pen& p) {
             p.stroke(p.m);
             p.line({12, 4}, {12, 20});
             p.line({7, 20.5}, {17, 20.5});
             p.line({4, 7}, {20, 7});
             p.stroke(p.m, 1.0);
             p.poly({{1.5, 13}, {4, 7}, {6.5, 13}});
             p.poly({{17.5, 13}, {20, 7}, {22.5, 13}});
             p.fill(p.a);
             // Qt counts these angles in sixteenths of a degree, counterclockwise from three
             // o'clock, so starting at 180 degrees and sweeping 180 gives the lower half. Its flat
             // side lies at 9.5 + 7 / 2 = 13, where the slanted lines end.
             p.g.drawChord(QRectF(1, 9.5, 6, 7), 180 * 16, 180 * 16);
             p.g.drawChord(QRectF(17, 9.5, 6, 7), 180 * 16, 180 * 16);
         }},
        {"extinction", [](Pen& p) {
             p.stroke(p.m, 3.4);
             // This line and the arrow each run half a unit into the diamond, 7 against 6.5 and 17
             // against 17.5, so no gap shows at its corners.
             p.line({1.5, 12}, {7, 12});
             p.arrow({17, 12}, {23, 12}, p.m, 1.0, 3);
             p.g.setBrush(Pen::faint(p.a));
             p.g.setPen(QPen(p.a, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.shape({{12, 4}, {17.5, 12}, {12, 20}, {6.5, 12}});
         }},
        {"domains", [](Pen& p) {
             p.stroke(p.m, 1.4);
             p.g.drawRect(QRectF(2.5, 3.5, 19, 17));
             p.poly({{12, 3.5}, {10.5, 9}, {13.5, 15}, {12, 20.5}});
             p.arrow({6.8, 17}, {6.8, 6}, p.a, 2.0, 4);
             p.arrow({17.2, 7}, {17.2, 18}, p.a, 2.0, 4);
         }},
        {"bvs", [](Pen& p) {
             p.fill(p.m);
             p.dot({5, 19}, 1.8);
             p.arrow({5, 19}, {22, 19}, p.a);
             p.arrow({5, 19}, {5, 2}, p.a);
             p.arrow({5, 19}, {15.5, 8.5}, p.m);
         }},
        {"instrument", [](Pen& p) {
             p.stroke(p.m, 1.6);
             p.g.drawEllipse(QPointF(13, 12), 8.5, 8.5);
             p.arrow({1, 12}, {10.5, 12}, p.a, 2.0, 3.5);
             p.stroke(p.a, 1.6);
             p.line({13, 12}, {19.5, 5.5});
             p.fill(p.a);
             p.dot({13, 12}, 2.0);
             p.g.save();
             // Moves the origin to the end of the arm, so that the rectangle can be given around
             // zero; the turn by -45 degrees lays its long side along the arm.
             p.g.translate(20, 4.5);
             p.g.rotate(-45);
             p.g.drawRect(QRectF(-2.8, -1.6, 5.6, 3.2));
             p.g.restore();
         }},
        {"UB", [](Pen& p) {
             p.stroke(p.m);
             p.poly({{4.5, 3}, {2, 3}, {2, 21}, {4.5, 21}});
             p.poly({{19.5, 3}, {22, 3}, {22, 21}, {19.5, 21}});
             p.g.setPen(p.a);
             p.text(QRectF(2, 2, 20, 20), QStringLiteral("UB"), 10.5);
         }},
        {"magff", [](Pen& p) { formFactorCurve(p, 21, 21); }},
        {"usermagff", [](Pen& p) {
             formFactorCurve(p, 21, 21);
             p.stroke(p.a, 2.2);
             p.line({17, 3}, {17, 11});
             p.line({13, 7}, {21, 7});
         }},
        {"multipoles", [](Pen& p) {
             for (int k = 0; k < 4; ++k) {
                 p.g.save();
                 p.g.translate(12, 12);
                 // The lobes sit at 45, 135, 225 and 315 degrees. Ink follows the parity of k, so
                 // opposite lobes share a colour. Without save and restore the turns would add up.
                 p.g.rotate(45 + 90 * k);
                 p.fill(k % 2 ? p.m : p.a);
                 p.g.drawEllipse(QRectF(1.2, -3, 9, 6));
                 p.g.restore();
             }
         }},
        {"sample", [](Pen& p) {
             p.g.setBrush(Pen::faint(p.a));
             p.g.setPen(QPen(p.a, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.shape({{12, 2.5}, {20, 7}, {20, 17}, {12, 21.5}, {4, 17}, {4, 7}});
             p.stroke(p.m, 1.3);
             p.poly({{4, 7}, {12, 11.5}, {20, 7}});
             p.line({12, 11.5}, {12, 21.5});
         }},
        {"tables", [](Pen& p) {
             p.fill(p.a);
             p.g.drawRect(QRectF(3, 4, 18, 4));
             p.stroke(p.m, 1.3);
             p.g.drawRect(QRectF(3, 4, 18, 16));
             for (double y : {12.0, 16.0}) p.line({3, y}, {21, y});
             p.line({9, 8}, {9, 20});
         }},
        {"multiq", [](Pen& p) {
             p.stroke(p.m, 1.2);
             p.line({1.5, 12}, {22.5, 12});
             for (int i = 0; i < 5; ++i) {
                 const double x = 3.5 + 4.25 * i, phi = i * M_PI / 4;
                 // Half of the arrow, turned 45 degrees further at each step. Its sideways part is
                 // 2 against 6 upright, so it looks foreshortened: i = 0 points up, i = 2 is a
                 // sideways arrow 4 long, i = 4 points down.
                 const QPointF c(x, 12), d(2.0 * std::sin(phi), -6.0 * std::cos(phi));
                 p.arrow(c - d, c + d, p.a, 1.6, 2.8);
             }
         }},
        {"spincorr", [](Pen& p) {
             p.stroke(p.m, 1.4);
             p.g.setPen(QPen(p.m, 1.4, Qt::DashLine, Qt::RoundCap));
             p.g.drawArc(QRectF(6, 3, 12, 10), 0, 180 * 16);
             p.arrow({6, 21}, {6, 10}, p.a, 2.0, 4);
             p.arrow({18, 10}, {18, 21}, p.a, 2.0, 4);
         }},
        {"patternEditor", [](Pen& p) {
             p.stroke(p.m, 1.3);
             p.line({2, 15.5}, {16, 15.5});
             p.stroke(p.m, 1.6);
             pattern(p, 2, 16, 15, 0.8);
             pencil(p, {12, 22}, 12);
         }},
        {"gtte", [](Pen& p) {
             p.g.setPen(QPen(p.m, 1.4, Qt::DashLine, Qt::RoundCap));
             p.line({2, 20}, {22, 4});
             p.stroke(p.a, 1.6);
             // The three centres lie on the dashed line, which falls 0.8 in y per unit of x: 6
             // gives 16.8, 12 gives 12 and 18 gives 7.2.
             p.g.drawEllipse(QPointF(6, 16.8), 2.6, 2.6);
             p.fill(p.a);
             p.dot({12, 12}, 2.6);
             p.stroke(p.a, 1.6);
             p.g.drawEllipse(QPointF(18, 7.2), 2.6, 2.6);
         }},
        {"transition", [](Pen& p) {
             p.stroke(p.a, 1.6);
             p.g.drawRoundedRect(QRectF(4.5, 2.5, 4, 13), 2, 2);
             p.fill(p.a);
             p.dot({6.5, 18}, 3.4);
             p.g.drawRect(QRectF(5.7, 9, 1.6, 8));
             p.stroke(p.m, 1.8);
             p.poly({{12, 6}, {16, 6}, {18, 18}, {22, 18}});
         }},
        {"crystalCalculator", [](Pen& p) {
             p.stroke(p.m, 1.5);
             p.g.drawRoundedRect(QRectF(5, 2, 14, 20), 2, 2);
             p.fill(p.a);
             p.g.drawRect(QRectF(7.5, 4.5, 9, 4));
             for (int i = 0; i < 3; ++i)
                 for (int j = 0; j < 3; ++j) p.g.drawRect(QRectF(7.5 + 3.3 * i, 10.5 + 3.3 * j, 2.2, 2.2));
         }},
        {"fit", [](Pen& p) {
             p.fill(p.m);
             const double xs[] = {3, 6, 8.5, 10.5, 12, 13.5, 15.5, 18, 21};
             const double dy[] = {0.6, -0.8, 0.9, -1.0, 0.7, 1.0, -0.6, 0.8, -0.5};
             // Scatters the dots around the curve drawn below, so both must use the same peak
             // values; a positive dy moves a dot down. At x = 12 the curve is at 5 and the dot at
             // 5.7. The loop count is the length of both arrays.
             for (int i = 0; i < 9; ++i) p.dot({xs[i], 20 - peak(xs[i], 12, 15, 3) + dy[i]}, 1.4);
             p.stroke(p.a, 2.0);
             p.curve(2, 22, [](double x) { return 20 - peak(x, 12, 15, 3); });
         }},
        {"batchfit", [](Pen& p) {
             for (int k = 0; k < 3; ++k) {
                 p.stroke(k == 2 ? p.a : p.m, k == 2 ? 2.0 : 1.4);
                 // Successive curves move 2 to the left and 4 down: dx is 4, 2, 0 and y0 is 12,
                 // 16, 20. The last, in the accent, lies on top.
                 const double dx = 4 - 2 * k, y0 = 12 + 4 * k;
                 p.curve(2 + dx, 16 + dx + 4, [=](double x) { return y0 - peak(x, 11 + dx, 9, 2.2); });
             }
         }},
        {"settings", [](Pen& p) {
             QPainterPath gear;
             const int teeth = 8;
             for (int i = 0; i < teeth * 4; ++i) {
                 // Four points per tooth: two on the outer radius of 10, then two on the inner one
                 // of 7.4, which makes 32 corners in one turn.
                 const double phi = 2 * M_PI * i / (teeth * 4.0), r = (i % 4 < 2) ? 10.0 : 7.4;
                 const QPointF q(12 + r * std::cos(phi), 12 + r * std::sin(phi));
                 i == 0 ? gear.moveTo(q) : gear.lineTo(q);
             }
             gear.closeSubpath();
             // The path's default odd-even rule leaves this inner circle as a hole.
             gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
             p.fill(p.a);
             p.g.drawPath(gear);
         }},
        {"manual", [](Pen& p) {
             p.g.setBrush(Pen::faint(p.a, 0.2));
             p.g.setPen(QPen(p.a, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.shape({{12, 6}, {2.5, 4}, {2.5, 19}, {12, 21}});
             p.shape({{12, 6}, {21.5, 4}, {21.5, 19}, {12, 21}});
             p.stroke(p.m, 1.1);
             for (double y : {9.0, 12.0, 15.0}) {
                 p.line({5, y - 1.5}, {10, y - 0.5});
                 p.line({14, y - 0.5}, {19, y - 1.5});
             }
         }},
        {"converter", [](Pen& p) {
             p.stroke(p.a, 2.0);
             // Covers 20 to 170 degrees, and the second arc 200 to 350. The gaps of 30 degrees on
             // the left and right make room for the arrow heads.
             p.g.drawArc(QRectF(4, 4, 16, 16), 20 * 16, 150 * 16);
             p.stroke(p.m, 2.0);
             p.g.drawArc(QRectF(4, 4, 16, 16), 200 * 16, 150 * 16);
             p.fill(p.a);
             p.shape({{1.5, 10}, {7, 10}, {4.2, 14.5}});
             p.fill(p.m);
             p.shape({{22.5, 14}, {17, 14}, {19.8, 9.5}});
         }},
        {"tex", [](Pen& p) {
             p.g.setPen(p.a);
             // The letters are centred in their boxes, so a box may start off the grid at -1. The
             // centres fall at 4, 11.5 and 19, with the middle letter 5.5 lower.
             p.text(QRectF(-1, 1, 10, 16), QStringLiteral("T"), 11);
             p.text(QRectF(6.5, 6.5, 10, 16), QStringLiteral("E"), 11);
             p.text(QRectF(14, 1, 10, 16), QStringLiteral("X"), 11);
         }},
        {"openrecent", [](Pen& p) {
             p.stroke(p.m, 1.6);
             p.g.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             p.stroke(p.a, 2.2);
             p.poly({{12, 5.5}, {12, 12}, {16.5, 15}});
         }},
    };
    return table;
}

} // namespace

QStringList names()
{
    QStringList out;
    for (const Row& r : rows()) out << QLatin1String(r.name);
    return out;
}

QImage draw(const QString& name, const Ink& ink, bool hover, int pixels)
{
    for (const Row& r : rows()) {
        if (name != QLatin1String(r.name)) continue;
        QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before painting.
        img.fill(Qt::transparent);
        QPainter g(&img);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        g.scale(pixels / 24.0, pixels / 24.0);
        QColor a = ink.accent, m = ink.muted;
        if (hover) {
            g.setPen(Qt::NoPen);
            g.setBrush(ink.accent);
            g.drawRoundedRect(QRectF(0, 0, 24, 24), 4.5, 4.5);
            // Inside the tile the picture shrinks a little so its strokes keep clear of the edge.
            g.translate(12, 12);
            // Shrinks about the centre (12, 12): 0 moves to 2.16 and 24 to 21.84.
            g.scale(0.82, 0.82);
            g.translate(-12, -12);
            // The tile has taken the accent, so both inks give way to white; ink.muted has no
            // effect in the hover form. The second white is partly transparent and lets the tile
            // tint it.
            a = Qt::white;
            m = QColor(255, 255, 255, 190);
        }
        Pen p{g, a, m};
        r.draw(p);
        return img;
    }
    return QImage();
}

} // namespace actionart
