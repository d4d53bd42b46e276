/*
 * Decides which reflections of a model are listed and computes a row for each. generate() walks
 * the index box and offers each h, k, l, with each arm of the propagation star and each satellite
 * sign, to Generation::test(), which answers with a finished row or a reason for refusal.
 * Generation holds what is constant over a run and the keys already listed, so a verdict can
 * depend on the candidates before it. headerLines() writes the same limits as text, and
 * largestIndices() gives the index range a wavelength can reach.
 */
#include "reflist_calc.h"

#include "model/hkl.h"
#include "model/hklobs.h"
#include "model/magmode.h"
#include "model/setting_vertical.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace reflist {

namespace {

constexpr double pi = 3.14159265358979323846;

// The shortest text that reads back as the same double, so 0.1 is written without trailing digits.
QString num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString pair(const Range& r) { return QStringLiteral(": %1 - %2").arg(num(r.min), num(r.max)); }
QString pair(int a, int b) { return QStringLiteral(": %1 - %2").arg(a).arg(b); }

bool finite(double v) { return std::isfinite(v); }

const double noNumber = std::numeric_limits<double>::quiet_NaN();

const QString normalBeam = QStringLiteral("normal beam"), fourCircle = QStringLiteral("4 circle"),
              minimumTilt = QStringLiteral("minimum tilt"), cryocradle = QStringLiteral("Cryocradle");

// The setting angles a geometry shows and tests: which of the four angles, against which limit row
// (0 first angle, 1 omega, 2 chi, 3 phi, 4 nu). Empty for a geometry without setting angles.
std::vector<std::pair<int, int>> testedAngles(const QString& geometry)
{
    // In normal beam the third setting angle is tested against limit row 4, which is why each pair
    // carries both numbers.
    if (geometry == normalBeam) return {{0, 0}, {1, 1}, {2, 4}};
    if (geometry == fourCircle || geometry == minimumTilt) return {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    // The second angle is left out, so the omega limits have no effect in this geometry.
    if (geometry == cryocradle) return {{0, 0}, {2, 2}, {3, 3}};
    return {};
}

const char* const axisNames[3] = {"x", "y", "z"};

} // namespace

// Each polarisation element starts with its full physical range, signed and absolute.
Limits::Limits()
{
    for (auto& row : P)
        row.fill(Range{-1, 1});
    for (auto& row : Pabs)
        row.fill(Range{0, 1});
}

bool Model::polarisationShown() const { return ubSet() || instrument.scattGeom == normalBeam; }

bool Model::anglesShown(const Limits& limits) const { return limits.accessible && ubSet(); }

// The form's angle limits replace the instrument's own in a copy. setLimits() has to follow them,
// because test() reads the limits matrix and not these fields. The phase list must not be empty:
// scale and extinction come from its first phase, whichever phase is being listed.
Generation::Generation(const Model& s, const Limits& f) : setup(s), limits(f), instrument(s.instrument)
{
    instrument.thmin = f.th.min;
    instrument.thmax = f.th.max;
    instrument.ommin = f.om.min;
    instrument.ommax = f.om.max;
    instrument.chmin = f.ch.min;
    instrument.chmax = f.ch.max;
    instrument.phmin = f.ph.min;
    instrument.phmax = f.ph.max;
    instrument.numin = f.nu.min;
    instrument.numax = f.nu.max;
    instrument.setLimits();
    angles = s.anglesShown(f);
    const MagMode& first = *s.phases.front();
    scale = f.considerScale && !first.scale.empty() ? first.scale.front() : 1.0;
    extinction = first.extinctionTensor.transpose();
    firstPhaseMagnetic = !first.magneticSites.empty();
}

// Stops at the first failed test, so intensities are computed only for candidates that the index
// rules and the geometry admit. The row is filled along the way and is complete only when listed
// is true. Accepted keys are remembered, so the same candidate is refused the second time.
Verdict Generation::test(const Candidate& c)
{
    Verdict out;
    auto refuse = [&out](const QString& why) {
        out.reason = why;
        return out;
    };
    const MagMode& phase = *setup.phases[std::size_t(setup.current)];
    const Eigen::Vector3d kj = std::size_t(c.kIndex) < phase.propagationVectorStar.size()
                                   ? phase.propagationVectorStar[std::size_t(c.kIndex)]
                                   : Eigen::Vector3d::Zero();
    const bool zeroK = kj.x() == 0 && kj.y() == 0 && kj.z() == 0;
    if (c.sign != 0 && zeroK) return refuse(QStringLiteral("a zero propagation vector has no satellites"));
    const Eigen::Vector3d H(c.h, c.k, c.l);
    // H (1, 0, 0) with k (0, 0, 0.5) and sign -1 gives (1, 0, -0.5). Satellites of H = 0 can stay,
    // since the sum is what is checked against the origin.
    const Eigen::Vector3d Hp = H + c.sign * kj;
    if ((Hp.array().abs() < 1e-5).all()) return refuse(QStringLiteral("the origin"));
    if (c.sign != 0 && !limits.includeMagnetic) return refuse(QStringLiteral("satellites are not included"));
    // With a zero propagation vector the magnetic scattering falls on the main reflections, so a
    // phase with magnetic sites keeps them even when nuclear ones are excluded.
    if (c.sign == 0 && !limits.includeNuclear && (!zeroK || phase.magneticSites.empty()))
        return refuse(QStringLiteral("main reflections are not included"));

    Eigen::Vector4d setting = Eigen::Vector4d::Zero();
    // A tilting geometry needs the setting for its vertical direction even when the angles
    // themselves are not tested.
    const bool tilts =
        setup.ubSet() && instrument.scattGeom != normalBeam && !testedAngles(instrument.scattGeom).empty();
    if (angles || tilts) {
        Hklobs obs(Hp.x(), Hp.y(), Hp.z());
        obs.UB = setup.UB;
        obs.lambda = setup.wavelength;
        obs.instrument = instrument;
        const Eigen::VectorXd a = obs.hkl0();
        if (a.size() >= 4) setting = a.head<4>();
        if (angles && instrument.scattGeom == cryocradle && setting[0] == 0)
            return refuse(QStringLiteral("no Cryocradle setting"));
    }
    // The vertical direction in index coordinates: without UB the stored sample axis; in normal beam
    // (T UB)^-1 z; in the tilting geometries the lab vertical at the reflection's own setting, as the
    // calculator and the fit take it.
    Eigen::Vector3d v = setup.verticalSampleAxis;
    QString noVertical;
    if (setup.ubSet()) {
        // v solves (T UB) v = z and is then scaled to length 1. A singular matrix gives infinities
        // or NaN, which the finite check stops before they reach the later formulas.
        v = (instrument.trans * setup.UB).inverse() * Eigen::Vector3d(0, 0, 1);
        v /= v.norm();
        if (!v.allFinite()) return refuse(QStringLiteral("T UB is singular: no vertical direction"));
        // Without a setting there is no vertical: said after the limiting sphere, the likelier reason.
        if (tilts && (setting.isZero(0) ||
                      !verticalAtSetting(instrument.trans * setup.UB, instrument, setting[2], setting[3], &v)))
            noVertical = QStringLiteral("no setting reaches it: no vertical direction");
    }
    const int type = c.sign + 1;
    hkl r(H.x(), H.y(), H.z(), setup.phases, type, v, c.kIndex);
    r.radiation = setup.radiation;
    r.regenerateCells = false;
    r.regenerateMagneticCells = false;
    r.setdata(extinction, setup.wavelength, scale, setup.ignoreOtherPhases, false, true);
    r.setCell(setup.current);
    // A main reflection comes up once for each arm of the star: with two arms (1, 0, 0) is tested
    // twice, and the second is refused here if the first was listed.
    const std::array<double, 3> key = {r.h + 0.0, r.k + 0.0, r.l + 0.0}; // + 0.0: -0 and 0 are one key
    if (listed.count(key)) return refuse(QStringLiteral("listed before"));

    r.polarisation = setup.cellEfficiency;
    // The length of Hp in reciprocal space is 1/d. For d = 2 it is 0.5, giving Q = 3.1416 and
    // sin(theta)/lambda = 0.25; the two differ by the factor 4 pi, so testing Q covers both.
    const double inverseD = r.indexToCartesian(Hp).norm();
    Row& row = out.row;
    row.h = c.h;
    row.k = c.k;
    row.l = c.l;
    row.type = type;
    row.kIndex = c.kIndex;
    row.Q = 2 * pi * inverseD;
    row.sintl = inverseD / 2;
    row.alpha = setup.phases.front()->calcQangle(Hp, v);
    if (!limits.Q.contains(row.Q)) return refuse(QStringLiteral("Q %1 outside the range").arg(row.Q));
    if (!finite(row.alpha) || !limits.alpha.contains(row.alpha))
        return refuse(QStringLiteral("alpha %1 outside the range").arg(row.alpha));

    // Beyond the limiting sphere no setting exists, whatever angles the diffractometer formulas give.
    if (!finite(r.theta) || std::abs(r.theta) < 1e-6)
        return refuse(QStringLiteral("beyond the limiting sphere"));
    if (!noVertical.isEmpty()) return refuse(noVertical);
    if (angles) {
        // Reached only when accessible reflections are asked for. A geometry without known angles
        // then lists nothing, as accessibility cannot be tested.
        const auto tested = testedAngles(instrument.scattGeom);
        if (tested.empty()) return refuse(QStringLiteral("the geometry has no setting angles"));
        if (setting.isZero(0)) return refuse(QStringLiteral("no setting reaches it"));
        for (const auto& [angle, limit] : tested)
            if (!Range{instrument.limits(limit, 0), instrument.limits(limit, 1)}.contains(setting[angle]))
                return refuse(QStringLiteral("angle %1 outside its limits").arg(angle + 1));
        row.angles = setting;
    }

    r.calcFn();
    row.Fn = std::sqrt(r.nuclearIntensity);
    if (!limits.Fn.contains(row.Fn)) return refuse(QStringLiteral("F_N %1 outside the range").arg(row.Fn));
    if (setup.radiation == QLatin1String("xray")) {
        // X-rays have no beam polarisation to flip or analyse: no P element and no R, as for an absence,
        // and the P and R ranges have nothing to test.
        row.Qm = 0;
        row.R = noNumber;
        row.P.setConstant(noNumber);
        out.listed = true;
        // This path returns early, so it has to record the key itself.
        listed.insert(key);
        return out;
    }
    if (setup.radiation != QLatin1String("neutron")) return refuse(QStringLiteral("unknown radiation"));

    r.calcFm();
    row.Qm = std::sqrt(r.magneticIntensity);
    if (!limits.Qm.contains(row.Qm)) return refuse(QStringLiteral("Q_M %1 outside the range").arg(row.Qm));

    // The nine elements in one call: the amplitudes are shared, the tests are made in order.
    hkl::PolarElement elements[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The incoming axis i and the analysed axis j are flattened to 3 * i + j: i = 1, j = 2
            // is element 5, Pyz. The incoming vector has the length p0, the polarisation of the
            // beam.
            elements[3 * i + j].Pin = setup.p0 * Eigen::Vector3d::Unit(i);
            elements[3 * i + j].Pout = Eigen::Vector3d::Unit(j);
            elements[3 * i + j].efficiency = setup.cellEfficiency;
        }
    double values[9], intensities[9];
    r.calcPolar(elements, 9, values, intensities);
    // A reflection that scatters nothing (an absence) has no polarisation: no number, and so nothing for
    // the P ranges to test; whether it is listed is left to the F_N and Q_M ranges.
    const double nothing = r.noScatteringBelow();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double p = intensities[3 * i + j] <= nothing ? noNumber : values[3 * i + j];
            if (!std::isnan(p) && (!limits.P[i][j].contains(p) || !limits.Pabs[i][j].contains(std::abs(p))))
                return refuse(QStringLiteral("P%1%2 %3 outside the range").arg(axisNames[i], axisNames[j]).arg(p));
            row.P(i, j) = p;
        }

