/*
 * Calculates the weighted residuals that a least-squares minimiser reduces when a model of phases
 * is refined against single reflections, powder patterns or both. createMaps() comes first: it
 * records ties, bounds and what each free parameter reaches. operator() then merges free and fixed
 * values into one full vector, applies constraints and ties, writes the vector into the phases and
 * patterns, and compares calculated with observed values. The phases are changed in place through
 * shared pointers, even by the const methods. The layout of the full vector is walked separately
 * by several functions here, which have to stay in step with writePhases().
 */
#include "polmat.h"
#include "powderpattern_slots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "hkl_constants.h"
#include "symmetry/rotmats.h"

namespace {
using hklconst::deg;

constexpr double kTwoPi = 6.283185307179586;
using cd = std::complex<double>;

// The lookup has two steps: entry k of magneticSites is itself an index into sites. The result is
// null when k, or the index found there, is out of range, and also when the site entry is null, so
// callers test it before use.
AtomInfo* magneticSite(MagMode& phase, size_t k)
{
    if (k >= phase.magneticSites.size()) return nullptr;
    const int s = phase.magneticSites[k];
    if (s < 0 || static_cast<size_t>(s) >= phase.sites.size()) return nullptr;
    return phase.sites[static_cast<size_t>(s)];
}

// Each orbital counted here takes two places in the parameter layout, a coefficient and a phase.
// An unknown shell gives 0, which the callers take to mean that the site has no orbital entries at
// all.
int orbitalCount(const QString& shell)
{
    if (shell == QLatin1String("2p")) return 3;
    if (shell == QLatin1String("3d")) return 5;
    if (shell == QLatin1String("4f")) return 7;
    if (shell == QLatin1String("sp")) return 4;
    return 0;
}

// Where a phase's structural section keeps what the model reads once per phase (sites walked as the
// residual function walks them).
struct StructuralOffsets
{
    int scaleFirst = 0;      // scale and lambda/2 of data set d at scaleFirst + 2d and + 2d + 1
    int extinctionFirst = 0; // the extinction entries
    int extinctionCount = 1;
    int twinsFirst = 0; // twin populations
};

// The section is walked site by site: an anisotropic site takes 3 coordinates + 6 tensor entries +
// 1 occupancy = 10 places, an isotropic one 3 + 1 + 1 = 5. With one of each from position 0 and
// two data sets, the scales start at 15 and the extinction at 15 + 2 * 2 = 19. The twin
// populations are found from the other end, as the last entries of the nuclear section. Null sites
// take no place.
StructuralOffsets structuralOffsets(const MagMode& ph, int numDatasets)
{
    StructuralOffsets o;
    int j = ph.firstParameterIndex;
    for (const AtomInfo* site : ph.sites)
        if (site) j += site->aniso ? 10 : 5;
    o.scaleFirst = j;
    o.extinctionFirst = j + 2 * std::max(numDatasets, 0);
    o.extinctionCount = ph.useBeckerCoppens ? 2 : (ph.shelXtype == QLatin1String("anisotropic") ? 6 : 1);
    o.twinsFirst = ph.firstParameterIndex + ph.nuclearParameterCount - static_cast<int>(ph.twins.size());
    return o;
}

// Members of a twin or domain list whose population the population rule derives: the first and those
// tied to it by a mode constraint.
std::vector<int> derivedMembers(const MagMode& phase, int phaseIndex, int n, const QString& label)
{
    // For n above 0 the list holds at least member 0, so resolvePopulations() can divide by its
    // size. A later member joins when its label, such as "twin population2", is linked to the pair
    // (this phase's index, 0).
    std::vector<int> tied;
    if (n <= 0) return tied;
    tied.push_back(0);
    for (int t = 1; t < n; ++t) {
        const QString l = label.arg(t);
        if (phase.constraintLinks.contains(l) && phase.constraintLinks.value(l) == qMakePair(phaseIndex, 0))
            tied.push_back(t);
    }
    return tied;
}

// The columns are the Cartesian images of the three unit cell vectors, so F * v turns components
// along the cell axes into Cartesian ones, and the inverse turns them back. writePhases() needs
// this to measure angles between moment parts in a cell that is not orthogonal.
Eigen::Matrix3d cellFrame(const MagMode& p)
{
    Eigen::Matrix3d F;
    for (int i = 0; i < 3; ++i)
        F.col(i) =
            polmat_detail::cellToCartesian(Eigen::Vector3d::Unit(i), p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    return F;
}

} // namespace

namespace polmat_detail {

// A minimiser may carry a modulus through zero. The vector for (-2, s1, s2) is taken as the
// reverse of the one for (2, s1, s2), so the moment passes smoothly through zero and sph2xyz() is
// not handed a negative modulus.
Eigen::Vector3d refinedSpherical(const MagMode& phase, const Eigen::Vector3d& s)
{
    if (s[0] < 0) return -phase.sph2xyz(Eigen::Vector3d(-s[0], s[1], s[2]));
    return phase.sph2xyz(s);
}

// Moves the value by one cell at most: 1.2 becomes 0.2 and -1.2 becomes -0.2, while 1 and -1
// themselves stay. A value farther out comes one cell nearer, as 2.5 becomes 1.5.
double foldCoordinate(double x)
{
    if (x > 1.0) return x - 1.0;
    if (x < -1.0) return x + 1.0;
    return x;
}

double foldOrbitalAngle(double a)
{
    // A NaN or infinite angle goes back unchanged, because converting it to an integer below would
    // be undefined.
    if (!std::isfinite(a)) return a;
    if (a > 180.0) {
        // The angle is rounded to a whole degree and the number of full turns taken by integer
        // division. For 190 that is (190 + 180) / 360 = 1, giving -170; for 540 it is 720 / 360 =
        // 2, giving -180. Because of the rounding the result can pass 180 degrees by up to half a
        // degree: 539.7 gives -180.3.
        const long long q = (static_cast<long long>(std::trunc(a + 0.5)) + 180) / 360;
        return a - 360.0 * static_cast<double>(q);
    }
    if (a < -180.0) {
        const long long q = (180 - static_cast<long long>(std::trunc(a - 0.5))) / 360;
        return a + 360.0 * static_cast<double>(q);
    }
    return a;
}

// Lists positions of the full vector that are no parameters of their own, each with the position
// it copies, or -1 where the value follows from a rule or is not used. createMaps() keeps the
// pairs that have a source, and tieCopies() then enforces them at each evaluation.
std::vector<std::pair<int, int>> dependentPositions(PhaseView phases, bool refineNuclear, int numDatasets,
                                                    bool singleCrystal)
{
    std::vector<std::pair<int, int>> out;
    const MagMode* first = phases.empty() ? nullptr : phases[0];
    StructuralOffsets o0;
    if (first && refineNuclear) o0 = structuralOffsets(*first, numDatasets);
    for (size_t a = 0; a < phases.size(); ++a) {
        const MagMode* ph = phases[a];
        if (!ph) continue;
        if (refineNuclear) {
            const StructuralOffsets o = structuralOffsets(*ph, numDatasets);
            if (!singleCrystal) {
                // Powder patterns have scales and extinction of their own.
                for (int q = o.scaleFirst; q < o.extinctionFirst + o.extinctionCount; ++q)
                    out.emplace_back(q, -1);
            } else if (a > 0) {
                // With single crystals the scale and lambda/2 of a data set belong to the
                // measurement, so each later phase repeats the entries of the first. For data set
                // 1 the pairs are the places 2 and 3 after each phase's scaleFirst.
                for (int d = 0; d < numDatasets; ++d) {
                    out.emplace_back(o.scaleFirst + 2 * d, o0.scaleFirst + 2 * d);
                    out.emplace_back(o.scaleFirst + 2 * d + 1, o0.scaleFirst + 2 * d + 1);
                }
                // Extinction entries can be copied one for one only if both phases use the same
                // kind of model with the same number of entries. Otherwise entry k would mean
                // something different in each, and it is listed without a source.
                const bool sameModel = ph->useBeckerCoppens == first->useBeckerCoppens &&
                                       o.extinctionCount == o0.extinctionCount;
                for (int k = 0; k < o.extinctionCount; ++k)
                    out.emplace_back(o.extinctionFirst + k, sameModel ? o0.extinctionFirst + k : -1);
            }
            for (int t : derivedMembers(*ph, static_cast<int>(a), static_cast<int>(ph->twins.size()),
                                        QStringLiteral("twin population%1")))
                out.emplace_back(o.twinsFirst + t, -1);
        }
        // The magnetic section follows the nuclear one with seven entries for each magnetic site.
        // Under local susceptibility the seventh is the length of the applied field, which is one
        // for the whole phase, so the entries of sites 1 and up copy that of site 0.
        const int mag = ph->firstParameterIndex + ph->nuclearParameterCount;
        const int sites = static_cast<int>(ph->magneticSites.size());
        if (ph->localSusceptibility)
            for (int k = 1; k < sites; ++k)
                out.emplace_back(mag + 7 * k + 6, mag + 6);
        for (int t : derivedMembers(*ph, static_cast<int>(a), static_cast<int>(ph->magneticDomains.size()),
                                    QStringLiteral("domain population%1")))
            out.emplace_back(mag + 7 * sites + t, -1);
        // The form-factor entries close the phase's section and are therefore counted back from
        // its end. The place just before them is the volume fraction, which writePhases() derives
        // for the first phase as soon as there is a second one.
        const int formFactors =
            ph->firstParameterIndex + ph->totalParameterCount - ph->formFactorParameterCount;
        if (a == 0 && phases.size() >= 2) out.emplace_back(formFactors - 1, -1);
        // writePhases() reads the form-factor entries only when there are single reflections, so
        // without them these positions have no effect.
        if (!singleCrystal)
            for (int q = formFactors; q < formFactors + ph->formFactorParameterCount; ++q)
                out.emplace_back(q, -1);
    }
    return out;
}

// Pairs each position that has a settings range with that range, for holdToRanges() to apply.
// Positions are found by repeating the walk of writePhases() and of the pattern section; a place
// skipped or counted twice here would shift each range after it. Only the atomic coordinates are
// marked periodic, because a whole cell can be taken off them without changing the structure.
std::vector<RangedPosition> rangedPositions(PhaseView phases, bool refineNuclear, int numDatasets,
                                            const std::vector<PowderPattern*>& patterns)
{
    using namespace settingranges;
    std::vector<RangedPosition> out;
    const auto add = [&out](int first, int count, const Range& range, bool periodic = false) {
        for (int q = first; q < first + count; ++q)
            out.push_back({q, range, periodic});
    };
    for (const MagMode* ph : phases) {
        if (!ph) continue;
        if (refineNuclear) {
            int j = ph->firstParameterIndex;
            for (const AtomInfo* site : ph->sites) {
                if (!site) continue;
                add(j, 3, siteCoordinate, true);
                if (site->aniso)
                    add(j + 3, 6, siteBeta);
                else
                    add(j + 3, 1, siteB);
                // The step over the site comes first, so that j - 1 is its last entry, the
                // occupancy, for both site lengths.
                j += site->aniso ? 10 : 5;
                add(j - 1, 1, siteOccupancy);
            }
            const StructuralOffsets o = structuralOffsets(*ph, numDatasets);
            for (int d = 0; d < numDatasets; ++d) {
                add(o.scaleFirst + 2 * d, 1, phaseScale);
                add(o.scaleFirst + 2 * d + 1, 1, lambdaHalfRatio);
            }
            add(o.extinctionFirst, o.extinctionCount, ph->useBeckerCoppens ? extinctionDomain : extinctionElement);
        }
        const int mag = ph->firstParameterIndex + ph->nuclearParameterCount;
        for (int k = 0; k < static_cast<int>(ph->magneticSites.size()); ++k) {
            const int b = mag + 7 * k;
            // Here the six entries are the independent elements of the susceptibility tensor and
            // the seventh is the field, so the phase range used for other sites does not apply.
            if (ph->localSusceptibility) {
                add(b, 6, momentComponent);
                add(b + 6, 1, appliedField);
                continue;
            }
            if (ph->sphericalCoordinates && !ph->useBasisVectors) {
                // The moduli; the angles are folded by the refinement itself.
                add(b, 1, momentComponent);
                add(b + 3, 1, momentComponent);
            } else {
                add(b, 6, momentComponent);
            }
            add(b + 6, 1, momentPhase);
        }
        // The form-factor models, walked as the residual function writes them.
        int j = ph->firstParameterIndex + ph->totalParameterCount - ph->formFactorParameterCount;
        for (int site : ph->magneticSites) {
            const AtomInfo* atom = site >= 0 && site < static_cast<int>(ph->sites.size()) ? ph->sites[site] : nullptr;
            if (!atom) continue;
            const Multipoles& mp = *atom->multipoles;
            if (mp.expansionType == QLatin1String("sum of radial integrals")) {
                add(j, 3, multipoleCoefficient);
                j += 3;
            } else if (mp.expansionType == QLatin1String("multipole expansion")) {
                // The orders take 4 + 4 + 6 + 8 + 10 = 32 places in all, the same number that
                // writePhases() reads for this model.
                for (int l = 0; l <= 4; ++l) {
                    // Monopoles: Z, C00, Z', C00'; each higher order: Z and its 2l + 1 coefficients.
                    const int coefficients = l == 0 ? 1 : 2 * l + 1;
                    for (int twice = 0; twice < (l == 0 ? 2 : 1); ++twice) {
                        add(j, 1, radialExponent);
                        add(j + 1, coefficients, multipoleCoefficient);
                        j += 1 + coefficients;
                    }
                }
            } else if (mp.expansionType == QLatin1String("orbital expansion") && orbitalCount(mp.orbitalType) > 0) {
                // An sp shell has two exponents followed by four pairs of coefficient and phase, 2
                // + 4 * 2 = 10 places; the other shells have one exponent, so 3d takes 1 + 5 * 2 =
                // 11.
                const int exponents = mp.orbitalType == QLatin1String("sp") ? 2 : 1;
                add(j, exponents, radialExponent);
                j += exponents;
                for (int r = 0; r < orbitalCount(mp.orbitalType); ++r) {
                    add(j, 1, multipoleCoefficient);
                    j += 2; // the phase is folded by the refinement itself
                }
            }
        }
    }
    // The patterns' section: 45 values per phase of each, then its own five and its background.
    int q = 0;
    // The patterns start where the last phase ends, so all phase sections are summed before the
    // first pattern is visited. From there q advances by one with each slot and is not computed
    // afresh for each pattern.
    for (const MagMode* ph : phases)
        q += ph ? ph->totalParameterCount : 0;
    for (const PowderPattern* p : patterns) {
        if (!p) continue;
        for (size_t j = 0; j < p->phases.size(); ++j)
            for (int s = 0; s < powderslots::kPerPhase; ++s)
                add(q++, 1,
                    powderslots::slotRange(s, p->constantWavelength,
                                           j < p->peakFunction.size() ? p->peakFunction[j] : -1,
                                           j < p->peakFunctionMag.size() ? p->peakFunctionMag[j] : -1));
        // A pattern's own section varies in length with its background, so the same count has to
        // be used wherever patterns are stepped over.
        const int own = 5 + powderslots::backgroundSlots(*p);
        for (int k = 0; k < own; ++k)
            add(q++, 1, powderslots::ownRange(k, p->constantWavelength));
    }
    return out;
}

// Gives the bounds beyond which the model itself breaks down, as opposed to the settings ranges of
// rangedPositions(). clampToBounds() uses them to pull free values back, and outsideReason() to
// refuse a point before anything is calculated. The order of the list matters a little: the first
// violated entry is the one reported.
std::vector<std::pair<int, settingranges::Range>> physicalRanges(PhaseView phases, bool refineNuclear,
                                                                 int numDatasets,
                                                                 const std::vector<PowderPattern*>& patterns)
{
    constexpr double kHuge = std::numeric_limits<double>::max();
    // kHuge stands for no upper limit. A range is given by its two ends, so "above 0" is expressed
    // by a lower end of 1e-9, which outsideReason() shows as 0 in its message.
    constexpr settingranges::Range nonNegative{0, kHuge}, fraction{0, 1};
    // Lengths and angles of a cell and a wavelength must stay above 0 (and angles below 180).
    constexpr settingranges::Range positive{1e-9, kHuge}, angle{1e-9, 180 - 1e-9};
    std::vector<std::pair<int, settingranges::Range>> out;
    for (const MagMode* ph : phases) {
        if (!ph) continue;
        if (refineNuclear) {
            const StructuralOffsets o = structuralOffsets(*ph, numDatasets);
            for (int d = 0; d < numDatasets; ++d) {
                out.emplace_back(o.scaleFirst + 2 * d, nonNegative);
                out.emplace_back(o.scaleFirst + 2 * d + 1, nonNegative);
            }
            // Both entries of this model, domain radius and mosaic spread, are bounded below by 0.
            // The other extinction models get no bound here; a value that makes their correction
            // undefined is caught in operator() through the residual that is not finite.
            if (ph->useBeckerCoppens)
                for (int k = 0; k < 2; ++k)
                    out.emplace_back(o.extinctionFirst + k, nonNegative);
        }
        // The entry just before the form factors is the volume fraction. It is bounded for the
        // first phase too, where it is derived: fractions of 0.7 and 0.6 in two other phases would
        // leave -0.3, which is outside.
        out.emplace_back(ph->firstParameterIndex + ph->totalParameterCount - ph->formFactorParameterCount - 1,
                         fraction);
    }
    int q = 0;
    for (const MagMode* ph : phases)
        q += ph ? ph->totalParameterCount : 0;
    for (const PowderPattern* p : patterns) {
        if (!p) continue;
        // q is advanced by a whole phase block in the loop header, so the fixed offsets inside are
        // counted from the start of phase j's block. After the loop q stands at the first of the
        // pattern's own values.
        for (size_t j = 0; j < p->phases.size(); ++j, q += powderslots::kPerPhase) {
            for (int s = 0; s < 6; ++s)
                out.emplace_back(q + s, s < 3 ? positive : angle);
            // Axial divergence: sample and detector heights over the distance (Finger, Cox & Jephcoat).
            out.emplace_back(q + 19, nonNegative);
            out.emplace_back(q + 20, nonNegative);
            // Pearson VII: Gamma(m - 1/2) normalises the peak, which exists for m > 1/2 only.
            if (j < p->peakFunction.size() && p->peakFunction[j] == 6)
                out.emplace_back(q + 11, settingranges::Range{0.5 + 1e-9, kHuge});
            // March-Dollase: G1 divides, and the form holds for G1 > 0 only.
            if (j < p->prefFunction.size() && p->prefFunction[j] == 1) out.emplace_back(q + 21, positive);
            // The time-of-flight extinction coefficient: below 0 the correction would be 1, flat.
            if (!p->constantWavelength) out.emplace_back(q + 44, nonNegative);
            // The t.o.f. absorption of a cylinder or an exponential takes a coefficient μ ≥ 0.
            const int absorption = j < p->absModel.size() ? p->absModel[j] : -1;
            // The model number defaults to -1 when the list is shorter than the phases, so a
            // missing entry sets no bound.
            if (!p->constantWavelength && absorption >= 1 && absorption <= 3)
                out.emplace_back(q + 42, nonNegative);
        }
        if (p->constantWavelength) out.emplace_back(q, positive);
        out.emplace_back(q + 4, nonNegative);
        q += 5 + powderslots::backgroundSlots(*p);
    }
    return out;
}

// Changes the vector in place and reports each value it clamped with its position, old value and
// new value. Periodic values are wrapped instead and not reported, since the structure stays the
// same: 1.3 becomes 0.3. Positions outside the vector are skipped, and a NaN or infinite value is
// left as it is, for it has no nearest allowed value.
std::vector<HeldValue> holdToRanges(Eigen::VectorXd& values, const std::vector<RangedPosition>& ranged)
{
    std::vector<HeldValue> held;
    for (const RangedPosition& r : ranged) {
        if (r.position < 0 || r.position >= values.size()) continue;
        double& v = values(r.position);
        if (!std::isfinite(v) || r.range.holds(v)) continue;
        if (r.periodic) {
            v = std::fmod(v, 1.0);
            continue;
        }
        const double to = std::clamp(v, r.range.lo, r.range.hi);
        held.push_back({r.position, v, to});
        v = to;
    }
    return held;
}

namespace {
// The sizes are compared first because Eigen requires equal dimensions for an elementwise
// comparison.
bool sameVector(const Eigen::VectorXd& a, const Eigen::VectorXd& b)
{
    return a.size() == b.size() && a == b;
}
bool sameRows(const std::vector<hkl::ComplexRows>& a, const std::vector<hkl::ComplexRows>& b)
{
    // The number of rows is tested before the contents for the same reason: matrices of different
    // height may not be compared element by element.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].rows() != b[i].rows() || a[i] != b[i]) return false;
    return true;
}
} // namespace

// The comparison is exact on purpose. A false answer, also from a NaN in either record, merely
// costs one more structure-factor pass, while a wrong true would give one observation the
// structure factors of another. A member added to the record that the calculation reads therefore
// has to be added here as well.
bool sameStructureFactorPass(const hkl& a, const hkl& b)
{
    // Every member of the record but Pin, Pout, polarisation (read by the polarisation step alone),
    // weight, observation and observedMatrix (not read by the calculation).
    return a.h == b.h && a.k == b.k && a.l == b.l && a.H == b.H && a.K == b.K && a.L == b.L && a.a == b.a &&
           a.b == b.b && a.c == b.c && a.alpha == b.alpha && a.beta == b.beta && a.gamma == b.gamma &&
           a.aStar == b.aStar && a.bStar == b.bStar && a.cStar == b.cStar && a.alphaStar == b.alphaStar &&
           a.betaStar == b.betaStar && a.gammaStar == b.gammaStar && a.volume == b.volume &&
           a.inverseVolume == b.inverseVolume && a.wavelength == b.wavelength && a.scale == b.scale &&
           a.d == b.d && a.theta == b.theta && a.beamPolarisation == b.beamPolarisation && a.Tbar == b.Tbar &&
           sameVector(a.thetas, b.thetas) && sameVector(a.thetasHalf, b.thetasHalf) &&
           sameVector(a.dValues, b.dValues) && sameVector(a.dValuesHalf, b.dValuesHalf) &&
           a.radiation == b.radiation && a.verticalAxis == b.verticalAxis && a.zAxis == b.zAxis &&
           a.yAxis == b.yAxis && a.xAxis == b.xAxis && a.aCart == b.aCart && a.bCart == b.bCart &&
           a.cCart == b.cCart && a.aStarCart == b.aStarCart && a.bStarCart == b.bStarCart &&
           a.cStarCart == b.cStarCart && a.firstPhaseOnly == b.firstPhaseOnly &&
           a.firstTwinOnly == b.firstTwinOnly && a.atomicDisplacement == b.atomicDisplacement &&
           a.type == b.type && a.kIndex == b.kIndex && a.phaseTypes == b.phaseTypes && a.FM == b.FM &&
           a.QM == b.QM && a.magneticIntensity == b.magneticIntensity &&
           a.magneticIntensityHalf == b.magneticIntensityHalf && sameRows(a.QMPerPhase, b.QMPerPhase) &&
           sameRows(a.QMPerPhaseHalf, b.QMPerPhaseHalf) && sameRows(a.FMPerPhase, b.FMPerPhase) &&
           sameRows(a.FMPerPhaseHalf, b.FMPerPhaseHalf) &&
           sameVector(a.extinctionParameters, b.extinctionParameters) && a.schwingerSumF == b.schwingerSumF &&
           a.intensityPlus == b.intensityPlus && a.intensityMinus == b.intensityMinus &&
           a.nuclearIntensity == b.nuclearIntensity && a.nuclearIntensityHalf == b.nuclearIntensityHalf &&
           a.schwingerIntensity == b.schwingerIntensity &&
           a.schwingerIntensityHalf == b.schwingerIntensityHalf && a.FN == b.FN && a.FNHalf == b.FNHalf &&
           a.FE == b.FE && a.FEHalf == b.FEHalf && a.phaseIndices == b.phaseIndices && a.FNRaw == b.FNRaw &&
           a.FNRawHalf == b.FNRawHalf && a.FERaw == b.FERaw && a.FERawHalf == b.FERawHalf &&
           sameRows(a.QMRawPerPhase, b.QMRawPerPhase) && sameRows(a.QMRawPerPhaseHalf, b.QMRawPerPhaseHalf) &&
           sameRows(a.FMRawPerPhase, b.FMRawPerPhase) && sameRows(a.FMRawPerPhaseHalf, b.FMRawPerPhaseHalf) &&
           a.phases == b.phases && a.regenerateMagneticCells == b.regenerateMagneticCells &&
           a.regenerateCells == b.regenerateCells && a.updateAbsorption == b.updateAbsorption &&
           a.applyAbsorption == b.applyAbsorption && a.magneticOnly == b.magneticOnly && a.mu == b.mu &&
           a.dataset == b.dataset && a.halfWavelengthFraction == b.halfWavelengthFraction;
}

} // namespace polmat_detail

// The pointer to the fixed values is kept and read again at each evaluation, so its target has to
// outlive this object; null counts as an empty list. stepParams starts as NaN, which makes the
// first evaluation calculate each pattern in full. Its length is taken from the member freeParams,
// not from the moved argument, so freeParams has to be declared before it in the class.
template <typename S>
polmat<S>::polmat(std::vector<hkl> reflections_, Eigen::VectorXd observed_, Eigen::VectorXd sigma_,
                  std::vector<PowderPattern*> patterns_, Eigen::VectorXd freeParams_,
                  Eigen::VectorXd* fixedParamsSource_, Eigen::VectorXi fitFlags_,
                  Eigen::MatrixXd constraints_, int numDatasets_, bool refineNuclear_,
                  bool refineFlippingRatios_, bool useMultipoles_, Eigen::Vector2i numObservations_,
                  Eigen::Vector3d weights_)
    : freeParams(std::move(freeParams_)), stepParams(Eigen::VectorXd::Constant(freeParams.size(), std::numeric_limits<double>::quiet_NaN())),
      fixedParamsSource(fixedParamsSource_),
      fixedParams(fixedParamsSource_ ? *fixedParamsSource_ : Eigen::VectorXd()),
      fitFlags(std::move(fitFlags_)), reflections(std::move(reflections_)), observed(std::move(observed_)),
      sigma(std::move(sigma_)), patterns(std::move(patterns_)), constraints(std::move(constraints_)),
      numDatasets(numDatasets_), refineNuclear(refineNuclear_), refineFlippingRatios(refineFlippingRatios_),
      useMultipoles(useMultipoles_), numObservations(numObservations_), weights(weights_)
{
    // The elements of one polarisation matrix differ only in their polarisation analysis: one
    // structure-factor pass serves a run of them.
    const size_t n = reflections.size();
    const size_t nPol = static_cast<size_t>(std::max(0, std::min(numObservations(0), static_cast<int>(n))));
    // Only the first index of a run gets its end, exclusive; the others keep 0. If observations 0
    // to 2 share a pass, passEnd is 3, 0, 0. calculateAll() jumps from run to run and so does not
    // land on the zeros.
    passEnd.assign(n, 0);
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        // Runs are formed among the polarised observations only, and not for flipping ratios,
        // which are calculated one at a time. Each candidate is compared with the first of the
        // run, whose structure factors will serve them all.
        if (!refineFlippingRatios && i < nPol)
            while (j < nPol && polmat_detail::sameStructureFactorPass(reflections[i], reflections[j]))
                ++j;
        passEnd[i] = j;
        i = j;
    }
}

