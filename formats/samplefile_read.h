#pragma once

// Block readers of the sample file (internal to the sample-file code). The validation pass has accepted
// the document before any of the fill functions runs; they still read defensively.

#include "samplefile.h"
#include "samplefile_text.h"

namespace samplefile {

using tinyxml2::XMLElement;

// The loader's fit lists: one entry per fit parameter in fit-parameter order.
struct FitLists
{
    std::vector<double> values;
    std::vector<int> flags;
    std::vector<double> esds;
};

// First problem of the document, or an empty text when it can be read.
QString validateDocument(const XMLElement* root, const SampleReadOptions& options);

void readGeneral(const XMLElement* root, SampleFile& m);
// The preferences the file shares with the settings store (polarisation, cell efficiency, the fit's limits,
// the peak range, the 3-D view's labels) in the store's ranges: outside its range, or no number, a value
// gives the default and a note naming its line.
void readRangedSettings(const XMLElement* root, SampleFile& m, QStringList& notes);
void readUserDefinedElements(const XMLElement* root, SampleFile& m);
void readPlotPreferences(const XMLElement* root, SampleFile& m);
// The vertical sample axis the instrument block gives (normal-beam geometry only), read before the
// phases so that their applied fields lie along it.
void readVerticalAxis(const XMLElement* root, SampleFile& m);
// The phase element into p; returns the volume fraction the element gives (1 without a phase element).
// `notes` gets what was read otherwise than the file names it (a domain moved onto its arm).
double readPhase(const XMLElement* e, SampleFile& m, MagMode& p, QStringList& notes);
void readInstrument(const XMLElement* root, SampleFile& m);
void readFitSetups(const XMLElement* root, SampleFile& m, FitLists& lists);
void collectFitValues(const SampleFile& m, FitLists& lists);
void readPowderPatterns(const XMLElement* root, SampleFile& m, FitLists& lists, const SampleReadOptions& options);
void readBatchFit(const XMLElement* root, SampleFile& m);

// A powder pattern's per-phase value: its list, attribute, place k of the 45 in fit order
// (powderslots::kSlots; places 23..41 are the magnetic ones), element and esd element.
struct PowderPhaseValue
{
    std::vector<double> PowderPattern::*values;
    const char* name;
    int place;
    const char* element; // null: an attribute of the <phaseN> element itself
    const char* sigma;
};
extern const PowderPhaseValue kPowderPhaseValues[45];

// The <covariance> of the stored fit result: the full-vector places of its rows, ascending, and the matrix.
struct StoredCovariance
{
    std::vector<Eigen::Index> entries;
    Eigen::MatrixXd matrix;
};
// Reads a <covariance> element whole; an empty text, or what is wrong with it and in *at the element
// (the block or its row) where it is.
QString readCovariance(const XMLElement* e, StoredCovariance& out, const XMLElement** at);
// The stored result takes the covariance where its rows are the result's refined entries; otherwise the
// covariance is left out (the uncertainties alone stand, as for a file without one) and a note says so.
void readFitCovariance(const XMLElement* root, SampleFile& m, QStringList& notes);

} // namespace samplefile
