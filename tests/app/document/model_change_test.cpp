// One edit, one signal: announcements inside a batch are merged and sent once, when the outermost batch
// ends; a batch that announced nothing sends nothing; the merged list of phases is sorted and unique.
#include "app/document/model_change.h"

#include <gtest/gtest.h>

namespace {

// Records the changes a notifier sends, in order, so that a test can check both how many signals
// came and what each one carried.
struct Heard
{
    explicit Heard(ModelNotifier& n)
    {
        // The lambda keeps this object's address and the connection has no receiver to end it, so
        // a Heard must stay where it was built and outlive the last signal.
        QObject::connect(&n, &ModelNotifier::changed, [this](const ModelChange& c) { got.push_back(c); });
    }
    std::vector<ModelChange> got;
};

} // namespace

TEST(ModelNotifier, OneSignalPerOutermostBatch)
{
    struct Case
    {
        const char* what;
        std::vector<ModelChange> announced; // inside two nested batches
        int count;
        unsigned parts;
        std::vector<int> phases;
    };
    // In "phases merged", {2, 0}, {2} and a ShownPhase change become one signal: the part bits are
    // or-ed and the phases come out as {0, 2}. ShownPhase adds a bit but no phase number.
    const std::vector<Case> cases = {
        {"nothing announced", {}, 0, 0, {}},
        {"an empty change", {ModelChange()}, 0, 0, {}},
        {"one phase", {ModelChange::ofPhases({1})}, 1, ModelChange::PhaseContent, {1}},
        {"phases merged",
         {ModelChange::ofPhases({2, 0}), ModelChange::ofPhases({2}), ModelChange::of(ModelChange::ShownPhase)},
         1,
         ModelChange::PhaseContent | ModelChange::ShownPhase,
         {0, 2}},
        {"orientation and fit",
         {ModelChange::of(ModelChange::Orientation), ModelChange::of(ModelChange::FitResults)},
         1,
         ModelChange::Orientation | ModelChange::FitResults,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelNotifier n;
        Heard heard(n);
        {
            // The extra scope makes the outer batch end, and so send, before the count is checked.
            ModelNotifier::Batch outer(n);
            {
                ModelNotifier::Batch inner(n);
                for (const ModelChange& a : c.announced)
                    n.announce(a);
            }
            EXPECT_TRUE(heard.got.empty()); // the inner batch's end sends nothing
        }
        ASSERT_EQ(int(heard.got.size()), c.count);
        // With no signal received there is no got[0] to read.
        if (c.count == 0) continue;
        EXPECT_EQ(heard.got[0].parts, c.parts);
        EXPECT_EQ(heard.got[0].phases, c.phases);
    }
}

TEST(ModelNotifier, OutsideABatchEachAnnouncementIsASignalAndBatchesStartAfresh)
{
    ModelNotifier n;
    Heard heard(n);
    n.announce(ModelChange::ofPhases({0}));
    n.announce(ModelChange::of(ModelChange::Preferences));
    ASSERT_EQ(heard.got.size(), 2u);
    {
        ModelNotifier::Batch b(n);
        n.announce(ModelChange::ofPhases({3}));
    }
    {
        ModelNotifier::Batch b(n);
        n.announce(ModelChange::of(ModelChange::Orientation));
    }
    ASSERT_EQ(heard.got.size(), 4u);
    // Signals 0 and 1 came from the direct announcements and 2 from the batch for phase 3, so
    // index 3 is the second batch.
    EXPECT_EQ(heard.got[3].parts, unsigned(ModelChange::Orientation)); // nothing left of the batch before
    EXPECT_TRUE(heard.got[3].phases.empty());
}

TEST(ModelChange, WhichPhasesItTouches)
{
    const ModelChange content = ModelChange::ofPhases({1, 3});
    EXPECT_FALSE(content.touchesPhase(0));
    EXPECT_TRUE(content.touchesPhase(1));
    EXPECT_TRUE(content.touchesPhase(3));
    // A change of the phase list touches even a phase it doesn't name, unlike a content change,
    // which touches just those listed.
    EXPECT_TRUE(ModelChange::of(ModelChange::PhaseList).touchesPhase(7));
    EXPECT_FALSE(ModelChange::of(ModelChange::Orientation).touchesPhase(0));
    EXPECT_TRUE(ModelChange::ofPhases({}).empty());
}