// The list is taken from the first reflection, or from the first pattern when there are no
// reflections. The pointers are writable and not owned: what writePhases() stores through them is
// seen by everything that refers to the same phases. With neither source the list is empty.
template <typename S> std::vector<MagMode*> polmat<S>::modelPhases() const
{
    if (!reflections.empty()) return reflections[0].writable;
    if (!patterns.empty() && patterns[0]) return patterns[0]->phases.writable();
    return {};
}

// The number of residuals, in the order in which operator() fills them: the reflections first,
// then the residuals of each pattern that is not null. The vector handed to operator() needs this
// length, since entries that do not fit are dropped there.
template <typename S> int polmat<S>::values() const
{
    int n = static_cast<int>(reflections.size());
    for (const PowderPattern* p : patterns)
        if (p) n += static_cast<int>(p->weightedResiduals.size());
    return n;
}

// Deals out the two lists according to the flags: with flags 1, 0, 1, free values (5, 7) and the
// fixed value 2, the result is (5, 2, 7). If either list is too short the place becomes NaN, so
// that the lack shows up in the calculation and does not pass for a real 0.
template <typename S> Eigen::VectorXd polmat<S>::fullVector(const Eigen::VectorXd& x) const
{
    Eigen::VectorXd p(fitFlags.size());
    const Eigen::VectorXd empty;
    const Eigen::VectorXd& fixed = fixedParamsSource ? *fixedParamsSource : empty;
    Eigen::Index f = 0, g = 0;
    for (Eigen::Index k = 0; k < fitFlags.size(); ++k) {
        if (fitFlags(k) != 0)
            p(k) = f < x.size() ? x(f++) : std::numeric_limits<double>::quiet_NaN();
        else
            p(k) = g < fixed.size() ? fixed(g++) : std::numeric_limits<double>::quiet_NaN();
    }
    return p;
}

