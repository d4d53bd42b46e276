// The data-reduction calculations on real phases: 2θ against the metric tensor, μ from the cross-sections,
// the groups of P1, P-1 and Fm-3m, the merged values, R_int and counts against sums done by hand, the
// satellite next to an absence, the transformation after removed records and the subtraction's matching.
#include "tools/datared/datared_calc.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Checks the reduction functions on phases small enough to work out by hand. A test builds a phase
// with phaseOf, fills records with measured, lets group collect them into lists of record
// positions, orders those by 2θ where the order matters, and passes them with the input from
// inputFor to merge. Because a group holds positions and not records, the record vector must keep
// its order between grouping and merging. The remaining tests call one function directly, such as
// startingGroup, linearMu, subtract or compareCorrection.
constexpr double kDeg = M_PI / 180.0;

// The mode sits behind a pointer, so its address survives a move of the Phase, while group lies in
// the Phase itself and moves with it. Input built from a Phase therefore has to be made after the
// Phase has reached its final place.
struct Phase
{
    std::unique_ptr<MagMode> mode = std::make_unique<MagMode>();
    SpaceGroupSymbols group;
    std::vector<Eigen::Matrix3d> rotations;
};

// The default star holds one zero vector, so integral indices belong to an arm without further
// setup. The check on the symbol is not fatal: a symbol that yields no generators marks the test
// failed, yet the phase is still returned. getGenerators has to run before the operators are
// copied from the group.
Phase phaseOf(const QString& symbol, const datared::Cell& cell,
              std::vector<Eigen::Vector3d> star = {Eigen::Vector3d::Zero()})
{
    Phase p;
    p.mode->setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    EXPECT_FALSE(p.group.getGenerators(symbol).isEmpty()) << symbol.toStdString();
    p.mode->operators = p.group.operators;
    p.mode->spaceGroup = symbol;
    p.mode->centringLetter = symbol.left(1);
    p.mode->propagationVectorStar = std::move(star);
    // group takes bare matrices, so only the rotation part of each operator is collected here.
    for (const Symmetry_operator& op : p.group.operators)
        p.rotations.push_back(op.rotation);
    return p;
}

Rawdata measured(double h, double k, double l, double x, double s, const MagMode& phase, bool intensities = true)
{
    Rawdata r;
    r.h = h;
    r.k = k;
    r.l = l;
    (intensities ? r.I : r.R) = x;
    (intensities ? r.dI : r.dR) = s;
    // The codes are worked out from the indices, so h, k and l must be set first. The arm index
    // then decides which records may share a group.
    const datared::KCodes c = datared::propagationCodes(phase, r.hklVector());
    r.kIndex = c.kIndex;
    r.pmk = c.pmk;
    r.kCode = c.kCode;
    return r;
}

// Keeps plain pointers into p, so the Phase has to outlive the returned input. The aim and the
// structure-factor callback stay at their defaults, and tests that need others set them
// afterwards.
datared::MergeInput inputFor(const Phase& p, const datared::Cell& cell, bool intensities)
{
    datared::MergeInput in;
    in.intensities = intensities;
    in.lambda = 1.0;
    in.cell = cell;
    in.phase = p.mode.get();
    in.symmetry = &p.group;
    in.verticalAxis = Eigen::Vector3d(0, 0, 1);
    return in;
}

// d from the reciprocal metric G* = G⁻¹, independent of the closed form the window uses.
double twoThetaByMetric(const datared::Cell& c, double lambda, const Eigen::Vector3d& h)
{
    const double ca = std::cos(c[3] * kDeg), cb = std::cos(c[4] * kDeg), cg = std::cos(c[5] * kDeg);
    Eigen::Matrix3d G;
    // The matrix is filled row by row with the products of the cell edges, each off-diagonal one
    // times the cosine of the angle between its two edges.
    G << c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb, c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca,
        c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2];
    // Uses 1/d² = hᵀG⁻¹h. For a cubic cell of 4 Å and (1 0 0), G is 16 times the identity, so d =
    // 4, and at 1 Å the angle is 2·asin(1/8) = 14.36°.
    const double d = 1 / std::sqrt(h.dot(G.inverse() * h));
    return 2 * std::asin(lambda / (2 * d)) / kDeg;
}

