// Spin files: the input is one file, read against a phase with two atoms. A read either refuses with a
// line-numbered reason or gives a configuration whose every spin names one of its sites, with finite
// positions; its pair sums then run without fault in a box that may be long and thin.

#include "fuzz_input.h"
#include "tools/spincorr/spin_pairs.h"
#include "tools/spincorr/spinvert_reader.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::vector<spincorr::PhaseAtom> atoms = {{Eigen::Vector3d(0, 0, 0), 0}, {Eigen::Vector3d(0.5, 0.5, 0.5), 1}};
    const spincorr::SpinFileRead r = spincorr::readSpinFile(bytes, atoms, spincorr::Configuration());
    if (!r.ok) {
        fuzz::require(!r.message.isEmpty(), "a refusal says why");
        return 0;
    }
    const spincorr::Configuration& c = r.configuration;
    fuzz::require(c.nx >= 1 && c.ny >= 1 && c.nz >= 1, "a read file has a box");
    for (const spincorr::Site& s : c.spins) {
        fuzz::require(s.site >= 1 && std::size_t(s.site) <= c.sitePositions.size(), "a spin names a site");
        fuzz::require(s.cartesian.allFinite(), "a spin has a finite position");
    }
    // Keep the pair loop short: the reader's promise is what is fuzzed, not the speed of the sums.
    if (c.spins.size() <= 200) {
        const spincorr::PairSums sums = spincorr::pairSums(c, 0.0, 1e9, nullptr, 1);
        fuzz::require(sums.cutoff <= c.maxCutoff(), "the sums stay within half the box");
    }
    return 0;
}
