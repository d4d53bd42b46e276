// The photo-series index reader on any bytes: it accepts, or refuses with a reason and leaves the series
// alone; an accepted index has at least two frames, names every frame inside the index's directory, and its
// series written again reads back the same.

#include "fuzz_input.h"

#include "tools/sample/crystal_frames.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString dir = QStringLiteral("/series/");
    crystalframes::Series s;
    s.lower = 12345;
    QString why;
    if (!crystalframes::parseIndex(bytes, dir, s, &why)) {
        fuzz::require(!why.isEmpty(), "a refusal says why");
        fuzz::require(s.lower == 12345 && s.files.isEmpty(), "a refused index leaves the series as it was");
        return 0;
    }
    fuzz::require(s.files.size() >= 2 && int(s.angles.size()) == s.files.size(), "two frames or more");
    for (const QString& f : s.files) {
        fuzz::require(f.startsWith(dir) && f.size() > dir.size(), "every frame lies in the index's directory");
        fuzz::require(!f.mid(dir.size()).contains(QLatin1Char('/')), "a frame name holds no directory");
    }
    int step = 0;
    fuzz::require(crystalframes::angleStep(s.lower, s.upper, int(s.files.size()), step, nullptr), "a step");
    QString right = QStringLiteral("+y"), up = QStringLiteral("-z");
    crystalframes::axesFromWords(s.camera, s.source, right, up);
    QByteArray text;
    fuzz::require(crystalframes::indexText(s.instrument, s.chi, s.lower, s.upper, s.files, right, up, text, &why),
                  "the series writes");
    crystalframes::Series again;
    fuzz::require(crystalframes::parseIndex(text, dir, again, &why), "the written index reads back");
    fuzz::require(again.files == s.files, "the same frames");
    fuzz::require(again.lower == s.lower && again.chi == s.chi, "the same range start and chi");
    return 0;
}
