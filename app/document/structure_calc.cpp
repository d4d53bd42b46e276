/*
 * Checks cells, labels and phases, and renames parameters in stored constraint rows, keeping no
 * state between calls. The two renaming functions edit their rows in place and share one rule for
 * which entries name parameters, so a change to that rule reaches both. The multi-q test compares
 * propagation vectors first and then relies on one-to-one pairing of generated atoms. The
 * special-position report gets a nearby point from the phase's operator and leaves its naming to a
 * Wyckoff matcher.
 */
#include "structure_calc.h"

#include "phase_edit.h"

#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"

#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace structurecalc {

namespace {
constexpr double kDeg = M_PI / 180.0;

// Atoms of a each paired with an atom of b of its own closer than 1e-5; b sorted by x, so each atom of a
// looks at a narrow slice. One to one: two atoms on one site (a substitution) pair with the two of the other
// phase, not each with both.
std::size_t countClosePairs(const std::vector<AtomInfo*>& a, const std::vector<AtomInfo*>& b)
{
    // The tolerance serves both as the half width of the x slice and as the limit on the full
    // distance, so the slice cannot miss a partner.
    constexpr double tol = 1e-5;
    std::vector<Eigen::Vector3d> sorted;
    sorted.reserve(b.size());
    for (const AtomInfo* y : b)
        if (y) sorted.push_back(y->position);
    std::sort(sorted.begin(), sorted.end(),
              [](const Eigen::Vector3d& u, const Eigen::Vector3d& v) { return u[0] < v[0]; });
    // Marks the atoms of b already used. With two atoms of a on one site and a single atom of b
    // there, the count is 1, not 2.
    std::vector<bool> taken(sorted.size(), false);
    std::size_t pairs = 0;
    for (const AtomInfo* x : a) {
        // A null atom adds no pair, yet it still counts in the size that isMultiqStructure
        // compares with, so a list holding one fails that test.
        if (!x) continue;
        auto it = std::lower_bound(sorted.begin(), sorted.end(), x->position[0] - tol,
                                   [](const Eigen::Vector3d& u, double v) { return u[0] < v; });
        for (; it != sorted.end() && (*it)[0] <= x->position[0] + tol; ++it) {
            const std::size_t at = std::size_t(it - sorted.begin());
            if (taken[at] || (*it - x->position).norm() >= tol) continue;
            taken[at] = true;
            ++pairs;
            break;
        }
    }
    return pairs;
}
} // namespace

bool cellIsUsable(const Cell& cell, QString* why)
{
    // A longer edge would be refused when its file is opened again.
    for (int i = 0; i < 3; ++i)
        if (std::isfinite(cell[i]) && cell[i] > settingranges::cellLength.hi) {
            if (why)
                *why = QStringLiteral("The cell length %1 = %2 \u00c5 lies beyond %3 \u00c5.")
                           .arg(QLatin1Char("abc"[i]))
                           .arg(cell[i])
                           .arg(settingranges::cellLength.hi);
            return false;
        }
    // NaN and infinite lengths pass the loop above and are caught here, before the cosines are
    // taken.
    bool ok = true;
    for (int i = 0; i < 6; ++i)
        ok = ok && std::isfinite(cell[i]) && cell[i] >= 1e-5;
    if (ok) {
        const double ca = std::cos(cell[3] * kDeg), cb = std::cos(cell[4] * kDeg), cg = std::cos(cell[5] * kDeg);
        // V = abc sqrt(1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ) (International Tables B, 1.1.1)
        const double metric = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
        // The small positive limit absorbs rounding in the cosines. Three right angles give 1,
        // while three angles of 120 give 1 - 0.75 - 0.25 = 0 and are refused.
        ok = metric > 1e-12;
    }
    if (!ok && why) *why = QStringLiteral("Cell volume is 0!");
    return ok;
}

double snapThird(double q)
{
    // The narrow window catches the three-decimal value alone: 0.333 becomes 1/3, but a typed
    // 0.3333 is 3e-4 away and stays as it is.
    if (std::abs(q - 0.333) < 1e-6) return 1.0 / 3.0;
    if (std::abs(q + 0.333) < 1e-6) return -1.0 / 3.0;
    if (std::abs(q - 0.667) < 1e-6) return 2.0 / 3.0;
    if (std::abs(q + 0.667) < 1e-6) return -2.0 / 3.0;
    return q;
}