    r.beamPolarisation = setup.p0;
    r.Pin = setup.p0 * setup.directVerticalAxis;
    if (!firstPhaseMagnetic) r.calcFe();
    row.R = r.calcFR(); // NaN where neither beam state scatters: likewise no flipping ratio
    // The second range measures the distance from 1, where both beam states scatter alike: R =
    // 0.75 and R = 1.25 both give 0.25.
    if (!std::isnan(row.R) && (!limits.R.contains(row.R) || !limits.Rasy.contains(std::abs(row.R - 1))))
        return refuse(QStringLiteral("R %1 outside the range").arg(row.R));
    out.listed = true;
    listed.insert(key);
    return out;
}

Result generate(const Model& setup, const Limits& limits, Monitor* monitor)
{
    Result out;
    // Guards the unchecked accesses that follow: Generation takes the first phase and test()
    // indexes the current one.
    if (setup.phases.empty() || setup.current < 0 || std::size_t(setup.current) >= setup.phases.size())
        return out;
    const hkl::SameModel sameModel;
    Generation g(setup, limits);
    const MagMode& phase = *setup.phases[std::size_t(setup.current)];
    const int arms = std::max<int>(1, int(phase.propagationVectorStar.size()));
    // Counts both ends, so -2..2 gives 5. A range with its ends swapped gives 0, in step with the
    // loops, which then test nothing.
    auto span = [](int a, int b) { return b >= a ? (long long)(b - a + 1) : 0LL; };
    const long long total =
        span(limits.hmin, limits.hmax) * span(limits.kmin, limits.kmax) * span(limits.lmin, limits.lmax);
    long long done = 0;
    for (int h = limits.hmin; h <= limits.hmax; ++h)
        for (int k = limits.kmin; k <= limits.kmax; ++k)
            for (int l = limits.lmin; l <= limits.lmax; ++l, ++done) {
                // done counts index triples, not candidates; the monitor is asked at 0 and after
                // every 256. Stopping returns the rows found so far, with cancelled set.
                if (monitor && done % 256 == 0) {
                    monitor->progress(done, total);
                    if (monitor->stopRequested()) {
                        out.cancelled = true;
                        return out;
                    }
                }
                // Each triple gives three candidates per arm: 125 triples with two arms make 750
                // calls.
                for (int j = 0; j < arms; ++j)
                    for (int s = -1; s <= 1; ++s) {
                        Verdict v = g.test({h, k, l, j, s});
                        if (v.listed) out.rows.push_back(v.row);
                    }
            }
    if (monitor) monitor->progress(total, total);
    return out;
}

