/*
 * Checks and conversions for crystal structures: cell validity, propagation vectors, magnetic
 * elements, phase suffixes in text rows, centring translations, multi-q detection and field
 * direction. The functions keep no state of their own and work on their arguments, apart from a
 * lookup in the shared element table. Both suffix functions rely on referenceEntries to pick the
 * entries they may rewrite. An unusable cell, row or basis is reported as false, an empty list or
 * a zero vector, so callers have to test the result.
 */
#include "structure_calc.h"

#include "model/magmode.h"

#include <QRegularExpression>
#include <cctype>
#include <cmath>

namespace structurecalc {

namespace {
constexpr double kDeg = M_PI / 180.0;
}

bool cellIsUsable(const Cell& cell, QString* why)
{
    bool ok = true;
    for (int i = 0; i < 6; ++i)
        ok = ok && std::isfinite(cell[i]) && cell[i] >= 1e-5;
    if (ok) {
        const double ca = std::cos(cell[3] * kDeg), cb = std::cos(cell[4] * kDeg), cg = std::cos(cell[5] * kDeg);
        // V = abc sqrt(1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ) (International Tables B, 1.1.1)
        const double metric = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
        // Angles that are fine one by one can still span no volume: three of 120° give 1 - 0.75 -
        // 0.25 = 0, which is refused here, while three of 90° give 1.
        ok = metric > 1e-12;
    }
    if (!ok && why) *why = QStringLiteral("Cell volume is 0!");
    return ok;
}

double snapThird(double q)
{
    // Only a value typed as three decimals is replaced: 0.333 becomes 1/3, but 0.3333 is 0.0003
    // away and stays as it is.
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
    for (char& ch : key)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return key;
}

bool isMagneticLabel(const std::string& label, const QMap<std::string, Element>& userDefined)
{
    const std::string key = elementKey(label);
    const auto builtIn = ElementTables::_table.find(key);
    // A built-in element with a negligible form factor does not end the search; a user-defined
    // entry under the same upper-case key can still make the label magnetic.
    if (builtIn != ElementTables::_table.end() && builtIn->second.magneticFormFactor.norm() > 0.001)
        return true;
    const auto user = userDefined.constFind(key);
    return user != userDefined.constEnd() && user->magneticFormFactor.norm() > 0.001;
}

// Returns the indices of the entries that carry a phase suffix. In a row starting with "*", the
// last entry containing "=" splits it: with that entry at index 3 of six, the result is 1, 2 and
// 5. Other rows skip 1, 2, 4 and 5, so seven entries give 0, 3 and 6.
std::vector<int> referenceEntries(const QStringList& row)
{
    std::vector<int> refs;
    const int n = row.size();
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
    for (int i = 0; i < n; ++i)
        if (i != 1 && i != 2 && i != 4 && i != 5) refs.push_back(i);
    return refs;
}

void appendPhaseSuffix(std::vector<QStringList>& rows, int phaseNumber)
{
    // The suffix is added without looking for an existing one, so a second call on the same rows
    // would append it twice.
    const QString suffix = QStringLiteral("_ph%1").arg(phaseNumber);
    for (QStringList& row : rows)
        for (int i : referenceEntries(row))
            if (!row[i].isEmpty()) row[i] += suffix;
}

void repointPhase(std::vector<QStringList>& rows, int from, int to)
{
    // The lookahead keeps phase 1 from matching the start of "_ph12". When several phases are
    // renumbered downwards, start with the lowest: 3 to 2 before 2 to 1 would merge both into 1.
    const QRegularExpression source(QStringLiteral("_ph%1(?!\\d)").arg(from));
    const QString target = QStringLiteral("_ph%1").arg(to);
    for (QStringList& row : rows)
        for (int i : referenceEntries(row))
            row[i].replace(source, target);
}

std::vector<Eigen::Vector3d> operatorTableCentrings(const QString& letter)
{
    const double h = 0.5, t1 = 1.0 / 3.0, t2 = 2.0 / 3.0;
    if (letter == QLatin1String("C")) return {{h, h, 0}};
    if (letter == QLatin1String("A")) return {{0, h, h}};
    if (letter == QLatin1String("B")) return {{h, 0, h}};
    if (letter == QLatin1String("I")) return {{h, h, h}};
    if (letter == QLatin1String("R")) return {{t1, t2, t2}, {t2, t1, t1}};
    if (letter == QLatin1String("F")) return {{h, h, 0}, {0, h, h}, {h, 0, h}};
    return {};
}

bool isMultiqStructure(const std::vector<MagMode*>& phases)
{
    const std::size_t n = phases.size();
    if (n < 2) return false;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if ((phases[i]->propagationVector - phases[j]->propagationVector).norm() < 0.001) return false;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const auto& ai = phases[i]->cellAtoms;
            const auto& aj = phases[j]->cellAtoms;
            if (ai.size() != aj.size()) return false;
            // Positions are compared as stored, with no shift by whole cells, so 0 and 1 count as
            // different. Two empty atom lists agree, with zero pairs.
            std::size_t pairs = 0;
            for (const AtomInfo* x : ai)
                for (const AtomInfo* y : aj)
                    if (x && y && (x->position - y->position).norm() < 1e-5) ++pairs;
            if (pairs != ai.size()) return false;
        }
    return true;
}

Eigen::Vector3d fieldDirection(const MagMode& phase, const Eigen::Vector3d& verticalAxis)
{
    const auto& r = phase.reciprocalBasisVectors;
    const auto& d = phase.realBasisVectors;
    // Written as a negated "greater than" so that NaN lengths are refused along with zero ones.
    if (!(r[0].norm() > 0 && r[1].norm() > 0 && r[2].norm() > 0 && d[2].norm() > 0)) return {0, 0, 0};
    const Eigen::Vector3d h = verticalAxis[0] * r[0].normalized() + verticalAxis[1] * r[1].normalized() +
                              verticalAxis[2] * r[2].normalized();
    // The local frame has x along the first reciprocal vector and z along the third real one.
    // These are perpendicular, so y completes a right-handed orthonormal set. In an orthogonal
    // cell the axis (0, 0, 2) comes out as (0, 0, 1).
    const Eigen::Vector3d x = r[0].normalized(), z = d[2].normalized();
    const Eigen::Vector3d y = z.cross(x);
    const Eigen::Vector3d local(h.dot(x), h.dot(y), h.dot(z));
    const double length = local.norm();
    if (!(length > 1e-12) || !std::isfinite(length)) return {0, 0, 0};
    return local / length;
}

} // namespace structurecalc
