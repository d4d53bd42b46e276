// What the CIF fuzz targets ask of the reader on any bytes: a refusal says why, an accepted record has a
// usable cell and positions within it.
#pragma once

#include "fuzz_input.h"

#include "formats/cif_import.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// True when the reader accepted the bytes into `s`; `why` holds its reason otherwise.
inline bool readCifChecked(const uint8_t* data, std::size_t size, cif::Structure& s, QString& why)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!cif::readCif(bytes, s, &why)) {
        require(!why.isEmpty(), "a refused file says why");
        return false;
    }
    require(s.a > 0 && s.b > 0 && s.c > 0 && std::isfinite(s.a * s.b * s.c), "an accepted cell has lengths");
    for (const cif::Site& site : s.sites)
        for (int i = 0; i < 3; ++i)
            require(site.position[i] >= 0 && site.position[i] < 1, "positions lie in the cell");
    return true;
}

} // namespace fuzz
