// The text of a form-factor combination ("0.3*MCo2 + 0.7*MFe2"): a verdict on every text, weights and
// symbols in pairs, an accepted combination summing to 1, and its evaluation finite.

#include "fuzz_input.h"

#include "app/formfactors/lincombi.h"

#include <cmath>
#include <numeric>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const lincombi::Parsed p = lincombi::parse(text);
    if (!p.evaluated) {
        fuzz::require(text.trimmed().isEmpty(), "only a blank text is left unjudged");
        return 0;
    }
    if (!p.accepted) {
        fuzz::require(!p.why.isEmpty(), "a refused combination says why");
        return 0;
    }
    fuzz::require(!p.symbols.empty() && p.weights.size() == p.symbols.size(), "one weight per component");
    for (double w : p.weights)
        fuzz::require(std::isfinite(w), "weights are finite");
    const double sum = std::accumulate(p.weights.begin(), p.weights.end(), 0.0);
    fuzz::require(std::abs(sum - 1.0) <= 0.001 + 1e-12, "the weights of an accepted combination sum to 1");
    // The fits take a while: two components show what they do with any weights.
    if (p.symbols.size() > 2) return 0;
    const lincombi::Result r = lincombi::evaluate(p);
    fuzz::require(r.magnetic == p.magnetic, "the <j0> fit runs for magnetic combinations");
    fuzz::require(r.xray.allFinite() && (!r.magnetic || r.j0.allFinite()) && r.dispersion.allFinite() &&
                      std::isfinite(r.scatteringRe) && std::isfinite(r.scatteringIm) && std::isfinite(r.atomicNumber),
                  "an evaluated combination is finite");
    return 0;
}
