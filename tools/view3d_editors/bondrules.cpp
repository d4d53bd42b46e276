/*
 * Translates between a phase's stored bond rules, a numeric matrix with one row per rule, and the
 * rows the bonds window edits, and keeps the colours and styles of a row consistent. Atoms pass
 * through the index functions in both directions, because stored values do not count the separator
 * of the lists. A colour pick runs in a fixed order: the colour changes, the bond colours repaint
 * the polyhedron, then styles that no longer match the atoms turn custom. Nothing here holds
 * state; the functions work on their arguments alone.
 */
#include "bondrules.h"

#include "model/atominfo.h"
#include "model/magmode.h"

#include <algorithm>
#include <cmath>

namespace bondrules {

namespace {

// Colours are compared by red, green and blue.
bool same(const RgbaColor& a, const RgbaColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Halves round up: 2.5 gives 3 and -2.5 gives -2. The clamp keeps the cast within the range of
// int; NaN and infinity become 0.
int whole(double v)
{
    if (!std::isfinite(v)) return 0;
    return int(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
}

// Truncates, so 254.9 gives 254; 300 gives 255, and a value that is not finite counts as opaque.
// The inner clamp has to come before the cast, which is undefined for a double outside the range
// of int.
int opacity(double v)
{
    if (!std::isfinite(v)) return 255;
    return std::clamp(int(std::clamp(v, -1e9, 1e9)), 0, 255);
}

// `red` is the column of the red part; green and blue must sit in the two columns after it, as
// putColour assumes too.
RgbaColor colourAt(const Eigen::Ref<const Eigen::RowVectorXd>& rule, int red)
{
    return RgbaColor(std::clamp(whole(rule(red)), 0, 255), std::clamp(whole(rule(red + 1)), 0, 255),
                     std::clamp(whole(rule(red + 2)), 0, 255));
}

void putColour(Eigen::MatrixXd& m, int r, int red, const RgbaColor& c)
{
    m(r, red) = c.red;
    m(r, red + 1) = c.green;
    m(r, red + 2) = c.blue;
}

} // namespace

AtomChoices atomChoices(const MagMode& phase, const RgbaColor& fallback)
{
    AtomChoices c;
    for (std::size_t i = 0; i < phase.sites.size(); ++i) {
        const AtomInfo* s = phase.sites[i];
        const QString symbol = s ? QString::fromStdString(s->name) : QString();
        // firstSite grows together with elements, so one index serves both. A null site or an
        // empty name adds no element.
        if (!symbol.isEmpty() && !c.elements.contains(symbol)) {
            c.elements << symbol;
            c.firstSite.push_back(int(i));
        }
        // A null site still gets a label and a colour entry, which keeps positions in both lists
        // equal to the site index.
        c.siteLabels << (s ? QString::fromStdString(s->label) : QString());
        const std::vector<RgbaColor>& colours = phase.plotControls.colors;
        c.colours.push_back(i < colours.size() && colours[i].isValid() ? colours[i] : fallback);
    }
    return c;
}

int listIndexOfValue(int value, const AtomChoices& c)
{
    // With 2 elements and 3 sites the list has 6 entries: value 1 stays 1, value 2 (the first
    // site) becomes 3, value 4 becomes 5, and value 5 would land on 6, past the end, so it gives
    // -1.
    if (value < 0) return -1;
    if (value < c.M()) return value;
    return value + 1 < c.listSize() ? value + 1 : -1;
}

int valueOfListIndex(int index, const AtomChoices& c)
{
    // The inverse of listIndexOfValue: with 2 elements, index 3 gives value 2 and the separator at
    // index 2 gives -1.
    if (index < 0 || index == c.M() || index >= c.listSize()) return -1;
    return index < c.M() ? index : index - 1;
}

int colourSite(int index, const AtomChoices& c)
{
    if (index < 0 || index == c.M() || index >= c.listSize()) return -1;
    return index < c.M() ? c.firstSite[std::size_t(index)] : index - c.M() - 1;
}

RgbaColor choiceColour(int index, const AtomChoices& c)
{
    const int site = colourSite(index, c);
    return site < 0 ? RgbaColor() : c.colours[std::size_t(site)];
}

int firstChoice(const AtomChoices& c)
{
    // Without elements the separator is at index 0, which puts the first site at index 1.
    if (c.M() > 0) return 0;
    return c.siteLabels.isEmpty() ? -1 : 1;
}

void setPolyColors(RowColours& row)
{
    switch (row.polyStyle) {
    case 0:
    case 1: row.face = row.colour1, row.edge = row.colour2; break;
    case 2: row.face = row.edge = row.colour1; break;
    case 3: row.face = row.edge = row.colour2; break;
    default: break;
    }
}

void polyStyleChosen(RowColours& row)
{
    switch (row.polyStyle) {
    case 1: row.face = row.colour1, row.edge = row.colour2; break;
    case 2: row.face = row.edge = row.colour1; break;
    case 3: row.face = row.edge = row.colour2; break;
    case 4: row.face = row.colour1; break;
    case 5: row.edge = row.colour2; break;
    default: break;
    }
}

void styleChosen(RowColours& row, const RgbaColor& atom1, const RgbaColor& atom2)
{
    // Styles 4 to 6 keep the row's own bond colours. An invalid atom colour, as for an unset atom,
    // leaves the bond colour as it was.
    if (row.style <= 3) {
        if (atom1.isValid()) row.colour1 = atom1;
        if (atom2.isValid()) row.colour2 = atom2;
    }
    setPolyColors(row);
}

void checkCustomColors(RowColours& row, const RgbaColor& A1, const RgbaColor& A2)
{
    const bool follows1 = same(row.colour1, A1), follows2 = same(row.colour2, A2);
    if (!(follows1 && follows2)) {
        int s = row.style;
        // Style 0 depends on colour 1 alone and style 1 on colour 2 alone, so a change of the
        // other colour does not switch them. For styles 2 and 3 either mismatch is enough.
        if (s == 0 && !follows1) s = 4;
        else if (s == 1 && !follows2) s = 4;
        else if (s == 2) s = 5;
        else if (s == 3) s = 6;
        if (s != row.style) {
            row.style = s;
            // The new style is above 3 here, so this keeps the picked bond colours and only
            // repaints face and edge.
            styleChosen(row, A1, A2);
        }
    }
    // Compared after the bond style switch, which may have repainted face and edge. The part that
    // still matches is kept: from style 1, a face equal to A1 with another edge gives 4, an edge
    // equal to A2 with another face gives 5, and neither gives 6.
    const bool F1 = same(row.face, A1), E2 = same(row.edge, A2), E1 = same(row.edge, A1), F2 = same(row.face, A2);
    int p = row.polyStyle;
    switch (p) {
    case 1: p = F1 && E2 ? 1 : F1 ? 4 : E2 ? 5 : 6; break;
    case 2: p = F1 && E1 ? 2 : F1 ? 4 : 6; break;
    case 3: p = F2 && E2 ? 3 : E2 ? 5 : 6; break;
    case 4: p = F1 ? 4 : 6; break;
    case 5: p = E2 ? 5 : 6; break;
    default: break;
    }
    if (p != row.polyStyle) {
        row.polyStyle = p;
        polyStyleChosen(row);
    }
}

void colourPicked(RowColours& row, Button button, const RgbaColor& colour, const RgbaColor& A1, const RgbaColor& A2)
{
    switch (button) {
    case Button::Colour1: row.colour1 = colour; break;
    case Button::Colour2: row.colour2 = colour; break;
    case Button::Face: row.face = colour; break;
    case Button::Edge: row.edge = colour; break;
    }
    // Has to precede the check, which looks at face and edge. A picked face or edge skips it, or
    // the polyhedron style would overwrite the pick at once.
    if (button == Button::Colour1 || button == Button::Colour2) setPolyColors(row);
    checkCustomColors(row, A1, A2);
}

BondRow newRow(const AtomChoices& c, const RgbaColor& faceEdge)
{
    BondRow r;
    r.atom1 = r.atom2 = firstChoice(c);
    const RgbaColor atom = choiceColour(r.atom1, c);
    r.colours.colour1 = r.colours.colour2 = atom.isValid() ? atom : faceEdge;
    r.colours.face = r.colours.edge = faceEdge;
    return r;
}

BondRow rowOfRule(const Eigen::Ref<const Eigen::RowVectorXd>& rule, const AtomChoices& c)
{
    using P = plotControls;
    BondRow r;
    r.atom1 = listIndexOfValue(whole(rule(P::CentralAtom)), c);
    r.atom2 = listIndexOfValue(whole(rule(P::ConnectedAtom)), c);
    r.minDistance = rule(P::MinDistance);
    r.maxDistance = rule(P::MaxDistance);
    r.addAtoms = whole(rule(P::AddAtoms)) != 0;
    r.colours.style = std::clamp(whole(rule(P::BondStyle)), 0, 6);
    r.colours.colour1 = colourAt(rule, P::Colour1Red);
    r.colours.colour2 = colourAt(rule, P::Colour2Red);
    r.alpha = opacity(rule(P::BondAlpha));
    r.radius = rule(P::BondRadius);
    r.show = whole(rule(P::ShowBonds)) != 0;
    r.colours.polyStyle = std::clamp(whole(rule(P::PolyhedronStyle)), 0, 6);
    r.colours.face = colourAt(rule, P::FaceRed);
    r.faceAlpha = opacity(rule(P::FaceAlpha));
    r.minimalDistance = rule(P::FaceMinDistance);
    r.colours.edge = colourAt(rule, P::EdgeRed);
    r.edgeAlpha = opacity(rule(P::EdgeAlpha));
    r.edgeRadius = rule(P::EdgeRadius);
    return r;
}

bool rulesOfRows(const std::vector<BondRow>& rows, const AtomChoices& c, Eigen::MatrixXd& rules, QString* why)
{
    using P = plotControls;
    // Filled apart from `rules`, which is assigned only after all rows have passed, so a refusal
    // leaves the caller's table as it was. `why` may be null.
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(Eigen::Index(rows.size()), P::BondColumnCount);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BondRow& b = rows[i];
        const int r = int(i);
        const int a1 = valueOfListIndex(b.atom1, c), a2 = valueOfListIndex(b.atom2, c);
        if (a1 < 0 || a2 < 0) {
            if (why)
                *why = QStringLiteral("Bond %1: %2 names no atom of the phase; choose one.")
                           .arg(r + 1)
                           .arg(a1 < 0 ? QStringLiteral("Atom 1") : QStringLiteral("Atom 2"));
            return false;
        }
        m(r, P::CentralAtom) = a1;
        m(r, P::ConnectedAtom) = a2;
        m(r, P::MinDistance) = b.minDistance;
        m(r, P::MaxDistance) = b.maxDistance;
        m(r, P::BondStyle) = b.colours.style;
        putColour(m, r, P::Colour1Red, b.colours.colour1);
        putColour(m, r, P::Colour2Red, b.colours.colour2);
        m(r, P::BondAlpha) = b.alpha;
        m(r, P::BondRadius) = b.radius;
        m(r, P::ShowBonds) = b.show ? 1 : 0;
        m(r, P::PolyhedronStyle) = b.colours.polyStyle;
        putColour(m, r, P::FaceRed, b.colours.face);
        m(r, P::FaceAlpha) = b.faceAlpha;
        m(r, P::FaceMinDistance) = b.minimalDistance;
        putColour(m, r, P::EdgeRed, b.colours.edge);
        m(r, P::EdgeAlpha) = b.edgeAlpha;
        m(r, P::EdgeRadius) = b.edgeRadius;
        m(r, P::AddAtoms) = b.addAtoms ? 1 : 0;
    }
    rules = m;
    return true;
}

} // namespace bondrules