// Prepares everything that depends on the choice of free parameters, and has to run before
// operator() and again when that choice changes. Its main work is to move each free parameter by a
// trial step and see which entries of the full vector follow. From this come the lists that let a
// one-parameter evaluation skip patterns; with the lists empty, such an evaluation would leave all
// patterns at their old residuals.
template <typename S> void polmat<S>::createMaps()
{
    QMap<int, int> freeMap, fixedMap;
    const Eigen::VectorXd empty;
    const Eigen::VectorXd& fixed = fixedParamsSource ? *fixedParamsSource : empty;
    Eigen::VectorXd V(fitFlags.size());
    {
        int f = 0, g = 0;
        for (int w = 0; w < fitFlags.size(); ++w) {
            if (fitFlags(w) != 0) {
                V(w) = f < freeParams.size() ? freeParams(f) : 0.0;
                freeMap.insert(f++, w);
            } else {
                V(w) = g < fixed.size() ? fixed(g) : 0.0;
                fixedMap.insert(g++, w);
            }
        }
    }
    freeIndex = freeMap;
    fixedIndex = fixedMap;
    copyTies.clear();
    // Pairs without a source are left out, because the population and volume rules in
    // writePhases() supply those values. Positions beyond the flags are dropped too.
    for (const std::pair<int, int>& d :
         polmat_detail::dependentPositions(modelPhases(), refineNuclear, numDatasets, !reflections.empty()))
        if (d.second >= 0 && d.first < fitFlags.size() && d.second < fitFlags.size()) copyTies.push_back(d);
    // Values calculated under an earlier set-up must not be handed out by lastCalculatedValues().
    lastValid = false;
    allowed = polmat_detail::physicalRanges(modelPhases(), refineNuclear, numDatasets, patterns);
    // Kept so that outsideReason() can tell a value that the refinement moved from one that was
    // already out of bounds at the start.
    startFull = V;
    phasesOfParam.clear();
    patternsOfParam.clear();

    const int start = patterns.empty() ? 0 : patternParameterStart();
    QVector<int> allPatterns, allPhases;
    for (int q = 0; q < static_cast<int>(patterns.size()); ++q)
        allPatterns << q;
    const std::vector<MagMode*> phases = modelPhases();
    for (int a = 0; a < static_cast<int>(phases.size()); ++a)
        allPhases << a;

    auto name = [&](int position) { return getParameterName(phases, patterns, position, true); };
    // The part of a display name after its first blank says where the parameter belongs: "ph"
    // marks a phase and "patt" a pattern. A name without a blank is searched whole.
    auto suffix = [](const QString& n) {
        const int blank = n.indexOf(QLatin1Char(' '));
        return blank < 0 ? n : n.mid(blank + 1);
    };
    auto phaseMark = [](const QString& s) { return s.contains(QLatin1String("ph")); };
    auto patternMark = [](const QString& s) { return s.contains(QLatin1String("patt")); };

    int lastPattern = -1;
    for (int i = 0; i < freeParams.size(); ++i) {
        // R is the reference: the same constraints and ties are applied to the values before the
        // step, so an entry that a constraint alone would change does not count as reached by the
        // parameter.
        Eigen::VectorXd X = freeParams, R = V;
        apply_constraints(X, R);
        tieCopies(X, R);
        const int pos = freeIndex.value(i, 0);
        // A trial step that shows what the parameter reaches, also from 0 (where a factor would not move it).
        const double trial = std::abs(X(i)) > 0.01 ? 0.1 * X(i) : 0.001;
        X(i) += trial;
        Eigen::VectorXd P = V;
        P(pos) += trial;
        apply_constraints(X, P);
        tieCopies(X, P);
        // Constraints inside the patterns work on the pattern objects, so the trial values have to
        // be written there first. The patterns are left holding them, and are set back after the
        // loop.
        if (!patterns.empty()) {
            int scratch = 0;
            setPatternParameters(P, start, scratch);
            applyPatternConstraints(P, start);
        }
        const QString name0 = name(pos);
        const QString previous = i > 0 ? name(freeIndex.value(i - 1, 0)) : QString();
        QVector<int> phaseList, patternList;
        for (int j = 0; j < P.size(); ++j) {
            const double diff = std::abs(R(j) - P(j));
            if (!(diff > 1e-5)) continue;
            const QString nameJ = name(j);
            if (nameJ.isEmpty()) {
                // An entry without a display name cannot be classified: recalculate everything rather than
                // leave a pattern at stale values (which would give a zero derivative).
                phaseList = allPhases;
                patternList = allPatterns;
                continue;
            }
            const QString s = suffix(nameJ);
            // A parameter of a phase that names no pattern can show in each pattern containing
            // that phase, so everything is marked for recalculation.
            if (phaseMark(s) && !patternMark(s)) {
                phaseList = allPhases;
                patternList = allPatterns;
            }
            if (patternMark(s)) {
                bool ok = false;
                // The text after "patt" is a number counted from 1, so "patt3" is pattern index 2.
                const int m = s.mid(s.indexOf(QLatin1String("patt")) + 4).toInt(&ok) - 1;
                const int mm = ok ? m : -1;
                // This is the first free parameter of a further pattern. The pattern before it
                // still holds the residuals of its own last shifted parameter, so it is
                // recalculated together with the new one. For the first pattern parameter of all,
                // the step before may have shifted a phase, so all patterns are taken.
                if (nameJ == name0 && mm > lastPattern) {
                    if (lastPattern == -1) {
                        patternList = allPatterns;
                    } else {
                        if (!patternList.contains(mm - 1)) patternList << mm - 1;
                        if (!patternList.contains(mm)) patternList << mm;
                    }
                    lastPattern = mm;
                } else if (!patternList.contains(mm)) {
                    patternList << mm;
                }
                // If the parameter before this one moved a phase or a scale, the reflection
                // intensities still belong to that shifted value. Listing the phases here makes
                // operator() calculate them again, even though this parameter would not need it.
                const bool previousMark =
                    i > 0 && (phaseMark(suffix(previous)) || previous.contains(QLatin1String("scale")));
                if (phaseMark(s) || name0.contains(QLatin1String("scale")) || previousMark)
                    phaseList = allPhases;
            }
        }
        phasesOfParam[i] = phaseList;
        patternsOfParam[i] = patternList;
    }
    // The trial steps have overwritten the patterns' settings; this puts the starting values back.
    if (!patterns.empty()) {
        int scratch = 0;
        setPatternParameters(V, start, scratch);
    }
}

