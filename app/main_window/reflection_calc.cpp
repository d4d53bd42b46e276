/*
 * Turns the entries of a single-reflection calculation into vectors and its results into text and
 * arrows. A Selection made by parseSelector goes on to scatteringVector, and the Indices filled by
 * anglesToIndices go on to indicesText. Functions that can refuse their input return false, mostly
 * through fail, which hands the reason to a caller that asked for it. PopulationGuard is the one
 * part that changes the phases, and it puts their populations back when it is destroyed.
 */
#include "reflection_calc.h"

#include "model/hklobs.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <QObject>
#include <QRegularExpression>
#include <cmath>

namespace reflectioncalc {

namespace {

// A matrix that a solve can trust: finite and well away from singular.
bool invertible(const Eigen::Matrix3d& M)
{
    if (!M.allFinite() || M.isZero(0.0)) return false;
    // The determinant grows with the cube of a common scale factor, and so does the cubed norm, so
    // the test does not depend on units. The identity gives 1 against 5.2e-12; a tenth of it gives
    // 0.001 against 5.2e-15, the same ratio.
    return std::abs(M.determinant()) > 1e-12 * std::pow(M.norm(), 3);
}

bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

} // namespace

bool parseSelector(const QString& text, int starSize, Selection* out, QString* why)
{
    const QString s = text.trimmed();
    *out = Selection{};
    if (s.isEmpty()) return true;
    // The minus sign is looked for first and wins if both signs occur. With three arms, "-q2"
    // gives type 0 and arm 1, as arms are typed from 1 and stored from 0. The type stays set in
    // `out` even when a later test refuses the text.
    out->type = s.contains(QLatin1Char('-')) ? 0 : s.contains(QLatin1Char('+')) ? 2 : 1;
    if (out->type == 1) return fail(why, QObject::tr("\"%1\" names no propagation-vector arm.").arg(s));
    if (starSize < 1) return fail(why, QObject::tr("The phase has no propagation vector."));
    // With a single arm the number is not read, so a sign alone is enough and the arm keeps its
    // default.
    if (starSize == 1) return true;
    static const QRegularExpression arm(QStringLiteral("q\\s*(\\d+)"));
    const QRegularExpressionMatch m = arm.match(s);
    bool ok = false;
    const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    // `ok` is still false when the pattern did not match, and toInt clears it for a number too
    // large for an int.
    if (!ok || n < 1 || n > starSize)
        return fail(why, QObject::tr("\"%1\" names no arm of the star (1 to %2).").arg(s).arg(starSize));
    out->arm = n - 1;
    return true;
}

bool scatteringVector(const Eigen::Vector3d& indices, const Selection& s, const std::vector<Eigen::Vector3d>& star,
                      Eigen::Vector3d* H, QString* why)
{
    *H = indices;
    // Type 0 subtracts the arm and type 2 adds it: indices (1 0 0) with the arm (0 0 0.5) become
    // (1 0 -0.5) or (1 0 0.5). Type 1 leaves the indices alone and needs no star.
    if (s.type != 1) {
        if (s.arm < 0 || static_cast<size_t>(s.arm) >= star.size())
            return fail(why, QObject::tr("The propagation-vector arm %1 does not exist.").arg(s.arm + 1));
        *H += (s.type == 0 ? -1.0 : 1.0) * star[static_cast<size_t>(s.arm)];
    }
    // Tested after the arm is added, since indices that are not zero can cancel against it. `H`
    // has been written by then, so a caller must go by the return value.
    if (H->norm() < 1e-9) return fail(why, QObject::tr("The scattering vector is zero: it has no direction."));
    return true;
}

// An exact comparison: one tiny entry makes the matrix count as set, and so does a NaN, which is
// left for `invertible` to refuse.
bool isUnset(const Eigen::Matrix3d& UB) { return (UB.array() == 0.0).all(); }

bool verticalNormalBeam(const Eigen::Matrix3d& TUB, bool ubSet, const Eigen::Vector3d& boxes, Eigen::Vector3d* v,
                        QString* why)
{
    // Without a matrix the typed axis is handed back at the length it was typed; the branch below
    // gives a vector of norm 1.
    if (!ubSet) {
        if (boxes.norm() < 1e-12) return fail(why, QObject::tr("The vertical axis (0 0 0) has no direction."));
        *v = boxes;
        return true;
    }
    // The axis is the index vector that TUB turns into the z direction. For a diagonal TUB of 0.1,
    // 0.2 and 0.25 the solve gives (0 0 4), normalized to (0 0 1).
    if (!invertible(TUB)) return fail(why, QObject::tr("The orientation matrix cannot be inverted."));
    *v = (TUB.inverse() * Eigen::Vector3d::UnitZ()).normalized();
    return true;
}

QString blindMessage(const Hklobs& r, int action, int h, int k, int l)
{
    const QString self = QStringLiteral("(%1 %2 %3)").arg(h).arg(k).arg(l);
    const QString friedel = self + QStringLiteral(" not reachable\n--> (%1 %2 %3)").arg(-h).arg(-k).arg(-l);
    // "reachable" flags: true unless the alternative was tried and found out of limits too
    const bool friedelOk = r.friedelUndoPending, highChiOk = r.highChiUndoPending,
               bothOk = r.friedelHighChiUndoPending;
    // Action 1 looks at the Friedel mate, 2 at the other chi quadrant and 3 at both, naming the
    // first alternative that worked in the order Friedel, chi, Friedel with chi. An alternative
    // whose flag is true but which was not tried gives no message, so the empty string means there
    // is nothing to tell.
    switch (action) {
    case 1:
        if (r.friedelTried && friedelOk) return friedel;
        if (!friedelOk) return self + QStringLiteral(" or Friedel not reachable");
        return {};
    case 2:
        if (r.highChiTried && highChiOk) return QStringLiteral("reachable in other chi quadrant");
        if (!highChiOk) return QStringLiteral("not reachable in any chi quadrant");
        return {};
    case 3:
        if (r.friedelTried && friedelOk) return friedel;
        if (r.highChiTried && highChiOk) return QStringLiteral("reachable in other chi quadrant");
        if (r.friedelHighChiTried && bothOk) return QStringLiteral("Friedel reachable in other chi quadrant");
        if (!friedelOk && !highChiOk && !bothOk) return self + QStringLiteral(" or Friedel not reachable in any chi quadrant");
        return {};
    default:
        return {};
    }
}

PolarisationShown polarisationShown(const double values[9], const double intensities[9], double none, bool framed)
{
    PolarisationShown out;
    bool unframed = false;
    for (int e = 0; e < 9; ++e)
        unframed = unframed || !std::isfinite(values[e]) || !std::isfinite(intensities[e]);
    // A missing frame matters only if it left an entry that is not finite; then the whole table
    // stays at its defaults with this one note. Otherwise the entries are judged singly below.
    if (!framed && unframed) {
        out.note = QStringLiteral("<p>The scattering vector lies along the vertical axis: the polarisation frame "
                                  "(x along the scattering vector, z along the vertical axis) has no y and z, "
                                  "and the polarisation matrix is undefined and shown as 0.</p><br>");
        return out;
    }
    bool zero = false, notFinite = false;
    // An entry is copied only if its intensity is finite and above `none` and its value is finite
    // too. Both flags can be set by different entries, and then both notes are shown, the zero one
    // first.
    for (int e = 0; e < 9; ++e) {
        // Compared one by one: a test such as !(I > none) is also true of NaN, and calls it zero.
        if (!std::isfinite(intensities[e]))
            notFinite = true;
        else if (intensities[e] <= none)
            zero = true; // its value is 0/0
        else if (!std::isfinite(values[e]))
            notFinite = true;
        else
            out.values[e] = values[e];
    }
    // A paragraph of its own, ended by a line break: the next heading starts on a line of its own.
    const QString undefined =
        QStringLiteral(": its row of the polarisation matrix is undefined and shown as 0.</p><br>");
    if (zero)
        out.note +=
            QStringLiteral("<p>The calculated intensity is zero for an incident polarisation") + undefined;
    if (notFinite)
        out.note +=
            QStringLiteral("<p>The calculated intensity is too large to compute (not a finite number) for "
                           "an incident polarisation") +
            undefined;
    return out;
}

std::vector<Arrow> interactionArrows(const Eigen::Vector3cd& QM, const Eigen::Matrix3d& unitAxes)
{
    const Eigen::Vector3d re = QM.real(), im = QM.imag();
    const double nr = re.norm(), ni = im.norm(), longest = std::max(nr, ni);
    std::vector<Arrow> out;
    if (!std::isfinite(longest)) return out; // no direction or length to draw
    const auto add = [&](const QString& name, const Eigen::Vector3d& c, double n) {
        // Also guards the division below: when both parts are zero, `longest` is 0 and each call
        // leaves here.
        if (n <= 1e-5) return;
        const Eigen::Vector3d cart = unitAxes * c;
        if (cart.norm() < 1e-12) return;
        // The longer part is drawn 1.5 long and the other in proportion: norms 3 and 1 give 1.5
        // and 0.5. The lengths come from the components as given; unitAxes supplies only the
        // direction.
        const double L = 1.5 * n / longest;
        const Eigen::Vector3d d = cart.normalized();
        out.push_back({name, 0.5 * L * d, L * d});
    };
    add(QStringLiteral("Mr"), re, nr);
    add(QStringLiteral("Mi"), im, ni);
    return out;
}

PopulationGuard::PopulationGuard(const std::vector<MagMode*>& phases) : phases_(phases)
{
    for (const MagMode* p : phases_) {
        // A null phase gets an empty list too, so that saved_ and phases_ keep the same index for
        // the destructor.
        saved_.emplace_back();
        if (p)
            for (const Domain& d : p->magneticDomains)
                saved_.back().push_back(d.population);
    }
}

PopulationGuard::~PopulationGuard()
{
    // The phases must still exist here, as they are reached through the stored pointers. Both
    // sizes bound the loop: domains added since the guard was made keep their population, and
    // removed ones are skipped.
    for (size_t i = 0; i < phases_.size(); ++i)
        if (MagMode* p = phases_[i])
            for (size_t d = 0; d < p->magneticDomains.size() && d < saved_[i].size(); ++d)
                p->magneticDomains[d].population = saved_[i][d];
}

bool PopulationGuard::isolate(int phase, int domain)
{
    // Both indices are checked before the first write, so a refused call leaves every population
    // as it was.
    if (phase < 0 || static_cast<size_t>(phase) >= phases_.size() || !phases_[static_cast<size_t>(phase)]) return false;
    if (domain < 0 || static_cast<size_t>(domain) >= phases_[static_cast<size_t>(phase)]->magneticDomains.size())
        return false;
    // The chosen domain keeps its present population; it is not set to 1. A second call starts
    // from what the first left: after (0, 0), a call with (0, 1) leaves them all at zero, so each
    // isolation needs a guard of its own.
    for (size_t i = 0; i < phases_.size(); ++i)
        if (MagMode* p = phases_[i])
            for (size_t d = 0; d < p->magneticDomains.size(); ++d)
                if (static_cast<int>(i) != phase || static_cast<int>(d) != domain) p->magneticDomains[d].population = 0.0;
    return true;
}

bool anglesToIndices(const Instrument& instrument, const Eigen::Matrix3d& UB, double lambda, double psi,
                     const Eigen::Vector4d& angles, Indices* out, QString* why)
{
    // The negated test refuses a NaN wavelength along with zero and negative ones.
    if (!(lambda > 0.0)) return fail(why, QObject::tr("No wavelength given!"));
    if (isUnset(UB) || !invertible(instrument.trans * UB)) return fail(why, QObject::tr("UB matrix not set!"));
    const QString& g = instrument.scattGeom;
    const bool normalBeam = g == QLatin1String("normal beam");
    out->fourCircle = g == QLatin1String("4 circle") || g == QLatin1String("minimum tilt");
    if (!normalBeam && !out->fourCircle)
        return fail(why, QObject::tr("Angles cannot be turned into indices in the geometry \"%1\".").arg(g));
    Hklobs r(1, 2, 3); // indices are placeholders
    r.UB = UB;
    r.lambda = lambda;
    r.instrument = instrument;
    r.psi = psi;
    // The normal beam takes three angles: the fourth entry is ignored and 0 passed in its place.
    out->hklPsi = normalBeam ? r.anglesToQ(angles(0), angles(1), angles(2), 0.0)
                             : r.anglesToQ(angles(0), angles(1), angles(2), angles(3));
    if (!out->hklPsi.allFinite()) return fail(why, QObject::tr("These angles give no scattering vector."));
    return true;
}

QString indicesText(const Indices& r)
{
    const auto n = [](double x) {
        // Rounds to two decimals, so 0.3333 is shown as 0.33. A small negative such as -0.004
        // rounds to minus zero, which the next line replaces.
        const double y = std::round(100.0 * x) / 100.0;
        return QString::number(y == 0.0 ? 0.0 : y, 'g', 6); // no "-0"
    };
    const Eigen::Vector4d& v = r.hklPsi;
    if (r.fourCircle)
        return QStringLiteral("h = %1  k = %2  l = %3  psi = %4 \n\n").arg(n(v(0)), n(v(1)), n(v(2)), n(v(3)));
    return QStringLiteral("h = %1  k = %2  l = %3 \n\n").arg(n(v(0)), n(v(1)), n(v(2)));
}

} // namespace reflectioncalc
