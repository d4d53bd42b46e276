// Nuclear (neutron or X-ray) and Schwinger structure factors of every phase and twin.
#include "atominfo.h"
#include "hkl.h"
#include "hkl_constants.h"
#include "hkl_sums.h"
#include "magmode.h"
#include "symmetry/rotmats.h"

#include <cmath>

namespace {
using hklconst::deg;

// One entry per phase, each emptied; the inner lists keep their storage from the last reflection.
void resetPerPhase(std::vector<std::vector<hkl::cd>>& list, size_t phases)
{
    // The calculations below append one value per twin, so an inner list must start empty for its
    // index j to match the twin's; a null phase simply keeps an empty list.
    list.resize(phases);
    for (auto& entry : list)
        entry.clear();
}

bool isZero(const Eigen::Vector3d& v)
{
    // The comparison is exact: a propagation vector with one component of 1e-9 is not zero, and
    // calcFe then leaves its phase out unless the phase type is 1.
    return v.x() == 0 && v.y() == 0 && v.z() == 0;
}

// The cell volume the absorption sum is divided by; the phase's own value until its metric was computed.
double phaseVolume(const MagMode* phase, double fallback)
{
    return phase->volume > 0 ? phase->volume : fallback;
}
} // namespace

hkl::SameModel::SameModel()
{
    hklsum::enterSameModel();
}

hkl::SameModel::~SameModel()
{
    hklsum::leaveSameModel();
}

// Both indices are tested for being negative before they are cast, since a negative int would
// become a huge size_t. An index out of range or a null entry gives a zero form factor.
hkl::cd hkl::calcxrayff(int n, int i)
{
    const MagMode* phase =
        (n >= 0 && static_cast<size_t>(n) < phases.size()) ? phases[static_cast<size_t>(n)] : nullptr;
    if (!phase || i < 0 || static_cast<size_t>(i) >= phase->cellAtoms.size() ||
        !phase->cellAtoms[static_cast<size_t>(i)])
        return {0, 0};
    const AtomInfo& atom = *phase->cellAtoms[static_cast<size_t>(i)];
    // Both values are members, so the Bragg angle must already belong to the phase asked for. With
    // theta = 30 and wavelength = 1, s is 0.5 and s2 is 0.25, and a coefficient b of 4 damps its
    // term by exp(-1).
    const double s = std::sin(theta * deg) / wavelength;
    const double s2 = s * s;
    const auto& x = atom.xrayCoefficients; // a1..a4, b1..b4, c
    double f0 = x[8];
    for (int j = 0; j < 4; ++j)
        f0 += x[j] * std::exp(-x[j + 4] * s2);
    if (radiation != QLatin1String("xray")) return {f0, 0};
    // The limits are strict and tested from the shortest wavelength up: 0.71 gives pair 3, 1.54
    // gives pair 2, exactly 1.45 also gives pair 2, and anything from 2.19 upwards keeps pair 0.
    int pair = 0;
    if (wavelength < 0.61)
        pair = 4;
    else if (wavelength < 1.45)
        pair = 3;
    else if (wavelength < 1.84)
        pair = 2;
    else if (wavelength < 2.19)
        pair = 1;
    // An element without the five tabulated pairs has no dispersion correction.
    const cd disp = pair < atom.anomalousDispersion->size() ? atom.anomalousDispersion[pair] : cd(0, 0);
    return {f0 + disp.real(), disp.imag()};
}

Eigen::Matrix3d hklformula::generatingRotation(const MagMode& phase, const AtomInfo& site,
                                               const AtomInfo& atom)
{
    const Eigen::Matrix3d stored = multipoleRotation(atom);
    // An identity counts as "not recorded", so an atom whose rotation really is the identity goes
    // through the search as well.
    if (!stored.isIdentity(1e-12)) return stored;
    // No rotation recorded on the atom: the operation of the phase that carries the site onto the atom.
    for (const Symmetry_operator& op : phase.operators) {
        // Whole lattice translations are removed before the distance is taken: a difference of
        // 0.99999 becomes -0.00001 and still matches.
        Eigen::Vector3d d = op.rotation * site.position + op.translation - atom.position;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        // The first match wins, so where several operations carry the site onto the same atom, the
        // order of the phase's operators decides which rotation is returned.
        if (d.norm() < 1e-4) return op.rotation;
    }
    return stored;
}

