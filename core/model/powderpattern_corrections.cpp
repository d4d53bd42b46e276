// Intensity corrections (Lorentz-polarisation, absorption, extinction, preferred orientation), the sample's
// absorption coefficients and the phase-model look-ups the pattern needs.

#include "errorpos.h"
#include "hkl_constants.h"
#include "magmode.h"
#include "powderpattern.h"
#include "symmetry/rotmats.h"
#include "symmetry/symmetry_operator.h"

#include <algorithm>
#include <cmath>

namespace {
using hklconst::deg;
using hklconst::pi;

bool secondWavelength(const QString& suffix)
{
    return suffix == QString::fromUtf8(" \u03bb2") || suffix == QString::fromUtf8("+ \u03bb2") ||
           suffix == QString::fromUtf8("- \u03bb2");
}

// Sabine's Laue extinction factor e^-x (I0(x) + I1(x)) of a mosaic block. Below 50 the power series
// Σ (x/2)^m / (⌊m/2⌋! ⌈m/2⌉!) (all terms positive, no cancellation); above it the asymptotic series of
// e^-x I0 and e^-x I1, whose terms there fall below 1e-16 well before they would grow.
double laueExtinction(double x)
{
    if (!(x > 0.0)) return 1.0;
    if (x < 50.0) {
        const double h = x / 2.0;
        double term = 1.0, sum = 1.0;
        for (int m = 1; m < 400; ++m) {
            term *= h / double((m + 1) / 2); // the factorial that grows at this step
            sum += term;
            if (term < 1e-17 * sum) break;
        }
        return std::exp(-x) * sum;
    }
    double s0 = 0.0, s1 = 0.0, t0 = 1.0, t1 = 1.0;
    for (int k = 0; k < 30; ++k) {
        s0 += t0;
        s1 += t1;
        const double odd = double((2 * k + 1) * (2 * k + 1));
        t0 *= -(0.0 - odd) / (double(k + 1) * 8.0 * x);
        t1 *= -(4.0 - odd) / (double(k + 1) * 8.0 * x);
        if (std::fabs(t0) + std::fabs(t1) < 1e-17) break;
    }
    return (s0 + s1) / std::sqrt(2.0 * pi * x);
}

double cylinderTransmission(double muR, double s)
{
    return std::exp(-(1.7133 - 0.0368 * s * s) * muR + (0.0927 + 0.375 * s * s) * muR * muR);
}
} // namespace

double PowderPattern::getLorCorr(const Reflection& r, double P) const
{
    const double th = P / 2.0 * deg, tt = P * deg;
    if (source == "neutron") {
        if (constantWavelength) return 1.0 / (std::sin(th) * std::sin(tt));
        return std::pow(r.d, 4) * std::sin(twoThetaM / 2.0 * deg);
    }
    const double cm = std::cos(twoThetaM * deg), c2 = std::cos(tt);
    return (1.0 - K + K * cm * cm * c2 * c2) / (std::sin(th) * std::sin(tt));
}

double PowderPattern::getAbsCorr(const Reflection& r, int phase, double P) const
{
    if (source != "neutron") return 1.0;
    if (constantWavelength) {
        const double s = std::sin(P / 2.0 * deg);
        const double m = secondWavelength(r.suffix) ? mu2 : mu;
        return cylinderTransmission(m * sampleRadius, s);
    }
    const int model = std::size_t(phase) < absModel.size() && phase >= 0 ? absModel[phase] : -1;
    const double p1 = std::size_t(phase) < abs1.size() && phase >= 0 ? abs1[phase] : 0.0;
    const double p2 = std::size_t(phase) < abs2.size() && phase >= 0 ? abs2[phase] : 0.0;
    const double lam = r.lambda;
    const double s = std::sin(twoThetaM / 2.0 * deg);
    switch (model) {
    case 0: {
        const double xa = p1 * lam + p2;
        if (xa > 0.001) return (1.0 - std::exp(-2.0 * xa)) / (2.0 * xa);
        return 1.0 - xa * (1.0 - 2.0 * xa / 3.0);
    }
    case 1:
        return cylinderTransmission(p1 * lam, s);
    case 2:
        return std::exp(-p1 * lam);
    case 3: {
        const double xa = p1 * lam;
        const double s2 = s * s, s4 = s2 * s2, s6 = s4 * s2, s8 = s4 * s4;
        if (xa < 3.0) {
            const double T1 =
                (25.99978 - 0.01911 * std::sqrt(s)) * std::exp(-0.024514 * s2) + 0.109561 * s - 26.0456;
            const double T2 =
                -0.02489 - 0.39499 * s2 + 1.219077 * s2 * s - 1.31268 * s4 + 0.871081 * s4 * s - 0.2327 * s6;
            const double T3 = 0.003045 + 0.018167 * s2 - 0.03305 * s4;
            return std::exp(-1.697653 * xa - T1 * xa * xa - T2 * xa * xa * xa - T3 * xa * xa * xa * xa);
        }
        const double U1 = 1.433902 + 11.07504 * s2 - 8.77629 * s4 + 10.02088 * s6 - 3.36778 * s8;
        const double U2 = (0.013869 - 0.01249 * s2) * std::exp(3.27094 * s2) +
                          (0.337894 + 13.77317 * s2) / std::pow(1.0 + 11.53544 * s2, 1.555039);
        const double U3 = 1.933433 / std::pow(1.0 + 23.12967 * s2, 1.686715) - 0.13576 * s + 1.163198;
        const double U4 = 0.044365 - 0.04259 / std::pow(1.0 + 0.41051 * s2, 148.4202);
        return ((U1 - U4) / std::pow(1.0 + U2 * (xa - 3.0), U3) + U4) / 100.0;
    }
    default:
        return 1.0;
    }
}