// A magnetic group is no space group: the reduction starts from the family group of the phase's magnetic
// group (International Tables' family of the BNS symbol), else the parent the file named, else the phase's
// own symbol.
TEST(DataredStartingGroup, TheNuclearGroupOfAMagneticPhase)
{
    struct Case
    {
        // The two flags say which kind of magnetic group is in use. With neither set, the phase's
        // own symbol must win even when magnetic symbols are filled in, as the last row checks.
        bool msg, mssg;
        const char *bns, *parent, *own, *expected;
    };
    const Case cases[] = {
        {true, false, "Pn'ma'", "P n m a", "Pn'ma'", "Pnma"},       // type III
        {true, false, "Pnma1'", "", "Pnma1'", "Pnma"},              // gray group
        {true, false, "P_anma", "", "P_anma", "Pnma"},              // black-and-white lattice
        {true, false, "P4/m'm'm'", "", "P4/m'm'm'", "P4/mmm"},
        {true, false, "C2'/c'", "", "C2'/c'", "C2/c"},
        {true, false, "Qx'", "P 4/m m m", "Qx'", "P4/mmm"},          // only the file's parent is understood
        {true, false, "Qx'", "", "Qx'", "Qx'"},                      // nothing understood: as it was
        {false, true, "Pm'm'm", "", "Pmmm.1'(00g)0s0", "Pmmm"},     // a superspace group's basic group
        {false, false, "Pn'ma'", "P n m a", "Fm-3m", "Fm-3m"},      // no magnetic group in use
    };
    for (const Case& c : cases) {
        MagMode p;
        p.useMSG = c.msg;
        p.useMSSG = c.mssg;
        // A superspace group carries its symbol and parent in its basic group, an ordinary
        // magnetic group carries them directly. The reference lets both kinds be filled by the
        // same lines below.
        MagneticSpaceGroups::MagneticSpaceGroup& g = c.mssg ? p.magneticSuperSpaceGroup.basicGroup : p.magneticSpaceGroup;
        g.bnsSymbol = QLatin1String(c.bns);
        g.spaceGroupLabel = QLatin1String(c.parent);
        p.spaceGroup = QLatin1String(c.own);
        EXPECT_EQ(datared::startingGroup(p), QLatin1String(c.expected)) << c.bns << " / " << c.own;
    }
}

TEST(DataredTwoTheta, MatchesTheMetricTensorRoundedToHundredths)
{
    struct Case
    {
        datared::Cell cell;
        double lambda;
        Eigen::Vector3d hkl;
    } cases[] = {
        {{4, 4, 4, 90, 90, 90}, 1.0, {1, 0, 0}},
        {{5.1, 6.2, 7.3, 90, 103.5, 90}, 0.8302, {1, -2, 3}},
        {{5.1, 6.2, 7.3, 81, 103.5, 95}, 2.36, {-1, 1, 2}},
        {{3.9, 3.9, 12.5, 90, 90, 120}, 1.2, {1.5, 0, 0.25}},
    };
    for (const Case& c : cases) {
        // The independent value is rounded the same way before the comparison, so a result left
        // unrounded would fail the near-exact check that follows.
        const double expected = std::round(twoThetaByMetric(c.cell, c.lambda, c.hkl) * 100) / 100;
        EXPECT_DOUBLE_EQ(datared::twoTheta(c.cell, c.lambda, c.hkl), expected);
    }
    // The tolerance is half of the rounding step of 0.01°, the largest error rounding can add.
    EXPECT_NEAR(datared::twoTheta({4, 4, 4, 90, 90, 90}, 1.0, {1, 0, 0}), 2 * std::asin(1.0 / 8) / kDeg, 0.005);
    // Zero indices have no finite d, and the result has to be exactly 0 rather than the product of
    // a division by zero.
    EXPECT_EQ(datared::twoTheta({4, 4, 4, 90, 90, 90}, 1.0, {0, 0, 0}), 0.0);
    // With d = 4 the sine would be 9/8, beyond what can be reached at this wavelength. The answer
    // is NaN and not a value clamped to 180°.
    EXPECT_TRUE(std::isnan(datared::twoTheta({4, 4, 4, 90, 90, 90}, 9.0, {1, 0, 0})));
}