namespace {
bool twinSelected(const hkl& r, size_t j, double population)
{
    if (j > 0 && r.firstTwinOnly) return false;
    // A twin with next to no population is dropped, except the first one under firstTwinOnly,
    // which is then weighted 1 whatever its population.
    if (std::fabs(population) < 1e-6 && (j > 0 || !r.firstTwinOnly)) return false;
    return true;
}
} // namespace

void hkl::calcFn()
{
    // The sum starts from the half-wavelength part. calcL2contribution zeroes that part before its
    // own call here, so the contamination is not counted twice.
    nuclearIntensity = nuclearIntensityHalf;
    resetPerPhase(FN, phases.size());
    resetPerPhase(FNRaw, phases.size());
    if (regenerateCells && !writable.empty()) {
        for (MagMode* phase : writable)
            if (phase) phase->gencell();
        hklsum::modelChanged();
    }
    if (updateAbsorption)
        for (MagMode* phase : writable)
            if (phase) phase->calcMu(wavelength);
    // This sum over the phases has to be complete before the main loop, because the attenuation of
    // every term uses the total.
    mu = 0;
    if (phases.empty()) return;
    for (size_t n = 0; n < phases.size(); ++n) {
        if (n > 0 && firstPhaseOnly) continue;
        const MagMode* phase = phases[n];
        if (!phase) continue;
        if (!(phase->volume > 0)) setCell(static_cast<int>(n)); // the fallback volume
        mu += fractionOf(phase) * phase->linearAbsorption / phaseVolume(phase, volume) / 10.0;
    }
    const bool neutron = radiation == QLatin1String("neutron");
    const bool xray = radiation == QLatin1String("xray");
    for (size_t n = 0; n < phases.size(); ++n) {
        const MagMode* phase = phases[n];
        if (!phase) continue;
        // Sets the cell and Bragg angle of this phase; the theta read below depends on it.
        setCell(static_cast<int>(n));
        const size_t nt = phase->twins.size();
        const Eigen::Vector3d hv = phaseIndices[n];
        const double f = fractionOf(phase);
        // Only a phase of no volume is left out: a refinement's difference step of a fraction at 0 (or of the
        // first phase's fraction derived from one at 1) is far below any cut-off, and must feel the phase.
        const bool skip =
            (phaseTypes[n] != 1 && !QisInteger(hv, 1e-6)) || f == 0.0 || (n > 0 && firstPhaseOnly);
        // Zeros are stored for each twin, so the lists stay indexable by twin. Indices of (0.5, 0,
        // 0) end here unless the phase type is 1, which bypasses the integer test.
        if (skip) {
            FN[n].assign(nt, cd(0, 0));
            FNRaw[n].assign(nt, cd(0, 0));
            continue;
        }
        const hklsum::Reflection sums{xray ? hklsum::Weight::Xray : hklsum::Weight::Neutron,
                                      std::sin(theta * deg) / wavelength, wavelength, phase->overallB,
                                      atomicDisplacement};
        hklsum::Table* table = nullptr; // made on the first twin that needs it
        for (size_t j = 0; j < nt; ++j) {
            const Domain& twin = phase->twins[j];
            if (!twinSelected(*this, j, twin.population)) {
                FN[n].push_back(0);
                FNRaw[n].push_back(0);
                continue;
            }
            const Eigen::Vector3d hp = twin.R * hv;
            cd F(0, 0);
            // Any other radiation scatters nothing.
            if ((neutron || xray) && QisInteger(hp, phase->twinTolerance)) {
                if (!table) table = &hklsum::tableOf(*phase, xray, atomicDisplacement);
                F = hklsum::structureFactor(*table, hp, sums);
            }
            // Kept without scale or extinction, since calcFR applies extinction itself and
            // calcSignedFn sums these raw amplitudes.
            FNRaw[n].push_back(F);
            const double y = calcExtinctionCorrection(hp, std::norm(F));
            // Scale and extinction are factors of intensity, hence the roots: F = 3 + 4i with
            // scale 2 and y = 0.9 gives |Fc|^2 = 2 * 0.9 * 25 = 45.
            const cd Fc = F * std::sqrt(scale) * std::sqrt(y);
            FN[n].push_back(Fc);
            // A fraction of 0.8 and a population of 0.3 weigh 0.24; with firstTwinOnly alone the
            // weight is 0.8, and with both switches it is 1.
            const double w = (firstPhaseOnly ? 1.0 : f) * (firstTwinOnly ? 1.0 : twin.population);
            double term = w * std::norm(Fc);
            // Only the intensity is attenuated; the amplitude stored in FN is not.
            if (applyAbsorption) term *= std::exp(-mu * Tbar);
            nuclearIntensity += term;
        }
    }
}

