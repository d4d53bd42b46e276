// Pattern-file readers: the input is the file, read in the format given at build time (one target
// per format, so that a finding in one format does not end the run of the others). The reader runs
// once on its own, where a failed read must leave the pattern as it was, and once through the file
// constructor with everything that follows a successful read.

#include "fuzz_input.h"
#include "model/powderpattern.h"

#ifndef QUORVEX_FUZZ_FORMAT
#error "QUORVEX_FUZZ_FORMAT (0..7) selects the pattern format"
#endif

namespace {

int (PowderPattern::*const kReaders[])() = {
    &PowderPattern::openFileType0, &PowderPattern::openFileType1, &PowderPattern::openFileType2,
    &PowderPattern::openFileType3, &PowderPattern::openFileType4, &PowderPattern::openFileType5,
    &PowderPattern::openFileType6, &PowderPattern::openFileType7};
static_assert(QUORVEX_FUZZ_FORMAT >= 0 && QUORVEX_FUZZ_FORMAT < 8, "formats are 0..7");

bool sameReadFields(const PowderPattern& a, const PowderPattern& b)
{
    return a.x == b.x && a.y == b.y && a.sigma == b.sigma && a.title == b.title && a.lambda == b.lambda &&
           a.lambda2 == b.lambda2 && a.ratio == b.ratio && a.deltaX == b.deltaX && a.deltaY == b.deltaY &&
           a.Tset == b.Tset && a.Treg == b.Treg && a.Tsamp == b.Tsamp && a.composition == b.composition &&
           a.monitor == b.monitor && a.constantWavelength == b.constantWavelength;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    static const PowderPattern before(10.0, 12.0, 0.5);
    const QString& name = file.write(data, size);

    PowderPattern direct = before;
    direct.file = name;
    if ((direct.*kReaders[QUORVEX_FUZZ_FORMAT])() < 0)
        fuzz::require(sameReadFields(direct, before), "a failed read leaves the pattern as it was");

    const PowderPattern p(name, QUORVEX_FUZZ_FORMAT);
    if (p.fileError) return 0;
    fuzz::require(!p.x.isEmpty(), "a pattern read without error has points");
    fuzz::require(p.y.size() == p.x.size() && p.sigma.size() == p.x.size(),
                  "positions, counts and errors have one entry per point");
    fuzz::require(p.xVec.size() == p.x.size(), "the least-squares vectors hold every point");
    return 0;
}