TEST(DataredMu, SumsTheCrossSectionsOfOnePhaseOverItsVolume)
{
    // This edge gives a volume of 100 Å³, so a sum of cross-sections in barn divided by 100 is μ
    // in cm⁻¹, and a further 10 turns it into mm⁻¹.
    const double edge = std::cbrt(100.0);
    Phase p = phaseOf(QStringLiteral("P1"), {edge, edge, edge, 90, 90, 90});
    auto* h = new AtomInfo("H", Eigen::Vector3d::Zero(), -0.374, 0, 1, 0.5);
    // Without absorption the first check sees the incoherent part alone: at 1 Å it is 39.8 b, so μ
    // = 0.0398 mm⁻¹. No incoherent value is set on the atom, because the expected one follows from
    // the wavelength.
    h->sigmaAbs = 0;
    p.mode->cellAtoms.push_back(h);
    // Hydrogen scatters incoherently by 20.6 b plus 19.2 b per Å of wavelength.
    EXPECT_NEAR(datared::linearMu(*p.mode, 1.0), (20.6 + 19.2) / 100 / 10, 1e-12);
    auto* ni = new AtomInfo("Ni", Eigen::Vector3d(0.5, 0.5, 0.5), 1.03, 0, 0.5, 0.5);
    ni->sigmaAbs = 4.49;
    ni->sigmaInc = 5.2;
    p.mode->cellAtoms.push_back(ni);
    // At 1.798197 Å a non-hydrogen atom gives occupancy·(σ_abs + σ_inc).
    const double lambda = 1.798197;
    // Hydrogen gives 20.6 + 34.525 = 55.125 b and the half-occupied nickel 4.845 b, together
    // 59.970 b, so μ is about 0.05997 mm⁻¹.
    EXPECT_NEAR(datared::linearMu(*p.mode, lambda), ((20.6 + 19.2 * lambda) + 0.5 * (4.49 + 5.2)) / 1000, 1e-12);
}

TEST(DataredKCodes, SecondArmAndNoArm)
{
    Phase p = phaseOf(QStringLiteral("P1"), {5, 5, 5, 90, 90, 90},
                      {Eigen::Vector3d(0.5, 0, 0), Eigen::Vector3d(0, 0.25, 0)});
    struct Case
    {
        Eigen::Vector3d hkl;
        // In these rows the code is 2·arm + 1 for H + k, marked by pmk 2, and 2·arm + 2 for H − k,
        // marked by pmk 0. On the second arm, 1.25 = 1 + 0.25 gives 3 and 0.75 = 1 − 0.25 gives 4.
        // Indices that fit no arm get −1 in all three fields.
        int arm, pmk, code;
    } cases[] = {
        {{1.5, 0, 0}, 0, 2, 1}, // H + k of the first arm (found as H = (1.5 0 0) − k)
        {{0, 1.25, 0}, 1, 2, 3},
        {{0, 0.75, 0}, 1, 0, 4}, // H − k of the second arm
        {{0.3, 0, 0}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const datared::KCodes k = datared::propagationCodes(*p.mode, c.hkl);
        EXPECT_EQ(k.kIndex, c.arm) << c.hkl.transpose();
        EXPECT_EQ(k.pmk, c.pmk) << c.hkl.transpose();
        EXPECT_EQ(k.kCode, c.code) << c.hkl.transpose();
    }
}

TEST(DataredGroups, PointGroupsDecideWhatMerges)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    struct Case
    {
        QString group;
        bool friedels, repeated;
        // Groups with equal 2θ are expected in the order in which their first records came. In the
        // first row the four <1 1 1> records therefore stay as 0, 1, 2, 6 and the two <2 0 0>
        // records as 3, 5.
        std::vector<std::vector<int>> groups; // record positions, in 2θ order
    } cases[] = {
        // P1 without merging: every record its own group.
        {QStringLiteral("P1"), false, false, {{4}, {0}, {1}, {2}, {6}, {3}, {5}}},
        // P1 merging repetitions: the two (1 1 1).
        {QStringLiteral("P1"), false, true, {{4}, {0, 6}, {1}, {2}, {3}, {5}}},
        // P1 with Friedel pairs: (1 1 1) with (-1 -1 -1).
        {QStringLiteral("P1"), true, true, {{4}, {0, 2, 6}, {1}, {3}, {5}}},
        // P-1: the inversion merges the Friedel pair without the option.
        {QStringLiteral("P-1"), false, true, {{4}, {0, 2, 6}, {1}, {3}, {5}}},
        // Fm-3m: all of <1 1 1>, all of <2 0 0>.
        {QStringLiteral("Fm-3m"), false, true, {{4}, {0, 1, 2, 6}, {3, 5}}},
    };
    for (const Case& c : cases) {
        Phase p = phaseOf(c.group, cubic);
        // Position 4, the (1 0 0), has the smallest indices and so leads each expected list
        // although it is measured late. Position 6 repeats position 0 and tests merging of
        // repetitions apart from symmetry.
        std::vector<Rawdata> records = {
            measured(1, 1, 1, 100, 5, *p.mode),   measured(-1, 1, 1, 110, 10, *p.mode),
            measured(-1, -1, -1, 95, 5, *p.mode), measured(2, 0, 0, 50, 2, *p.mode),
            measured(1, 0, 0, 3, 1, *p.mode),     measured(0, 0, 2, 52, 2, *p.mode),
            measured(1, 1, 1, 104, 5, *p.mode)};
        std::vector<datared::Group> groups = datared::group(records, p.rotations, c.friedels, c.repeated);
        // Sorts the groups in place, and takes the records because a group knows only their
        // positions.
        datared::orderByTwoTheta(groups, records, cubic, 1.0);
        EXPECT_EQ(groups, c.groups) << c.group.toStdString() << c.friedels << c.repeated;
    }
}