void hkl::calcFe()
{
    schwingerSumF = 0;
    schwingerIntensity = schwingerIntensityHalf;
    resetPerPhase(FE, phases.size());
    resetPerPhase(FERaw, phases.size());
    const bool xray = radiation == QLatin1String("xray");
    for (size_t n = 0; n < phases.size(); ++n) {
        const MagMode* phase = phases[n];
        if (!phase) continue;
        setCell(static_cast<int>(n));
        const size_t nt = phase->twins.size();
        const double f = fractionOf(phase);
        // Unlike calcFn, this tests the propagation vector and not the indices for being integer.
        const bool skip = (phaseTypes[n] != 1 && !isZero(phase->propagationVector)) || f == 0.0 ||
                          (n > 0 && firstPhaseOnly);
        if (skip) {
            FE[n].assign(nt, cd(0, 0));
            FERaw[n].assign(nt, cd(0, 0));
            continue;
        }
        const Eigen::Vector3d hv = phaseIndices[n];
        // Dispersion enters the screening only for X-ray radiation (as in calcxrayff).
        const hklsum::Reflection sums{xray ? hklsum::Weight::SchwingerXray : hklsum::Weight::Schwinger,
                                      std::sin(theta * deg) / wavelength, wavelength, phase->overallB,
                                      atomicDisplacement};
        hklsum::Table* table = nullptr;
        const double t = phase->twinTolerance;
        for (size_t j = 0; j < nt; ++j) {
            const Domain& twin = phase->twins[j];
            if (!twinSelected(*this, j, twin.population)) {
                FE[n].push_back(0);
                FERaw[n].push_back(0);
                continue;
            }
            const Eigen::Vector3d hp = twin.R * hv;
            // Each index is rounded to the grid of step t and must then lie closer than t to a
            // whole number. With t = 0.05, 1.98 snaps to 2.0 and passes, while 1.9 stays 0.1 away
            // and fails. A tolerance of zero accepts nothing and also avoids dividing by it.
            bool integral = t > 0;
            for (int c3 = 0; c3 < 3 && integral; ++c3) {
                const double x = hp[c3];
                integral = std::fabs(std::round(x / t) * t - std::round(x)) < t;
            }
            cd F(0, 0);
            if (integral) {
                if (!table) table = &hklsum::tableOf(*phase, true, atomicDisplacement);
                F = hklsum::structureFactor(*table, hp, sums);
            }
            // The factor is purely imaginary, turning the phase by a quarter, and grows as the
            // angle shrinks; at theta = 45 it is -1.4699e-4 i.
            const cd FEv = F * cd(0, -1.4699e-4 / std::tan(theta * deg));
            FERaw[n].push_back(FEv);
            const double y = calcExtinctionCorrection(hp, std::norm(FEv));
            const cd Fc = FEv * std::sqrt(scale) * std::sqrt(y);
            FE[n].push_back(Fc);
            // This sum of moduli carries no fraction or population weight, unlike the intensity
            // below.
            schwingerSumF += std::abs(Fc);
            const double w = (firstPhaseOnly ? 1.0 : f) * (firstTwinOnly ? 1.0 : twin.population);
            schwingerIntensity += w * std::norm(Fc);
        }
    }
}

hkl::cd hkl::calcSignedFn() const
{
    // Amplitudes are added with their phases, so contributions can cancel. The weight is a root so
    // that a lone twin's square is population * fraction * |F|^2. It reads what the last calcFn
    // stored and gives 0 if nothing was.
    cd sum(0, 0);
    for (size_t n = 0; n < phases.size() && n < FNRaw.size(); ++n) {
        const MagMode* phase = phases[n];
        if (!phase) continue;
        for (size_t j = 0; j < phase->twins.size() && j < FNRaw[n].size(); ++j)
            sum += std::sqrt(phase->twins[j].population * fractionOf(phase)) * FNRaw[n][j];
    }
    return sum;
}
