/*
 * Copies the user's plot, label and dark-mode preferences one by one from the application's
 * settings record into a plain SceneSettings.
 */
#include "scene_settings.h"

#include "widgets/app_settings.h"

// The result is a snapshot returned by value: a later change to `s` reaches a builder only through
// another call. Values pass through without a range check.
SceneSettings sceneSettings(const App_settings& s)
{
    // Starts from the header's defaults. objectBudget is not assigned below and so stays at
    // 400000; a field added to SceneSettings likewise keeps its default, whatever the user chose,
    // until it gets a line here.
    SceneSettings out;
    out.objectResolution = s.objectResolution;
    out.plotatoms = s.plotatoms;
    out.plotellipsoids = s.plotellipsoids;
    out.plotSplitSites = s.plotSplitSites;
    out.plotUnitCell = s.plotUnitCell;
    out.plotColoredCell = s.plotColoredCell;
    out.plotMultipleCells = s.plotMultipleCells;
    out.plotCompass = s.plotCompass;
    out.plotLegend = s.plotLegend;
    out.plotBonds = s.plotBonds;
    out.plotPolyhedra = s.plotPolyhedra;
    out.plotGTTE = s.plotGTTE;
    out.plotAtomLabels = s.plotAtomLabels;
    out.plotspins = s.plotspins;
    out.plotenvelopes = s.plotenvelopes;
    out.plotEnvelopeEdges = s.plotEnvelopeEdges;
    out.plotmps = s.plotmps;
    out.plotlocalrefs = s.plotlocalrefs;
    out.plotChiEllipsoids = s.plotChiEllipsoids;
    out.darkMode = s.darkMode;
    out.axesScale = s.axesScale;
    out.legendScale = s.legendScale;
    out.axesFontSize = s.axesFontSize;
    out.legendFontSize = s.legendFontSize;
    out.axesDx = s.axesDx;
    out.axesDy = s.axesDy;
    out.aDx = s.aDx;
    out.aDy = s.aDy;
    out.bDx = s.bDx;
    out.bDy = s.bDy;
    out.cDx = s.cDx;
    out.cDy = s.cDy;
    out.legendDx = s.legendDx;
    out.legendDy = s.legendDy;
    out.legendLabelDx = s.legendLabelDx;
    out.legendLabelDy = s.legendLabelDy;
    return out;
}
