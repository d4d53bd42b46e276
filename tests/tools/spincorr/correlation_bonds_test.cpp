// The bond rules of a clicked <S(R)> bar and the distances picked in the view.
#include "tools/spincorr/correlation_bonds.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/plotcontrols.h"

#include <gtest/gtest.h>

using namespace spincorr;

namespace {
// Every site sits at the origin, as these tests tell sites apart by element name and list index
// alone.
AtomInfo* site(const char* element)
{
    auto* a = new AtomInfo(element, Eigen::Vector3d::Zero(), 1.0, 0.0, 1.0, 0.5);
    a->name = element;
    return a;
}
} // namespace

TEST(CorrelationBonds, ElementsOfThePhaseAndOfTheSpins)
{
    MagMode phase;
    phase.sites = {site("Mn"), site("O"), site("Mn"), site("")};
    // Names come in order of first appearance, the second Mn merged and the empty name left out,
    // so Mn is element 0 and O element 1.
    EXPECT_EQ(elementNames(phase), (QStringList{"Mn", "O"}));
    Configuration file;
    // Each pair ends in an index into the phase's sites: 2 and 0 are both Mn and give a single 0,
    // while 9 lies past the four sites and is skipped.
    file.phaseSiteOf = {{1, 2}, {2, 0}, {3, 9}};
    EXPECT_EQ(spinElements(phase, elementNames(phase), file, true, 0), (std::vector<int>{0}));
    // The result keeps the order in which the elements are met, here O before Mn, and is not
    // sorted.
    file.phaseSiteOf = {{1, 1}, {2, 0}};
    EXPECT_EQ(spinElements(phase, elementNames(phase), file, true, 0), (std::vector<int>{1, 0}));
    // With the flag false the elements come from the atom list of the given domain; domain 3 has
    // no list and gives an empty result.
    phase.magneticCellAtoms = {{site("O"), site("Mn"), site("O")}};
    EXPECT_EQ(spinElements(phase, elementNames(phase), file, false, 0), (std::vector<int>{1, 0}));
    EXPECT_TRUE(spinElements(phase, elementNames(phase), file, false, 3).empty());
}

TEST(CorrelationBonds, OneRowPerElementPairAfterTheKeptRules)
{
    // The filler 7 makes any change to the kept rows show in the comparison below.
    Eigen::MatrixXd kept = Eigen::MatrixXd::Constant(2, plotControls::BondColumnCount, 7.0);
    // n elements give n(n + 1)/2 pairs, each once and in the order given: {2, 0} yields (2, 0),
    // never (0, 2).
    struct Case { std::vector<int> elements; std::vector<std::pair<int, int>> pairs; } cases[] = {
        {{}, {}}, {{0}, {{0, 0}}}, {{2, 0}, {{2, 2}, {2, 0}, {0, 0}}},
        {{0, 1, 2}, {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}}};
    for (const Case& c : cases) {
        const Eigen::MatrixXd rules = withCorrelationBonds(kept, c.elements, 3.5);
        ASSERT_EQ(rules.rows(), 2 + Eigen::Index(c.pairs.size()));
        ASSERT_EQ(rules.cols(), plotControls::BondColumnCount);
        EXPECT_EQ(rules.topRows(2), kept);
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            const Eigen::RowVectorXd r = rules.row(2 + Eigen::Index(i));
            EXPECT_EQ(r(plotControls::CentralAtom), c.pairs[i].first);
            EXPECT_EQ(r(plotControls::ConnectedAtom), c.pairs[i].second);
            // The window is 0.00001 either side of the 3.5 asked for.
            EXPECT_DOUBLE_EQ(r(plotControls::MinDistance), 3.49999);
            EXPECT_DOUBLE_EQ(r(plotControls::MaxDistance), 3.50001);
            EXPECT_EQ(r(plotControls::BondStyle), 3);
            EXPECT_EQ(r(plotControls::Colour1Green), 255);
            EXPECT_EQ(r(plotControls::Colour1Red), 0);
            EXPECT_EQ(r(plotControls::BondRadius), 0.06);
            EXPECT_EQ(r(plotControls::ShowBonds), 1);
            EXPECT_EQ(r(plotControls::PolyhedronStyle), 0);
            EXPECT_EQ(r(plotControls::FaceMinDistance), 0.3);
            EXPECT_EQ(r(plotControls::EdgeRadius), 0.03);
            EXPECT_EQ(r(plotControls::AddAtoms), 0);
        }
    }
}

TEST(CorrelationBonds, PickedDistances)
{
    const QString angstrom(QChar(0x212B));
    double d = 0;
    ASSERT_TRUE(pickedDistance(QStringLiteral("Mn1-Mn2 distance: 3.456 ") + angstrom, d));
    EXPECT_DOUBLE_EQ(d, 3.456);
    // An angle text is refused although it holds a number, and so is the word "distance" with no
    // number after it.
    EXPECT_FALSE(pickedDistance(QStringLiteral("Mn1-O1-Mn2 angle: 90.000"), d));
    EXPECT_FALSE(pickedDistance(QStringLiteral("distance"), d));

    PairSums sums;
    for (double r : {3.4555, 3.4565, 3.45601, 4.0}) {
        Shell s;
        s.r = r;
        sums.shells.push_back(s);
    }
    // The shells were added out of order, 3.4565 before 3.45601; the lookup gets them ascending in
    // r.
    std::sort(sums.shells.begin(), sums.shells.end(), [](const Shell& a, const Shell& b) { return a.r < b.r; });
    ASSERT_NE(shellNear(sums, 3.456), nullptr);
    // The lowest shell within reach is expected, not the closest: 3.45601 is nearer to 3.456.
    EXPECT_EQ(shellNear(sums, 3.456)->r, 3.4555);
    EXPECT_EQ(shellNear(sums, 3.999)->r, 4.0);
    // Nothing lies near 5.0, the last shell being 1.0 away, so the result is null.
    EXPECT_EQ(shellNear(sums, 5.0), nullptr);
}
