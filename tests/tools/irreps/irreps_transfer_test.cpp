// Handing an analysis to its phase: sites whose atoms fall into two orbits of the little group are split
// once (a repeated transfer replaces the rows of the previous one), contained sites go, every new row is
// placed below its own site with that site's B and occupancy, and refused transfers change nothing.

#include "tools/irreps/irreps_transfer.h"

#include "irreps_test_phases.h"
#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

using V = Eigen::Vector3d;
using irreps_phases::Site;

namespace {

Irreps analyse(const MagMode& p)
{
    return Irreps(p.spaceGroup, p.centringLetter, p.operators, p.propagationVector, p.sites, p.cellAtoms,
                  p.magneticSites, Eigen::Vector3d(p.a, p.b, p.c));
}

// Equal positions up to a lattice translation.
bool sameSite(V a, V b)
{
    bringToCell(a);
    bringToCell(b);
    V d = a - b;
    for (int i = 0; i < 3; ++i)
        d(i) -= std::round(d(i));
    return d.norm() < 1e-6;
}

Irreps chosen(Irreps ir, std::initializer_list<int> rows)
{
    for (int r = 0; r < int(ir.irrepMatrices.size()); ++r)
        ir.selectedIrreps.insert(r, false);
    for (int r : rows)
        ir.selectedIrreps.insert(r, true);
    return ir;
}

} // namespace

TEST(IrrepsTransfer, SplitSiteGetsOneRowPerOrbitOnce)
{
    const V x = irreps_phases::general;
    auto p = irreps_phases::splitting({{"Fe", x, true, 0.7, 0.9}});
    const Irreps ir = chosen(analyse(*p), {0});
    ASSERT_TRUE(ir.analysisErrors.isEmpty());
    ASSERT_EQ(ir.orbitOperators.size(), 1u);
    ASSERT_EQ(ir.orbitOperators[0].size(), 2u);

    const irrepstransfer::Result first = irrepstransfer::transfer(*p, ir, ir.basisVectorFlags, {});
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    ASSERT_EQ(p->sites.size(), 2u);
    EXPECT_EQ(first.inserted, std::vector<int>{1});
    EXPECT_EQ(p->magneticSites, (std::vector<int>{0, 1}));
    // The second orbit starts at -r (the lost inversion), with the site's B and occupancy.
    EXPECT_TRUE(sameSite(p->sites[1]->position, -x));
    EXPECT_EQ(p->sites[1]->label, "Fe");
    EXPECT_DOUBLE_EQ(p->sites[1]->B, 0.7);
    EXPECT_DOUBLE_EQ(p->sites[1]->occupancy, 0.9);
    EXPECT_TRUE(p->useBasisVectors && p->useIrrepsBasisVectors);
    // The chosen irrep had nothing selected: all of its basis vectors go to the phase.
    ASSERT_EQ(p->irreps.basisVectorFlags.size(), ir.basisVectorFlags.size());
    for (const auto& orbit : p->irreps.basisVectorFlags[0])
        for (const auto& atom : orbit)
            for (bool f : atom)
                EXPECT_TRUE(f);
    EXPECT_TRUE(p->irreps.sites.empty()); // the analysis' borrowed atoms are not handed on

    // The same analysis again: the inserted row is replaced, not added to.
    const irrepstransfer::Result second = irrepstransfer::transfer(*p, ir, ir.basisVectorFlags, first.inserted);
    ASSERT_TRUE(second.ok) << second.message.toStdString();
    EXPECT_EQ(p->sites.size(), 2u);
    EXPECT_EQ(second.inserted, first.inserted);
    EXPECT_TRUE(sameSite(p->sites[0]->position, x));
    EXPECT_TRUE(sameSite(p->sites[1]->position, -x));
}

