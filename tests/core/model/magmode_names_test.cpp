// Display names of fit parameters across phases and patterns.
#include <gtest/gtest.h>

#include "model/magmode.h"
#include "model/powderpattern.h"

namespace {
using Pattern = PowderPattern;
} // namespace

// A number is looked up in the phases first, then in the patterns. The suffix "phN" appears with
// several phases or on request, "pattN" likewise for names found in a pattern; both count from 1.
TEST(MagModeNames, SearchOrderAndSuffixes)
{
    MagMode one, two;
    one.parameterNames.insert(0, QStringLiteral("x Fe"));
    two.parameterNames.insert(1, QStringLiteral("scale"));
    Pattern p1(10, 11, 1), p2(10, 11, 1);
    p1.parameterNames.insert(0, QStringLiteral("U")); // also in phase 1: the phase wins
    p1.parameterNames.insert(2, QStringLiteral("zero"));
    // The position in this list is the phase index, so key 3 belongs to the first phase and reads
    // "a ph1" once two phases exist.
    p1.phaseParameterNames = {QMap<int, QString>{{3, QStringLiteral("a")}}, QMap<int, QString>{}};
    p2.phaseParameterNames = {QMap<int, QString>{{4, QStringLiteral("a")},
                                                 {5, QStringLiteral("scale")},
                                                 {6, QStringLiteral("B<sub>ov</sub>")},
                                                 {7, QString(QChar(0x03B3))}}};

    const std::vector<MagMode*> single{&one};
    const std::vector<MagMode*> both{&one, &two};
    const std::vector<Pattern*> onePattern{&p1};
    const std::vector<Pattern*> twoPatterns{&p1, &p2};

    struct Case
    {
        // The lists are held by reference, so the named vectors above must outlive the table.
        const std::vector<MagMode*>& phases;
        const std::vector<Pattern*>& patterns;
        int n;
        bool qualify;
        QString want;
    };
    // Number 5 stands apart: "scale" from a pattern's phase list gets "patt2" but no "ph1", unlike
    // 4, 6 and 7 beside it. An unknown number such as 99 gives an empty name.
    const Case cases[] = {
        {single, onePattern, 0, false, "x Fe"},
        {single, onePattern, 3, false, "a"},
        {single, onePattern, 2, false, "zero"},
        {both, onePattern, 1, false, "scale ph2"},
        {both, onePattern, 0, false, "x Fe ph1"},
        {both, onePattern, 3, false, "a ph1"},
        {single, twoPatterns, 4, true, "a ph1 patt2"},
        {single, twoPatterns, 5, true, "scale patt2"},
        {single, twoPatterns, 6, true, "B<sub>ov</sub> ph1 patt2"},
        {single, twoPatterns, 7, true, QString(QChar(0x03B3)) + " ph1 patt2"},
        {single, twoPatterns, 2, false, "zero patt1"},
        {single, onePattern, 2, true, "zero patt1"},
        {single, onePattern, 0, true, "x Fe ph1"},
        {single, twoPatterns, 99, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getParameterName(c.phases, c.patterns, c.n, c.qualify), c.want) << c.n << " " << c.qualify;
}
