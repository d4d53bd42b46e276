// Structure-factor list reader of the density maps: the input is the file. A list that reads writes back,
// and the written list reads again to the same bytes when written once more.

#include "fuzz_input.h"
#include "tools/maps/magdensity_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const magdensityfiles::FactorRead r = magdensityfiles::readFactors(bytes);
    fuzz::require(r.ok || !r.message.isEmpty(), "a refusal says why");
    if (!r.ok) {
        fuzz::require(r.records.empty(), "a refusal returns no record");
        return 0;
    }
    const QByteArray written = magdensityfiles::writeFactors(r.records);
    const magdensityfiles::FactorRead back = magdensityfiles::readFactors(written);
    fuzz::require(back.ok && back.records.size() == r.records.size(), "a written list reads back to as many records");
    fuzz::require(magdensityfiles::writeFactors(back.records) == written, "a written list reads back to the same records");
    return 0;
}