// Population rule for the twins or magnetic domains of one phase.
namespace {
// Makes the populations add up to 1. The independent ones are summed and the rest is shared
// equally among the derived members: of four members with 0 and 2 derived, and 0.2 and 0.3 for the
// others, each derived one gets (1 - 0.5) / 2 = 0.25. A single member gets 1. The derived values
// go into p through the callback first, because the last loop reads all populations back from p.
template <class Store>
void resolvePopulations(MagMode& phase, int phaseIndex, std::vector<Domain>& members, int first,
                        const QString& label, Eigen::VectorXd& p, Store storeDerived)
{
    const int n = static_cast<int>(members.size());
    if (n == 0) return;
    const std::vector<int> tied = derivedMembers(phase, phaseIndex, n, label);
    double sum = 0.0;
    for (int t = 1; t < n; ++t)
        if (std::find(tied.begin(), tied.end(), t) == tied.end() && first + t < p.size()) sum += p(first + t);
    const double share = (1.0 - sum) / static_cast<double>(tied.size());
    for (int t : tied)
        if (first + t < p.size()) storeDerived(first + t, share);
    for (int t = 0; t < n; ++t)
        if (first + t < p.size()) members[static_cast<size_t>(t)].population = p(first + t);
}
} // namespace

// Copies the full vector into the phases and derives what depends on it, such as populations,
// perpendicular moments and the first volume fraction. With writeBack, used by operator() alone,
// values changed on the way also go back to x or to the fixed values, so that the minimiser's
// numbers agree with the model. currentFractions takes the volume fractions of the other phases
// from the phases themselves instead of p. The phase pointers must not be null.
template <typename S>
void polmat<S>::writePhases(const std::vector<MagMode*>& phases, Eigen::VectorXd& x, Eigen::VectorXd& p,
                            bool writeBack, bool currentFractions, Collected& col) const
{
    // A position outside the vector reads as 0 and is not written, so a short vector cannot cause
    // access beyond its end.
    auto inP = [&](int q) { return q >= 0 && q < p.size(); };
    auto at = [&](int q) { return inP(q) ? p(q) : 0.0; };
    // Derived values: into p, and in the residual function also into the fixed values.
    auto derivedFixed = [&](int q, double v) {
        if (!inP(q)) return;
        p(q) = v;
        if (writeBack) storeFixed(q, v);
    };
    // Values rewritten in place: into p, and in the residual function into x or the fixed values.
    auto rewrite = [&](int q, double v) {
        if (!inP(q)) return;
        if (writeBack)
            store(x, p, q, v);
        else
            p(q) = v;
    };

    for (size_t a = 0; a < phases.size(); ++a) {
        MagMode& ph = *phases[a];
        const int o = ph.firstParameterIndex;
        if (refineNuclear) {
            int j = o;
            for (AtomInfo* site : ph.sites) {
                if (!site) continue;
                // The folding is applied to the site only; p and x keep the unfolded coordinate,
                // so the minimiser sees no jump when an atom crosses a cell boundary.
                site->position = Eigen::Vector3d(polmat_detail::foldCoordinate(at(j)),
                                                 polmat_detail::foldCoordinate(at(j + 1)),
                                                 polmat_detail::foldCoordinate(at(j + 2)));
                j += 3;
                if (site->aniso) {
                    Eigen::Matrix3d B;
                    // The six entries are stored as 11, 22, 33, 12, 13, 23 and spread over the
                    // symmetric matrix. The susceptibility tensor below uses the same order.
                    B << at(j), at(j + 3), at(j + 4), at(j + 3), at(j + 1), at(j + 5), at(j + 4), at(j + 5),
                        at(j + 2);
                    site->Baniso = B;
                    j += 6;
                } else {
                    site->B = at(j++);
                }
                site->occupancy = at(j++);
            }
            // Scale, lambda/2 and extinction are one per data set, not per phase: the reflections take
            // the first phase's (the copies of the other phases are tied to them, or unused).
            const StructuralOffsets so = structuralOffsets(ph, numDatasets);
            j = so.scaleFirst;
            std::vector<double> scales, halves;
            for (int d = 0; d < numDatasets; ++d) {
                scales.push_back(at(j++));
                halves.push_back(at(j++));
            }
            ph.scale = scales;
            ph.lambdaHalf = halves;
            Eigen::VectorXd extinction;
            if (ph.useBeckerCoppens) {
                ph.domainRadius = at(j);
                ph.mosaicSpread = at(j + 1);
                // The reflections receive the extinction model as a plain vector, so the kind of
                // distribution travels along as its third number: 1 for Lorentzian, -1 for
                // anything else.
                extinction = Eigen::Vector3d(ph.domainRadius, ph.mosaicSpread,
                                             ph.distribution == QLatin1String("Lorentzian") ? 1.0 : -1.0);
            } else if (ph.shelXtype == QLatin1String("anisotropic")) {
                extinction.resize(6);
                for (int k = 0; k < 6; ++k) {
                    ph.extinctionTensor(k) = at(j + k);
                    extinction(k) = at(j + k);
                }
            } else {
                ph.extinctionX = at(j);
                extinction = Eigen::VectorXd::Constant(1, ph.extinctionX);
            }
            if (a == 0) {
                col.scale = scales;
                col.lambdaHalf = halves;
                col.extinction = extinction;
            }
            resolvePopulations(ph, static_cast<int>(a), ph.twins, so.twinsFirst,
                               QStringLiteral("twin population%1"), p, derivedFixed);
        }

        const int mag = o + ph.nuclearParameterCount;
        if (ph.localSusceptibility && !ph.magneticSites.empty()) {
            // One field for the phase: the first site's entry (those of the other sites are tied to it).
            const double length = ph.appliedField.norm();
            // The refinement changes the length of the field and keeps its direction. A zero field
            // has no direction to scale and is left alone, which also avoids a division by zero.
            // This comes before the loop over the sites, whose moments are calculated afterwards.
            if (length > 0.0) ph.appliedField = ph.appliedField / length * at(mag + 6);
        }
        bool frameKnown = false;
        Eigen::Matrix3d F = Eigen::Matrix3d::Identity(), Finv = F; // filled on first use
        for (size_t k = 0; k < ph.magneticSites.size(); ++k) {
            AtomInfo* atom = magneticSite(ph, k);
            if (!atom) continue;
            const int b = mag + 7 * static_cast<int>(k);
            if (ph.localSusceptibility) {
                Eigen::Matrix3d chi;
                chi << at(b), at(b + 3), at(b + 4), at(b + 3), at(b + 1), at(b + 5), at(b + 4), at(b + 5),
                    at(b + 2);
                atom->localChi = chi;
                ph.calcMoment(static_cast<int>(k));
                continue;
            }
            Eigen::Vector3d R(at(b), at(b + 1), at(b + 2)), I(at(b + 3), at(b + 4), at(b + 5));
            if (ph.sphericalCoordinates && !ph.useBasisVectors) {
                R = polmat_detail::refinedSpherical(ph, R);
                I = polmat_detail::refinedSpherical(ph, I);
            }
            atom->momentReal = R;
            atom->momentImag = I;
            atom->phase = at(b + 6);
            // The moment is calculated only after the parts and the phase are stored, and the
            // lines below read the moment and the total phase that the atom then holds.
            ph.calcMoment(static_cast<int>(k));
            if (ph.useBasisVectors || !writeBack) continue;

            // Real and imaginary parts are kept perpendicular, turning the part that is not refined.
            if (!frameKnown) {
                F = cellFrame(ph);
                Finv = F.inverse();
                frameKnown = true;
            }
            // Taking the phase factor off gives the real and imaginary parts as they stand before
            // the phase is applied; it is multiplied back on when the moment is stored. F then
            // turns both parts into Cartesian vectors, where dot product and length have their
            // usual meaning.
            const Eigen::Vector3cd m0 = atom->moment * std::exp(cd(0.0, -kTwoPi * atom->totalPhase));
            Eigen::Vector3d Rc = F * m0.real(), Ic = F * m0.imag();
            if (!(Rc.norm() > 1e-6) || !(Ic.norm() > 1e-6)) continue;
            // Rounding can bring the cosine slightly beyond 1 in size, for which acos would give
            // NaN.
            const double cosine = std::max(-1.0, std::min(1.0, Rc.dot(Ic) / (Rc.norm() * Ic.norm())));
            const double theta = std::acos(cosine) / deg;
            // Parts within one degree of perpendicular are left as they are, so 89.5 degrees stays
            // and 80 is corrected. Parallel or opposite parts are skipped, because they do not
            // single out a perpendicular direction.
            if (!(theta > 0.001 && std::abs(theta - 180.0) > 0.001 && std::abs(theta - 90.0) > 1.0)) continue;
            auto isFree = [&](int q) { return q < fitFlags.size() && fitFlags(q) != 0; };
            // One free component is enough to make a part count as refined. If both parts are
            // refined, the real part stays and the imaginary one is turned; if neither is, nothing
            // is touched.
            const bool realFree = isFree(b) || isFree(b + 1) || isFree(b + 2);
            const bool imagFree = isFree(b + 3) || isFree(b + 4) || isFree(b + 5);
            if (!realFree && !imagFree) continue;
            Eigen::Vector3d& V = realFree ? Ic : Rc;
            const Eigen::Vector3d W = realFree ? Rc : Ic;
            // The double product leaves the component of V perpendicular to W. For W = (1, 0, 0)
            // and V = (1, 1, 0) it is (0, 1, 0); V is then set along it with its old length, about
            // 1.41. W is a copy, while V refers to Rc or Ic, so the assignment below changes that
            // vector itself.
            const Eigen::Vector3d perpendicular = W.cross(V.cross(W));
            if (!(perpendicular.norm() > 0.0)) continue;
            V = V.norm() * perpendicular.normalized();
            const Eigen::Vector3d Rn = Finv * Rc, In = Finv * Ic;
            atom->moment =
                (Rn.cast<cd>() + cd(0, 1) * In.cast<cd>()) * std::exp(cd(0.0, kTwoPi * atom->totalPhase));
            const Eigen::Vector3d part = realFree ? In : Rn;
            // The turned part goes back in the form in which the parameters are kept, spherical or
            // along the cell axes, into the three places of the part that was turned. Without this
            // the vector would still describe the old direction.
            const Eigen::Vector3d entries = ph.sphericalCoordinates ? ph.xyz2sph(part) : part;
            const int first = realFree ? b + 3 : b;
            for (int c = 0; c < 3; ++c)
                rewrite(first + c, entries(c));
            if (realFree)
                atom->momentImag = In;
            else
                atom->momentReal = Rn;
        }
        // The domain populations follow directly after the seven entries of each magnetic site;
        // sites that were skipped in the loop above still occupy their places.
        const int domainsFirst = mag + 7 * static_cast<int>(ph.magneticSites.size());
        resolvePopulations(ph, static_cast<int>(a), ph.magneticDomains, domainsFirst,
                           QStringLiteral("domain population%1"), p, derivedFixed);
        // A partial magnetic cell would be refined as if it were the structure: noted for the driver.
        if (!ph.genmagcell() && !partialMagneticCells.contains(static_cast<int>(a)))
            partialMagneticCells << static_cast<int>(a);

        const int vf = o + ph.totalParameterCount - ph.formFactorParameterCount - 1;
        // The fractions add up to 1: with 0.2 and 0.3 in two further phases the first gets 0.5. A
        // phase on its own keeps its entry as it stands.
        if (a == 0 && phases.size() >= 2) {
            double others = 0.0;
            for (size_t b = 1; b < phases.size(); ++b) {
                const MagMode& other = *phases[b];
                others += currentFractions ? other.volumeFraction
                                           : at(other.firstParameterIndex + other.totalParameterCount -
                                                other.formFactorParameterCount - 1);
            }
            derivedFixed(vf, 1.0 - others);
        }
        ph.volumeFraction = at(vf);

        // The form-factor entries are read in the order in which rangedPositions() walks them, so
        // a change to one needs the same change in the other. A magnetic site that cannot be found
        // takes no place.
        if (!reflections.empty() && useMultipoles) {
            int j = o + ph.totalParameterCount - ph.formFactorParameterCount;
            for (size_t k = 0; k < ph.magneticSites.size(); ++k) {
                AtomInfo* atom = magneticSite(ph, k);
                if (!atom) continue;
                Multipoles& mp = atom->multipoles.edit();
                if (mp.expansionType == QLatin1String("sum of radial integrals")) {
                    for (int r = 0; r < 3; ++r)
                        mp.radialWeights(r) = at(j++);
                } else if (mp.expansionType == QLatin1String("multipole expansion")) {
                    mp.Z(0) = at(j++);
                    mp.Cs(0, 0) = at(j++);
                    mp.Z(1) = at(j++);
                    mp.Cs(1, 0) = at(j++);
                    for (int l = 1; l <= 4; ++l) {
                        mp.Z(l + 1) = at(j++);
                        for (int m = -l; m <= l; ++m)
                            mp.Cs(m + l, l) = at(j++);
                    }
                    // Called once all exponents and coefficients of the site are stored, as
                    // buildOrbNormCs() is for the orbital model below.
                    mp.buildfromCs();
                } else if (mp.expansionType == QLatin1String("orbital expansion") &&
                           orbitalCount(mp.orbitalType) > 0) {
                    // A shell without orbitals takes no place in the layout.
                    mp.orbitalZ(0) = at(j++);
                    if (mp.orbitalType == QLatin1String("sp")) mp.orbitalZ(1) = at(j++);
                    const int n = orbitalCount(mp.orbitalType);
                    for (int r = 0; r < n; ++r) {
                        mp.orbitalCoefficients(r) = at(j++);
                        // The folded angle is also written back, so the minimiser goes on from a
                        // value near the range of -180 to 180 and does not drift through many
                        // turns. The entry is read before j moves on.
                        const double folded = polmat_detail::foldOrbitalAngle(at(j));
                        rewrite(j, folded);
                        mp.orbitalPhases(r) = folded;
                        ++j;
                    }
                    mp.buildOrbNormCs();
                }
            }
        }
    }
}

