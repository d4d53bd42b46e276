// Intensity and flipping-ratio list reader: the first byte picks the variant, the rest is the file. An
// intensity list read writes back and reads again to the same records.

#include "fit/datasets/int_io.h"
#include "fit_datasets_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const bool fr = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    MainValues main;
    main.firstPhase = fuzz::starPhase();
    const IntRead r = datasets::readInt(bytes, QStringLiteral("fuzz.int"), fr, QString(), 1.0, false, main);
    fuzz::checkOutcome(r.outcome, r.records.size());
    if (!r.outcome.ok || fr) return 0;
    for (const Rawdata& rec : r.records)
        fuzz::require(rec.kCode >= 0 && rec.kCode <= 4, "propagation-vector numbers lie on the star");
    QByteArray again;
    if (datasets::writeInt(r.records, main.firstPhase, again).ok) {
        const IntRead back =
            datasets::readInt(again, QStringLiteral("fuzz.int"), false, QString(), 1.0, false, main);
        fuzz::require(back.outcome.ok && back.records.size() == r.records.size(),
                      "a written intensity list reads back to as many records");
        // The same bytes from the model read back: the same records to the writer's decimals.
        QByteArray third;
        fuzz::require(datasets::writeInt(back.records, main.firstPhase, third).ok && third == again,
                      "a written intensity list reads back to the same records");
    }
    return 0;
}
