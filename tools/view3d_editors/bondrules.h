#pragma once

#include "model/plotcontrols.h"
#include "model/rgbacolor.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

class MagMode;

// The bond and polyhedron rules of a phase as the bonds window edits them, without widgets.
//
// Atom choices: the M distinct element symbols of the sites (in order of first appearance), then every
// site. A stored value k < M is element k, k >= M the site k - M. The window's lists show the same
// entries with a separator at list index M, so list index i is value i (i < M) or i - 1 (i > M).
namespace bondrules {

struct AtomChoices
{
    QStringList elements;          // the M symbols
    std::vector<int> firstSite;    // per element: the first site that has it
    QStringList siteLabels;        // per site
    std::vector<RgbaColor> colours; // per site; an invalid entry where the phase has none

    int M() const { return int(elements.size()); }
    int listSize() const { return M() + 1 + int(siteLabels.size()); }
};

// The choices of `phase`, read once; `fallback` stands for a site without a colour of its own.
AtomChoices atomChoices(const MagMode& phase, const RgbaColor& fallback);

// -1: the value names no entry of the lists (a site removed since the rule was made).
int listIndexOfValue(int value, const AtomChoices& c);
// -1: the separator, or no entry.
int valueOfListIndex(int index, const AtomChoices& c);
// The site whose colour stands for list entry `index`: the site of a site entry, the first site of an
// element; -1 for the separator or an index beyond the lists.
int colourSite(int index, const AtomChoices& c);
// The colour standing for list entry `index`; invalid for the separator.
RgbaColor choiceColour(int index, const AtomChoices& c);
// The first list entry that names atoms (the first element, or the first site when there is none); -1
// for a phase without sites.
int firstChoice(const AtomChoices& c);

// The colours and styles of one rule row that the colour rules touch.
struct RowColours
{
    int style = 0;      // bond style 0-6
    int polyStyle = 1;  // polyhedron style 0-6
    RgbaColor colour1, colour2, face, edge;
};

// Face and edge repainted from the bond colours by the polyhedron style (0 and 1 alike; 4-6 untouched).
void setPolyColors(RowColours& row);
// A polyhedron style was chosen: its face and edge follow the bond colours (0 and 6 change nothing).
void polyStyleChosen(RowColours& row);
// A bond style was chosen: the four styles that follow the atoms take their colours, then the faces follow.
void styleChosen(RowColours& row, const RgbaColor& atom1, const RgbaColor& atom2);
// After a colour was picked: switches the bond and polyhedron styles to their custom counterparts where
// the colours no longer follow the atoms (A1, A2), running what the switch of style runs.
void checkCustomColors(RowColours& row, const RgbaColor& atom1, const RgbaColor& atom2);

// The user picked `colour` for one of the row's four buttons: the bond colours repaint the faces by the
// polyhedron style first, then the styles follow checkCustomColors.
enum class Button { Colour1, Colour2, Face, Edge };
void colourPicked(RowColours& row, Button button, const RgbaColor& colour, const RgbaColor& atom1,
                  const RgbaColor& atom2);

// One row of the window, as its widgets hold it; the atoms as list indices.
struct BondRow
{
    int atom1 = 0, atom2 = 0;
    double minDistance = 0.1, maxDistance = 3.0;
    bool addAtoms = true;
    RowColours colours;
    int alpha = 255;
    double radius = 0.06;
    bool show = true;
    int faceAlpha = 125;
    double minimalDistance = 0.3;
    int edgeAlpha = 255;
    double edgeRadius = 0.03;
};

// A new row: the first choice for both atoms with its colour, face and edge `faceEdge`.
BondRow newRow(const AtomChoices& c, const RgbaColor& faceEdge);
// A stored rule as the row shows it: whole columns rounded, opacities truncated and clamped.
BondRow rowOfRule(const Eigen::Ref<const Eigen::RowVectorXd>& rule, const AtomChoices& c);
// The rule table of the rows; false with the row's number and the reason when a row names no atom.
bool rulesOfRows(const std::vector<BondRow>& rows, const AtomChoices& c, Eigen::MatrixXd& rules, QString* why);

} // namespace bondrules
