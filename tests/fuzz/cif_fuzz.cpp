// CIF and magnetic CIF reader: the input is a file. The tokenizer and the item rules must refuse with a
// reason or give a record whose cell and positions are usable. Building a phase from the record is the
// cif_phase target's work, so that this one reads thousands of inputs a second.

#include "fuzz_input.h"

#include "formats/cif_import.h"

#include <QByteArray>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    cif::Structure s;
    QString why;
    if (!cif::readCif(bytes, s, &why)) {
        fuzz::require(!why.isEmpty(), "a refused file says why");
        return 0;
    }
    fuzz::require(s.a > 0 && s.b > 0 && s.c > 0 && std::isfinite(s.a * s.b * s.c),
                  "an accepted cell has lengths");
    for (const cif::Site& site : s.sites)
        for (int i = 0; i < 3; ++i)
            fuzz::require(site.position[i] >= 0 && site.position[i] < 1, "positions lie in the cell");
    return 0;
}