Eigen::Vector3d snapPropagationVector(const Eigen::Vector3d& k)
{
    return {snapThird(k[0]), snapThird(k[1]), snapThird(k[2])};
}

std::string elementKey(const std::string& label)
{
    std::string key = label;
    // The cast matters because toupper is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (char& ch : key)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return key;
}

bool isMagneticLabel(const std::string& label, const std::map<std::string, Element>& userDefined)
{
    const std::string key = elementKey(label);
    const auto builtIn = ElementTables::_table.find(key);
    // A built-in entry without magnetic coefficients does not end the search; the user's entry
    // under the same key can still make the label magnetic. User keys must be upper case to be
    // found.
    if (builtIn != ElementTables::_table.end() && builtIn->second.magneticFormFactor.norm() > 0.001)
        return true;
    const auto user = userDefined.find(key);
    return user != userDefined.end() && user->second.magneticFormFactor.norm() > 0.001;
}

std::vector<int> referenceEntries(const QStringList& row)
{
    std::vector<int> refs;
    const int n = row.size();
    // For the row *, a, b, =, c, d the last "=" gives q = 3, so the result is 1, 2 and 5. A
    // relation without "=" yields no references.
    if (n > 0 && row[0] == QLatin1String("*")) {
        int q = -1;
        for (int i = 0; i < n; ++i)
            if (row[i].contains('=')) q = i;
        if (q < 0) return refs;
        for (int i = 1; i < q; ++i)
            refs.push_back(i);
        if (q + 2 < n) refs.push_back(q + 2);
        return refs;
    }
    // A row of seven entries gives 0, 3 and 6.
    for (int i = 0; i < n; ++i)
        if (i != 1 && i != 2 && i != 4 && i != 5) refs.push_back(i);
    return refs;
}

// Suffixes accumulate: a second call turns "x_ph1" into "x_ph1_ph2". Use repointPhase for names
// that already carry one.
void appendPhaseSuffix(std::vector<QStringList>& rows, int phaseNumber)
{
    const QString suffix = QStringLiteral("_ph%1").arg(phaseNumber);
    for (QStringList& row : rows)
        for (int i : referenceEntries(row))
            if (!row[i].isEmpty()) row[i] += suffix;
}

void repointPhase(std::vector<QStringList>& rows, int from, int to)
{
    // The lookahead rejects a following digit. When several phases are renumbered, order matters:
    // 1 to 2 followed by 2 to 3 would carry the first phase's names on to 3 as well.
    const QRegularExpression source(QStringLiteral("_ph%1(?!\\d)").arg(from));
    const QString target = QStringLiteral("_ph%1").arg(to);
    for (QStringList& row : rows)
        for (int i : referenceEntries(row))
            row[i].replace(source, target);
}

std::vector<Eigen::Vector3d> operatorTableCentrings(const QString& letter)
{
    // The zero translation is left out, so P or an unknown letter gives an empty list. The second
    // R vector is twice the first, modulo whole cells.
    const double h = 0.5, t1 = 1.0 / 3.0, t2 = 2.0 / 3.0;
    if (letter == QLatin1String("C")) return {{h, h, 0}};
    if (letter == QLatin1String("A")) return {{0, h, h}};
    if (letter == QLatin1String("B")) return {{h, 0, h}};
    if (letter == QLatin1String("I")) return {{h, h, h}};
    if (letter == QLatin1String("R")) return {{t1, t2, t2}, {t2, t1, t1}};
    if (letter == QLatin1String("F")) return {{h, h, 0}, {0, h, h}, {h, 0, h}};
    return {};
}

bool isMultiqStructure(PhaseView phases)
{
    const std::size_t n = phases.size();
    if (n < 2) return false;
    // All vector pairs are tested before any atoms, so two phases sharing a propagation vector are
    // rejected without the costlier pairing.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if ((phases[i]->propagationVector - phases[j]->propagationVector).norm() < 0.001) return false;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const auto& ai = phases[i]->cellAtoms;
            const auto& aj = phases[j]->cellAtoms;
            if (ai.size() != aj.size()) return false;
            // With equal sizes, a full count means every atom on both sides has its own partner.
            // Two empty lists also agree.
            if (countClosePairs(ai, aj) != ai.size()) return false;
        }
    return true;
}

