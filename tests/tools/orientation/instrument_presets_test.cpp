#include "tools/orientation/instrument_presets.h"

#include <gtest/gtest.h>

TEST(InstrumentPresets, FillAsTabled)
{
    const struct
    {
        const char* name;
        const char* geometries;
        int chiQuadrant;
        const char* axes;
        int senses[5];
        int LR;
        double th[2], om[2], ch[2], ph[2], nu[2];
    } rows[] = {
        {"Q8", "normal beam,Cryocradle", 0, "+x +y +z", {-1, -1, -1, -1, -1}, 1, {-120, -2}, {-180, 180}, {-30, 200},
         {-180, 180}, {-24.6, 5.4}},
        {"Q71", "4 circle,normal beam", 1, "+x +y +z", {1, 1, -1, 1, -1}, 1, {4, 160}, {-178, 178}, {90, 200},
         {-178, 178}, {-11, 23}},
        {"Q42", "4 circle,normal beam,minimum tilt", 0, "-x +y -z", {-1, -1, -1, -1, 1}, -1, {4, 160}, {-178, 178},
         {-30, 120}, {-178, 178}, {-20, 5}},
        {"Q64", "4 circle,normal beam", 1, "+x +y +z", {1, 1, -1, 1, -1}, 1, {4, 160}, {-178, 178}, {90, 200},
         {-178, 178}, {-11, 23}},
        {"Q58", "4 circle,normal beam", 0, "-x +y -z", {-1, -1, -1, -1, -1}, -1, {2, 160}, {-178, 178}, {-30, 200},
         {-180, 180}, {-24.6, 5.4}},
        {"custom", "4 circle,normal beam", 0, "+x +y +z", {1, 1, 1, 1, 1}, 1, {0, 180}, {-180, 180}, {-180, 180},
         {-180, 180}, {-20, 20}},
    };
    EXPECT_EQ(instrumentpresets::names(), QStringList({"Q8", "Q71", "Q42", "Q64", "Q58", "custom"}));
    for (const auto& r : rows) {
        Instrument in("before");
        in.thzer = 1.5;
        in.blindaction = 2;
        ASSERT_TRUE(instrumentpresets::apply(r.name, in)) << r.name;
        EXPECT_EQ(instrumentpresets::geometries(r.name).join(','), r.geometries);
        EXPECT_EQ(in.name, r.name);
        EXPECT_EQ(in.scattGeom, instrumentpresets::geometries(r.name).front());
        EXPECT_EQ(in.chiQuadrant, r.chiQuadrant) << r.name;
        EXPECT_EQ(QStringList({in.x, in.y, in.z}).join(' '), r.axes) << r.name;
        const int senses[5] = {in.thetasense, in.omegasense, in.chisense, in.phisense, in.nusense};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(senses[i], r.senses[i]) << r.name << " " << i;
        EXPECT_EQ(in.LR, r.LR) << r.name;
        const double got[5][2] = {{in.thmin, in.thmax}, {in.ommin, in.ommax}, {in.chmin, in.chmax},
                                  {in.phmin, in.phmax}, {in.numin, in.numax}};
        const double* want[5] = {r.th, r.om, r.ch, r.ph, r.nu};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(got[i][0], want[i][0]) << r.name << " circle " << i;
            EXPECT_EQ(got[i][1], want[i][1]) << r.name << " circle " << i;
            EXPECT_EQ(in.limits(i, 1), want[i][1]); // derived members follow
        }
        EXPECT_EQ(in.thzer, 1.5); // offsets and the blind action stay
        EXPECT_EQ(in.blindaction, 2);
        EXPECT_TRUE(instrumentpresets::check(in).isEmpty()) << r.name;
    }
    Instrument in("kept");
    EXPECT_FALSE(instrumentpresets::apply("Q99", in));
    EXPECT_EQ(in.name, "kept");
}

TEST(InstrumentPresets, CheckRefusesWhatCannotBeStored)
{
    Instrument good("custom");
    instrumentpresets::apply("custom", good);
    Instrument twice = good, sense = good, limits = good;
    twice.y = "+x";
    sense.chisense = 0;
    limits.ommin = 10;
    limits.ommax = -10;
    EXPECT_TRUE(instrumentpresets::check(twice).contains("singular"));
    EXPECT_TRUE(instrumentpresets::check(sense).contains("sense"));
    EXPECT_TRUE(instrumentpresets::check(limits).contains("omega"));
    Instrument tilt = good;
    instrumentpresets::applyMinimumTiltLimits(tilt);
    EXPECT_EQ(tilt.chmin, 85);
    EXPECT_EQ(tilt.phmax, 5);
    EXPECT_EQ(tilt.limits(2, 0), 85);
}
