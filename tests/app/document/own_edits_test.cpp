// The record of a tool window's own moves: a reset takes back those and only those, on the values as they
// are now, and names the ones changed elsewhere since.
#include "app/document/own_edits.h"

#include <gtest/gtest.h>

namespace {

// Two fixed fields (a, b), then one field per site.
std::vector<double> values(double a, double b, std::vector<double> sites = {})
{
    std::vector<double> v{a, b};
    v.insert(v.end(), sites.begin(), sites.end());
    return v;
}

TEST(OwnEdits, AResetTakesBackTheWindowsMovesAndKeepsTheChangesMadeElsewhere)
{
    struct Case
    {
        const char* what;
        std::vector<double> now;      // the values when the window resets
        std::vector<double> expected; // after the reset
        std::vector<int> undone, kept, lost;
    };
    // The window moved b 5.7473 -> 6 and the site 0.25 -> 0.3; a was 5.5367 when the window opened.
    const Case cases[] = {
        {"nothing else changed", values(5.5367, 6, {0.3}), values(5.5367, 5.7473, {0.25}), {1, 2}, {}, {}},
        {"a changed elsewhere", values(6.5367, 6, {0.3}), values(6.5367, 5.7473, {0.25}), {1, 2}, {}, {}},
        {"b changed elsewhere after the move",
         values(5.5367, 7, {0.3}),
         values(5.5367, 7, {0.25}),
         {2},
         {1},
         {}},
        {"a site added elsewhere",
         values(5.5367, 6, {0.3, 0.1}),
         values(5.5367, 5.7473, {0.3, 0.1}),
         {1},
         {},
         {2}},
    };
    for (const Case& c : cases) {
        ownedits::Ledger ledger(2);
        ledger.note(7, values(5.5367, 5.7473, {0.25}), values(5.5367, 5.9, {0.25}));
        ledger.note(7, values(5.5367, 5.9, {0.25}), values(5.5367, 6, {0.3})); // the first value is kept
        const ownedits::Undo u = ledger.undo(7, c.now);
        EXPECT_EQ(u.values, c.expected) << c.what;
        EXPECT_EQ(u.undone, c.undone) << c.what;
        EXPECT_EQ(u.kept, c.kept) << c.what;
        EXPECT_EQ(u.lost, c.lost) << c.what;
    }
}

TEST(OwnEdits, OnlyMovedValuesOfThatPhaseAreTheWindows)
{
    ownedits::Ledger ledger(1);
    EXPECT_TRUE(ledger.empty());
    ledger.note(1, {2.0, 0.5}, {2.0, 0.5}); // an edit that moved nothing
    EXPECT_TRUE(ledger.empty());
    ledger.note(1, {2.0}, {2.1});
    ledger.note(2, {3.0}, {3.5});
    EXPECT_EQ(ledger.phases(), (std::vector<unsigned long long>{1, 2}));
    // Moved back by the window: nothing to take back.
    ledger.note(2, {3.5}, {3.0});
    EXPECT_FALSE(ledger.undo(2, {3.0}).changes());
    EXPECT_TRUE(ledger.undo(1, {2.1}).changes());
    EXPECT_FALSE(ledger.undo(3, {2.1}).changes());
    ledger.forget(1);
    EXPECT_FALSE(ledger.moved(1));
    EXPECT_TRUE(ledger.moved(2));
}

TEST(OwnEdits, FieldListsReadAsASentence)
{
    const auto name = [](int f) { return QStringLiteral("f%1").arg(f); };
    EXPECT_EQ(ownedits::listOfFields({}, name), QString());
    EXPECT_EQ(ownedits::listOfFields({3}, name), QStringLiteral("f3"));
    EXPECT_EQ(ownedits::listOfFields({0, 1, 2}, name), QStringLiteral("f0, f1 and f2"));
    EXPECT_EQ(ownedits::listOfFields({0, 1, 2, 3}, name, 2), QStringLiteral("f0, f1 and 2 more"));
}

} // namespace
