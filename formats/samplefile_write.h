#pragma once

// Block writers of the sample file (internal to the sample-file code).

#include "samplefile_text.h"

namespace samplefile {

void writeGeneral(Writer& w, const SampleFile& m);
void writeUserDefinedElements(Writer& w, const SampleFile& m);
void writePhase(Writer& w, const SampleFile& m, int phase);
void writePlotPreferences(Writer& w, const SampleFile& m);
void writeInstrument(Writer& w, const SampleFile& m);
void writeFitSetup(Writer& w, const SampleFile& m, int phase);
void writePowderPatterns(Writer& w, const SampleFile& m);
void writeBatchFit(Writer& w, const SampleFile& m);

} // namespace samplefile
