/*
 * Works out what a spin row shows and how its values depend on each other. A header-menu text
 * becomes a Conversion, convertedRow turns that into ranges and values for the boxes, and setFlags
 * records the new representation in the phase. For susceptibility tensors, siteChiLocks derives
 * which cells are free and how the others follow them, and tiedChi applies this after a cell was
 * typed. The named patterns take their coefficients from tieChi, so their tie formulas stand in
 * one place.
 */
#include "magnetic_spins_calc.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "model/site_symmetrise.h"
#include "model/tensorrestriction.h"

#include <algorithm>
#include <vector>

namespace spincalc {

namespace {

const QString chi(QChar(0x03c7)), theta(QChar(0x03b8)), varphi(QChar(0x03d5)), phi(QChar(0x03c6)),
    pi(QChar(0x03c0));

QString phaseTip()
{
    return QStringLiteral("magnetic phase factor (fraction of 2") + pi + QStringLiteral(")");
}

// A box's range widened to hold `value`: a converted value is kept, never cut to what a person types.
BoxSetting holding(double lo, double hi, double value)
{
    // With limits 0 and 10, a value of 12.5 gives the range 0 to 12.5, while 4 leaves the limits
    // as they are.
    return {true, std::min(lo, value), std::max(hi, value), value};
}

// Range of a component box: moduli are not negative, angles run over a full turn.
BoxSetting component(double value, bool spherical, bool modulus)
{
    using namespace settingranges;
    if (!spherical) return holding(momentComponent.lo, momentComponent.hi, value);
    return modulus ? holding(0, momentComponent.hi, value) : holding(momentAngle.lo, momentAngle.hi, value);
}

// Fills boxes 0 to 2 from `re` and 3 to 5 from `im`. Box 6 is not written, so it stays untouched
// unless the caller sets it. In spherical form the first of each triple is the modulus.
void setSix(RowSetting& row, const Eigen::Vector3d& re, const Eigen::Vector3d& im, bool spherical)
{
    for (int c = 0; c < 3; ++c) {
        row[std::size_t(c)] = component(re[c], spherical, c == 0);
        row[std::size_t(c + 3)] = component(im[c], spherical, c == 0);
    }
}

} // namespace

Representation representation(bool localSusceptibility, bool basisVectors, bool spherical)
{
    if (localSusceptibility) return Representation::LocalSusceptibility;
    if (basisVectors) return Representation::BasisVectors;
    return spherical ? Representation::Spherical : Representation::Cartesian;
}

ColumnHeaders columnHeaders(Representation r)
{
    ColumnHeaders h;
    const QString spin = QStringLiteral("Spin"), identifier = QStringLiteral("Spin identifier");
    switch (r) {
    case Representation::LocalSusceptibility: {
        h.labels << spin;
        h.tips << identifier;
        for (const char* ij : {"11", "22", "33", "12", "13", "23"}) {
            h.labels << chi + QLatin1String(ij);
            h.tips << QStringLiteral("local susceptibility tensor element ") + chi + QStringLiteral("<sub>") +
                          QLatin1String(ij) + QStringLiteral("</sub>");
        }
        h.labels << QStringLiteral("H");
        h.tips << QStringLiteral("magnetic field H");
        break;
    }
    case Representation::BasisVectors:
        h.labels << spin;
        h.tips << identifier;
        for (int j = 1; j <= 6; ++j) {
            h.labels << QStringLiteral("C%1").arg(j);
            h.tips << QStringLiteral("coefficient for basis vector %1").arg(j);
        }
        h.labels << phi;
        h.tips << phaseTip();
        break;
    case Representation::Spherical:
        h.labels = QStringList{spin, "Rm", "R" + theta, "R" + varphi, "Im", "I" + theta, "I" + varphi, phi};
        h.tips = QStringList{identifier,
                             QStringLiteral("amplitude of real part"),
                             theta + QStringLiteral(" angle of real part"),
                             varphi + QStringLiteral(" angle of real part"),
                             QStringLiteral("amplitude of imaginary part"),
                             theta + QStringLiteral(" angle of imaginary part"),
                             varphi + QStringLiteral(" angle of imaginary part"),
                             phaseTip()};
        break;
    case Representation::Cartesian:
        h.labels = QStringList{spin, "Rx", "Ry", "Rz", "Ix", "Iy", "Iz", phi};
        // "comopnent": the tool tip the program has always shown.
        h.tips = QStringList{identifier,
                             "real x component",
                             "real y component",
                             "real z component",
                             "imaginary x component",
                             "imaginary y component",
                             "imaginary z comopnent",
                             phaseTip()};
        break;
    }
    return h;
}

QStringList headerMenuEntries(bool localSusceptibility, bool spherical)
{
    // conversionOf searches these texts for single words, so rewording an entry can turn its
    // choice into Conversion::None.
    QStringList entries;
    if (!localSusceptibility)
        entries << (spherical ? QStringLiteral("convert to Cartesian coordinates")
                              : QStringLiteral("convert to spherical coordinates"));
    entries << (localSusceptibility ? QStringLiteral("use spin vector")
                                    : QStringLiteral("use local susceptibility tensor"));
    return entries;
}

Conversion conversionOf(const QString& text)
{
    if (text.contains(QLatin1String("spherical"))) return Conversion::ToSpherical;
    if (text.contains(QLatin1String("Cartesian"))) return Conversion::ToCartesian;
    if (text.contains(QLatin1String("vector"))) return Conversion::ToSpinVector;
    if (text.contains(QLatin1String("tensor"))) return Conversion::ToTensor;
    return Conversion::None;
}

RowSetting convertedRow(const MagMode& phase, Conversion c, const RowValues& shown, const AtomInfo* site)
{
    RowSetting row;
    const Eigen::Vector3d re(shown[0], shown[1], shown[2]), im(shown[3], shown[4], shown[5]);
    switch (c) {
    case Conversion::ToSpherical:
        setSix(row, phase.xyz2sph(re), phase.xyz2sph(im), true);
        break;
    case Conversion::ToCartesian:
        setSix(row, phase.sph2xyz(re), phase.sph2xyz(im), false);
        break;
    case Conversion::ToSpinVector: {
        // The menu offers this switch while the tensor is in use, when the boxes hold tensor
        // elements; the moments therefore come from the site record, not from `shown`.
        const Eigen::Vector3d r = site ? site->momentReal : Eigen::Vector3d::Zero();
        const Eigen::Vector3d i = site ? site->momentImag : Eigen::Vector3d::Zero();
        // setFlags leaves sphericalCoordinates alone for this conversion, so the form chosen here
        // still fits the flag afterwards.
        if (phase.sphericalCoordinates)
            setSix(row, phase.xyz2sph(r), phase.xyz2sph(i), true);
        else
            setSix(row, r, i, false);
        row[6] =
            holding(settingranges::momentPhase.lo, settingranges::momentPhase.hi, site ? site->phase : 0.0);
        break;
    }
    case Conversion::ToTensor: {
        const Eigen::Matrix3d x = site ? *site->localChi : Eigen::Matrix3d::Zero();
        // Here setSix only places six numbers: the diagonal in boxes 0 to 2, then elements 12, 13
        // and 23, which is the Chi order. Passing false gives all six the plain component range.
        setSix(row, Eigen::Vector3d(x(0, 0), x(1, 1), x(2, 2)), Eigen::Vector3d(x(0, 1), x(0, 2), x(1, 2)),
               false);
        row[6] = holding(settingranges::appliedField.lo, settingranges::appliedField.hi,
                         phase.appliedField.norm());
        break;
    }
    case Conversion::None:
        break;
    }
    return row;
}

void setFlags(MagMode& phase, Conversion c)
{
    switch (c) {
    case Conversion::ToSpherical:
        phase.sphericalCoordinates = true;
        phase.useBasisVectors = phase.localSusceptibility = false;
        break;
    case Conversion::ToCartesian:
        phase.sphericalCoordinates = phase.useBasisVectors = phase.localSusceptibility = false;
        break;
    case Conversion::ToSpinVector:
        phase.useBasisVectors = phase.localSusceptibility = false;
        break;
    case Conversion::ToTensor:
        // With sphericalCoordinates cleared, a later switch back to spin vectors shows Cartesian
        // components unless the flag was set again in between.
        phase.sphericalCoordinates = phase.useBasisVectors = false;
        phase.localSusceptibility = true;
        break;
    case Conversion::None:
        break;
    }
}

// Rewrites only the cells that follow `changed`. No code here ties a cell to chi33, so it has no
// case, and a change to a dependent cell leaves the values as they are.
Chi tieChi(int code, int changed, Chi x)
{
    enum { X11, X22, X33, X12, X13, X23 };
    // Hexagonal codes in Cartesian components: the factors sqrt(3)/2 (as division by 2/sqrt(3)) and sqrt(3).
    const double twoOverRoot3 = 1.1547005383792517, root3 = 1.7320508075688772;
    const auto in = [code](std::initializer_list<int> codes) {
        for (int k : codes)
            if (k == code) return true;
        return false;
    };
    switch (changed) {
    case X11:
        if (in({5, 6, 7, 8, 16})) x[X22] = x[X11];
        // Both diagonal elements enter, so chi12 is recomputed here and when chi22 changes: chi11
        // = 1 and chi22 = 3 give 2 / 1.1547 = 1.732.
        if (in({13, 14, 15})) x[X12] = (x[X22] - x[X11]) / twoOverRoot3;
        if (in({17, 18})) x[X22] = x[X33] = x[X11];
        break;
    case X22:
        if (in({9, 10, 11, 12})) x[X33] = x[X22];
        if (in({13, 14, 15})) x[X12] = (x[X22] - x[X11]) / twoOverRoot3;
        break;
    case X23:
        if (code == 6) x[X13] = x[X23];
        if (code == 7) x[X13] = -x[X23];
        if (code == 15) x[X13] = x[X23] / root3;
        break;
    case X13:
        if (code == 10) x[X12] = x[X13];
        if (code == 11) x[X12] = -x[X13];
        if (code == 13) x[X23] = -x[X13] / root3;
        break;
    case X12:
        if (code == 18) x[X13] = x[X23] = x[X12];
        break;
    default:
        break;
    }
    return x;
}

namespace {

// The named patterns in Cartesian components (x along a*, z along c): the cells held at 0 and those that
// follow others (tieChi says from which).
struct ChiPattern
{
    int code;
    // A cell in neither list is free: code 18 ties four cells, which leaves chi11 and chi12 to
    // type.
    std::vector<int> zero, tied;
};
// The values index Chi arrays and the rows and columns of ChiLocks::ties, so their order must stay
// that of the boxes and of the enum inside tieChi.
enum { X11, X22, X33, X12, X13, X23 };
const std::vector<ChiPattern>& chiPatterns()
{
    static const std::vector<ChiPattern> patterns = {
        {1, {X12, X23}, {}},
        {2, {X13, X23}, {}},
        {3, {X12, X13}, {}},
        {4, {X12, X13, X23}, {}},
        {5, {X13, X23}, {X22}},
        {6, {}, {X22, X13}},
        {7, {}, {X22, X13}},
        {8, {X12, X13, X23}, {X22}},
        {9, {X12, X13}, {X33}},
        {10, {}, {X33, X12}},
        {11, {}, {X33, X12}},
        {12, {X12, X13, X23}, {X33}},
        {13, {}, {X12, X23}},
        {14, {X13, X23}, {X12}},
        {15, {}, {X12, X13}},
        {16, {X12, X13, X23}, {X22}},
        {17, {X12, X13, X23}, {X22, X33}},
        {18, {}, {X22, X33, X13, X23}},
    };
    return patterns;
}

// The pattern of `code` as locks; false for a code no pattern names.
bool patternLocks(int code, ChiLocks& locks)
{
    for (const ChiPattern& p : chiPatterns()) {
        if (p.code != code) continue;
        for (int z : p.zero)
            locks.free[std::size_t(z)] = false;
        for (int t : p.tied)
            locks.free[std::size_t(t)] = false;
        // The ties start as the identity. Clearing them leaves a zero row for each cell held at 0,
        // which is what heldAtZero tests for.
        locks.ties.setZero();
        for (int f = 0; f < 6; ++f) {
            if (!locks.free[std::size_t(f)]) continue;
            // tieChi is linear in the values, so a 1 in one free cell and 0 elsewhere yields that
            // cell's column of coefficients. Under code 13, chi11 = 1 gives chi12 = -0.866, and
            // chi13 = 1 gives chi23 = -0.577.
            Chi unit{};
            unit[std::size_t(f)] = 1;
            const Chi tied = tieChi(code, f, unit);
            locks.ties(f, f) = 1;
            for (int t : p.tied)
                locks.ties(t, f) = tied[std::size_t(t)];
        }
        return true;
    }
    return false;
}

} // namespace

// The named pattern is taken only if it spans the same tensors as `allowed`: each free column must
// come through allowed.apply unchanged, and the numbers of free cells must agree. The first test
// alone would accept a pattern that is too strict, the second alone one with the right number of
// free cells in the wrong places.
ChiLocks chiLocks(int code, const TensorRestriction& allowed)
{
    ChiLocks pattern;
    if (patternLocks(code, pattern)) {
        int free = 0;
        bool inside = true;
        for (int f = 0; f < 6; ++f) {
            if (!pattern.free[std::size_t(f)]) continue;
            ++free;
            TensorRestriction::Vector6 v = pattern.ties.col(f);
            const TensorRestriction::Vector6 given = v;
            allowed.apply(v);
            // The columns can hold rounded factors such as 0.866, so an exact comparison could
            // reject a matching pattern.
            inside = inside && (v - given).cwiseAbs().maxCoeff() <= 1e-9;
        }
        if (inside && free == allowed.freeCount()) return pattern;
    }
    ChiLocks own;
    for (int c = 0; c < 6; ++c)
        own.free[std::size_t(c)] = allowed.isFree(c);
    own.ties = allowed.ties();
    return own;
}

ChiLocks siteChiLocks(const MagMode& phase, const AtomInfo& site)
{
    TensorRestriction allowed;
    // On failure a fresh restriction replaces whatever the call left in `allowed`.
    if (!sitesymmetry::localChiRestriction(phase, site.position, allowed)) allowed = TensorRestriction();
    return chiLocks(sitesymmetry::localChiCode(phase, site), allowed);
}

Chi tiedChi(const ChiLocks& locks, int changed, Chi chi)
{
    // The range is tested first because `changed` then indexes locks.free.
    if (changed < 0 || changed >= 6 || !locks.free[std::size_t(changed)]) return chi;
    const Chi given = chi;
    for (int c = 0; c < 6; ++c) {
        // A locked cell that does not depend on `changed` keeps its value, even one that disagrees
        // with the ties. Cells held at 0 are skipped here too, their rows being zero.
        if (locks.free[std::size_t(c)] || locks.ties(c, changed) == 0) continue;
        double v = 0;
        // The sum takes in every free cell, not just the typed one: under the pattern of code 14
        // with chi11 = 1, typing chi22 = 3 gives chi12 = -0.866 * 1 + 0.866 * 3 = 1.732.
        for (int f = 0; f < 6; ++f)
            if (locks.free[std::size_t(f)]) v += locks.ties(c, f) * given[std::size_t(f)];
        chi[std::size_t(c)] = v;
    }
    return chi;
}

} // namespace spincalc
