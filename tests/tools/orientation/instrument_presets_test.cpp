/*
 * Checks the instrument presets: apply fills an Instrument by name, check returns an empty text or
 * the reason a record cannot be stored, and merged joins a dialog's edits with the stored record.
 * The first test pins the preset values, and the later ones start from a preset and change a few
 * members. An Instrument also keeps derived members, limits and zeros, which have to agree with
 * the single bounds and offsets after these calls.
 */
#include "model/instrument_geometries.h"
#include "tools/orientation/instrument_presets.h"
#include "widgets/app_settings.h"

#include <gtest/gtest.h>

TEST(InstrumentPresets, FillAsTabled)
{
    const struct
    {
        const char* name;
        const char* geometries;
        int chiQuadrant;
        const char* axes;
        // Senses stand in the order theta, omega, chi, phi, nu, the order in which they are
        // gathered from the Instrument below.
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
    // The reader and the settings store hold files and stores to the same names.
    EXPECT_EQ(instrumentgeometries::names(), instrumentpresets::names());
    for (const auto& r : rows) {
        Instrument in("before");
        // Values a preset does not carry, set before apply so that the end of the loop can show
        // they survive it.
        in.thzer = 1.5;
        in.blindaction = 2;
        ASSERT_TRUE(instrumentpresets::apply(r.name, in)) << r.name;
        EXPECT_EQ(instrumentpresets::geometries(r.name).join(','), r.geometries);
        EXPECT_EQ(in.name, r.name);
        // A preset starts in the first geometry it offers, so the order of the list matters: Q8
        // starts in normal beam, Q71 in 4 circle.
        EXPECT_EQ(in.scattGeom, instrumentpresets::geometries(r.name).front());
        EXPECT_EQ(in.chiQuadrant, r.chiQuadrant) << r.name;
        EXPECT_EQ(QStringList({in.x, in.y, in.z}).join(' '), r.axes) << r.name;
        const int senses[5] = {in.thetasense, in.omegasense, in.chisense, in.phisense, in.nusense};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(senses[i], r.senses[i]) << r.name << " " << i;
        EXPECT_EQ(in.LR, r.LR) << r.name;
        // The circles stand in the row order of the limits matrix, so one index serves both;
        // column 0 is the lower bound and column 1 the upper.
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
    // An unknown name returns false and leaves the record's name alone.
    Instrument in("kept");
    EXPECT_FALSE(instrumentpresets::apply("Q99", in));
    EXPECT_EQ(in.name, "kept");
}

TEST(InstrumentPresets, CheckRefusesWhatCannotBeStored)
{
    Instrument good("custom");
    instrumentpresets::apply("custom", good);
    // Each copy is spoilt in one way only, so the reason returned can be traced to that change.
    Instrument twice = good, sense = good, limits = good;
    // The custom preset already has +x as its x axis. A second +x gives the axis matrix two equal
    // rows, so its determinant is zero.
    twice.y = "+x";
    // A sense is a direction, 1 or -1; 0 is neither.
    sense.chisense = 0;
    limits.ommin = 10;
    limits.ommax = -10;
    EXPECT_TRUE(instrumentpresets::check(twice).contains("singular"));
    EXPECT_TRUE(instrumentpresets::check(sense).contains("sense"));
    EXPECT_TRUE(instrumentpresets::check(limits).contains("omega"));
    // A geometry its instrument does not offer would be saved in a file that does not open.
    const struct
    {
        const char* name;
        // For a preset name the geometry must be one that preset offers. A name outside the
        // presets, such as elsewhere, is only held to the four known geometries, so Cryocradle
        // passes there but not under custom. An empty geometry passes too.
        const char* geometry;
        const char* says; // empty: stored
    } geometries[] = {
        {"Q8", "4 circle", "The instrument Q8 offers the geometries normal beam and Cryocradle, not \"4 circle\"."},
        {"custom", "Cryocradle",
         "The instrument custom offers the geometries 4 circle and normal beam, not \"Cryocradle\"."},
        {"elsewhere", "3 circle",
         "The geometry \"3 circle\" is none of normal beam, 4 circle, minimum tilt and Cryocradle."},
        {"custom", "", ""},
        {"Q42", "minimum tilt", ""},
        {"elsewhere", "Cryocradle", ""},
    };
    for (const auto& g : geometries) {
        Instrument in = good;
        in.name = g.name;
        in.scattGeom = g.geometry;
        EXPECT_EQ(instrumentpresets::check(in), g.says) << g.name << " / " << g.geometry;
    }
    Instrument tilt = good;
    instrumentpresets::applyMinimumTiltLimits(tilt);
    EXPECT_EQ(tilt.chmin, 85);
    EXPECT_EQ(tilt.phmax, 5);
    // Row 2 is chi and column 0 its lower bound. The test does not call setLimits, so
    // applyMinimumTiltLimits has to bring the derived matrix up to date itself.
    EXPECT_EQ(tilt.limits(2, 0), 85);
}

// A fresh record and an empty settings store start with the instrument named "Q8": it must be that preset,
// and one the instrument dialog would store.
TEST(InstrumentPresets, DefaultInstrumentIsTheQ8Preset)
{
    const Instrument got = defaultInstrument();
    Instrument want("Q8");
    ASSERT_TRUE(instrumentpresets::apply("Q8", want));
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.scattGeom, want.scattGeom);
    EXPECT_EQ(QStringList({got.x, got.y, got.z}), QStringList({want.x, want.y, want.z}));
    EXPECT_EQ(got.chiQuadrant, want.chiQuadrant);
    EXPECT_EQ(got.LR, want.LR);
    const int gotSenses[] = {got.thetasense, got.omegasense, got.chisense, got.phisense, got.nusense};
    const int wantSenses[] = {want.thetasense, want.omegasense, want.chisense, want.phisense, want.nusense};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gotSenses[i], wantSenses[i]) << "sense " << i;
    EXPECT_EQ(got.limits, want.limits);
    // A tolerance of 0.0 makes this an exact test, so even a tiny offset fails.
    EXPECT_TRUE(got.zeros.isZero(0.0));
    EXPECT_EQ(got.trans, want.trans);
    EXPECT_TRUE(instrumentpresets::check(got).isEmpty()) << instrumentpresets::check(got).toStdString();
}