// Brings one working reflection up to date with the written phases: first scale, lambda/2 and
// extinction, then the nuclear and magnetic sums. The reflection is changed in place, and
// calculate() and calculateAll() read their results from it.
template <typename S>
void polmat<S>::structureFactors(hkl& c, bool polarised, const Collected& col) const
{
    auto entry = [](const std::vector<double>& v, int i) {
        return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : 0.0;
    };
    const bool polarisedChoice = polarised || refineFlippingRatios;
    double f = 0.0;
    if (refineNuclear) {
        // Polarisation elements and flipping ratios are quotients of intensities, in which a
        // common scale cancels; they take 1, and the lambda/2 fraction of the first data set.
        // Other observations use the entries of their own data set, or 0 if there is none.
        if (polarisedChoice) {
            c.scale = 1.0;
            f = entry(col.lambdaHalf, 0);
        } else {
            c.scale = entry(col.scale, c.dataset);
            f = entry(col.lambdaHalf, c.dataset);
        }
        c.extinctionParameters = col.extinction;
    } else if (!c.phases.empty() && c.phases[0]) {
        // When the structural part is not refined, nothing was collected, so the fraction comes
        // from the first phase as it stands. Scale and extinction then keep the values that the
        // reflection already carries.
        f = entry(c.phases[0]->lambdaHalf, polarisedChoice ? 0 : c.dataset);
    }
    // Fractions up to 1e-6 are taken as no contamination and save the extra calculation.
    if (f > 1e-6) {
        bool compute = true;
        // For a purely magnetic reflection the half-wavelength part is calculated only if the
        // indices in the first phase are whole numbers to within 1e-6. Without indices for each
        // phase, H, K and L stand in.
        if (c.magneticOnly) {
            const Eigen::Vector3d h0 =
                c.phaseIndices.empty() ? Eigen::Vector3d(c.H, c.K, c.L) : c.phaseIndices[0];
            compute = QisInteger(h0, 1e-6);
        }
        if (compute) c.calcL2contribution(f, false);
    }
    c.calcFn();
    c.calcFm();
}