TEST(DataredGroups, ARecordJoinsOnlyAGroupOfItsArm)
{
    Phase p = phaseOf(QStringLiteral("P1"), {5, 5, 5, 90, 90, 90});
    std::vector<Rawdata> records(2);
    // Both records have the same indices, so the arm index is the one thing that can keep them
    // apart. With arm 0 against no arm they give two groups, with arm 0 for both they give one.
    records[0].h = records[1].h = 1;
    records[0].kIndex = 0;
    records[1].kIndex = -1;
    EXPECT_EQ(datared::group(records, p.rotations, true, true).size(), 2u);
    records[1].kIndex = 0;
    EXPECT_EQ(datared::group(records, p.rotations, true, true).size(), 1u);
}

// Indices are one when every component agrees within 1e-5, whatever side of a rounding step they lie on;
// a record is measured against the group's first member, so a chain of near indices does not merge.
TEST(DataredGroups, NonIntegralIndicesGroupByTheToleranceItself)
{
    // P1 has no rotation besides the identity, so just the tolerance and the Friedel option decide
    // the outcome.
    Phase p = phaseOf(QStringLiteral("P1"), {5, 5, 5, 90, 90, 90});
    struct Case
    {
        const char* what;
        // In the plain chain, 1.500008 joins 1.5, but 1.500016 lies 1.6e-5 from that first member
        // and starts its own group, though it is only 8e-6 from the second. A difference of
        // exactly 1e-5 still counts as equal.
        std::vector<Eigen::Vector3d> hkl;
        bool friedels;
        std::vector<std::vector<int>> groups;
    } cases[] = {
        {"across a 1e-4 rounding step", {{1.0000499, 0, 0.5}, {1.0000501, 0, 0.5}}, false, {{0, 1}}},
        {"within 1e-4 but 2e-5 apart", {{1.00001, 0, 0.5}, {1.00003, 0, 0.5}}, false, {{0}, {1}}},
        {"9.9e-6 apart in l", {{0.3, 0, 0.2}, {0.3, 0, 0.2000099}}, false, {{0, 1}}},
        {"1.01e-5 apart in k", {{0.3, 0.7, 0.2}, {0.3, 0.7000101, 0.2}}, false, {{0}, {1}}},
        {"exactly 1e-5 apart", {{2.5, 0, 0}, {2.50001, 0, 0}}, false, {{0, 1}}},
        {"negative indices near a cell edge", {{-0.00000001, 0, 0.1}, {0.0000090, 0, 0.1}}, false, {{0, 1}}},
        {"a chain 8e-6 apart per step", {{1.5, 0, 0}, {1.500008, 0, 0}, {1.500016, 0, 0}}, false,
         {{0, 1}, {2}}},
        {"a chain through a Friedel mate", {{1.5, 0, 0}, {-1.500008, 0, 0}, {1.500016, 0, 0}}, true,
         {{0, 1}, {2}}},
        {"a Friedel mate within the tolerance", {{0.5, 0.25, 0}, {-0.500006, -0.25, 0}}, true, {{0, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<Rawdata> records;
        for (const Eigen::Vector3d& h : c.hkl) {
            Rawdata r;
            r.h = h[0];
            r.k = h[1];
            r.l = h[2];
            // The arm is set by hand to the same value for all records, so these arbitrary indices
            // are not separated by a missing arm.
            r.kIndex = 0;
            records.push_back(r);
        }
        EXPECT_EQ(datared::group(records, p.rotations, c.friedels, true), c.groups) << c.what;
    }
}

TEST(DataredMerge, WeightedMeansUncertaintiesAndRint)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("P1"), cubic);
    struct Case
    {
        bool intensities;
        double x1, s1, x2, s2;
        // In the last row W = 0.04 + 0.01 = 0.05, so σ_int = √(1/0.05) = √20 and σ_ext =
        // √(0.8/0.05/1) = 4. R_int sums the distances from the mean over the sum of the values: (2
        // + 8)/210.
        double mean, sigma, sigmaInt, sigmaExt, Rint;
    } cases[] = {
        // (1.2, 0.1), (1.4, 0.1): x̄ 1.3, σ_int 0.0707, χ² = 2, σ_ext = √(2/200/1) = 0.1.
        {false, 1.2, 0.1, 1.4, 0.1, 1.3, 0.1, std::sqrt(0.005), 0.1, 100 * 0.2 / 2.6},
        // Intensities: max(mean σ, √(χ²/W)) = max(0.1, 0.1).
        {true, 1.2, 0.1, 1.4, 0.1, 1.3, 0.1, std::sqrt(0.005), 0.1, 100 * 0.2 / 2.6},
        // w = 0.04, 0.01: x̄ = 102, χ² = 0.8, √(χ²/W) = 4 below the mean σ 7.5.
        {true, 100, 5, 110, 10, 102, 7.5, std::sqrt(20.0), std::sqrt(16.0), 100 * 10.0 / 210},
    };
    for (const Case& c : cases) {
        std::vector<Rawdata> records = {measured(1, 0, 0, c.x1, c.s1, *p.mode, c.intensities),
                                        measured(1, 0, 0, c.x2, c.s2, *p.mode, c.intensities)};
        // Counting times are in seconds and add up over the group: 600 + 1200 = 1800 s, the 30
        // minutes expected below.
        records[0].countingTime = 600;
        records[1].countingTime = 1200;
        datared::MergeInput in = inputFor(p, cubic, c.intensities);
        const datared::MergeResult r = datared::merge(datared::group(records, p.rotations, false, true), records, in);
        // Fatal, since the next line takes the first group by index.
        ASSERT_EQ(r.groups.size(), 1u);
        const datared::MergedGroup& g = r.groups[0];
        EXPECT_NEAR(g.value, c.mean, 1e-12);
        EXPECT_NEAR(g.sigma, c.sigma, 1e-12);
        EXPECT_NEAR(g.sigmaInt, c.sigmaInt, 1e-12);
        EXPECT_NEAR(g.sigmaExt, c.sigmaExt, 1e-12);
        EXPECT_NEAR(r.Rint, c.Rint, 1e-9);
        // unique counts the records that went in, even when they repeat the same indices, while
        // inequivalent counts the groups they formed.
        EXPECT_EQ(r.unique, 2);
        EXPECT_EQ(r.inequivalent, 1);
        EXPECT_DOUBLE_EQ(g.minutes, 30);
        // The mean is written back into the merged record, in the field that belongs to the kind
        // of data.
        EXPECT_NEAR(c.intensities ? g.merged.I : g.merged.R, c.mean, 1e-12);
        EXPECT_NEAR(c.intensities ? g.merged.dI : g.merged.dR, c.sigma, 1e-12);
        EXPECT_DOUBLE_EQ(g.merged.wavelength, 1.0);
        // Precision and aim time are checked for flipping ratios alone, where the effect is the
        // distance of the ratio from 1, here 0.3. With p = 33.3 the aim time is (11.11 − 1)·30,
        // about 303 minutes.
        if (!c.intensities) {
            // p = 100·0.1/0.3; the aim time ((p/10)² − 1)·30 minutes.
            EXPECT_NEAR(g.precision, 100 * 0.1 / 0.3, 1e-9);
            EXPECT_NEAR(g.aimMinutes, ((g.precision / 10) * (g.precision / 10) - 1) * 30, 1e-9);
        }
    }
}

TEST(DataredMerge, SingleRecordsKeepTheirOwnValuesAndRintIsZero)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("P1"), cubic);
    std::vector<Rawdata> records = {measured(1, 0, 0, 10, 2, *p.mode), measured(0, 1, 0, 20, 3, *p.mode)};
    const datared::MergeResult r =
        datared::merge(datared::group(records, p.rotations, false, false), records, inputFor(p, cubic, true));
    ASSERT_EQ(r.groups.size(), 2u);
    // Exact comparison is meant: a group of one record must pass its value and uncertainty through
    // without a weighting step that could round them.
    EXPECT_EQ(r.groups[0].value, 10);
    EXPECT_EQ(r.groups[0].sigma, 2);
    EXPECT_EQ(r.Rint, 0);
    // rowRecord lists the record positions in the order of the groups, one entry per record.
    EXPECT_EQ(r.rowRecord, (std::vector<int>{0, 1}));
}

