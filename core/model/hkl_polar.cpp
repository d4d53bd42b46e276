// Polarisation-matrix elements, flipping ratios and the half-wavelength contamination of a reflection.
#include "hkl.h"
#include "hkl_constants.h"
#include "magmode.h"
#include "symmetry/rotmats.h"

#include <Eigen/Dense>
#include <cmath>
#include <limits>

namespace {
using cd = std::complex<double>;

cd entry(const std::vector<std::vector<cd>>& list, size_t phase, size_t twin)
{
    if (phase >= list.size() || twin >= list[phase].size()) return {0, 0};
    return list[phase][twin];
}

// Row of a per-phase magnetic matrix; rows that were never computed count as no magnetic scattering.
Eigen::Vector3cd rowOf(const std::vector<hkl::ComplexRows>& list, size_t phase, Eigen::Index row)
{
    if (phase >= list.size() || row < 0 || row >= list[phase].rows()) return Eigen::Vector3cd::Zero();
    return list[phase].row(row).transpose();
}
} // namespace

double hkl::calcPolar()
{
    const PolarElement e{Pin, Pout, polarisation};
    double value = 0, intensity = 0;
    calcPolar(&e, 1, &value, &intensity);
    // A reflection that scatters nothing has no polarisation: its quotient is rounding noise, not a value.
    return intensity > noScatteringBelow() ? value : std::numeric_limits<double>::quiet_NaN();
}

void hkl::calcPolar(const PolarElement* elements, size_t count, double* values, double* intensities)
{
    hklformula::PolarSums sums;
    // The member QM is left as the last term's interaction vector in Cartesian components.
    Eigen::Matrix3d lastFrame = Eigen::Matrix3d::Zero();
    Eigen::Vector3cd lastRow = Eigen::Vector3cd::Zero();
    bool anyTerm = false;
    // Magnetic intensity of the terms whose scattering vector lies along the vertical axis: there y and z
    // have no direction, and only a term that scatters no magnetic part keeps a value (P' = P in every frame).
    double unframed = 0;
    for (size_t i = 0; i < phases.size(); ++i) {
        const MagMode* phase = phases[i];
        if (!phase) continue;
        // Each phase's interaction vectors are in its own cell-axis frame.
        setCell(static_cast<int>(i));
        const Eigen::Matrix3d frame = cellAxisFrame();
        const size_t nd = phase->magneticDomains.size();
        for (size_t t = 0; t < phase->twins.size(); ++t) {
            const Domain& twin = phase->twins[t];
            // The laboratory frame of the measured reflection seen from the twin's own axes: the twin turns
            // the vertical axis as it turns Q. P and M are axial: a twin that inverts turns them back (z
            // reversed, y = v x x kept).
            Eigen::Vector3d x, y = Eigen::Vector3d::Zero(), z = Eigen::Vector3d::Zero();
            const bool framed = hklformula::polarisationFrame(indexToCartesian(twin.R * phaseIndices[i]),
                                                              indexToCartesian(twin.R * verticalAxis), x, y, z);
            if (!framed)
                x = indexToCartesian(twin.R * phaseIndices[i]).normalized();
            else if (twin.R.determinant() < 0)
                z = -z;
            if (t == 0) {
                xAxis = x;
                yAxis = y;
                zAxis = z;
            }
            // Cell-axis components straight to the y and z components of the polarisation frame.
            const Eigen::Vector3d gy = frame.transpose() * y, gz = frame.transpose() * z;
            auto add = [&](cd N, const Eigen::Vector3cd& row, double w) {
                const cd My = gy.x() * row.x() + gy.y() * row.y() + gy.z() * row.z();
                const cd Mz = gz.x() * row.x() + gz.y() * row.y() + gz.z() * row.z();
                sums.add(N, My, Mz, w);
                if (!framed) unframed += w * row.squaredNorm();
                lastFrame = frame;
                lastRow = row;
                anyTerm = true;
            };
            for (size_t d = 0; d < nd; ++d) {
                const Eigen::Index r = static_cast<Eigen::Index>(t * nd + d);
                const double w = phase->magneticDomains[d].population * twin.population * fractionOf(phase);
                add(entry(FN, i, t), rowOf(QMPerPhase, i, r), w);
                if (!FNHalf.empty()) add(entry(FNHalf, i, t), rowOf(QMPerPhaseHalf, i, r), w);
            }
        }
    }
    if (anyTerm) {
        const Eigen::Vector3d re = lastFrame * lastRow.real(), im = lastFrame * lastRow.imag();
        QM = Eigen::Vector3cd(cd(re.x(), im.x()), cd(re.y(), im.y()), cd(re.z(), im.z()));
    }

    if (unframed > 0 && unframed > noScatteringBelow()) {
        // Without a frame no element is defined, whatever the other terms give.
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        for (size_t e = 0; e < count; ++e) {
            values[e] = none;
            if (intensities) intensities[e] = none;
        }
        return;
    }
    // Elements with one incident polarisation share its scattered polarisation (they come in threes).
    hklformula::Scattered s;
    const Eigen::Vector3d* sFor = nullptr;
    for (size_t e = 0; e < count; ++e) {
        const PolarElement& el = elements[e];
        if (!sFor || *sFor != el.Pin) {
            s = sums.scattered(el.Pin);
            sFor = &el.Pin;
        }
        values[e] = el.efficiency * el.Pout.dot(s.polarisation) / s.intensity;
        if (intensities) intensities[e] = s.intensity;
    }
}