// Returns the one number to compare with the observation: a flipping ratio or polarisation for a
// polarised one, otherwise the intensity, without its nuclear part for a purely magnetic
// reflection. The reflection passed in is left holding the intermediate results.
template <typename S> double polmat<S>::calculate(hkl& c, bool polarised, const Collected& col) const
{
    structureFactors(c, polarised, col);
    if (polarised) return refineFlippingRatios ? c.calcFR() : c.calcPolar();
    return c.magneticOnly ? c.magneticIntensity : c.magneticIntensity + c.nuclearIntensity;
}

// Has to follow apply_constraints(), so that the copies take the source's value after the
// constraints have acted on it. Entries that already agree are not stored again.
template <typename S> void polmat<S>::tieCopies(Eigen::VectorXd& x, Eigen::VectorXd& full) const
{
    for (const std::pair<int, int>& t : copyTies)
        if (t.first < full.size() && t.second < full.size() && full(t.first) != full(t.second))
            store(x, full, t.first, full(t.second));
}

// Fills one calculated value for each single reflection and, if asked, keeps a copy of each
// worked-out reflection. The phases must have been written before. The list of observations
// without scattering is started afresh on each call, and operator() reads it afterwards to decide
// whether the run has to stop.
template <typename S>
void polmat<S>::calculateAll(const Collected& col, Eigen::VectorXd& calculated, std::vector<hkl>* kept) const
{
    const size_t n = reflections.size();
    const size_t nPol = static_cast<size_t>(std::max(0, numObservations(0)));
    calculated.resize(static_cast<Eigen::Index>(n));
    if (kept) {
        kept->clear();
        kept->reserve(n);
    }
    // The phases as written stay unchanged through the pass (a cell regenerated by a reflection is
    // announced by calcFn): the atom tables of the nuclear sums are checked once.
    const hkl::SameModel sameModel;
    std::vector<hkl::PolarElement> elements;
    std::vector<double> values;
    // One working reflection, assigned from each observation in turn: its lists keep their storage.
    std::vector<double> intensities;
    zeroIntensityObservations.clear();
    double floor = -1; // read once the first pass has brought the cells up to date
    hkl c = n ? reflections[0] : hkl(0, 0, 0, {}, 1, Eigen::Vector3d::Zero(), 0);
    for (size_t i = 0; i < n;) {
        // An entry of 0, or a list that is too short, gives a run of one, so that the loop moves
        // forward in each round.
        const size_t end = i < passEnd.size() && passEnd[i] > i ? std::min(passEnd[i], n) : i + 1;
        c = reflections[i];
        const bool matrixElements = i < nPol && !refineFlippingRatios;
        if (!matrixElements) {
            double& value = calculated(static_cast<Eigen::Index>(i));
            value = calculate(c, i < nPol, col);
            // A flipping ratio of a reflection that scatters in neither beam state is NaN (calcFR).
            if (i < nPol && refineFlippingRatios && std::isnan(value) && !c.scattersInEitherState())
                zeroIntensityObservations.push_back(static_cast<int>(i));
            if (kept) kept->push_back(c);
            i = end;
            continue;
        }
        // The elements of one polarisation matrix (runs are made of them alone): one structure-factor
        // pass, then all elements together; only the polarisation analysis differs between them.
        structureFactors(c, true, col);
        elements.clear();
        for (size_t j = i; j < end; ++j)
            elements.push_back({reflections[j].Pin, reflections[j].Pout, reflections[j].polarisation});
        values.resize(elements.size());
        intensities.resize(elements.size());
        // The elements go in as one array and the polarisations and intensities come back in two
        // others of the same length, with index 0 standing for observation i.
        c.calcPolar(elements.data(), elements.size(), values.data(), intensities.data());
        if (floor < 0) floor = c.noScatteringBelow();
        for (size_t j = i; j < end; ++j) {
            // A reflection that scatters nothing has no polarisation: its 0/0 is undefined, not a value.
            double& value = calculated(static_cast<Eigen::Index>(j));
            value = values[j - i];
            // Written as a negated comparison so that an intensity of NaN also counts as no
            // scattering.
            if (!(intensities[j - i] > floor)) {
                value = std::numeric_limits<double>::quiet_NaN();
                zeroIntensityObservations.push_back(static_cast<int>(j));
            }
            // After the pass c still carries the polarisation setting of the run's first element.
            // Each kept copy gets the setting of its own observation, while the structure factors
            // are shared.
            if (kept) {
                c.Pin = reflections[j].Pin;
                c.Pout = reflections[j].Pout;
                c.polarisation = reflections[j].polarisation;
                kept->push_back(c);
            }
        }
        i = end;
    }
}