// Each entry starts with ! and ends in a line break. The angle and polarisation parts depend on
// the same two tests that fill() passes to setColumns(), so header and table agree.
QStringList headerLines(const Model& setup, const Limits& f)
{
    QStringList out;
    out << QStringLiteral("! h") + pair(f.hmin, f.hmax) + QStringLiteral("  k") + pair(f.kmin, f.kmax) +
               QStringLiteral("  l") + pair(f.lmin, f.lmax) + "\n";
    out << QStringLiteral("! Q") + pair(f.Q) + QStringLiteral("  sin\u03b8/\u03bb") + pair(f.sintl) +
               QStringLiteral("  \u03b1") + pair(f.alpha) + "\n";
    if (setup.anglesShown(f)) {
        const QString& g = setup.instrument.scattGeom;
        if (g == normalBeam)
            out << QStringLiteral("! \u03b3") + pair(f.th) + QStringLiteral("  \u03c9") + pair(f.om) +
                       QStringLiteral("  \u03bd") + pair(f.nu) + "\n";
        else if (g == fourCircle)
            out << QStringLiteral("! 2\u03b8") + pair(f.th) + QStringLiteral("  \u03c9") + pair(f.om) +
                       QStringLiteral("  \u03c7") + pair(f.ch) + QStringLiteral("  \u03c6") + pair(f.ph) + "\n";
        else if (g == minimumTilt)
            out << QStringLiteral("! 2\u03b8") + pair(f.th) + QStringLiteral("  \u03c9") + pair(f.om) +
                       QStringLiteral("  gl") + pair(f.ch) + QStringLiteral("  gu") + pair(f.ph) + "\n";
        else if (g == cryocradle)
            out << QStringLiteral("! 2\u03b8") + pair(f.th) + QStringLiteral("  \u03c7") + pair(f.ch) +
                       QStringLiteral("  \u03c6") + pair(f.ph) + "\n";
    }
    // All nine elements form a single entry of six text lines, a signed and an absolute one for
    // each incoming axis.
    if (setup.polarisationShown()) {
        QString block;
        for (int i = 0; i < 3; ++i) {
            const QString in = QString::fromLatin1(axisNames[i]);
            for (int j = 0; j < 3; ++j)
                block += (j == 0 ? QStringLiteral("!  P") : QStringLiteral("   P")) + in + axisNames[j] +
                         pair(f.P[i][j]);
            block += "\n";
            for (int j = 0; j < 3; ++j)
                block += (j == 0 ? QStringLiteral("! |P") : QStringLiteral("  |P")) + in + axisNames[j] + "|" +
                         pair(f.Pabs[i][j]);
            block += "\n";
        }
        out << block;
    }
    out << QStringLiteral("! R") + pair(f.R) + QStringLiteral("  |R-1|") + pair(f.Rasy) + "\n";
    return out;
}

// The largest index along an axis is the floor of 2 d / lambda, where d = V / area is the spacing
// of the planes spanned by the other two axes. A cubic cell of 4 at wavelength 1.5 has V = 64 and
// area 16, so 128 / 24 = 5.33 gives 5.
Eigen::Vector3i largestIndices(double a, double b, double c, double alpha, double beta, double gamma,
                               double wavelength)
{
    const double d2r = pi / 180;
    const double ca = std::cos(alpha * d2r), cb = std::cos(beta * d2r), cg = std::cos(gamma * d2r);
    const double V = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    auto n = [&](double area) {
        const double x = std::floor(2 * V / (area * wavelength));
        // A zero wavelength or an impossible cell yields infinity or NaN and so 0; the cap of a
        // million keeps the conversion within int.
        return std::isfinite(x) ? int(std::max(0.0, std::min(x, 1e6))) : 0;
    };
    return {n(b * c * std::sin(alpha * d2r)), n(a * c * std::sin(beta * d2r)), n(a * b * std::sin(gamma * d2r))};
}

} // namespace reflist