TEST(DataredMerge, ForbiddenGroupsAreCountedListedAndLeftOutOrCountedInRint)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("Fm-3m"), cubic);
    // Indices of mixed parity are absent in an F lattice. The cubic rotations put (1 0 0) and (0 1
    // 0) into one group, so the test holds one forbidden and one allowed pair.
    std::vector<Rawdata> records = {measured(1, 0, 0, 3, 1, *p.mode), measured(0, 1, 0, 1, 1, *p.mode),
                                    measured(1, 1, 1, 100, 5, *p.mode), measured(-1, 1, 1, 100, 5, *p.mode)};
    std::vector<datared::Group> groups = datared::group(records, p.rotations, false, true);
    datared::orderByTwoTheta(groups, records, cubic, 1.0);
    datared::MergeInput in = inputFor(p, cubic, true);
    datared::MergeResult r = datared::merge(groups, records, in);
    // Counts records, not groups: the one forbidden group contributes 2, and the text has a line
    // for each of its records.
    EXPECT_EQ(r.forbidden, 2);
    EXPECT_EQ(r.forbiddenText, QStringLiteral("(1 0 0)\n(0 1 0)\n"));
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.rowRecord, (std::vector<int>{2, 3}));
    EXPECT_EQ(r.Rint, 0);
    // The same groups are merged again with this one switch changed, so the differences below come
    // from it alone.
    in.includeForbidden = true;
    r = datared::merge(groups, records, in);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_TRUE(r.groups[0].forbidden);
    // The forbidden pair adds |x| (3 + 1), the allowed pair nothing: N = 4 of D = 204.
    EXPECT_NEAR(r.Rint, 100 * 4.0 / 204, 1e-12);
    // Once forbidden groups are included, their records enter the count as well.
    EXPECT_EQ(r.unique, 4);
}