// One evaluation for the minimiser. It returns 0 to carry on, and -1 when a magnetic cell came out
// partial or a polarised observation has no scattering, which stops the run. Both x and the fixed
// values can be rewritten on the way by constraints, ties and derived values. The order counts:
// constraints, ties, phases, patterns, bounds, and only then the calculation.
template <typename S> int polmat<S>::operator()(Eigen::VectorXd& x, Eigen::VectorXd& fvec) const
{
    const std::vector<MagMode*> phases = modelPhases();
    Eigen::VectorXd p = fullVector(x);

    // One-parameter test: exactly one free value differs from the start of the step.
    Eigen::Index k = -1;
    double mMax = -1.0, sumSq = 0.0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        // The largest change equals the root of the summed squares only if a single value moved.
        // Changes (0, 0.1, 0) give 0.1 for both; (0.1, 0.1) give 0.1 against 0.141. On the first
        // call stepParams holds NaN, so N is NaN, k stays -1 and the test fails, which leads to a
        // full calculation.
        const double s = std::abs(x(i) - (i < stepParams.size() ? stepParams(i) : 0.0));
        sumSq += s * s;
        if (s > mMax) {
            mMax = s;
            k = i;
        }
    }
    const double N = std::sqrt(sumSq);
    const bool oneParameter = N > 1e-12 && std::abs(mMax - N) < 1e-12;

    apply_constraints(x, p);
    tieCopies(x, p);

    Collected col;
    writePhases(phases, x, p, true, false, col);

    if (!patterns.empty()) {
        int j = 0;
        for (const MagMode* ph : phases)
            j += ph->totalParameterCount;
        int scratch = 0;
        const_cast<polmat*>(this)->setPatternParameters(p, j, scratch);
        applyPatternConstraints(p, j);
    }

    // A point the model does not have: residuals the minimiser can only step back from.
    const auto undefinedPoint = [&](const QString& why) {
        undefinedWhy = why;
        // The number is large enough to be rejected as a step and small enough that its square,
        // 1e200, is still finite. The return value 0 keeps the minimiser running, and lastValid is
        // cleared because no calculated values belong to this point.
        fvec.setConstant(1e100);
        lastValid = false;
        return 0;
    };
    undefinedWhy.clear();
    // The bounds are checked on the full vector after all derived values are in it, and before the
    // costly calculation, which may not be defined outside them.
    if (const QString why = outsideReason(p); !why.isEmpty()) return undefinedPoint(why);

    calculateAll(col, lastCalculated);
    const int nPol = numObservations(0);
    if (scatteredNothing.isEmpty()) scatteredNothing = zeroIntensityObservations; // the run stops at the first
    for (size_t i = 0; i < reflections.size(); ++i) {
        const Eigen::Index ii = static_cast<Eigen::Index>(i);
        if (ii >= fvec.size()) break;
        // The residual carries the square root of the weight because the minimiser squares it.
        // With 12 observed, 10 calculated, sigma 0.5 and weights of 1 it is (12 - 10) / 0.5 = 4. A
        // missing observation or sigma gives NaN.
        const double w = static_cast<int>(i) < nPol ? weights(0) : weights(1);
        fvec(ii) =
            ii < observed.size() && ii < sigma.size()
                ? (observed(ii) - lastCalculated(ii)) / sigma(ii) * std::sqrt(w * reflections[i].weight)
                : std::numeric_limits<double>::quiet_NaN();
    }
    for (int j : zeroIntensityObservations)
        if (j < fvec.size()) fvec(j) = 0; // no NaN reaches the minimiser, which is stopped below

    QString undefined;
    for (size_t i = 0; i < reflections.size() && undefined.isEmpty(); ++i)
        if (Eigen::Index(i) < fvec.size() && !std::isfinite(fvec(Eigen::Index(i)))) {
            const hkl& r = reflections[i];
            undefined = QStringLiteral("the calculated value of (%1 %2 %3) is not a number")
                            .arg(QString::number(r.H), QString::number(r.K), QString::number(r.L));
            // The extinction correction of a negative x is not a number for a strong reflection.
            Collected without = col;
            without.extinction.setZero();
            hkl c = reflections[i];
            if ((col.extinction.array() != 0.0).any() &&
                std::isfinite(calculate(c, static_cast<int>(i) < nPol, without))) {
                const int first = phases.empty() ? 0 : structuralOffsets(*phases[0], numDatasets).extinctionFirst;
                QStringList names;
                for (Eigen::Index e = 0; e < col.extinction.size() && e < 6; ++e)
                    if (col.extinction(e) != 0.0)
                        names << QStringLiteral("%1 = %2").arg(positionName(first + int(e)))
                                     .arg(col.extinction(e));
                undefined += QStringLiteral(": its extinction correction is undefined at %1")
                                 .arg(names.join(QStringLiteral(", ")));
            }
        }

    // The pattern residuals follow those of the reflections, which is the order that values()
    // counts.
    Eigen::Index h = static_cast<Eigen::Index>(reflections.size());
    for (size_t q = 0; q < patterns.size(); ++q) {
        PowderPattern* pat = patterns[q];
        if (!pat) continue;
        // With x unchanged from the start of the step, the residuals stored in the pattern are
        // still good. The negated comparison makes a NaN count as changed. A one-parameter step
        // also skips the patterns that createMaps() did not list for that parameter.
        bool recalc = !(N < 1e-16); // NaN before the first step: nothing was evaluated yet
        if (recalc && oneParameter &&
            !patternsOfParam.value(static_cast<int>(k)).contains(static_cast<int>(q)))
            recalc = false;
        if (recalc) {
            // A step that moves reflections into or out of reach of the data makes the list again.
            const bool newList = pat->updateReflections();
            // Intensities are worked out again only when the list is new, several values moved or
            // the one parameter reaches a phase. The remaining calls follow in order, with
            // calcPattern() last.
            if (newList || !oneParameter || !phasesOfParam.value(static_cast<int>(k)).isEmpty())
                pat->calcReflections();
            pat->calcMu();
            pat->calcBackground();
            pat->calcPattern();
            if (pat->undefinedWidths > 0 && undefined.isEmpty()) {
                // The pattern's block: 45 slots per phase (U, V, W, Ig at 7 to 10), then its own values.
                int block = patternParameterStart();
                // Steps over the blocks of the patterns before this one. One with two phases and
                // three background slots takes 2 * 45 + 5 + 3 = 98 places.
                for (size_t b = 0; b < q; ++b)
                    if (patterns[b])
                        block += powderslots::kPerPhase * int(patterns[b]->phases.size()) + 5 +
                                 powderslots::backgroundSlots(*patterns[b]);
                const int first = block + powderslots::kPerPhase * pat->firstUndefinedWidthPhase;
                // A magnetic peak takes each nuclear term plus its magnetic increment, under its own
                // function.
                const bool magneticPeak = pat->firstUndefinedWidthMagnetic;
                QStringList names;
                const auto name = [&](int slot) {
                    // The magnetic increment of a width term lies 19 slots after the nuclear term,
                    // so slot 7 is listed together with slot 26. For a nuclear peak the second
                    // value is -1 and is passed over.
                    for (const int s : {slot, magneticPeak ? slot + 19 : -1})
                        if (s >= 0)
                            names << QStringLiteral("%1 = %2")
                                         .arg(positionName(first + s))
                                         .arg(first + s < p.size() ? p(first + s) : 0.0);
                };
                for (int slot = 7; slot <= 10; ++slot)
                    name(slot);
                // In time of flight eta adds to U in the variance, and X and Y make the Lorentzian width.
                if (!pat->constantWavelength)
                    for (int slot : {11, 12, 13})
                        name(slot);
                // Back-to-back exponentials: the rise and decay rates (A1 to A4) must stay above 0 too.
                const std::size_t ph = std::size_t(std::max(pat->firstUndefinedWidthPhase, 0));
                const std::vector<int>& functions = magneticPeak ? pat->peakFunctionMag : pat->peakFunction;
                const int function = ph < functions.size() ? functions[ph] : 0;
                const bool rates = !pat->constantWavelength && (function == 9 || function == 10);
                if (rates)
                    for (int slot = 15; slot <= 18; ++slot)
                        name(slot);
                // Pearson VII: the exponent eta + 100 X / 2theta + 1000 Y / 2theta^2 must stay above 1/2.
                const bool pearson = function == 6;
                if (pearson && pat->constantWavelength)
                    for (int slot : {11, 12, 13})
                        name(slot);
                undefined =
                    (pearson ? QStringLiteral(
                                   "the squared peak width is 0 or below, or the Pearson VII exponent is "
                                   "not above 1/2, at %1 reflection(s) of powder pattern %2, the first %3: "
                                   "its widths and exponent terms %4 give no peak there")
                     : rates
                         ? QStringLiteral("the squared peak width is 0 or below, or a rise or decay rate is "
                                          "not above 0, at %1 reflection(s) of powder pattern %2, the "
                                          "first %3: its widths and rates %4 give no peak there")
                         : QStringLiteral("the squared peak width is 0 or below at %1 reflection(s) of "
                                          "powder pattern %2, the first %3: its widths %4 give no peak "
                                          "there"))
                        .arg(pat->undefinedWidths)
                        .arg(q + 1)
                        .arg(magneticPeak ? pat->firstUndefinedWidth + QStringLiteral(" (a magnetic peak)")
                                          : pat->firstUndefinedWidth,
                             names.join(QStringLiteral(", ")));
            }
        }
        // Reached only if no earlier cause was found, so the first and most specific message is
        // kept.
        if (undefined.isEmpty() && !pat->weightedResiduals.allFinite()) {
            // Which of its refined values give no number is for the person to see: name them all.
            int block = patternParameterStart();
            for (size_t b = 0; b < q; ++b)
                if (patterns[b])
                    block += powderslots::kPerPhase * int(patterns[b]->phases.size()) + 5 +
                             powderslots::backgroundSlots(*patterns[b]);
            const int end = block + powderslots::kPerPhase * int(pat->phases.size()) + 5 +
                            powderslots::backgroundSlots(*pat);
            QStringList names;
            for (int pos = block; pos < end && pos < fitFlags.size() && pos < p.size(); ++pos)
                if (fitFlags(pos) != 0) names << QStringLiteral("%1 = %2").arg(positionName(pos)).arg(p(pos));
            undefined = QStringLiteral("the calculated intensity of powder pattern %1 is not a number").arg(q + 1);
            if (!names.isEmpty())
                undefined +=
                    QStringLiteral(" at its refined values %1").arg(names.join(QStringLiteral(", ")));
        }
        // The residuals are copied for skipped patterns as well, because the minimiser expects the
        // full vector each time.
        const Eigen::VectorXd& r = pat->weightedResiduals;
        for (Eigen::Index i = 0; i < r.size() && h < fvec.size(); ++i)
            fvec(h++) = r(i);
        // Le Bail extraction changes the F2 values that the next calculation starts from. It is
        // left out of one-parameter evaluations, where such a change would mix into the derivative
        // of that parameter.
        if (recalc && !oneParameter && pat->hasLeBail) {
            pat->calcIobs();
            for (size_t j = 0; j < pat->phases.size(); ++j) {
                auto extract = [&](std::vector<std::vector<PowderPattern::Reflection>>& lists,
                                   const std::vector<bool>& on, const std::vector<QString>& mode) {
                    if (j >= lists.size() || j >= on.size() || j >= mode.size() || !on[j] ||
                        mode[j] != QLatin1String("LeBail"))
                        return;
                    for (PowderPattern::Reflection& r : lists[j]) {
                        // The observed intensity contains all these factors, so dividing by them
                        // gives F2 back: 600 with a product of 12 gives 50. A product of 0, or one
                        // that is not finite, leaves the old value in place.
                        const double factors =
                            r.multiplicity * r.lorentz * r.absorption * r.prefOrientation * r.extinction;
                        // A peak centred beyond the data has no observed intensity: its value stays.
                        const bool inData = r.centreIndex >= 0 && r.centreIndex < pat->x.size();
                        if (inData && factors != 0.0 && std::isfinite(factors)) r.F2 = r.Iobs / factors;
                    }
                };
                extract(pat->nuclearReflections, pat->nuclearContribution, pat->nuclearContributionType);
                extract(pat->magneticReflections, pat->magneticContribution, pat->magneticContributionType);
            }
        }
    }
    // A partial magnetic cell or an observation without scattering takes precedence: these end the
    // run with -1, while an undefined point lets the minimiser step back and try again.
    if (!undefined.isEmpty() && partialMagneticCells.isEmpty() && zeroIntensityObservations.isEmpty())
        return undefinedPoint(undefined);
    // x is stored as it is now, after the rewriting above, together with the fixed values. Both
    // are needed to recognise the same point again in lastCalculatedValues().
    lastX = x;
    lastFixed = fixedParamsSource ? *fixedParamsSource : Eigen::VectorXd();
    lastValid = true;
    return partialMagneticCells.isEmpty() && zeroIntensityObservations.isEmpty() ? 0 : -1;
}

