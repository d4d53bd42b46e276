/*
 * Checks that a snapshot of phase models can undo changes made to them. Both tests take the
 * snapshot first, then alter the phases directly and call restore() on the same pointers. The text
 * it fills in tells the two cases apart: empty when the phases still have their shape, not empty
 * when a site has gone missing in between.
 */
#include "batch/batch_snapshot.h"

#include <gtest/gtest.h>

#include "fit_test_phases.h"
#include "model/atominfo.h"

namespace {
// Needs two sites, a magnetic domain, a scale and a lambdaHalf entry; cellAtoms may be empty.
void disturb(MagMode& p)
{
    p.sites[0]->position.x() += 0.01;
    p.sites[1]->occupancy = 0.3;
    p.sites[1]->BanisoRefine(0, 0) = 1;
    p.scale[0] = 9.0;
    p.lambdaHalf[0] = 0.5;    // lambda/2 ratio
    p.extinctionX = 0.77;     // isotropic extinction
    p.volumeFraction = 0.25;
    p.magneticDomains[0].population = 0.1;
    if (!p.cellAtoms.empty()) p.cellAtoms[0]->position.y() += 0.2;
}
} // namespace

TEST(BatchSnapshot, ClosingPutsEveryRefinableValueBack)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(fittest::twoSitePhase());
    own.push_back(fittest::twoSitePhase(0.5));
    const std::vector<MagMode*> phases = fittest::raw(own);
    const batchfit::ModelSnapshot snapshot(phases, true);
    // Copied before disturb() runs, so the comparison has the untouched values to hold against.
    const MagMode before0(*own[0]), before1(*own[1]);
    for (auto& p : own)
        disturb(*p);
    QString why;
    snapshot.restore(phases, &why);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    for (const auto& pair : {std::make_pair(own[0].get(), &before0), std::make_pair(own[1].get(), &before1)}) {
        const MagMode& now = *pair.first;
        const MagMode& was = *pair.second;
        EXPECT_EQ(now.sites[0]->position, was.sites[0]->position);
        EXPECT_EQ(now.sites[1]->occupancy, was.sites[1]->occupancy);
        EXPECT_EQ(now.sites[1]->BanisoRefine, was.sites[1]->BanisoRefine);
        EXPECT_EQ(now.scale, was.scale);
        EXPECT_EQ(now.lambdaHalf, was.lambdaHalf);
        EXPECT_EQ(now.extinctionX, was.extinctionX);
        EXPECT_EQ(now.volumeFraction, was.volumeFraction);
        EXPECT_EQ(now.magneticDomains[0].population, was.magneticDomains[0].population);
        ASSERT_EQ(now.cellAtoms.size(), was.cellAtoms.size());
        if (!now.cellAtoms.empty()) {
            EXPECT_EQ(now.cellAtoms[0]->position, was.cellAtoms[0]->position);
        }
    }
}

TEST(BatchSnapshot, ARemovedSiteIsNotWrittenAndTheRestComesBack)
{
    auto p = fittest::twoSitePhase();
    std::vector<MagMode*> phases{p.get()};
    const batchfit::ModelSnapshot snapshot(phases, true);
    const double occ = p->sites[0]->occupancy;
    p->sites[0]->occupancy = 0.01;
    p->scale[0] = 5.0;
    // The vector holds raw pointers, so the site is deleted before pop_back() drops its pointer.
    delete p->sites.back();
    p->sites.pop_back();
    QString why;
    snapshot.restore(phases, &why);
    // The missing site is reported, yet the remaining site and the scale are still restored.
    EXPECT_FALSE(why.isEmpty());
    ASSERT_EQ(p->sites.size(), 1u);
    EXPECT_EQ(p->sites[0]->occupancy, occ);
    EXPECT_EQ(p->scale[0], 1.75);
}
