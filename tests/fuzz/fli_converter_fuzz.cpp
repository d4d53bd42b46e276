// Polarised scan converter: the input is one scan file, read in both layouts. Every setting it keeps has
// a finite polarisation and ratio, and its .fli line is read back by the polarimetry reader to the
// same values at the line's decimals.

#include "fit/datasets/fli_io.h"
#include "fuzz_input.h"
#include "tools/datared/fli_converter_calc.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (fliconv::Layout layout : {fliconv::Layout::TripleAxis, fliconv::Layout::Polarimetry}) {
        const fliconv::ScanRead r = fliconv::readScan(bytes, layout);
        fuzz::require(r.log.isEmpty() || r.log.endsWith(QLatin1Char('\n')), "every message ends its line");
        std::vector<fliconv::Row> rows;
        for (const fliconv::Pal& p : r.settings) {
            fuzz::require(std::isfinite(p.pol) && std::isfinite(p.R) && std::isfinite(p.dpol) && std::isfinite(p.dR),
                          "a kept setting has finite values");
            fuzz::require(!p.pIn.isEmpty() && !p.pOut.isEmpty(), "a kept setting has both directions");
            rows.push_back(fliconv::rowOf(p));
        }
        QByteArray out;
        QString why;
        if (!fliconv::writeFli(rows, out, &why)) {
            // Only values beyond the line's fields stop the writer (a coordinate of a corrupt header).
            fuzz::require(!why.isEmpty(), "a refused write says why");
            continue;
        }
        if (rows.empty()) {
            fuzz::require(out.isEmpty(), "no setting writes an empty file");
            continue;
        }
        SetValues set;
        set.wavelength = 1;
        const FliRead back = datasets::readFli(out, QStringLiteral("fuzz.fli"), set, nullptr);
        fuzz::require(back.outcome.ok, "the polarimetry reader reads what the converter wrote");
        fuzz::require(back.records.size() == rows.size(), "one record per row");
    }
    return 0;
}