TEST(DataredMerge, ASatelliteBesideAnAbsenceIsKept)
{
    // Im-3m with k = (1/2 0 0): (1.5 0 0) is the satellite of (2 0 0); (1 0 0) is absent.
    const datared::Cell cubic{2.87, 2.87, 2.87, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("Im-3m"), cubic, {Eigen::Vector3d(0.5, 0, 0)});
    // The satellite is placed first on purpose: its h² of 2.25 exceeds the 2 of (1 1 0), so the
    // ordering by 2θ has to swap the two groups.
    std::vector<Rawdata> records = {measured(1.5, 0, 0, 40, 2, *p.mode), measured(1, 1, 0, 900, 10, *p.mode)};
    std::vector<datared::Group> groups = datared::group(records, p.rotations, false, true);
    datared::orderByTwoTheta(groups, records, cubic, 1.0);
    const datared::MergeResult r = datared::merge(groups, records, inputFor(p, cubic, true));
    EXPECT_EQ(r.forbidden, 0);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_TRUE(r.hasSatellites);
    // Stays false because both records fit the star, one as a satellite and one with integral
    // indices.
    EXPECT_FALSE(r.starMismatch);
    // (1 1 0) comes first in 2θ.
    ASSERT_EQ(r.groups[1].first, 0);
    EXPECT_EQ(r.groups[1].merged.hklVector(), Eigen::Vector3d(2, 0, 0));
    // Code 2 means H − k, here 2 − 0.5 = 1.5. The same indices also equal 1 + 0.5, but that would
    // refer the satellite to the absent (1 0 0).
    EXPECT_EQ(r.groups[1].merged.kCode, 2);
}