double PowderPattern::getExtCorr(const Reflection& r, int phase) const
{
    const double e = phase >= 0 && std::size_t(phase) < ext.size() ? ext[phase] : 0.0;
    if (constantWavelength || !(e > 0.0)) return 1.0; // a derivative step from 0 must see the correction
    const double vi = phaseVolumeFraction(phase);
    const double lv = r.lambda / r.volume;
    const double xe = e * (r.F2 / (scale * vi)) * lv * lv;
    const double EB = 1.0 / std::sqrt(1.0 + xe);
    // The exact Laue form rather than its two truncated series, which leave a step of 0.019 where they meet
    // at x = 1.
    const double EL = laueExtinction(xe);
    const double thB = twoThetaM / 2.0 * deg;
    const double c = std::cos(thB), s = std::sin(thB);
    return EL * c * c + EB * s * s;
}

double PowderPattern::getPrefCorr(const Reflection& r, int phase, const Eigen::Vector3d& n) const
{
    if (phase < 0 || std::size_t(phase) >= prefFunction.size()) return 1.0;
    const int fn = prefFunction[phase];
    if (fn != 0 && fn != 1) return 1.0;
    auto at = [&](const std::vector<double>& vec) {
        return std::size_t(phase) < vec.size() ? vec[phase] : 0.0;
    };
    double p1 = at(P1), p2 = at(P2);
    Eigen::Vector3d H(r.h, r.k, r.l);
    if (r.type != 1) {
        p1 += at(P1mag);
        p2 += at(P2mag);
        const Eigen::Vector3d q = phasePropagationVector(phase);
        H = r.type == 0 ? Eigen::Vector3d(H - q) : Eigen::Vector3d(H + q);
    }
    // No texture only at exactly the values that give 1: a derivative step from them must see the factor.
    if (fn == 0 && (p1 == 0.0 || p2 == 1.0)) return 1.0;
    if (fn == 1 && (p1 == 1.0 || p2 == 1.0)) return 1.0;
    const Eigen::Vector3d Hc = cartesian(phase, H);
    // The exponential takes the acute angle between the scattering vector and the direction (Rietveld 1969):
    // a crystallite's planes have no sign, so H and -H are one angle for both functions.
    auto factor = [&](const Eigen::Vector3d& Gc) {
        const double ca = std::clamp(Gc.dot(n) / Gc.norm(), -1.0, 1.0);
        if (fn == 0) {
            const double al = std::acos(std::fabs(ca));
            return std::exp(-p1 * al * al);
        }
        return std::pow(p1 * p1 * ca * ca + (1.0 - ca * ca) / p1, -1.5);
    };
    // A satellite's family is ±H, one angle.
    if (r.type != 1 || std::size_t(phase) >= phases.size() || !phases[phase]) return p2 + (1.0 - p2) * factor(Hc);
    // The listed reflection stands for its whole family, whose members lie at different angles to the
    // direction: the factor is their mean (Dollase 1986; the same holds for the exponential). Friedel mates
    // share an angle and are not added; members the pattern's cell moves to another d are another
    // reflection's.
    std::vector<Eigen::Vector3d> members{H};
    for (const Symmetry_operator* op : phases[phase]->activeOperators()) {
        const Eigen::Vector3d m = op->rotation.inverse().transpose() * H;
        bool seen = false;
        for (const Eigen::Vector3d& e : members)
            seen = seen || (e - m).norm() < 1e-6 || (e + m).norm() < 1e-6;
        if (!seen) members.push_back(m);
    }
    const double length = Hc.norm();
    double sum = 0.0;
    int count = 0;
    for (const Eigen::Vector3d& m : members) {
        const Eigen::Vector3d Mc = cartesian(phase, m);
        if (std::fabs(Mc.norm() - length) > 1e-9 * length) continue;
        sum += factor(Mc);
        ++count;
    }
    return p2 + (1.0 - p2) * sum / count;
}