template <typename S> Eigen::VectorXd polmat<S>::derivativeScales() const
{
    // The size of each free value, but at least 1: 250 stays 250, while 0.02 and 0 give 1. A
    // parameter at zero thus still has a usable scale.
    return freeParams.cwiseAbs().cwiseMax(1.0);
}

// Pulls the free values in x back to the nearest physical bound. The bounds are those that
// createMaps() filled in, so without it nothing is clamped. Fixed and derived positions are passed
// over, and values that are not finite are left as they are.
template <typename S> void polmat<S>::clampToBounds(Eigen::VectorXd& x) const
{
    for (const std::pair<int, settingranges::Range>& a : allowed) {
        if (a.first < 0 || a.first >= fitFlags.size() || fitFlags(a.first) == 0) continue;
        // The number of free flags before a position is its index in x: with flags 1, 0, 1, 1,
        // position 3 is free value 2.
        const int f = static_cast<int>((fitFlags.head(a.first).array() != 0).count());
        if (f < x.size() && std::isfinite(x(f))) x(f) = std::clamp(x(f), a.second.lo, a.second.hi);
    }
}

// Tries the display name first, then the slot name within the pattern section, and at last a plain
// number counted from 1, so that a message has something to show for each position. The slot name
// needs to know where the phases end.
template <typename S> QString polmat<S>::positionName(int position) const
{
    const std::vector<MagMode*> phases = modelPhases();
    const QString name = getParameterName(phases, patterns, position, false);
    if (!name.isEmpty()) return name;
    int phaseEnd = 0;
    for (const MagMode* ph : phases)
        phaseEnd += ph ? ph->totalParameterCount : 0;
    const QString slot = powderslots::slotName(phaseEnd, patterns, position);
    return slot.isEmpty() ? QStringLiteral("parameter %1").arg(position + 1) : slot;
}

// Returns the reason why a point lies outside the physical bounds, or an empty string when it is
// acceptable. The message names the first violation found and is passed on through undefinedWhy.
template <typename S> QString polmat<S>::outsideReason(const Eigen::VectorXd& p) const
{
    // The refined values first: a derived one beyond its bound follows from them.
    for (int pass = 0; pass < 2; ++pass)
    for (const std::pair<int, settingranges::Range>& a : allowed) {
        if (a.first < 0 || a.first >= p.size()) continue;
        // The first round lets through the free positions and the second one the others, so each
        // bound is looked at once.
        if ((pass == 0) != (a.first < fitFlags.size() && fitFlags(a.first) != 0)) continue;
        const double v = p(a.first);
        // A value the refinement did not move is the person's, not the step's.
        const bool moved = (a.first < fitFlags.size() && fitFlags(a.first) != 0) || a.first >= startFull.size() ||
                           !(v == startFull(a.first));
        if (!moved || a.second.holds(v)) continue;
        const QString value = QString::number(v, 'g', 6);
        if (!std::isfinite(v)) return QStringLiteral("%1 would be %2").arg(positionName(a.first), value);
        // Lower ends such as 1e-9 merely express "above 0" and are shown as 0.
        return QStringLiteral("%1 would be %2, %3 %4")
            .arg(positionName(a.first), value, v < a.second.lo ? QStringLiteral("below") : QStringLiteral("above"))
            .arg(v < a.second.lo ? (a.second.lo < 1e-6 ? 0.0 : a.second.lo) : a.second.hi);
    }
    // The magnetic peaks of a Pearson VII function take the exponent eta + etaMag, which must stay above 1/2
    // (Gamma(m - 1/2) normalises the peak); values the refinement did not move are the person's.
    int q = patternParameterStart();
    const auto refined = [&](int k) { return k < fitFlags.size() && fitFlags(k) != 0; };
    for (const PowderPattern* pat : patterns) {
        if (!pat) continue;
        for (std::size_t j = 0; j < pat->phases.size(); ++j, q += powderslots::kPerPhase) {
            // The increment for the magnetic peaks lies 19 slots after eta. Each term alone can be
            // within its range while the sum is not: 0.8 and -0.4 give 0.4, which is reported. If
            // neither is refined, the pair is passed over.
            const int eta = q + 11, increment = q + 30;
            const bool magnetic = j < pat->magneticContribution.size() && pat->magneticContribution[j];
            if (!magnetic || j >= pat->peakFunctionMag.size() || pat->peakFunctionMag[j] != 6 ||
                increment >= p.size() || !(refined(eta) || refined(increment)))
                continue;
            const double m = p(eta) + p(increment);
            if (m > 0.5) continue;
            return QStringLiteral("%1 + %2, the exponent of the magnetic Pearson VII peaks, would be %3, not above "
                                  "1/2")
                .arg(positionName(eta), positionName(increment), QString::number(m, 'g', 6));
        }
        q += 5 + powderslots::backgroundSlots(*pat);
    }
    return QString();
}

// Calculates a single reflection, which is passed by value and so can be worked on freely. The
// phases it points to are still overwritten with the values from x. The fixed values are not
// changed. A reflection counts as polarised when its incoming polarisation is not the zero vector.
template <typename S> double polmat<S>::ycal(Eigen::VectorXd x, hkl r) const
{
    Eigen::VectorXd p = fullVector(x);
    apply_constraints(x, p);
    tieCopies(x, p);
    Collected col;
    writePhases(r.writable, x, p, false, true, col);
    const bool polarised = !(r.Pin.x() == 0.0 && r.Pin.y() == 0.0 && r.Pin.z() == 0.0);
    return calculate(r, polarised, col);
}

// Works on copies of the free and full vectors and without write-back, so neither the caller's x
// nor the fixed values change; the phases do take on the values of x0. Powder patterns are not
// calculated here.
template <typename S>
void polmat<S>::calculateAt(const Eigen::VectorXd& x0, Eigen::VectorXd& calculated,
                            std::vector<hkl>* kept) const
{
    Eigen::VectorXd x = x0, p = fullVector(x);
    apply_constraints(x, p);
    tieCopies(x, p);
    Collected col;
    writePhases(modelPhases(), x, p, false, false, col);
    calculateAll(col, calculated, kept);
}

template <typename S> Eigen::VectorXd polmat<S>::calculatedValues(const Eigen::VectorXd& x) const
{
    Eigen::VectorXd calculated;
    calculateAt(x, calculated, nullptr);
    return calculated;
}

// Returns the reflections with their structure factors, in the order of the observations; the
// calculated values themselves are dropped.
template <typename S> std::vector<hkl> polmat<S>::calculatedReflections(const Eigen::VectorXd& x) const
{
    Eigen::VectorXd calculated;
    std::vector<hkl> kept;
    calculateAt(x, calculated, &kept);
    return kept;
}

// Hands out the values of the last evaluation if they belong to exactly this x. The fixed values
// are compared too, because operator() itself can rewrite them and because they can change through
// the shared pointer. False means that the caller has to calculate, and the output is then
// untouched.
template <typename S>
bool polmat<S>::lastCalculatedValues(const Eigen::VectorXd& x, Eigen::VectorXd& values) const
{
    if (!lastValid || lastX.size() != x.size() || lastX != x) return false;
    const Eigen::VectorXd empty;
    const Eigen::VectorXd& fixed = fixedParamsSource ? *fixedParamsSource : empty;
    if (lastFixed.size() != fixed.size() || lastFixed != fixed) return false;
    values = lastCalculated;
    return true;
}

// The member templates are defined in a source file, so the compiler has to be told here which
// version to build; use with another scalar type would need its own line.
template class polmat<double>;
