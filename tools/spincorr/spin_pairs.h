#pragma once

#include "spin_config.h"

#include <vector>

// The pair sums every spin-correlation curve rests on: for each distance R (Angstrom, rounded to five
// decimals) the number of spin pairs, the sum of S_i.S_j and the two direction-weighted sums
// a_ij = 2 (S_i.S_j - (S_i.e)(S_j.e)) and b_ij = 2 (3 (S_i.e)(S_j.e) - S_i.S_j), e = d/|d|: twice the
// Blech-Averbach coefficients (Blech & Averbach 1964), the 2 standing for the two orders of the pair.
namespace spincorr {

struct Shell
{
    double r = 0.0;
    long long count = 0;
    double sumSS = 0.0, sumA = 0.0, sumB = 0.0;
};

struct PairSums
{
    std::vector<Shell> shells; // ascending r
    // The spins whose pairs were all summed (the first spinsSummed of the configuration, taken by site and
    // cell where its spins form a lattice listed in another order; fewer after a cancel) and the sum of
    // their |S|^2, the self term of the scattering.
    long long spinsSummed = 0;
    double selfSum = 0.0;
    double cutoff = 0.0; // the longest distance summed
    bool cancelled = false;

    // The shell at r (within 0.5e-5), or null.
    const Shell* shellAt(double r) const;
};

// Pairs with rmin + 1e-5 <= R <= min(rmax, configuration.maxCutoff()), R the minimum-image distance in
// the periodic supercell (its fractional coordinates wrapped into (-1/2, 1/2]). In phase mode a partner
// shifted by t cells carries the moment of its image. Runs on several threads; the monitor is called
// from the calling thread, and memory that runs out on any thread throws std::bad_alloc there.
PairSums pairSums(const Configuration& configuration, double rmin, double rmax, SpinCorrMonitor* monitor = nullptr,
                  int threads = 0);

// <S(R)> of each shell with rmin <= R <= rmax: (R, sumSS / count).
void correlationCurve(const PairSums& sums, double rmin, double rmax, std::vector<double>& r, std::vector<double>& s);

} // namespace spincorr
