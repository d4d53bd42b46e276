// Integration-file reader: the first byte picks the suffix (.col, .fsq, .sf, .bra), the rest is the file.

#include "fit/datasets/integration_io.h"
#include "fit_datasets_fuzz.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    static const char* suffixes[] = {"a.col", "a.fsq", "a.sf", "a.bra"};
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const IntegrationRead r = datasets::readIntegration(bytes, QString::fromLatin1(suffixes[data[0] & 3]));
    fuzz::checkOutcome(r.outcome, r.records.size());
    for (const Rawdata& rec : r.records)
        fuzz::require(std::isfinite(rec.I) && std::isfinite(rec.dI) && rec.dI >= 1e-10,
                      "kept reflections have finite intensities and non-zero uncertainties");
    return 0;
}
