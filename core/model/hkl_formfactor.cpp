// Magnetic form factor of one atom under its model: spherical <j0>, a weighted sum of radial
// integrals, a multipole expansion of the magnetisation density, or an orbital expansion of one shell.
#include "atominfo.h"
#include "hkl.h"
#include "hkl_constants.h"
#include "multipoles.h"
#include "symmetry/rotmats.h"

#include <Eigen/Dense>
#include <cmath>

namespace {
using hklconst::fourPi;
using hklconst::twoPi;
// In angstrom. It makes x = 2 pi * bohr * |Q| dimensionless, so the Slater exponents zeta count
// per Bohr radius.
constexpr double bohr = 0.529177249;

// The coefficients run A, a, B, b, C, c, D, and s is sin(theta)/lambda, squared here; at s = 0 the
// value is A + B + C + D.
double radialJ(const Eigen::Matrix<double, 1, 7>& c, double s)
{
    const double s2 = s * s;
    return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

// n! in floating point: the Slater normalisations need factorials beyond the int range.
double fact(int n)
{
    // tgamma(n + 1) is n!, so n = 4 gives 24. Callers that divide by the result need n >= 0, which
    // for slaterRadial means its own n must be at least -2.
    return n < 0 ? 0.0 : std::tgamma(n + 1.0);
}

// Normalised Slater radial integral 4 pi zeta^(n+3)/(n+2)! Int r^(n+2) e^(-zeta r) j_l(x r) dr.
double slaterRadial(double x, int l, double zeta, int n)
{
    // The prefactor cancels the integral at x = 0, l = 0, so the result there is 4 pi whatever
    // zeta and n are.
    return fourPi * std::pow(zeta, n + 3) / fact(n + 2) * Multipoles::IntSlaterBessel(x, l, zeta, n);
}

std::complex<double> ipow(int l)
{
    // The remainder of a negative l is negative in C++; adding 4 brings it back into 0..3, so l =
    // -1 gives 3 and thus -i.
    switch (((l % 4) + 4) % 4) {
    case 0:
        return {1, 0};
    case 1:
        return {0, 1};
    case 2:
        return {-1, 0};
    default:
        return {0, -1};
    }
}
} // namespace

// Polar angle in [0, pi], then azimuth, both in radians. v need not be normalised, and a zero
// vector gives (0, 0) instead of a division by zero.
Eigen::Vector2d hkl::getQangles(const Eigen::Vector3d& v)
{
    return Eigen::Vector2d(std::atan2(std::sqrt(v.x() * v.x() + v.y() * v.y()), v.z()),
                           std::atan2(v.y(), v.x()));
}

namespace hklformula {

// The two tabulated models use s alone; the expansions ignore s and take their length and
// direction from q, given in reciprocal-cell indices. A null rotation falls back on the one
// derived from the atom.
cd magneticFormFactor(AtomInfo& atom, const Eigen::Vector3d& q, double s, const Eigen::Vector3d& aS,
                      const Eigen::Vector3d& bS, const Eigen::Vector3d& cS, const QString& model,
                      const Eigen::Matrix3d* rotation)
{
    if (model == QLatin1String("spherical j0")) return {radialJ(atom.j0Coefficients, s), 0.0};
    if (model == QLatin1String("sum of radial integrals")) {
        const Multipoles& mp = *atom.multipoles;
        double f = radialJ(atom.j0Coefficients, s);
        const Eigen::Matrix<double, 1, 7>* sets[3] = {&atom.j2Coefficients.get(), &atom.j4Coefficients.get(),
                                                      &atom.j6Coefficients.get()};
        // Each higher integral carries a factor s^2, so at s = 0 only <j0> is left.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(mp.radialWeights[i]) > 1e-6)
                f += mp.radialWeights[i] * s * s * radialJ(*sets[i], s);
        return {f, 0.0};
    }
    // This exit comes before edit(), so an unknown model yields zero without touching the atom.
    if (model != QLatin1String("multipole expansion") && model != QLatin1String("orbital expansion"))
        return {0.0, 0.0};
    // The expansions rebuild their coefficient tables on the atom's model (its own copy from here on).
    Multipoles& mp = atom.multipoles.edit();

    const Eigen::Matrix3d O = rotation ? *rotation : multipoleRotation(atom);
    // Since q.(O r) = (O^T q).r, the transpose moves the rotation from the atom onto the indices.
    // It must act before the basis vectors turn them into a Cartesian Q.
    const Eigen::Vector3d qp = O.transpose() * q;
    const Eigen::Vector3d Q = qp.x() * aS + qp.y() * bS + qp.z() * cS;
    const double Qlen = Q.norm();
    mp.displayMode = QStringLiteral("amplitude");
    Eigen::Vector3d u = RotZ(mp.phi) * RotY(mp.theta) * Eigen::Vector3d(0, 0, 1);
    // The theta and phi factors undo the tilt that produced u, in reverse order; the chi factor
    // stands rightmost and so acts on Q first.
    const Eigen::Matrix3d M = RotY(-mp.theta) * RotZ(-mp.phi) * Random(u, -mp.chi);
    const Eigen::Vector2d ang = hkl::getQangles(M * Q);
    const double tQ = ang[0], pQ = ang[1];
    // Qlen is 1/d without the 2 pi, which enters here: d = 2 gives Qlen = 0.5 and x of about 1.66.
    const double x = twoPi * bohr * Qlen;
    cd f(0, 0);

    if (mp.expansionType == QLatin1String("multipole expansion")) {
        mp.buildCs();
        for (int l = 0; l <= 4; ++l) {
            // Slot 1 of n and Z belongs to a second l = 0 term, so l = 1..4 use slots 2..5.
            const int idx = l == 0 ? 0 : l + 1;
            const int n = static_cast<int>(std::lround(mp.n[idx]));
            const double zeta = mp.Z[idx];
            if (std::fabs(zeta) < 0.001 || mp.Cs.col(l).norm() < 0.001) continue;
            const double R = slaterRadial(x, l, zeta, n);
            double sum = 0;
            for (int m = -l; m <= l; ++m)
                sum += mp.Cs(m + l, l) * mp.sphs(tQ, pQ, l, m, true);
            f += ipow(l) * R * sum;
            // For l = 0 the sum above reads only row 0 of the column; row 1 holds the second
            // monopole's coefficient, with its own exponent and power.
            if (l == 0 && std::fabs(mp.Cs(1, 0)) > 1e-5) {
                const int nM = static_cast<int>(std::lround(mp.n[1]));
                const double RM = slaterRadial(x, 0, mp.Z[1], nM);
                f += RM * mp.Cs(1, 0) * mp.sphs(tQ, pQ, 0, 0, true);
            }
        }
        return f;
    }
    if (mp.expansionType != QLatin1String("orbital expansion")) return f;

    mp.buildOrbNormCs();
    // The loop below runs over the even orders l = 0, 2, .. 2 Lmax, twice the orbital quantum
    // number of the shell: 2 for p, 4 for d, 6 for f.
    int Lmax = 2;
    if (mp.orbitalType == QLatin1String("2p") || mp.orbitalType == QLatin1String("sp"))
        Lmax = 1;
    else if (mp.orbitalType == QLatin1String("3d"))
        Lmax = 2;
    else if (mp.orbitalType == QLatin1String("4f"))
        Lmax = 3;
    const int n = mp.orbitalN[0];
    const double zeta = mp.orbitalZ[0];
    const bool tabulated = mp.radialType == QLatin1String("tabulated <jn>");
    for (int kk = 0; kk <= Lmax; ++kk) {
        const int l = 2 * kk;
        // Tabulated integrals do not use zeta, so a zero exponent must not switch them off.
        const bool evaluate = (std::fabs(zeta) >= 0.001 && mp.orbitalCs.col(kk).norm() >= 0.001) || tabulated;
        if (!evaluate) continue;
        double R = 0; // an unknown radial type contributes nothing
        if (mp.radialType == QLatin1String("Slater-like")) {
            R = slaterRadial(x, l, zeta, n);
        } else if (tabulated) {
            // Half of 1/d is sin(theta)/lambda, the argument the tabulated coefficients expect.
            const double t = Qlen / 2;
            if (kk == 0)
                R = fourPi * radialJ(atom.j0Coefficients, t);
            else if (kk == 1)
                R = fourPi * t * t * radialJ(atom.j2Coefficients, t);
            else if (kk == 2)
                R = fourPi * t * t * radialJ(atom.j4Coefficients, t);
            else
                R = fourPi * t * t * radialJ(atom.j6Coefficients, t);
        } else if (mp.radialType == QLatin1String("hydrogen-like")) {
            R = fourPi * Multipoles::IntHydrogenBessel(x, Lmax, kk, 2 * zeta / (n * bohr), n);
        }
        double sum = 0;
        // Columns are numbered by kk, not by l: order l = 4 sits in column 2, rows 0 to 8.
        for (int m = -l; m <= l; ++m)
            sum += mp.orbitalCs(l + m, kk) * mp.sphs(tQ, pQ, l, m, false);
        f += ipow(l) * R * sum;
    }
    // The sp shell adds to the loop's result. Its extra coefficients share column 0, where the
    // loop reads only row 0: row 1 is used here, rows 2 to 4 for m = -1, 0, 1.
    if (mp.orbitalType == QLatin1String("sp")) {
        const int nA = mp.orbitalN[0], nB = mp.orbitalN[1];
        const double zA = mp.orbitalZ[0], zB = mp.orbitalZ[1];
        const double ss = fourPi * std::pow(zB, nB + 3) / fact(nA + 2) *
                          Multipoles::IntSlaterBessel(x, 0, zA, 2 * nA) * mp.orbitalCs(1, 0) *
                          mp.sphs(tQ, pQ, 0, 0, false);
        f += cd(ss, 0);
        const Eigen::Vector3d sp(mp.orbitalCs(2, 0), mp.orbitalCs(3, 0), mp.orbitalCs(4, 0));
        if (sp.norm() > 0.001) {
            // Product of two Slater normalisations (2 zeta)^(n + 3/2) / sqrt((2n + 2)!).
            // Multiplying the two radial functions adds their exponents and powers, hence zA + zB
            // and nA + nB in the integral.
            const double Nn = std::pow(2 * zB, nB + 1.5) * std::pow(2 * zA, nA + 1.5) /
                              std::sqrt(fact(2 * nB + 2) * fact(2 * nA + 2));
            const double R = fourPi * Nn * Multipoles::IntSlaterBessel(x, 1, zA + zB, nA + nB);
            double im = 0;
            for (int m = -1; m <= 1; ++m)
                im += R * mp.orbitalCs(m + 3, 0) * mp.sphs(tQ, pQ, 1, m, false);
            // The order is l = 1, whose factor i^l is i, so the real sum goes into the imaginary
            // part.
            f += cd(0, im);
        }
    }
    return f;
}

} // namespace hklformula
