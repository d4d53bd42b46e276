/*
 * Turns chosen members of Fit_window public, so that a test can put a fit window into a given
 * state and read its working data directly. It adds no data and overrides nothing, so what runs is
 * the behaviour of Fit_window itself. FitTestHost::makeFitWindow creates this type, and
 * fitWindowUnderTest casts the stored Fit_window pointer back to it. The run fixture then works on
 * the open members: loadRecords fills fliData and sets flippingRatioMode, clickFit presses a
 * button of ui, and workingMoment reads the phases of session.
 */
#pragma once

// The fit window as tests and benches drive it: the same window, with its state open to them. The main
// window of the tests (MainWindowUnderTest) makes this type for Tools > Fit.
#include "fit/fit_window.h"

// A using-declaration changes access only: each name still refers to the base member, so a write
// here is seen at once by the window's own code. It needs a member this class can reach, so making
// one private in Fit_window, or renaming it, stops this header from compiling. Assigning a member
// sets just that member and runs no slot, so a test has to bring related state along itself, as
// loadRecords does by setting flippingRatioMode next to fliData. The inherited constructors take
// the same arguments as those of Fit_window, and the cast in fitWindowUnderTest holds only for
// windows created as this type.
class FitWindowUnderTest : public Fit_window
{
public:
    using Fit_window::Fit_window;

    // the form, the 3-D view of the form-factor panel and the working model
    using Fit_window::ui;
    using Fit_window::multipoleView;
    using Fit_window::session;

    // the parameter tables' rows and row widgets
    using Fit_window::domainLabels;
    using Fit_window::twinLabels;
    using Fit_window::phaseLabels;
    using Fit_window::atomRows;
    using Fit_window::spinRows;
    using Fit_window::domainPopulation;
    using Fit_window::twinPopulation;
    using Fit_window::phaseVolume;
    using Fit_window::domainPopulationFit;
    using Fit_window::twinPopulationFit;
    using Fit_window::phaseVolumeFit;
    using Fit_window::scaleFactors;
    using Fit_window::lambdaHalfRatios;
    using Fit_window::scaleFactorFits;
    using Fit_window::lambdaHalfRatioFits;
    using Fit_window::bgrX;
    using Fit_window::bgrY;
    using Fit_window::bgrYFit;
    using Fit_window::constraintP1;
    using Fit_window::constraintP2;
    using Fit_window::constraintRelation;
    using Fit_window::constraintMult;
    using Fit_window::constraintAdd;
    using Fit_window::constraintTimesLabels;
    using Fit_window::constraintPlusLabels;
    using Fit_window::constraintVarious;
    using Fit_window::headerMenuBoxes;

    // pages and switches
    using Fit_window::formFactorTab;
    using Fit_window::atomsTab;
    using Fit_window::patternsTab;
    using Fit_window::darkMode;
    using Fit_window::setupChanged;
    using Fit_window::resultsSaved;
    using Fit_window::currentPhase;
    using Fit_window::currentPattern;

    // data sets
    using Fit_window::fliData;
    using Fit_window::intData;
    using Fit_window::he3Cells;
    using Fit_window::currentFliDataset;
    using Fit_window::currentIntDataset;
    using Fit_window::currentPatternDataset;
    using Fit_window::flippingRatioMode;
    using Fit_window::polarisationFromFile;
    using Fit_window::fliRecordCount;
    using Fit_window::intRecordCount;
    using Fit_window::lastFliFile;
    using Fit_window::lastIntFile;
    using Fit_window::lastPatternFile;
    using Fit_window::dataDirectory;
    using Fit_window::viewDataWindow;
    using Fit_window::cellPolWindow;
    using Fit_window::dataReductionWindow;
    using Fit_window::unloadedDataFiles;
    using Fit_window::skippedFliFiles;
    using Fit_window::skippedIntFiles;
    using Fit_window::fitReflections;
    using Fit_window::fitIntData;
    using Fit_window::fitPolarisationRows;

    // parameters and constraints
    using Fit_window::domainTexts;
    using Fit_window::twinTexts;
    using Fit_window::constraintRows;
    using Fit_window::parameterList;
    using Fit_window::constraintMessages;
    using Fit_window::multipoleModels;
    using Fit_window::currentMagAtom;
    using Fit_window::currentParameterKeys;
    using Fit_window::unreadableConstraintRows;
    using Fit_window::panelFormCache;

    // powder panel
    using Fit_window::exclRegMin;
    using Fit_window::exclRegMax;
    using Fit_window::bgrLabels;
    using Fit_window::exclRects;
    using Fit_window::observedSatelliteBars;
    using Fit_window::calculatedSatelliteBars;
    using Fit_window::currentPatternRow;
    using Fit_window::lastPath;
    using Fit_window::patternPlotHost;
    using Fit_window::satellitesWindow;

    // fit run and results
    using Fit_window::resultsViewer;
    using Fit_window::viewCorrelationsWindow;
    using Fit_window::viewerResultsData;
    using Fit_window::fitbanisoWindows;
    using Fit_window::parameterStates;
    using Fit_window::historyRecords;
    using Fit_window::lastFitResult;
    using Fit_window::fitResults;
    using Fit_window::fitLayout;
    using Fit_window::resultsForHandBack;
    using Fit_window::fitPolarisationCount;
    using Fit_window::fitIntensityCount;
    using Fit_window::reportLayout;
    using Fit_window::fitParameterNames;
    using Fit_window::stopRequested;
};