void PowderPattern::calcMu()
{
    mu = mu2 = 0.0;
    for (std::size_t p = 0; p < phases.size(); ++p) {
        const MagMode* ph = phases[p];
        if (!ph || p >= a.size() || p >= gamma.size()) continue;
        // The pattern's own lattice of the phase; the phase keeps its cell.
        const double V = MagMode::volumeOf(a[p], b[p], c[p], alpha[p], beta[p], gamma[p]);
        double S1v = 0.0, S2v = 0.0;
        for (const AtomInfo* atom : ph->cellAtoms) {
            if (!atom) continue;
            const bool hydrogen = atom->label == "H" || atom->label == "1H";
            const double inc1 = hydrogen ? 20.6 + 19.2 * lambda : atom->sigmaInc;
            const double inc2 = hydrogen ? 20.6 + 19.2 * lambda2 : atom->sigmaInc;
            S1v += atom->occupancy * (atom->sigmaAbs * lambda / 1.798197 + inc1);
            S2v += atom->occupancy * (atom->sigmaAbs * lambda2 / 1.798197 + inc2);
        }
        mu += ph->volumeFraction * S1v / V / 10.0;
        mu2 += ph->volumeFraction * S2v / V / 10.0;
    }
}

Eigen::Vector3d PowderPattern::cartesian(int phase, const Eigen::Vector3d& hkl) const
{
    if (phase < 0 || std::size_t(phase) >= phases.size() || !phases[phase]) return Eigen::Vector3d::Zero();
    const auto& rv = phases[phase]->reciprocalBasisVectors;
    return hkl(0) * rv[0] + hkl(1) * rv[1] + hkl(2) * rv[2];
}

double PowderPattern::phaseVolumeFraction(int phase) const
{
    if (phase < 0 || std::size_t(phase) >= phases.size() || !phases[phase]) return 1.0;
    return phases[phase]->volumeFraction;
}

Eigen::Vector3d PowderPattern::phasePropagationVector(int phase) const
{
    if (phase < 0 || std::size_t(phase) >= phases.size() || !phases[phase]) return Eigen::Vector3d::Zero();
    return phases[phase]->propagationVector;
}

// Fit parameter order: every phase block, then one group of pattern parameters per phase, then the
// pattern's own parameters (lambda, delta0, deltaX, deltaY, scale, ...).
int PowderPattern::latticeRecordIndex(int p) const
{
    int sum = 0;
    for (const MagMode* ph : phases)
        sum += ph ? ph->totalParameterCount : 0;
    const int flags = std::size_t(p) < phaseFlags.size() ? int(phaseFlags[p].size()) : 0;
    return sum + p * flags;
}

int PowderPattern::scaleRecordIndex() const
{
    int sum = 0;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        sum += phases[i] ? phases[i]->totalParameterCount : 0;
        sum += i < phaseFlags.size() ? int(phaseFlags[i].size()) : 0;
    }
    return sum + 4;
}

int PowderPattern::volumeFractionRecordIndex(int i) const
{
    const MagMode* ph = phases[i];
    if (!ph) return 0;
    // The volume fraction closes the phase's moment and structural parameters; form-factor parameters follow.
    return ph->firstParameterIndex + (ph->totalParameterCount - ph->formFactorParameterCount) - 1;
}

QString PowderPattern::phaseCrystalSystem(int p) const
{
    if (p < 0 || std::size_t(p) >= phases.size() || !phases[p]) return QString();
    return phases[p]->crystalSystem;
}

double PowderPattern::cellVolume(double a_, double b_, double c_, double al, double be, double ga)
{
    return calcCellVolume(a_, b_, c_, al, be, ga);
}

