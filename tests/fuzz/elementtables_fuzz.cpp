// Scattering-data texts of the element table. The input's lines are the text columns of one table
// row (label, scattering length, <j0>, X-ray form factor, f', f''); the whole input also goes through
// the number readers on their own.

#include "fuzz_input.h"
#include "tables/elementtables.h"

#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 6) {
        const std::size_t lf = input.find('\n', start);
        fields.push_back(input.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    fields.resize(6);

    const Element e(fields[0], 26.0, 2600, "Fe", fields[1], 2.56, 0.4, fields[2], fields[3], fields[4], fields[5]);
    fuzz::require(std::isfinite(e.scatteringLength.real()) && std::isfinite(e.scatteringLength.imag()),
                  "a scattering length text gives a finite number");
    fuzz::require(e.magneticFormFactor.allFinite() && e.xrayFormFactor.allFinite() &&
                      e.anomalousDispersion.allFinite(),
                  "coefficient texts give finite numbers");

    (void)element_text::toScatteringLength(input);
    (void)element_text::toNumber(input);
    const int count = size > 0 ? data[0] % 16 : 0;
    fuzz::require(element_text::readNumbers(input, count).size() == static_cast<std::size_t>(count),
                  "readNumbers gives as many values as asked for");
    return 0;
}