TEST(IrrepsTransfer, RowsFollowTheAnalysedSitesPastContainedAndNonMagneticSites)
{
    // Fe at r, Fe again at -r (in the orbit of the first: contained), O (not magnetic), Mn at a second
    // general position. Both Fe and Mn split into two orbits.
    const V x = irreps_phases::general, y(0.31, 0.17, 0.08);
    auto p = irreps_phases::splitting({{"Fe", x, true, 0.4, 1.0},
                                       {"Fe", -x, true, 0.4, 1.0},
                                       {"O", V(0.2, 0.4, 0.1), false},
                                       {"Mn", y, true, 1.3, 0.6}});
    const Irreps ir = chosen(analyse(*p), {1});
    ASSERT_EQ(ir.containedSites.size(), 1);
    ASSERT_EQ(irrepstransfer::analysedSiteRows(ir), (std::vector<int>{0, 3}));
    // A phase that keeps fewer basis-vector matrices than magnetic sites.
    p->basisVectors.assign(1, Eigen::MatrixXd::Ones(2, 6));

    const irrepstransfer::Result r = irrepstransfer::transfer(*p, ir, ir.basisVectorFlags, {});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(p->sites.size(), 5u);
    const struct
    {
        const char* label;
        V at;
        double B, occupancy;
    } expected[] = {{"Fe", x, 0.4, 1.0}, {"Fe", -x, 0.4, 1.0}, {"O", V(0.2, 0.4, 0.1), 0.5, 1.0},
                    {"Mn", y, 1.3, 0.6}, {"Mn", -y, 1.3, 0.6}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->sites[i]->label, expected[i].label);
        EXPECT_TRUE(sameSite(p->sites[i]->position, expected[i].at));
        EXPECT_DOUBLE_EQ(p->sites[i]->B, expected[i].B);
        EXPECT_DOUBLE_EQ(p->sites[i]->occupancy, expected[i].occupancy);
    }
    EXPECT_EQ(r.inserted, (std::vector<int>{1, 4}));
    EXPECT_EQ(p->magneticSites, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_LE(p->basisVectors.size(), p->magneticSites.size());

    const irrepstransfer::Result again = irrepstransfer::transfer(*p, ir, ir.basisVectorFlags, r.inserted);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(p->sites.size(), 5u);
    EXPECT_EQ(p->sites[3]->label, "Mn");
    EXPECT_EQ(p->sites[4]->label, "Mn");
}

TEST(IrrepsTransfer, RefusedTransfersChangeNothing)
{
    // C4v at k = 0, general site: the two-dimensional irrep has 3 x 2 x 2 = 12 basis vectors on the orbit.
    auto p = irreps_phases::phase("P4mm", V::Zero(), {{"Co", irreps_phases::general, true}});
    Irreps ir = analyse(*p);
    int twoDimensional = -1;
    for (int r = 0; r < int(ir.irrepMatrices.size()); ++r)
        if (ir.irrepMatrices[r][0].rows() == 2) twoDimensional = r;
    ASSERT_GE(twoDimensional, 0);
    ir = chosen(ir, {twoDimensional});
    const std::size_t sites = p->sites.size();
    irrepstransfer::Result r = irrepstransfer::transfer(*p, ir, ir.basisVectorFlags, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, irrepstransfer::kTooManyBasisVectors);
    EXPECT_FALSE(p->useIrrepsBasisVectors);
    EXPECT_TRUE(p->irreps.basisVectorFlags.empty());

    // Six of them selected by hand pass.
    Irreps::Nested4<bool> six = ir.basisVectorFlags;
    for (auto& atom : six[twoDimensional][0])
        for (int v = 0; v < 6; ++v)
            atom[v] = true;
    r = irrepstransfer::transfer(*p, ir, six, {});
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(p->sites.size(), sites);

    // Rows of a previous transfer that the phase no longer has.
    auto q = irreps_phases::splitting({{"Fe", irreps_phases::general, true}});
    const Irreps split = chosen(analyse(*q), {0});
    r = irrepstransfer::transfer(*q, split, split.basisVectorFlags, {4});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(q->sites.size(), 1u);
    EXPECT_FALSE(q->useIrrepsBasisVectors);
}