bool hkl::hasPolarisationFrame() const
{
    for (size_t i = 0; i < phases.size() && i < phaseIndices.size(); ++i) {
        const MagMode* phase = phases[i];
        if (!phase) continue;
        Eigen::Matrix3d direct, reciprocal;
        hklformula::cellBasis(phase->a, phase->b, phase->c, phase->alpha, phase->beta, phase->gamma, direct,
                              reciprocal);
        Eigen::Vector3d x, y, z;
        for (const Domain& twin : phase->twins)
            if (!hklformula::polarisationFrame(reciprocal * (twin.R * phaseIndices[i]),
                                               reciprocal * (twin.R * verticalAxis), x, y, z))
                return false;
    }
    return true;
}

double hkl::noScatteringBelow() const
{
    using hklconst::magneticLength;
    double bound = 0;
    for (const MagMode* phase : phases) {
        if (!phase) continue;
        double nuclear = 0, magnetic = 0;
        for (const AtomInfo* a : phase->cellAtoms)
            if (a)
                nuclear += std::abs(std::complex<double>(a->scatteringLengthRe, a->scatteringLengthIm)) *
                           std::fabs(a->occupancy);
        for (const std::vector<AtomInfo*>& list : phase->magneticCellAtoms) {
            double m = 0;
            for (const AtomInfo* a : list)
                if (a) m += magneticLength * a->moment.norm() * std::fabs(a->occupancy);
            magnetic = std::max(magnetic, m);
        }
        const double amplitude = nuclear + magnetic;
        bound += std::fabs(fractionOf(phase)) * amplitude * amplitude;
    }
    return 1e-20 * bound;
}

bool hkl::scattersInEitherState() const
{
    return std::max(intensityPlus, intensityMinus) > noScatteringBelow();
}

double hkl::calcFR()
{
    intensityPlus = intensityMinus = 0;
    if (phases.empty()) return 1.0;
    bool evaluated = false;
    const double P = beamPolarisation;
    double Ip = 0, Im = 0;
    for (size_t i = 0; i < phases.size(); ++i) {
        const MagMode* phase = phases[i];
        if (!phase) continue;
        if (phase->propagationVector.norm() > 1e-5 || phaseTypes[i] != 2) continue;
        evaluated = true;
        // Geometry, Bragg angle and frame of this phase (they differ between phases of different cells).
        setCell(static_cast<int>(i));
        const Eigen::Matrix3d frame = cellAxisFrame();
        // Phases scatter incoherently into the same reflection: each in proportion to its volume.
        const double f = fractionOf(phase);
        const size_t nd = phase->magneticDomains.size();
        const bool magnetic = !phase->magneticSites.empty();
        for (size_t t = 0; t < phase->twins.size(); ++t) {
            const Domain& twin = phase->twins[t];
            const Eigen::Vector3d Ht = twin.R * phaseIndices[i];
            const Eigen::Vector3d Qc = indexToCartesian(Ht);
            const Eigen::Vector3d Qhat =
                Qc.norm() > 0 ? Eigen::Vector3d(Qc.normalized()) : Eigen::Vector3d::Zero();
            // The field along the vertical axis seen from the twin's own axes (axial: an inverting twin
            // reverses it).
            const Eigen::Vector3d v = indexToCartesian(twin.R * verticalAxis).normalized();
            const Eigen::Vector3d z = twin.R.determinant() < 0 ? Eigen::Vector3d(-v) : v;
            if (t == 0) zAxis = z;
            const double sinA = Qhat.norm() > 1e-6 ? Qhat.cross(z).norm() : 0.0;
            const double cos2 = 1 - sinA * sinA;

            // One pass at the main wavelength and, when computed, one at half of it.
            auto pass = [&](bool half) {
                const double weight = half ? halfWavelengthFraction : 1.0;
                const double savedLambda = wavelength, savedTheta = theta;
                if (half) {
                    wavelength = savedLambda / 2;
                    theta = static_cast<Eigen::Index>(i) < thetasHalf.size()
                                ? thetasHalf[static_cast<Eigen::Index>(i)]
                                : theta;
                }
                const auto extinction = [&](double F2) { return calcExtinctionCorrection(Ht, F2); };
                if (!magnetic) {
                    // The Schwinger amplitude scatters like a magnetic one along the normal to the
                    // scattering plane, taken as the field.
                    const cd N = entry(half ? FNRawHalf : FNRaw, i, t);
                    const cd E = entry(half ? FERawHalf : FERaw, i, t);
                    const Eigen::Vector2d term =
                        hklformula::flippingTerm(N, E * z.cast<cd>(), z, P, 0.0, extinction);
                    const double w = twin.population * f * weight;
                    Ip += w * term[0];
                    Im += w * term[1];
                } else {
                    for (size_t d = 0; d < nd; ++d) {
                        const Eigen::Index r = static_cast<Eigen::Index>(t * nd + d);
                        const cd N = entry(half ? FNRawHalf : FNRaw, i, t);
                        // The field direction and M in one (Cartesian) frame.
                        const Eigen::Vector3cd M =
                            frame.cast<cd>() * rowOf(half ? QMRawPerPhaseHalf : QMRawPerPhase, i, r);
                        const Eigen::Vector2d term =
                            hklformula::flippingTerm(N, M, z, P, M.squaredNorm() * cos2, extinction);
                        const double w = twin.population * phase->magneticDomains[d].population * f * weight;
                        Ip += w * term[0];
                        Im += w * term[1];
                    }
                }
                wavelength = savedLambda;
                theta = savedTheta;
            };
            pass(false);
            const bool haveHalf = magnetic ? !FNRawHalf.empty() : (!FNRawHalf.empty() && !FERawHalf.empty());
            if (haveHalf) pass(true);
        }
    }
    intensityPlus = Ip;
    intensityMinus = Im;
    if (!evaluated) return 1.0;
    // A reflection that scatters nothing in either state has no flipping ratio: the quotient of two
    // intensities of rounding noise is not a value.
    if (!scattersInEitherState()) return std::numeric_limits<double>::quiet_NaN();
    return Ip / Im;
}

