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
void readUserDefinedElements(const XMLElement* root, SampleFile& m);
void readPlotPreferences(const XMLElement* root, SampleFile& m);
// The vertical sample axis the instrument block gives (normal-beam geometry only), read before the
// phases so that their applied fields lie along it.
void readVerticalAxis(const XMLElement* root, SampleFile& m);
// The phase element into p; returns the volume fraction the element gives (1 without a phase element).
double readPhase(const XMLElement* e, SampleFile& m, MagMode& p);
void readInstrument(const XMLElement* root, SampleFile& m);
void readFitSetups(const XMLElement* root, SampleFile& m, FitLists& lists);
void collectFitValues(const SampleFile& m, FitLists& lists);
void readPowderPatterns(const XMLElement* root, SampleFile& m, FitLists& lists, const SampleReadOptions& options);
void readBatchFit(const XMLElement* root, SampleFile& m);

} // namespace samplefile
