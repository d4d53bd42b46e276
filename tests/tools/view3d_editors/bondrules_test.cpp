// The atom choices and the colour-style rules of the bonds window, without widgets.
#include "tools/view3d_editors/bondrules.h"

#include <gtest/gtest.h>

using namespace bondrules;

namespace {

const RgbaColor kTi(200, 200, 210), kO(255, 0, 0), kOther(10, 200, 30), kFace(60, 60, 60);

// Ti, O as elements (M = 2) and the sites Ti1, O1, O2.
AtomChoices rutileLike()
{
    AtomChoices c;
    c.elements = QStringList{"Ti", "O"};
    c.firstSite = {0, 1};
    c.siteLabels = QStringList{"Ti1", "O1", "O2"};
    c.colours = {kTi, kO, kOther};
    return c;
}

RowColours following(int style, int poly)
{
    RowColours r;
    r.style = style;
    r.polyStyle = poly;
    r.colour1 = r.face = kTi;
    r.colour2 = r.edge = kO;
    setPolyColors(r); // styles 4-6 keep the atom colours preset here
    return r;
}

} // namespace

TEST(BondRules, ListIndicesSkipTheSeparatorBothWays)
{
    const AtomChoices c = rutileLike();
    // value 4 is the third site (site number 2): list index 5, one past the separator at 2
    EXPECT_EQ(listIndexOfValue(4, c), 5);
    EXPECT_EQ(valueOfListIndex(5, c), 4);
    EXPECT_EQ(valueOfListIndex(1, c), 1);
    EXPECT_EQ(valueOfListIndex(2, c), -1); // the separator
    EXPECT_EQ(listIndexOfValue(5, c), -1); // a site removed since the rule was made
    EXPECT_EQ(colourSite(1, c), 1);        // the first O site
    EXPECT_EQ(colourSite(5, c), 2);
    EXPECT_EQ(colourSite(2, c), -1);
    EXPECT_EQ(colourSite(6, c), -1);
}

// Without element symbols the lists begin with the separator: a new row starts on the first site, and
// the separator gives no colour to use as an index.
TEST(BondRules, NoElementSymbolsStartOnTheFirstSite)
{
    AtomChoices c;
    c.siteLabels = QStringList{"X1", "X2"};
    c.colours = {kTi, kO};
    EXPECT_EQ(firstChoice(c), 1);
    EXPECT_FALSE(choiceColour(0, c).isValid());
    const BondRow r = newRow(c, kFace);
    EXPECT_EQ(r.atom1, 1);
    EXPECT_EQ(r.colours.colour1, kTi);
    EXPECT_EQ(r.colours.face, kFace);
}

TEST(BondRules, ColourPicksSwitchToCustomStyles)
{
    using B = Button;
    struct Case
    {
        const char* what;
        int style, poly;
        B button;
        RgbaColor colour;
        int wantStyle, wantPoly;
    };
    const RgbaColor blue(0, 0, 255);
    const Case cases[] = {
        {"atom 1 colour, new colour 2: bond follows atom 1 still; the edge took colour 2", 0, 1, B::Colour2, blue, 0, 4},
        {"atom 1 colour, new colour 1", 0, 1, B::Colour1, blue, 4, 5},
        {"atom 2 colour, new colour 1: still follows atom 2", 1, 1, B::Colour1, blue, 1, 5},
        {"bicolor, new colour 1", 2, 1, B::Colour1, blue, 5, 5},
        {"gradient, new colour 2", 3, 1, B::Colour2, blue, 6, 4},
        {"custom stays custom", 4, 0, B::Colour1, blue, 4, 0},
        {"face and edge colour 2, new edge", 0, 3, B::Edge, blue, 0, 6},
        {"face and edge colour 2, new face", 0, 3, B::Face, blue, 0, 5},
        {"face and edge colour 1, new edge", 0, 2, B::Edge, blue, 0, 4},
        {"face and edge colour 1, new face", 0, 2, B::Face, blue, 0, 6},
        {"face colour 1 custom edge, new face", 0, 4, B::Face, blue, 0, 6},
        {"edge colour 2 custom face, new face", 0, 5, B::Face, blue, 0, 5},
        {"the atom's own colour back changes nothing", 2, 1, B::Colour1, kTi, 2, 1},
    };
    for (const Case& c : cases) {
        RowColours r = following(c.style, c.poly);
        colourPicked(r, c.button, c.colour, kTi, kO);
        EXPECT_EQ(r.style, c.wantStyle) << c.what;
        EXPECT_EQ(r.polyStyle, c.wantPoly) << c.what;
    }
}

