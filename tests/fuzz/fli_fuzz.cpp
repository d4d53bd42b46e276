// Polarimetry list reader: the input is the file. A read that succeeds writes back, and the written file
// reads again to a model that writes the same bytes: the same records to the writer's decimals.

#include "fit/datasets/fli_io.h"
#include "fit_datasets_fuzz.h"

namespace {

Outcome write(const FliRead& r, QByteArray& out)
{
    return r.variant == QLatin1String("SNP") ? datasets::writeFliSnp(r.records, out)
                                             : datasets::writeFliFr(r.records, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SetValues set;
    set.wavelength = 0.84;
    const FliRead r = datasets::readFli(bytes, QStringLiteral("fuzz.fli"), set, fuzz::starPhase());
    fuzz::checkOutcome(r.outcome, r.records.size());
    if (!r.outcome.ok) {
        fuzz::require(r.cells.empty(), "a refusal returns no cell");
        return 0;
    }
    for (const Rawdata& rec : r.records)
        fuzz::require(r.variant != QLatin1String("SNP") || rec.cellIndex <= static_cast<int>(r.cells.size()),
                      "cell indices name cells of the file");
    QByteArray again;
    if (!write(r, again).ok) return 0;
    // Read back without a star: the star already chose the records.
    const FliRead back = datasets::readFli(again, QStringLiteral("fuzz.fli"), set, nullptr);
    fuzz::require(back.outcome.ok && back.variant == r.variant && back.records.size() == r.records.size(),
                  "a written list reads back as its variant to as many records");
    QByteArray third;
    fuzz::require(write(back, third).ok && third == again, "a written list reads back to the same records");
    return 0;
}
