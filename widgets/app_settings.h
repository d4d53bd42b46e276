#pragma once

#include "model/instrument.h"

#include <QColor>
#include <QString>
#include <QTime>
#include <map>

// The user's preferences: refinement, 3-D view and label options, 2-D plot font sizes, theme, start-up
// options, the diffractometer and the recent sample files. The main window holds the one record in use
// (its `settings`); every window reads and writes the fields directly. Nearly every field mirrors one key of
// the settings store (see settings_store.h); the theme colours are constants and never stored.
//
// Every field starts at the default the store would give it, so a record that was never read is usable.
class App_settings
{
public:
    App_settings();

    int maxiter = 50;
    int rotate_slider = 50;
    int zoom_slider = 50;
    // Samples per pixel a 3-D view asks for; on a software renderer the start value means none (gl_samples.h).
    static constexpr int defaultMultiSamples = 16;
    int multiSamples = defaultMultiSamples;
    int objectResolution = 100;
    int continuousReorder = 1000;
    int noReorder = 5000;
    int profileRange = 6;
    double p0 = 1.0;
    double celleff = 1.0;
    double convcrit = 0.01;
    double fontsize = 13; // read from the store as an integer, kept and written as a floating-point value

    bool fitSpecialCheck = true;        // never stored nor edited
    bool checkspecial = true;
    bool calcPatternExcl = false;
    bool constrainLattice = true;
    bool constrainKvec = false;
    bool ignoreSCphases = true;
    bool useMultipolesWithInts = false; // travels with the sample file, not with the store
    bool plotatoms = true;
    bool plotellipsoids = true;
    bool plotspins = true;
    bool plotenvelopes = true;
    bool plotEnvelopeEdges = true;
    bool plotCones = true;
    bool plotmps = false;
    bool plotlocalrefs = false;
    bool plotChiEllipsoids = false;
    bool plotCompass = false;
    bool plotColoredCell = true;
    bool plotUnitCell = true;
    bool plotMultipleCells = true;
    bool plotSplitSites = true;
    bool plotLegend = true;
    bool plotBonds = true;
    bool plotPolyhedra = true;
    bool plotGTTE = true;
    bool plotAtomLabels = false;
    bool faceCulling = true;
    bool darkMode = false;
    bool autoDarkMode = false;
    bool animatedSplashscreen = true;
    bool automaticUpdateCheck = true;

    QTime darkFrom{18, 0};
    QTime darkTill{6, 0};
    QString cstype = QStringLiteral("neutron");
    QString themeColor = QStringLiteral("Blue");
    Instrument instrument;

    double axesScale = 1.0;
    double axesDx = 0, axesDy = 0;
    double aDx = 0, aDy = 0, bDx = 0, bDy = 0, cDx = 0, cDy = 0;
    double legendScale = 1.0;
    double legendDx = 0, legendDy = 0, legendLabelDx = 0, legendLabelDy = 0;
    double shortestDistance = 0.5;
    int axesFontSize = 17;
    int legendFontSize = 17;
    std::map<int, QString> recentFiles; // position 1 (most recent) to 5; only non-empty entries

    // Accent colours; "Red", "Purple" and "Yellow" have a variant for dark mode.
    QColor colorBlue{0, 126, 249};
    QColor colorRed{228, 55, 67};
    QColor colorRedDark{255, 81, 91};
    QColor colorGreen{95, 185, 81};
    QColor colorOrange{251, 129, 50};
    QColor colorPurple{150, 64, 147};
    QColor colorPurpleDark{167, 82, 164};
    QColor colorPink{250, 80, 157};
    QColor colorYellow{255, 197, 68};
    QColor colorYellowDark{255, 196, 56};

    // The light palette, then the dark palette of the same roles in the same order.
    QColor lightWindow{239, 239, 242};
    QColor lightBase{255, 255, 255};
    QColor lightButton{255, 255, 255};
    QColor lightText{0, 0, 0};
    QColor lightBorder{205, 205, 205};
    QColor lightBar{225, 225, 228};
    QColor lightDisabled{240, 240, 240};
    QColor lightDisabledText{100, 100, 100};
    QColor lightTabBar{233, 233, 236};
    QColor lightTabEdge{250, 250, 250};
    QColor lightTabMid1{244, 244, 244};
    QColor lightTabMid2{231, 231, 231};
    QColor lightFrame{255, 255, 255};
    QColor darkWindow{38, 40, 44};
    QColor darkBase{49, 51, 55};
    QColor darkButton{49, 51, 55};
    QColor darkText{255, 255, 255};
    QColor darkBorder{100, 100, 100};
    QColor darkBar{54, 52, 52};
    QColor darkDisabled{30, 30, 30};
    QColor darkDisabledText{175, 175, 175}; // 4.5:1 on the dark tabs, which 155 missed
    QColor darkTabBar{56, 54, 54};
    QColor darkTabEdge{62, 64, 68};
    QColor darkTabMid1{50, 52, 56};
    QColor darkTabMid2{44, 46, 50};
    QColor darkFrame{0, 0, 0};

    int axisLabelFontSize = 13;
    int tickLabelFontSize = 13;
    int chisqFontSize = 16;
    int plotLegendFontSize = 13;
    int toolTipFontSize = 12;
};

// The diffractometer a record starts with and an empty store gives: "Q8" in normal beam, derived members set.
Instrument defaultInstrument();
