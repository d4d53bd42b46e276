/*
 * Translates between a guide to the eye, whose numbered vectors and numbers mean something
 * different for each type, and the form a person edits. formOf and guideOf are opposite directions
 * of one mapping and must change together, while newForm supplies the presets that formOf also
 * starts from. The type is a plain string compared in each function, and the row table says which
 * form fields it shows. The rest words list entries and messages, packs the text size into a font
 * string and decides what may be copied from the selection.
 */
#include "guide_form.h"

#include "model/magmode.h"

#include <algorithm>
#include <cmath>

namespace guideform {

namespace {

using V = Eigen::Vector3d;

bool is(const QString& type, const char* name) { return type == QLatin1String(name); }

// An invalid stored colour gives way to `otherwise`. The alpha is left behind here because formOf
// hands it over in a field of its own.
RgbaColor opaque(const RgbaColor& c, const RgbaColor& otherwise)
{
    return c.isValid() ? RgbaColor(c.red, c.green, c.blue) : otherwise;
}

RgbaColor withAlpha(const RgbaColor& c, int alpha) { return RgbaColor(c.red, c.green, c.blue, alpha); }

// Rounds to three decimals and drops trailing zeros: 0.12345 gives "0.123". Adding 0.0 turns a
// negative zero into a plain one, so -0.0004 reads "0" and not "-0". Six significant digits
// remain, so 1234.5678 gives "1234.57".
QString component(double v)
{
    return QString::number(std::round(1000.0 * v) / 1000.0 + 0.0, 'g', 6);
}

} // namespace

// Each name here also needs an entry in rowsOf and a branch in guideOf, which refuses a type it
// does not know.
const QStringList& types()
{
    static const QStringList t = {"arrow", "cylinder", "sphere", "ellipse", "torus", "spiral",
                                  "sine",  "plane",    "hkl plane", "box",  "text"};
    return t;
}

// Returns a pointer into a static table, valid for the whole run, or null for an unknown type. The
// shared fields change meaning with their captions: the cone radius is a height for a "spiral" and
// a number of cycles for a "sine".
const TypeRows* rowsOf(const QString& type)
{
    // position, direction, direction2, radius, cone, coneLength, phase, points, text, colour2, alpha, gradient
    static const TypeRows rows[] = {
        {"arrow", true, true, false, true, true, true, false, false, false, false, false, false, "Position:",
         "Direction:", "2nd direction:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"cylinder", false, true, true, true, false, false, false, false, false, true, true, true, "Position:",
         "Start:", "End:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"sphere", true, false, false, true, false, false, false, false, false, false, false, false, "Position:",
         "Direction:", "2nd direction:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"ellipse", true, true, true, false, false, false, false, false, false, false, true, false, "Position:",
         "1st axis:", "2nd axis:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"torus", true, true, true, true, false, false, false, false, false, false, false, false, "Position:",
         "1st axis:", "2nd axis:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"spiral", true, true, true, true, true, true, true, false, false, true, false, false, "Position:",
         "1st axis:", "2nd axis:", "Height:", "Windings:", "Color 1:", "gradient"},
        {"sine", true, true, true, true, true, false, true, false, false, true, false, false, "Position:",
         "Propagation:", "Amplitude:", "Cycles:", "Cone length:", "Color 1:", "gradient"},
        {"plane", false, false, false, false, false, false, false, true, false, false, true, false, "Position:",
         "Direction:", "2nd direction:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"hkl plane", true, false, false, false, false, false, false, false, false, false, true, true,
         "(hkl) indices:", "Direction:", "2nd direction:", "Cone radius:", "Cone length:", "Color:", "Family"},
        {"box", true, true, false, false, false, false, false, false, false, false, true, false, "Position:",
         "L x W x H:", "2nd direction:", "Cone radius:", "Cone length:", "Color:", "gradient"},
        {"text", true, false, false, false, false, false, false, false, true, false, false, false, "Position:",
         "Direction:", "2nd direction:", "Cone radius:", "Cone length:", "Color:", "gradient"},
    };
    for (const TypeRows& r : rows)
        if (r.type == type) return &r;
    return nullptr;
}

// Types without a branch, such as "sphere" or "text", keep the defaults of Form apart from the two
// colours.
Form newForm(const QString& type)
{
    Form f;
    f.colour1 = RgbaColor(0, 0, 255);
    f.colour2 = RgbaColor(255, 0, 0);
    if (is(type, "arrow")) {
        f.radius = 0.07, f.coneRadius = 0.3, f.coneLength = 0.55;
    } else if (is(type, "cylinder")) {
        f.direction = V::Zero(), f.direction2 = V(0, 0, 1), f.radius = 0.07, f.gradient = true;
    } else if (is(type, "ellipse") || is(type, "torus") || is(type, "spiral") || is(type, "sine")) {
        f.direction = V(1, 0, 0), f.direction2 = V(0, 1, 0);
        // "ellipse" shares the axes but sets no radius, because its radius row is hidden and
        // guideOf does not read it.
        if (is(type, "torus")) f.radius = 0.025;
        if (is(type, "spiral")) f.radius = 0.1, f.coneRadius = 1, f.coneLength = 1;
        if (is(type, "sine")) f.radius = 0.1, f.coneRadius = 1;
    } else if (is(type, "plane")) {
        // These three points do not lie on one line, so the untouched preset spans a plane.
        f.points = {V(0, 0, 0), V(1, 0, 0), V(0, 0, 1)};
    } else if (is(type, "box")) {
        // Three edges of 1 keep clear of the refusal guideOf gives a box with an edge of 0.
        f.direction = V(1, 1, 1);
    }
    return f;
}

Form formOf(const GuideToTheEye& g)
{
    const QString& t = g.type;
    // Starting from the presets gives sensible values to the fields this type does not store.
    Form f = newForm(t);
    f.colour1 = opaque(g.color1, f.colour1);
    f.colour2 = opaque(g.color2, f.colour2);
    // One opacity serves both colours and is read from the first. An invalid colour counts as
    // fully opaque, and a value out of range is clamped, so 300 becomes 255.
    f.alpha = g.color1.isValid() ? std::clamp(g.color1.alpha, 0, 255) : 255;
    // For a "cylinder" this is the midpoint guideOf computed; its position row is hidden and the
    // value is not read back.
    f.position = g.position;
    if (is(t, "arrow")) {
        f.direction = g.vector1, f.radius = g.number1, f.coneRadius = g.number2, f.coneLength = g.number3;
    } else if (is(t, "cylinder")) {
        f.direction = g.vector1, f.direction2 = g.vector2, f.radius = g.number1, f.gradient = g.flag;
    } else if (is(t, "sphere")) {
        f.radius = g.number1;
    } else if (is(t, "ellipse") || is(t, "torus")) {
        // The typed axes are the stored ones at every opacity, so the drawn size does not follow the alpha.
        f.direction = g.vector1, f.direction2 = g.vector2;
        if (is(t, "torus")) f.radius = g.number1;
    } else if (is(t, "spiral")) {
        // The guide stores half of each typed axis: (1, 0, 0) is kept as (0.5, 0, 0) by guideOf
        // and doubled again here. Changing one side alone would rescale the guide at each edit.
        f.direction = 2 * g.vector1, f.direction2 = 2 * g.vector2;
        f.radius = g.number1, f.coneRadius = g.number2, f.coneLength = g.number3, f.phase = g.number4;
    } else if (is(t, "sine")) {
        f.direction = 2 * g.vector1, f.direction2 = 2 * g.vector2;
        f.radius = g.number1, f.coneRadius = g.number2, f.phase = g.number4;
    } else if (is(t, "plane")) {
        f.points = g.points;
    } else if (is(t, "hkl plane")) {
        // The same flag means "Family" here and a colour gradient for a "cylinder"; the form has
        // one check box for both.
        f.gradient = g.flag;
    } else if (is(t, "box")) {
        f.direction = g.vector1;
    } else if (is(t, "text")) {
        f.text = g.text;
        const int px = fontPixelSize(g.font);
        // A font string without a usable pixel size yields -1, and the form then shows 13.
        f.textSize = px > 0 ? px : 13;
    }
    return f;
}

// Works on a local guide and assigns `out` only at the end, so a refusal leaves the caller's guide
// untouched. `why` may be null. The phase is used just for its cell, by "plane" and "box".
bool guideOf(const QString& t, const Form& f, const MagMode& phase, GuideToTheEye& out, QString* why)
{
    GuideToTheEye g(t);
    // c1 and c2 are for types without an opacity row, c1a and c2a for those with one; the choice
    // in each branch has to agree with the alpha column of rowsOf.
    const RgbaColor c1 = withAlpha(f.colour1, 255), c2 = withAlpha(f.colour2, 255);
    const RgbaColor c1a = withAlpha(f.colour1, f.alpha), c2a = withAlpha(f.colour2, f.alpha);
    if (is(t, "arrow")) {
        g.position = f.position, g.vector1 = f.direction;
        g.number1 = f.radius, g.number2 = f.coneRadius, g.number3 = f.coneLength, g.color1 = c1;
    } else if (is(t, "cylinder")) {
        g.vector1 = f.direction, g.vector2 = f.direction2;
        // The middle of start and end: (0, 0, 0) and (0, 0, 1) give (0, 0, 0.5), which is also the
        // position entryText lists.
        g.position = f.direction + 0.5 * (f.direction2 - f.direction);
        g.number1 = f.radius, g.color1 = c1a, g.color2 = c2a, g.flag = f.gradient;
    } else if (is(t, "sphere")) {
        g.position = f.position, g.number1 = f.radius, g.color1 = c1;
    } else if (is(t, "ellipse")) {
        g.position = f.position, g.vector1 = f.direction, g.vector2 = f.direction2, g.color1 = c1a;
    } else if (is(t, "torus")) {
        g.position = f.position, g.vector1 = f.direction, g.vector2 = f.direction2;
        g.number1 = f.radius, g.color1 = c1;
    } else if (is(t, "spiral")) {
        g.position = f.position, g.vector1 = 0.5 * f.direction, g.vector2 = 0.5 * f.direction2;
        g.number1 = f.radius, g.number2 = f.coneRadius, g.number3 = f.coneLength, g.number4 = f.phase;
        g.color1 = c1, g.color2 = c2;
    } else if (is(t, "sine")) {
        g.position = f.position, g.vector1 = 0.5 * f.direction, g.vector2 = 0.5 * f.direction2;
        g.number1 = f.radius, g.number2 = f.coneRadius, g.number4 = f.phase;
        g.color1 = c1, g.color2 = c2;
    } else if (is(t, "plane")) {
        g.points = f.points;
        g.color1 = c1a;
        // The cell's lengths and angles go in before the points are checked, and the points must
        // be set by then too.
        g.calcVectors(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma);
        std::vector<int> off;
        if (!g.checkAndReorderPoints(&off)) {
            if (why) *why = planeMessage(off);
            return false;
        }
    } else if (is(t, "hkl plane")) {
        // The position of an "hkl plane" holds its Miller indices, not a place in the cell.
        g.position = f.position, g.color1 = c1a, g.flag = f.gradient;
    } else if (is(t, "box")) {
        g.position = f.position, g.vector1 = f.direction, g.color1 = c1a;
        g.calcVectors(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma);
        g.createBox();
        // a face whose corners define no plane is left out by createBox: such a box is no box
        if (g.planes.size() != 6) {
            if (why) *why = QStringLiteral("A box needs three edges longer than 0 (L x W x H).");
            return false;
        }
    } else if (is(t, "text")) {
        g.position = f.position, g.text = f.text, g.font = fontOfPixelSize(f.textSize), g.color1 = c1;
    } else {
        // Reached only by a type name none of the branches knows.
        if (why) *why = QStringLiteral("\"%1\" is no type of guide to the eye.").arg(t);
        return false;
    }
    out = g;
    return true;
}

QString entryText(const GuideToTheEye& g)
{
    QString text = QStringLiteral("%1 at (%2 %3 %4)")
                       .arg(g.type, component(g.position.x()), component(g.position.y()), component(g.position.z()));
    // The three numbers are indices here, so "hkl plane at (1 0 0)" becomes "hkl plane (1 0 0)".
    if (g.type == QLatin1String("hkl plane")) text.remove(QStringLiteral("at "));
    return text;
}

// An empty list means the first three points themselves failed. Otherwise the numbers are printed
// as given: {5} starts "Point 5", and {4, 6, 7} starts "Points 4, 6 and 7".
QString planeMessage(const std::vector<int>& off)
{
    if (off.empty()) return QStringLiteral("First 3 points do not define a plane!");
    const QString tail = QStringLiteral(" not lying on plane defined by first 3 points!");
    if (off.size() == 1) return QStringLiteral("Point %1").arg(off.front()) + tail;
    QStringList numbers;
    // Stops one short of the end, because the last number follows the "and".
    for (std::size_t i = 0; i + 1 < off.size(); ++i)
        numbers << QString::number(off[i]);
    return QStringLiteral("Points ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           QString::number(off.back()) + tail;
}

// The pixel size is the third comma-separated field, so ",-1,20,5" gives 20. With fewer fields
// value(2) is empty and fails to convert; that, zero and negative sizes all give -1.
int fontPixelSize(const QString& font)
{
    bool ok = false;
    const int px = font.split(QLatin1Char(',')).value(2).toInt(&ok);
    return ok && px > 0 ? px : -1;
}

// Puts the size where fontPixelSize looks for it, so 20 comes back as 20. The minimum of 1 keeps
// the result readable by that function.
QString fontOfPixelSize(int pixels)
{
    return QStringLiteral(",-1,%1,5,50,0,0,0,0,0").arg(std::max(1, pixels));
}

std::vector<Copy> copyEntries(const QString& type, CaptionRow row)
{
    const std::vector<Copy> atoms = {Copy::AtomPosition, Copy::AtomMidpoint};
    switch (row) {
    case CaptionRow::Position:
        return is(type, "hkl plane") ? std::vector<Copy>{} : atoms; // it holds Miller indices
    case CaptionRow::Direction:
    case CaptionRow::Direction2:
        // A cylinder's two direction rows are end points, so they take atom positions; for the
        // other types these rows offer the spin direction.
        return is(type, "cylinder") ? atoms : std::vector<Copy>{Copy::SpinDirection}; // its start and end
    case CaptionRow::PointsTable:
        return atoms;
    }
    return {};
}

QString copyText(Copy entry)
{
    switch (entry) {
    case Copy::AtomPosition:
        return QStringLiteral("copy selected atom position");
    case Copy::AtomMidpoint:
        return QStringLiteral("copy midpoint of selected atom positions");
    case Copy::SpinDirection:
        return QStringLiteral("copy selected spin direction");
    }
    return {};
}

// The counts must match exactly: with three atoms picked, neither atom entry is allowed. Atoms and
// spins are judged separately, so a picked spin does not block an atom entry.
bool copyAllowed(Copy entry, std::size_t atoms, std::size_t spins)
{
    switch (entry) {
    case Copy::AtomPosition:
        return atoms == 1;
    case Copy::AtomMidpoint:
        return atoms == 2;
    case Copy::SpinDirection:
        return spins == 1;
    }
    return false;
}

// Meant to follow a successful copyAllowed; on a selection that does not fit it still returns a
// value, zero if there is nothing to copy.
Eigen::Vector3d copiedValues(Copy entry, const std::vector<Eigen::Vector3d>& atoms,
                             const std::vector<Eigen::Vector3d>& spins)
{
    if (entry == Copy::SpinDirection) return spins.empty() ? Eigen::Vector3d::Zero() : spins.front();
    // Atoms at (0, 0, 0) and (1, 0.5, 0) give (0.5, 0.25, 0). With fewer than two atoms the
    // midpoint falls through to the first atom, if there is one.
    if (entry == Copy::AtomMidpoint && atoms.size() >= 2) return (atoms[0] + atoms[1]) / 2;
    return atoms.empty() ? Eigen::Vector3d::Zero() : atoms.front();
}

} // namespace guideform