Eigen::Vector3d fieldDirection(const MagMode& phase, const Eigen::Vector3d& verticalAxis)
{
    const auto& r = phase.reciprocalBasisVectors;
    const auto& d = phase.realBasisVectors;
    // Written as a negated "greater than" so that NaN lengths are refused along with zero ones,
    // before anything is normalized.
    if (!(r[0].norm() > 0 && r[1].norm() > 0 && r[2].norm() > 0 && d[2].norm() > 0)) return {0, 0, 0};
    const Eigen::Vector3d h = verticalAxis[0] * r[0].normalized() + verticalAxis[1] * r[1].normalized() +
                              verticalAxis[2] * r[2].normalized();
    const Eigen::Vector3d x = r[0].normalized(), z = d[2].normalized();
    // c is perpendicular to a*, so x and z are orthogonal unit vectors and y completes a
    // right-handed orthonormal frame; the dot products below are then true components.
    const Eigen::Vector3d y = z.cross(x);
    const Eigen::Vector3d local(h.dot(x), h.dot(y), h.dot(z));
    const double length = local.norm();
    if (!(length > 1e-12) || !std::isfinite(length)) return {0, 0, 0};
    return local / length;
}

QStringList specialPositionWarnings(const MagMode& phase,
                                    const MagneticSpaceGroups::MagneticSpaceGroup& source, double tolerance,
                                    MagneticSpaceGroups* groups)
{
    const QString angstrom(QChar(0x212b));
    const auto text = [](double v) { return v < 0.001 ? QStringLiteral("< 0.001") : QString::number(v, 'g', 6); };
    Eigen::Matrix3d C;
    // The basis vectors become the columns of C, so C times a fractional position is Cartesian,
    // and the norms below are in the unit of the cell edges.
    C << phase.realBasisVectors[0], phase.realBasisVectors[1], phase.realBasisVectors[2];
    // The point the site is near is named as the sites are: by the positions of the phase's setting, or by
    // the orbits of its own listed operations. Comparing projectors instead missed every position whose
    // projector took another lattice translation (an empty symbol, R-3m in rhombohedral axes among them).
    const wyckoff::Matcher matcher(C, phase.centringLetter, source.bnsWyckoffPositions);
    std::optional<wyckoff::ListedMatcher> listed;
    if (groups && source.bnsWyckoffPositions.isEmpty() && phaseedit::holdsListedOperations(phase))
        listed.emplace(C, phase.operators, *groups);
    QStringList lines;
    for (std::size_t i = 0; i < phase.sites.size(); ++i) {
        const AtomInfo* site = phase.sites[i];
        if (!site) continue;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        // Fills R and t, which map the site onto the special position, and returns the shortest
        // distance between images that the tolerance is tested against.
        const double shortest = phase.getSpecialPositionOperator(R, t, site->position, tolerance);
        Eigen::Vector3d p = site->position;
        bringToCell(p);
        const Eigen::Vector3d q = R * p + t;
        const double d = std::round((C * q - C * p).norm() * 1000.0) / 1000.0;
        const double s = std::round(shortest * 1000.0) / 1000.0;
        // Both distances are rounded to 0.001 first: with a tolerance of 0.1, a shortest distance
        // of 0.1004 is still reported and 0.1006 is not. The second test, in fractional units,
        // drops sites already on the position.
        if (s >= tolerance + 1e-6 || (q - p).norm() < 5e-6) continue;
        QString symbol, coordinates;
        bool centred = false;
        if (listed) {
            symbol = listed->symbol(q);
            coordinates = listed->coordinates(q);
        } else {
            // The projected point q is identified, not the site itself, which is still slightly
            // off and could match a more general position.
            const wyckoff::Match m = matcher.identify(q);
            symbol = m.symbol;
            coordinates = m.coordinates;
            centred = m.index[2] > 0;
        }
        // Numbers count from 1 and include skipped null sites, so they follow the phase's site
        // list. A distance that rounded to 0 is shown as "< 0.001".
        lines << QStringLiteral(
                     "Atomic position %1 very close (%2 %3) to special position %4 (%5)%6, shortest atomic "
                     "distance %7 %3")
                     .arg(i + 1)
                     .arg(text(d), angstrom, symbol, coordinates.remove(QLatin1Char(',')),
                          centred ? QStringLiteral("+") : QString(), text(s));
    }
    return lines;
}

} // namespace structurecalc
