// Polarimetry list reader: the input is the file. A read that succeeds writes back and reads again
// to as many records.

#include "fit/datasets/fli_io.h"
#include "fit_datasets_fuzz.h"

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
    const Outcome w = r.variant == QLatin1String("SNP") ? datasets::writeFliSnp(r.records, again)
                                                        : datasets::writeFliFr(r.records, again);
    if (w.ok && r.variant == QLatin1String("FR")) {
        const FliRead back = datasets::readFli(again, QStringLiteral("fuzz.fli"), set, nullptr);
        fuzz::require(back.outcome.ok && back.records.size() == r.records.size(),
                      "a written flipping-ratio file reads back to as many records");
    }
    return 0;
}
