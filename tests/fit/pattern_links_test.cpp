// A pattern leaving the fit: the stored patterns that were not loaded keep their places in the hand-back.
#include "fit/fit_session.h"

#include "model/magmode.h"
#include "model/powderpattern.h"
#include "samplefile_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(PatternLinks, ARemovedWorkingPatternKeepsTheUnloadedOnesInTheirPlaces)
{
    SampleFile model = samplefile_fixture::fullModel();
    for (auto& ph : model.phases) {
        ph->gencell();
        ph->genmagcell();
    }
    const std::vector<MagMode*> phases = model.phasePointers();
    std::vector<const PowderPattern*> pats;
    for (auto& p : model.powderPatterns)
        pats.push_back(p.get());
    ASSERT_EQ(pats.size(), 4u);
    // Stored patterns 0 and 2 were not loaded; the working ones are 1 and 3.
    fitsession::Session s(phases, pats, {}, {0, 2});
    ASSERT_EQ(s.patterns().size(), 2u);
    s.removePattern(0); // stored pattern 1
    ASSERT_EQ(s.patterns().size(), 1u);
    fitsession::AcceptResult r = s.accept(phases);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.handBack.patterns.size(), 3u);
    EXPECT_EQ(r.handBack.patterns[0]->file, pats[0]->file);
    EXPECT_EQ(r.handBack.patterns[1]->file, pats[2]->file);
    EXPECT_EQ(r.handBack.patterns[2]->file, pats[3]->file);
    s.removePattern(5); // no such pattern: nothing happens
    EXPECT_EQ(s.patterns().size(), 1u);
}

} // namespace
