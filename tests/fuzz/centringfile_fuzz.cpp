// The centring-file reader on any bytes: it accepts, or refuses naming the line (or saying it holds no
// reflection); an accepted file holds at most 99 peaks of finite numbers, and the peaks written back as
// a centring file read back the same.

#include "fuzz_input.h"

#include "tools/orientation/centring_file.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    for (int angles : {3, 4}) {
        std::vector<centringfile::Peak> peaks(1), again;
        QString why;
        if (!centringfile::read(bytes, angles, peaks, &why)) {
            // A file without a single reflection has no line to name.
            fuzz::require(why.startsWith(QLatin1String("line ")) || why == QLatin1String("The file holds no reflection."),
                          "a refusal names its line");
            fuzz::require(peaks.size() == 1, "a refused file leaves the peaks as they were");
            continue;
        }
        fuzz::require(peaks.size() <= size_t(centringfile::kMaxPeaks), "at most 99 peaks");
        QByteArray text;
        for (const centringfile::Peak& p : peaks) {
            fuzz::require(p.hkl.allFinite() && p.angles.allFinite(), "every number is finite");
            text += QString::asprintf("%.17g %.17g %.17g 0", p.hkl.x(), p.hkl.y(), p.hkl.z()).toLatin1();
            for (int k = 0; k < angles; ++k)
                text += QString::asprintf(" %.17g", p.angles(k)).toLatin1();
            text += '\n';
        }
        fuzz::require(centringfile::read(text, angles, again), "the written peaks read back");
        fuzz::require(again.size() == peaks.size(), "as many peaks read back");
        for (size_t i = 0; i < peaks.size(); ++i)
            fuzz::require(again[i].hkl == peaks[i].hkl && again[i].angles == peaks[i].angles, "the same numbers");
    }
    return 0;
}