TEST(DataredMerge, StructureFactorsSkipMembersWithoutAnUncertainty)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("P-1"), cubic);
    // The inversion of P-1 brings the three records into one group without the Friedel option.
    std::vector<Rawdata> records = {measured(1, 1, 0, 1.2, 0.01, *p.mode, false),
                                    measured(-1, -1, 0, 1.3, 0.01, *p.mode, false),
                                    measured(1, 1, 0, 1.25, 0.01, *p.mode, false)};
    datared::MergeInput in = inputFor(p, cubic, false);
    // Fm_j, dFm_j: 0.2 ± 0.01, −0.3 ± 0.02 and a member whose dFm would show as 0.
    in.structureFactors = [](const Rawdata& r) {
        datared::StructureFactors f;
        f.Fn = 2;
        // The callback recognises a member by its exact ratio. That works because the records hold
        // the very same literals, so merge has to hand over each member as measured and not the
        // mean.
        f.Fm = r.R == 1.2 ? 0.2 : r.R == 1.3 ? -0.3 : 0.25;
        f.dFm = r.R == 1.2 ? 0.01 : r.R == 1.3 ? 0.02 : 0.0;
        f.gamma = f.Fm / f.Fn;
        f.dgamma = f.dFm / 2;
        return f;
    };
    const datared::MergeResult r = datared::merge(datared::group(records, p.rotations, false, true), records, in);
    ASSERT_EQ(r.groups.size(), 1u);
    const Rawdata& m = r.groups[0].merged;
    // u = 1e4, 2500: Fm = +(0.2·1e4 + 0.3·2500)/12500 = 0.22.
    EXPECT_NEAR(m.Fm, 0.22, 1e-12);
    // The mean is taken over magnitudes, but the deviations keep the sign of each member: 4 + 676
    // = 680. The scatter term √(680/12500) = 0.233 then outweighs √(1/12500) = 0.009.
    const double chi = (0.2 - 0.22) * (0.2 - 0.22) * 1e4 + (-0.3 - 0.22) * (-0.3 - 0.22) * 2500;
    EXPECT_NEAR(m.dFm, std::max(std::sqrt(1 / 12500.0), std::sqrt(chi / 12500 / 1)), 1e-12);
    // A weight of 1/0² from the third member would be infinite and spoil these sums, hence the
    // check that they stay finite.
    EXPECT_TRUE(std::isfinite(m.ratio) && std::isfinite(m.dratio));
    EXPECT_EQ(m.Fn, 2);
}

TEST(DataredMerge, AnAimOfZeroCountsAsOnePercent)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("P1"), cubic);
    std::vector<Rawdata> records = {measured(1, 0, 0, 1.2, 0.1, *p.mode, false)};
    records[0].countingTime = 60;
    datared::MergeInput in = inputFor(p, cubic, false);
    in.aim = 0;
    const datared::MergeResult r = datared::merge(datared::group(records, p.rotations, false, true), records, in);
    ASSERT_EQ(r.groups.size(), 1u);
    // p = 100·0.1/0.2 = 50 and 60 s are one minute, so an aim of 1 % asks for 2499 more minutes.
    // Dividing by the aim of 0 as given would make this infinite.
    EXPECT_NEAR(r.groups[0].aimMinutes, (50.0 * 50.0 - 1) * 1, 1e-9);
}

TEST(DataredSort, IndexColumnsSortByTheirIndexThenTheOthers)
{
    const datared::Cell cubic{4.05, 4.05, 4.05, 90, 90, 90};
    Phase p = phaseOf(QStringLiteral("P1"), cubic);
    std::vector<Rawdata> records = {measured(2, 1, 0, 1, 1, *p.mode), measured(1, 1, 0, 1, 1, *p.mode),
                                    measured(0, 1, 2, 1, 1, *p.mode), measured(0, 0, 1, 1, 1, *p.mode)};
    const std::vector<datared::Group> groups = datared::group(records, p.rotations, false, false);
    const datared::MergeInput in = inputFor(p, cubic, true);
    const auto byK = datared::sortGroups(groups, records, in, 1, true);
    // Column 1 is k. Record 3 has k = 0 and comes first; the others share k = 1 and follow by h =
    // 0, 1, 2, which are the records 2, 1 and 0.
    EXPECT_EQ(byK, (std::vector<datared::Group>{{3}, {2}, {1}, {0}}));
    // Sorting an already sorted list must leave it alone.
    EXPECT_EQ(datared::sortGroups(byK, records, in, 1, true), byK);
    // Descending order reverses the tie-breaking indices too, so the result is the exact mirror of
    // the ascending one.
    EXPECT_EQ(datared::sortGroups(groups, records, in, 1, false),
              (std::vector<datared::Group>{{0}, {1}, {2}, {3}}));
}

