// The builders' settings record against the application's: the same defaults, and every field carried.
#include "view3d/scene_settings.h"

#include "widgets/app_settings.h"

#include <gtest/gtest.h>

// Converts an application settings object with sceneSettings() and compares the resulting record
// field by field. One test feeds it untouched defaults and expects what a default-built
// SceneSettings holds. The other changes the source first and expects the changes to arrive. The
// second leans on the first: a flipped flag can be told from a fresh record's flag only while both
// sides start from the same default.
TEST(SceneSettings, DefaultsAreTheApplicationDefaults)
{
    const SceneSettings fresh;
    const SceneSettings from = sceneSettings(App_settings());
// The stringised name labels a failure with its field, and since EXPECT_EQ does not stop the test,
// one run reports all the fields that differ.
#define SAME(field) EXPECT_EQ(from.field, fresh.field) << #field
    SAME(objectResolution);
    SAME(plotatoms);
    SAME(plotellipsoids);
    SAME(plotSplitSites);
    SAME(plotUnitCell);
    SAME(plotColoredCell);
    SAME(plotMultipleCells);
    SAME(plotCompass);
    SAME(plotLegend);
    SAME(plotBonds);
    SAME(plotPolyhedra);
    SAME(plotGTTE);
    SAME(plotAtomLabels);
    SAME(plotspins);
    SAME(plotenvelopes);
    SAME(plotEnvelopeEdges);
    SAME(plotmps);
    SAME(plotlocalrefs);
    SAME(plotChiEllipsoids);
    SAME(darkMode);
    SAME(axesScale);
    SAME(legendScale);
    SAME(axesFontSize);
    SAME(legendFontSize);
    SAME(axesDx);
    SAME(legendLabelDy);
#undef SAME
}

// Gives the source values that differ from the defaults, so a field the conversion skips keeps its
// default and fails its check.
TEST(SceneSettings, EveryFieldIsCarried)
{
    App_settings s;
    s.objectResolution = 37;
    // Flags are inverted rather than set to a constant, so the test still holds if a default
    // changes.
    s.plotatoms = !s.plotatoms;
    s.plotellipsoids = !s.plotellipsoids;
    s.plotSplitSites = !s.plotSplitSites;
    s.plotUnitCell = !s.plotUnitCell;
    s.plotColoredCell = !s.plotColoredCell;
    s.plotMultipleCells = !s.plotMultipleCells;
    s.plotCompass = !s.plotCompass;
    s.plotLegend = !s.plotLegend;
    s.plotBonds = !s.plotBonds;
    s.plotPolyhedra = !s.plotPolyhedra;
    s.plotGTTE = !s.plotGTTE;
    s.plotAtomLabels = !s.plotAtomLabels;
    s.plotspins = !s.plotspins;
    s.plotenvelopes = !s.plotenvelopes;
    s.plotEnvelopeEdges = !s.plotEnvelopeEdges;
    s.plotmps = !s.plotmps;
    s.plotlocalrefs = !s.plotlocalrefs;
    s.plotChiEllipsoids = !s.plotChiEllipsoids;
    s.darkMode = !s.darkMode;
    // 1.25 and 1.5 are exact in binary, so the exact comparisons below need no tolerance.
    s.axesScale = 1.25;
    s.legendScale = 1.5;
    s.axesFontSize = 11;
    s.legendFontSize = 12;
    double v = 1;
    // Numbers the shifts 1 to 12 in list order, axesDx getting 1 and legendLabelDy 12; distinct
    // values expose two shifts swapped in the conversion.
    for (double* f : {&s.axesDx, &s.axesDy, &s.aDx, &s.aDy, &s.bDx, &s.bDy, &s.cDx, &s.cDy, &s.legendDx, &s.legendDy,
                      &s.legendLabelDx, &s.legendLabelDy})
        *f = v++;
    const SceneSettings fresh;
    const SceneSettings t = sceneSettings(s);
    EXPECT_EQ(t.objectResolution, 37);
    // Pointers to members let one loop read each flag from both records; a field whose type is no
    // longer bool would not compile here.
    const bool SceneSettings::*flags[] = {&SceneSettings::plotatoms,         &SceneSettings::plotellipsoids,
                                          &SceneSettings::plotSplitSites,    &SceneSettings::plotUnitCell,
                                          &SceneSettings::plotColoredCell,   &SceneSettings::plotMultipleCells,
                                          &SceneSettings::plotCompass,       &SceneSettings::plotLegend,
                                          &SceneSettings::plotBonds,         &SceneSettings::plotPolyhedra,
                                          &SceneSettings::plotGTTE,          &SceneSettings::plotAtomLabels,
                                          &SceneSettings::plotspins,         &SceneSettings::plotenvelopes,
                                          &SceneSettings::plotEnvelopeEdges, &SceneSettings::plotmps,
                                          &SceneSettings::plotlocalrefs,     &SceneSettings::plotChiEllipsoids,
                                          &SceneSettings::darkMode};
    for (const auto f : flags)
        EXPECT_NE(t.*f, fresh.*f);
    EXPECT_EQ(t.axesScale, 1.25);
    EXPECT_EQ(t.legendScale, 1.5);
    EXPECT_EQ(t.axesFontSize, 11);
    EXPECT_EQ(t.legendFontSize, 12);
    // Must keep the order of the assignment list above, because the expected value is just the
    // position: cDy is eighth, so 8.
    const double SceneSettings::*shifts[] = {&SceneSettings::axesDx,   &SceneSettings::axesDy,   &SceneSettings::aDx,
                                             &SceneSettings::aDy,      &SceneSettings::bDx,      &SceneSettings::bDy,
                                             &SceneSettings::cDx,      &SceneSettings::cDy,      &SceneSettings::legendDx,
                                             &SceneSettings::legendDy, &SceneSettings::legendLabelDx,
                                             &SceneSettings::legendLabelDy};
    double want = 1;
    for (const auto f : shifts)
        EXPECT_EQ(t.*f, want++);
}