// OK's merge: a value left as the dialog opened takes the stored one, a changed one the dialog's, and a value
// changed on both sides to different values is named.
TEST(InstrumentPresets, MergedKeepsValuesChangedElsewhere)
{
    // The state both sides started from. Without it merged could not tell which side changed a
    // value, only that the two differ.
    Instrument opened;
    ASSERT_TRUE(instrumentpresets::apply(QStringLiteral("Q8"), opened));
    const struct
    {
        // In the first row the dialog left thzer at 0, so the stored 2.5 is taken, while its blind
        // action went from 0 to 3 and wins over the stored 0. In the second row thzer became 1 in
        // the dialog and 2.5 in the store: the dialog's 1 is kept and the clash is named.
        double formThzer, nowThzer;
        int formBlind, nowBlind;
        double wantThzer;
        int wantBlind;
        bool clash;
    } rows[] = {
        {0, 2.5, 3, 0, 2.5, 3, false}, // each side changed its own value
        {1, 2.5, 0, 0, 1, 0, true},    // both changed the same value differently
        {1, 1, 0, 2, 1, 2, false},     // both changed it to the same
        {0, 0, 0, 0, 0, 0, false},     // nothing changed
    };
    for (const auto& r : rows) {
        // Both sides are copies of the opened state, so only the two members set below can differ.
        Instrument form = opened, now = opened;
        form.thzer = r.formThzer;
        form.blindaction = r.formBlind;
        now.thzer = r.nowThzer;
        now.blindaction = r.nowBlind;
        QStringList clashes;
        const Instrument got = instrumentpresets::merged(opened, form, now, &clashes);
        EXPECT_EQ(got.thzer, r.wantThzer);
        // Only thzer was assigned on the inputs, so merged must derive zeros again from the value
        // it chose.
        EXPECT_EQ(got.zeros(0), r.wantThzer);
        EXPECT_EQ(got.blindaction, r.wantBlind);
        // The clash is named by a label for the user, not by the member's name, and agreeing
        // changes add nothing to the list.
        EXPECT_EQ(clashes, r.clash ? QStringList{QStringLiteral("2theta zero")} : QStringList());
    }
}
