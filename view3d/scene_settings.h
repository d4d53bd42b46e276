#pragma once

class App_settings;

// What the scene builders of the 3-D view read of the user's preferences: one field per settings key
// ("Quorvex/plot/...", "Quorvex/labels/...", "Quorvex/view/darkMode"), with the store's defaults, so that a
// default-constructed record builds the picture a fresh installation shows.
struct SceneSettings
{
    // plot/...
    int objectResolution = 100;
    bool plotatoms = true;
    bool plotellipsoids = true;
    bool plotSplitSites = true;
    bool plotUnitCell = true;
    bool plotColoredCell = true;
    bool plotMultipleCells = true;
    bool plotCompass = false;
    bool plotLegend = true;
    bool plotBonds = true;
    bool plotPolyhedra = true;
    bool plotGTTE = true;
    bool plotAtomLabels = false;
    bool plotspins = true;
    bool plotenvelopes = true;
    bool plotEnvelopeEdges = true;
    bool plotmps = false;
    bool plotlocalrefs = false;
    bool plotChiEllipsoids = false;
    // view/darkMode
    bool darkMode = false;
    // labels/...
    double axesScale = 1.0;
    double legendScale = 1.0;
    int axesFontSize = 17;
    int legendFontSize = 17;
    double axesDx = 0, axesDy = 0;
    double aDx = 0, aDy = 0, bDx = 0, bDy = 0, cDx = 0, cDy = 0;
    double legendDx = 0, legendDy = 0, legendLabelDx = 0, legendLabelDy = 0;

    // Not a stored key: the most scene objects one builder call creates. A block or rule set that would
    // need more is drawn up to this many and reported, rather than exhausting memory.
    long long objectBudget = 400000;
};

// The builders' view of the application's settings record.
SceneSettings sceneSettings(const App_settings& settings);