Eigen::Matrix<double, 6, 1> PowderPattern::cellVolumeGradient(const QString& system, const double cell[6],
                                                              const bool ownRefined[6], bool tied)
{
    const double A = cell[0], B = cell[1], C = cell[2];
    const double al = cell[3] * deg, be = cell[4] * deg, ga = cell[5] * deg;
    const double V = cellVolume(A, B, C, cell[3], cell[4], cell[5]);
    const double abc2 = (A * B * C) * (A * B * C);
    const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
    Eigen::Matrix<double, 6, 1> d;
    d << V / A, V / B, V / C, abc2 * std::sin(al) * (ca - cb * cg) / V * deg,
        abc2 * std::sin(be) * (cb - ca * cg) / V * deg, abc2 * std::sin(ga) * (cg - ca * cb) / V * deg;
    if (!tied) return d;
    // One refined leader moves its followers too: their derivatives add before the error is applied
    // (adding them in quadrature as independent errors would underestimate σV by up to √3).
    auto follow = [&](int leader, int follower) {
        if (ownRefined[follower]) return;
        d[leader] += d[follower];
        d[follower] = 0.0;
    };
    const bool twoLengths =
        system == QLatin1String("tetragonal") || system == QLatin1String("trigonal_H") || system == QLatin1String("hexagonal");
    const bool threeLengths = system == QLatin1String("trigonal_R") || system == QLatin1String("cubic");
    if (twoLengths || threeLengths) follow(0, 1);
    if (threeLengths) follow(0, 2);
    if (system == QLatin1String("trigonal_R")) {
        follow(3, 4);
        follow(3, 5);
    }
    return d;
}

Eigen::VectorXd PowderPattern::volumeGradient(int p, int first, const ErrorPos& rec) const
{
    Eigen::VectorXd g = Eigen::VectorXd::Zero(rec.values.size());
    if (first < 0 || first + 6 > rec.values.size()) return g;
    double cell[6];
    bool own[6];
    for (int i = 0; i < 6; ++i) {
        cell[i] = rec.values[first + i];
        own[i] = first + i < rec.refined.size() && rec.refined[first + i] == 1;
    }
    g.segment<6>(first) = cellVolumeGradient(phaseCrystalSystem(p), cell, own, constrainLattice);
    return g;
}

double PowderPattern::calcVolError(int p, const ErrorPos& rec, QString& text) const
{
    return calcVolError(p, latticeRecordIndex(p), rec, text);
}

double PowderPattern::calcVolError(int p, int first, const ErrorPos& rec, QString& text) const
{
    text.clear();
    if (first < 0 || first + 6 > rec.values.size()) return 0.0;
    const double* c = rec.values.data() + first;
    const double V = cellVolume(c[0], c[1], c[2], c[3], c[4], c[5]);
    bool refined = false;
    const double sV = rec.derivedError(volumeGradient(p, first, rec), &refined);
    text = ErrorPos::valueText(V, sV, refined && sV != 0.0);
    return sV;
}

// f_p = 100 s_p V_p² / Σ s_i V_i² with s_i = x_i S (x_i the volume fraction, S the pattern's scale), the
// first phase's fraction being 1 - Σ x_i of the others; σ(f_p) through the whole covariance.
double PowderPattern::calcPhaseFraction(int p, const ErrorPos& rec, QString& text, double* error) const
{
    text.clear();
    if (error) *error = 0.0;
    const int n = int(phases.size());
    const Eigen::Index size = rec.values.size();
    const int L = scaleRecordIndex();
    if (p < 0 || p >= n || L >= size) return 0.0;
    std::vector<int> J(n), first(n);
    std::vector<double> V(n), s(n);
    const double S = rec.values[L];
    for (int i = 0; i < n; ++i) {
        J[i] = volumeFractionRecordIndex(i);
        first[i] = latticeRecordIndex(i);
        if (J[i] < 0 || J[i] >= size || first[i] < 0 || first[i] + 6 > size) return 0.0;
        V[i] = cellVolume(a[i], b[i], c[i], alpha[i], beta[i], gamma[i]);
        s[i] = rec.values[J[i]] * S;
    }
    double D = 0.0;
    for (int i = 0; i < n; ++i)
        D += s[i] * V[i] * V[i];
    const double num = s[p] * V[p] * V[p];
    const double f = 100.0 * num / D;
    Eigen::VectorXd g = Eigen::VectorXd::Zero(size);
    for (int i = 0; i < n; ++i) {
        const double dfds = 100.0 * ((i == p ? V[p] * V[p] * D : 0.0) - num * V[i] * V[i]) / (D * D);
        const double dfdV =
            100.0 * ((i == p ? 2.0 * s[p] * V[p] * D : 0.0) - 2.0 * num * s[i] * V[i]) / (D * D);
        g[J[i]] += dfds * S;
        g[L] += dfds * rec.values[J[i]];
        g += dfdV * volumeGradient(i, first[i], rec);
    }
    if (n >= 2) {
        for (int i = 1; i < n; ++i)
            g[J[i]] -= g[J[0]];
        g[J[0]] = 0.0;
    }
    bool refined = false;
    const double sf = n >= 2 ? rec.derivedError(g, &refined) : 0.0;
    if (error) *error = sf;
    text = ErrorPos::valueText(f, sf, refined && sf != 0.0);
    return f;
}