// After a switch of polyhedron style the faces follow the new style at once.
TEST(BondRules, ASwitchedPolyhedronStyleRepaintsItsFollowingColour)
{
    RowColours r = following(2, 1);
    colourPicked(r, Button::Colour1, RgbaColor(0, 0, 255), kTi, kO);
    EXPECT_EQ(r.polyStyle, 5);
    EXPECT_EQ(r.edge, kO);
    EXPECT_EQ(r.face, RgbaColor(0, 0, 255)); // set by the bond colour before the switch, kept by style 5
    // back to bicolor: both bond colours from the atoms, the faces per style 5 (edge only)
    r.style = 2;
    styleChosen(r, kTi, kO);
    EXPECT_EQ(r.colour1, kTi);
    EXPECT_EQ(r.colour2, kO);
}

TEST(BondRules, PolyhedronStylesRepaintFacesAndEdges)
{
    struct Case
    {
        int poly;
        RgbaColor face, edge;
    };
    const Case cases[] = {{1, kTi, kO}, {2, kTi, kTi}, {3, kO, kO}, {4, kTi, kFace}, {5, kFace, kO},
                          {6, kFace, kFace}, {0, kFace, kFace}};
    for (const Case& c : cases) {
        RowColours r;
        r.colour1 = kTi, r.colour2 = kO, r.face = kFace, r.edge = kFace, r.polyStyle = c.poly;
        polyStyleChosen(r);
        EXPECT_EQ(r.face, c.face) << c.poly;
        EXPECT_EQ(r.edge, c.edge) << c.poly;
    }
    // setPolyColors paints "none" like style 1 and leaves 4-6 alone
    RowColours none;
    none.colour1 = kTi, none.colour2 = kO, none.polyStyle = 0;
    setPolyColors(none);
    EXPECT_EQ(none.face, kTi);
    EXPECT_EQ(none.edge, kO);
}

TEST(BondRules, RulesComeBackAsStoredAndBadRowsAreRefusedByNumber)
{
    const AtomChoices c = rutileLike();
    Eigen::RowVectorXd rule(26);
    rule << 0, 4, 1.9, 2.1, 5, 1, 2, 3, 4, 5, 6, 200.9, 0.08, 1, 6, 7, 8, 9, 125.7, 0.4, 10, 11, 12, 254.2, 0.02, 0;
    BondRow row = rowOfRule(rule, c);
    EXPECT_EQ(row.atom1, 0);
    EXPECT_EQ(row.atom2, 5);
    EXPECT_EQ(row.alpha, 200); // opacities are truncated
    EXPECT_EQ(row.faceAlpha, 125);
    EXPECT_EQ(row.colours.style, 5);
    Eigen::MatrixXd rules;
    QString why;
    ASSERT_TRUE(rulesOfRows({row}, c, rules, &why)) << why.toStdString();
    Eigen::RowVectorXd expected = rule;
    expected(11) = 200, expected(18) = 125, expected(23) = 254;
    EXPECT_TRUE(rules.row(0).isApprox(expected)) << rules;

    // a stored site beyond the lists shows no entry, and Apply names the row
    rule(1) = 9;
    const BondRow missing = rowOfRule(rule, c);
    EXPECT_EQ(missing.atom2, -1);
    EXPECT_FALSE(rulesOfRows({row, missing}, c, rules, &why));
    EXPECT_EQ(why, QStringLiteral("Bond 2: Atom 2 names no atom of the phase; choose one."));
    EXPECT_TRUE(rules.row(0).isApprox(expected)); // unchanged by the refusal
}