TEST(DataredTransform, StartsFromTheFirstIndicesAndFollowsRemovedRecords)
{
    std::vector<Rawdata> records(3);
    std::vector<Eigen::Vector3d> initial;
    for (int i = 0; i < 3; ++i) {
        records[std::size_t(i)].h = i + 1;
        records[std::size_t(i)].k = 10 * (i + 1);
        initial.push_back(records[std::size_t(i)].hklVector());
    }
    Eigen::Matrix3d swap;
    swap << 0, 1, 0, 1, 0, 0, 0, 0, 1;
    datared::transform(records, initial, swap);
    // The second call must give the same result as the first, since each starts from the initial
    // indices. Applied on top of the first, the swap would undo itself and return (2 20 0).
    datared::transform(records, initial, swap);
    EXPECT_EQ(records[1].hklVector(), Eigen::Vector3d(20, 2, 0));
    // Both vectors shrink together, which keeps initial[i] the starting point of records[i].
    // Otherwise the identity below would give the first remaining record the indices (1 10 0) of
    // the removed one.
    datared::removeRecords(records, initial, {0});
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(initial.size(), 2u);
    datared::transform(records, initial, Eigen::Matrix3d::Identity());
    EXPECT_EQ(records[0].hklVector(), Eigen::Vector3d(2, 20, 0));
    EXPECT_EQ(records[1].hklVector(), Eigen::Vector3d(3, 30, 0));
}

TEST(DataredSubtract, TakesEachFileReflectionOnceByExactIndices)
{
    auto rec = [](double h, double I, double s) {
        Rawdata r;
        r.h = h;
        r.I = I;
        r.dI = s;
        return r;
    };
    std::vector<Rawdata> work = {rec(1, 100, 3), rec(1, 90, 3), rec(2, 50, 1), rec(3, 10, 1)};
    const std::vector<Rawdata> file = {rec(1, 40, 4), rec(2.0001, 5, 1), rec(3, 4, 1)};
    const std::vector<int> unmatched = datared::subtract(work, file);
    // The result lists positions in work, not in the file: record 1 found its partner already
    // used, and record 2 differs from the file's 2.0001 by 1e-4, too much for a match.
    EXPECT_EQ(unmatched, (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(work[0].I, 60);
    // Uncertainties add in quadrature: √(3² + 4²) = 5.
    EXPECT_DOUBLE_EQ(work[0].dI, 5);
    EXPECT_DOUBLE_EQ(work[1].I, 90); // the file's (1 0 0) went to the first
    EXPECT_DOUBLE_EQ(work[3].I, 6);
    EXPECT_DOUBLE_EQ(work[3].dI, std::sqrt(2.0));
}


TEST(DataredCompare, TheScaledGraphTopsAtTheCorrectedMaximumOrIsLeftOut)
{
    std::vector<Rawdata> before(2), after(2);
    const double I[] = {10, 40}, A[] = {1.5, 2.0};
    for (int i = 0; i < 2; ++i) {
        before[std::size_t(i)].I = I[i];
        before[std::size_t(i)].dI = 1;
        after[std::size_t(i)] = before[std::size_t(i)];
        // Intensity and uncertainty take the same correction, giving corrected intensities of 15
        // and 80.
        after[std::size_t(i)].I *= A[i];
        after[std::size_t(i)].dI *= A[i];
        after[std::size_t(i)].twoTheta = 20.0 * (i + 1);
    }
    datared::Comparison c = datared::compareCorrection(before, after);
    ASSERT_EQ(c.normalised.size(), 2u);
    // The uncorrected values are scaled by 80/40 = 2, so their maximum meets the corrected
    // maximum. The other intensity becomes 20 and its uncertainty 2.
    EXPECT_DOUBLE_EQ(c.normalised[1], 80);
    EXPECT_DOUBLE_EQ(c.normalised[0], 20);
    EXPECT_DOUBLE_EQ(c.dNormalised[0], 2);
    EXPECT_DOUBLE_EQ(c.maxX, 40);
    // No positive uncorrected intensity: no scaled graph.
    for (Rawdata* r : {&before[0], &before[1], &after[0], &after[1]})
        r->I = -r->I;
    c = datared::compareCorrection(before, after);
    EXPECT_TRUE(c.normalised.empty());
    // Empty input has no maximum to scale by and must come back as an empty comparison.
    EXPECT_TRUE(datared::compareCorrection({}, {}).x.empty());
}

} // namespace