void hkl::calcL2contribution(double fraction, bool schwinger)
{
    const std::vector<Eigen::Vector3d> savedIndices = phaseIndices;
    const std::vector<int> savedTypes = phaseTypes;
    const Eigen::VectorXd savedThetas = thetas, savedD = dValues;
    const double savedLambda = wavelength, savedScale = scale;
    const Eigen::Index n = static_cast<Eigen::Index>(phases.size());
    thetas = dValues = thetasHalf = dValuesHalf = Eigen::VectorXd::Zero(n);
    nuclearIntensityHalf = schwingerIntensityHalf = magneticIntensityHalf = 0;
    halfWavelengthFraction = fraction;

    for (size_t p = 0; p < phases.size(); ++p) {
        const Eigen::Vector3d h2 = 2 * savedIndices[p];
        phaseIndices[p] = h2;
        if (QisInteger(h2, 1e-6) && phases[p])
            phaseTypes[p] =
                phases[p]->isForbiddenDueCentering(makeInt(h2.x()), makeInt(h2.y()), makeInt(h2.z())) ? 2 : 1;
        else
            phaseTypes[p] = 2;
    }
    wavelength = savedLambda / 2;
    scale = savedScale * fraction;
    calcFn();
    FNHalf = FN;
    FNRawHalf = FNRaw;
    nuclearIntensityHalf = nuclearIntensity;
    thetasHalf = thetas;
    dValuesHalf = dValues;
    if (schwinger) {
        calcFe();
        FEHalf = FE;
        FERawHalf = FERaw;
        schwingerIntensityHalf = schwingerIntensity;
    }
    for (size_t p = 0; p < phases.size(); ++p) {
        const MagMode* phase = phases[p];
        Eigen::Vector3d kv = Eigen::Vector3d::Constant(1);
        if (phase && kIndex >= 0 && static_cast<size_t>(kIndex) < phase->propagationVectorStar.size())
            kv = phase->propagationVectorStar[static_cast<size_t>(kIndex)];
        const bool zeroArm = kv.x() == 0 && kv.y() == 0 && kv.z() == 0;
        phaseTypes[p] = (QisInteger(phaseIndices[p], 1e-6) && zeroArm) ? 2 : 1;
    }
    calcFm();
    magneticIntensityHalf = magneticIntensity;
    QMPerPhaseHalf = QMPerPhase;
    FMPerPhaseHalf = FMPerPhase;
    QMRawPerPhaseHalf = QMRawPerPhase;
    FMRawPerPhaseHalf = FMRawPerPhase;

    phaseIndices = savedIndices;
    phaseTypes = savedTypes;
    thetas = savedThetas;
    dValues = savedD;
    // Restored from the saved values rather than undone by division: a zero fraction must not leave a
    // scale that is not a number.
    wavelength = savedLambda;
    scale = savedScale;
}
