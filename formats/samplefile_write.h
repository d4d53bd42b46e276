#pragma once

// Block writers of the sample file (internal to the sample-file code).

#include "samplefile_flags.h"
#include "samplefile_text.h"

namespace samplefile {

void writeGeneral(Writer& w, const SampleFile& m);
void writeUserDefinedElements(Writer& w, const SampleFile& m);
void writePhase(Writer& w, const SampleFile& m, int phase);
void writePlotPreferences(Writer& w, const SampleFile& m);
void writeInstrument(Writer& w, const SampleFile& m);
// `flags`: the places and result positions of every phase (flagLayout), built once per document.
void writeFitSetup(Writer& w, const SampleFile& m, int phase, const FlagLayout& flags);
// `resultStart`: where the patterns' entries start in the stored result.
void writePowderPatterns(Writer& w, const SampleFile& m, long long resultStart);
void writeBatchFit(Writer& w, const SampleFile& m);

} // namespace samplefile
