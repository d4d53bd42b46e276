// Powder-pattern section of the refinement vector: transfer into the patterns, links between patterns
// and phases, crystal-system ties of cell lengths and q-vector components, and the write-back.
#include "polmat.h"
#include "powderpattern_links.h"
#include "powderpattern_slots.h"

namespace {

using powderslots::kSlots;

int phaseCount(const PowderPattern& p)
{
    return static_cast<int>(p.phases.size());
}

// Hands out phase j's entry of list s by reference. A list too short for j is first grown with
// zeros, so the transfer loops can write into a pattern whose lists are still empty; j must not be
// negative.
double& slot(PowderPattern& p, int s, int j)
{
    std::vector<double>& v = p.*kSlots[s];
    if (static_cast<int>(v.size()) <= j) v.resize(static_cast<size_t>(std::max(j + 1, phaseCount(p))), 0.0);
    return v[static_cast<size_t>(j)];
}

using powderslots::backgroundSlots;




// x leads and the others are overwritten; a word not named here leaves all three free. From (5.1,
// 5.3, 8.0), tetragonal gives (5.1, 5.1, 8.0) and cubic gives 5.1 three times.
void tieLengths(const QString& word, double& x, double& y, double& z)
{
    if (word == QLatin1String("tetragonal") || word == QLatin1String("hexagonal") ||
        word == QLatin1String("trigonal_H")) {
        y = x;
    } else if (word == QLatin1String("cubic") || word == QLatin1String("trigonal_R")) {
        y = x;
        z = x;
    }
}

} // namespace

// Adds up the parameter counts of the first pattern's phases, which lie ahead of the powder
// section. Without a first pattern the result is 0.
template <typename S> int polmat<S>::patternParameterStart() const
{
    if (patterns.empty() || !patterns[0]) return 0;
    int start = 0;
    for (const MagMode* p : patterns[0]->phases)
        if (p) start += p->totalParameterCount;
    return start;
}

// Each pattern takes 45 values per phase, then 5 of its own, then its background. With start 100
// and two phases, slot 3 of the second phase is at 148, lambda at 190, scale at 194, and the
// background begins at 195. A null pattern takes no room. count is added to, not reset.
template <typename S> void polmat<S>::setPatternParameters(Eigen::VectorXd full, int start, int& count)
{
    int p = start;
    for (PowderPattern* pat : patterns) {
        if (!pat) continue;
        count += static_cast<int>(pat->weightedResiduals.size());
        const int nPh = phaseCount(*pat);
        // An index outside the vector reads as 0, so parameters beyond the end of a short vector
        // become 0.
        auto at = [&](int q) { return q >= 0 && q < full.size() ? full(q) : 0.0; };
        for (int j = 0; j < nPh; ++j)
            for (int s = 0; s < 45; ++s)
                slot(*pat, s, j) = at(p + 45 * j + s);
        const int e = p + 45 * nPh;
        pat->lambda = at(e);
        pat->delta0 = at(e + 1);
        pat->deltaX = at(e + 2);
        pat->deltaY = at(e + 3);
        pat->scale = at(e + 4);
        switch (pat->backgroundType) {
        case 0:
            for (int k = 0; k < pat->backgroundCounts.size(); ++k)
                pat->backgroundCounts[k] = at(e + 5 + k);
            break;
        case 1:
        case 2:
        case 3: {
            pat->origin = at(e + 5);
            const int n = pat->backgroundType == 2 ? 12 : 6;
            if (pat->polyCoefficients.size() < n) pat->polyCoefficients.conservativeResize(12);
            for (int k = 0; k < n; ++k)
                pat->polyCoefficients(k) = at(e + 6 + k);
            if (pat->backgroundType == 3) {
                pat->debyeCoefficients.conservativeResize(6);
                pat->debyeRadii.conservativeResize(6);
                for (int k = 0; k < 6; ++k) {
                    // Coefficients and radii alternate behind the six polynomial values: e + 12
                    // and e + 13 hold the first pair, e + 22 and e + 23 the last.
                    pat->debyeCoefficients(k) = at(e + 12 + 2 * k);
                    pat->debyeRadii(k) = at(e + 13 + 2 * k);
                }
            }
            break;
        }
        default:
            break;
        }
        // This step has to match what the switch reads, and applyPatternConstraints steps the same
        // way; a layout change must reach all of them, or every later pattern is read from shifted
        // positions.
        p = e + 5 + backgroundSlots(*pat);
    }
}

// Although const, this changes the patterns, which are held by pointer: ties and links act on
// their lists, and the results are then copied into full.
template <typename S> void polmat<S>::applyPatternConstraints(Eigen::VectorXd& full, int start) const
{
    // Crystal-system ties first, then the links (the one implementation the fit window uses too): a
    // link source lies earlier in the list, so it is tied and linked before it is copied.
    for (PowderPattern* pat : patterns) {
        if (!pat) continue;
        for (int j = 0; j < phaseCount(*pat); ++j) {
            const MagMode* phase = pat->phases[static_cast<size_t>(j)];
            if (!phase) continue;
            // The crystal-system ties follow the pattern's switches (the refinement preferences).
            if (pat->constrainLattice) {
                tieLengths(phase->crystalSystem, slot(*pat, 0, j), slot(*pat, 1, j), slot(*pat, 2, j));
                // A rhombohedral cell stays rhombohedral: a refined α carries β and γ with it.
                if (phase->crystalSystem == QLatin1String("trigonal_R")) {
                    const double alpha = slot(*pat, 3, j);
                    slot(*pat, 4, j) = alpha;
                    slot(*pat, 5, j) = alpha;
                }
            }
            if (pat->constrainPropagationVector)
                tieLengths(phase->propagationVectorSystem, slot(*pat, 23, j), slot(*pat, 24, j), slot(*pat, 25, j));
        }
    }
    patternlinks::applyPatternLinks(patterns, false);

    int p = start;
    for (PowderPattern* pat : patterns) {
        if (!pat) continue;
        const int nPh = phaseCount(*pat);
        // Write-back of the per-phase and pattern slots; the background is skipped.
        auto put = [&](int q, double value) {
            if (q < 0 || q >= full.size()) return;
            full(q) = value;
            // A fixed parameter can still change through a tie or link, so its new value is stored
            // as well.
            if (q < fitFlags.size() && fitFlags(q) == 0) storeFixed(q, value);
        };
        for (int j = 0; j < nPh; ++j)
            for (int s = 0; s < 45; ++s)
                put(p + 45 * j + s, slot(*pat, s, j));
        const int e = p + 45 * nPh;
        put(e, pat->lambda);
        put(e + 1, pat->delta0);
        put(e + 2, pat->deltaX);
        put(e + 3, pat->deltaY);
        put(e + 4, pat->scale);
        // The background is not written, but its room must still be stepped over to reach the next
        // pattern.
        p = e + 5 + backgroundSlots(*pat);
    }
}

// The templates are defined in this source file, so another scalar type needs its own
// instantiations here to link.
template int polmat<double>::patternParameterStart() const;
template void polmat<double>::setPatternParameters(Eigen::VectorXd, int, int&);
template void polmat<double>::applyPatternConstraints(Eigen::VectorXd&, int) const;
