/*
 * Tells which of the six independent betas a site may vary and computes the rest. A constant
 * table, indexed by code, holds the locks and the factor links; the lookups and the symmetrising
 * of a matrix both read it, so the rules exist in one place. For the code without a named pattern,
 * tiesOf copies the rules from the site's restriction, and lockedBy, zeroedBy and tiedValues apply
 * them. The remaining functions convert between betas and cell texts.
 */
#include "beta_table.h"

#include "model/setting_ranges.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace betatable {

namespace {

struct Row
{
    std::array<bool, 6> locked;
    std::vector<Link> links; // every link of the code, in application order per source
};

// Locks and links of the codes 0..18 (the site-symmetry patterns of TensorRestriction::ofCode, with
// its choice of free components).
const std::array<Row, 19>& rows()
{
    // The flags of a row stand for B11 B22 B33 B12 B13 B23. A link's target is locked and its
    // source is free, so no link depends on the result of another. Code 16, for example, leaves
    // B11 free, sets B22 = B11 and B12 = B11 / 2, and has B13 and B23 at zero.
    constexpr bool T = true, F = false;
    static const std::array<Row, 19> table = {{
        /* 0 */ {{F, F, F, F, F, F}, {}},
        /* 1 */ {{F, F, F, T, F, T}, {}},
        /* 2 */ {{F, F, F, F, T, T}, {}},
        /* 3 */ {{F, F, F, T, T, F}, {}},
        /* 4 */ {{F, F, F, T, T, T}, {}},
        /* 5 */ {{F, T, F, F, T, T}, {{B11, B22, 1}}},
        /* 6 */ {{F, T, F, F, T, F}, {{B11, B22, 1}, {B23, B13, 1}}},
        /* 7 */ {{F, T, F, F, T, F}, {{B11, B22, 1}, {B23, B13, -1}}},
        /* 8 */ {{F, T, F, T, T, T}, {{B11, B22, 1}}},
        /* 9 */ {{F, F, T, T, T, F}, {{B22, B33, 1}}},
        /* 10 */ {{F, F, T, F, T, F}, {{B22, B33, 1}, {B12, B13, 1}}},
        /* 11 */ {{F, F, T, F, T, F}, {{B22, B33, 1}, {B12, B13, -1}}},
        /* 12 */ {{F, F, T, T, T, T}, {{B22, B33, 1}}},
        /* 13 */ {{F, F, F, T, F, T}, {{B22, B12, 0.5}}},
        /* 14 */ {{F, F, F, T, T, T}, {{B22, B12, 0.5}}},
        /* 15 */ {{F, F, F, T, T, F}, {{B22, B12, 0.5}, {B23, B13, 0.5}}},
        /* 16 */ {{F, T, F, T, T, T}, {{B11, B22, 1}, {B11, B12, 0.5}}},
        /* 17 */ {{F, T, T, T, T, T}, {{B11, B22, 1}, {B11, B33, 1}}},
        /* 18 */ {{F, T, T, F, T, T}, {{B11, B22, 1}, {B11, B33, 1}, {B12, B13, 1}, {B12, B23, 1}}},
    }};
    return table;
}

// Null for a code outside the table, which callers take as no locks and no links.
const Row* rowOf(int code)
{
    return code >= 0 && code < int(rows().size()) ? &rows()[std::size_t(code)] : nullptr;
}

} // namespace

std::array<bool, 6> locked(int code)
{
    const Row* r = rowOf(code);
    return r ? r->locked : std::array<bool, 6>{};
}

std::vector<Link> linksFrom(int code, Beta source)
{
    std::vector<Link> out;
    if (const Row* r = rowOf(code))
        for (const Link& l : r->links)
            if (l.source == source) out.push_back(l);
    return out;
}

// Starts from the locks and takes out the link targets. Code 13 locks B12 and B23; B12 follows
// B22, so B23 remains.
std::array<bool, 6> zeroed(int code)
{
    std::array<bool, 6> z = locked(code);
    if (const Row* r = rowOf(code))
        for (const Link& l : r->links)
            z[std::size_t(l.target)] = false;
    return z;
}

Ties tiesOf(int code, const TensorRestriction& restriction)
{
    Ties t;
    if (code != TensorRestriction::unnamedCode) return t;
    t.known = true;
    t.rows = restriction.ties();
    for (int b = 0; b < 6; ++b)
        t.locked[std::size_t(b)] = !restriction.isFree(b);
    return t;
}

std::array<bool, 6> lockedBy(int code, const Ties& ties)
{
    std::array<bool, 6> l = locked(code);
    if (ties.known)
        for (int b = 0; b < 6; ++b)
            l[std::size_t(b)] = l[std::size_t(b)] || ties.locked[std::size_t(b)];
    return l;
}

// A tied beta counts as zero when its row has no coefficient of 1e-12 or more in size; with a
// larger one it follows free betas instead.
std::array<bool, 6> zeroedBy(int code, const Ties& ties)
{
    std::array<bool, 6> z = zeroed(code);
    if (ties.known)
        for (int b = 0; b < 6; ++b)
            z[std::size_t(b)] = z[std::size_t(b)] ||
                                (ties.locked[std::size_t(b)] && ties.rows.row(b).cwiseAbs().maxCoeff() < 1e-12);
    return z;
}

std::array<double, 6> tiedValues(const Ties& ties, std::array<double, 6> values)
{
    if (!ties.known) return values;
    Eigen::Matrix<double, 6, 1> v;
    for (int b = 0; b < 6; ++b)
        v[b] = ties.locked[std::size_t(b)] ? 0.0 : values[std::size_t(b)];
    const Eigen::Matrix<double, 6, 1> w = ties.rows * v;
    for (int b = 0; b < 6; ++b)
        if (ties.locked[std::size_t(b)]) values[std::size_t(b)] = std::abs(w[b]) < 1e-15 ? 0.0 : w[b];
    return values;
}

std::pair<int, int> cellOf(Beta b)
{
    static const std::array<std::pair<int, int>, 6> cells = {{{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}}};
    return cells[std::size_t(b)];
}

// Sorting the indices folds the lower triangle onto the upper: cell (2, 0) becomes (0, 2), which
// is B13.
Beta betaAt(int row, int column)
{
    const int r = std::min(row, column), c = std::max(row, column);
    if (r == c) return Beta(r);
    if (r == 0) return c == 1 ? B12 : B13;
    return B23;
}

bool lockedCell(int code, int row, int column)
{
    return row > column || locked(code)[std::size_t(betaAt(row, column))];
}

// A must be invertible. For a cubic cell of edge 4 and B = 1, AᵀA has 16 on its diagonal, so the
// diagonal betas are 1 / 64 = 0.015625.
Eigen::Matrix3d fromIsotropic(double B, const Eigen::Matrix3d& A)
{
    return (B / 4.0) * (A.transpose() * A).inverse();
}

QString cellText(double value)
{
    return QString::number(value, 'g', 6);
}

QString linkedText(const QString& source, double factor)
{
    bool ok = false;
    const double v = source.trimmed().toDouble(&ok);
    if (!ok) return source;
    return cellText(factor * v + 0.0); // + 0.0: no "-0"
}

Reading readTable(const std::array<QString, 9>& texts)
{
    Reading r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            bool ok = false;
            const double v = texts[std::size_t(3 * i + j)].trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v)) {
                r.row = i;
                r.column = j;
                r.message = QStringLiteral("Please enter a valid number for ") + QChar(0x03B2) +
                            QStringLiteral("<sub>%1%2</sub>").arg(i + 1).arg(j + 1);
                return r;
            }
            if (!settingranges::siteBeta.holds(v)) {
                r.row = i;
                r.column = j;
                r.message =
                    QChar(0x03B2) +
                    QStringLiteral("<sub>%1%2</sub> = %3 lies outside %4 to %5, the betas the model keeps")
                        .arg(i + 1)
                        .arg(j + 1)
                        .arg(texts[std::size_t(3 * i + j)].trimmed())
                        .arg(settingranges::siteBeta.lo)
                        .arg(settingranges::siteBeta.hi);
                return r;
            }
            r.betas(i, j) = v;
        }
    r.ok = true;
    return r;
}

// The lower triangle is copied last, so it receives the zeroed and linked values. With code 16 and
// B11 = 0.02 the result has B22 = 0.02 and B12 = 0.01, whatever was stored there.
Eigen::Matrix3d imposed(int code, Eigen::Matrix3d betas)
{
    const std::array<bool, 6> z = zeroed(code);
    auto set = [&](Beta b, double v) {
        const auto [i, j] = cellOf(b);
        betas(i, j) = v;
    };
    auto get = [&](Beta b) {
        const auto [i, j] = cellOf(b);
        return betas(i, j);
    };
    for (int b = 0; b < 6; ++b)
        if (z[std::size_t(b)]) set(Beta(b), 0.0);
    if (const Row* r = rowOf(code))
        for (const Link& l : r->links)
            set(l.target, l.factor * get(l.source));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            betas(i, j) = betas(j, i);
    return betas;
}

// Comparing texts rather than numbers also keeps digits the table does not show: where the opened
// text was rounded by cellText, an untouched cell returns the full value from `now`.
Eigen::Matrix3d keptOrTyped(const std::array<QString, 9>& texts, const std::array<QString, 9>& openedTexts,
                            const Eigen::Matrix3d& typed, const Eigen::Matrix3d& now)
{
    Eigen::Matrix3d betas = typed;
    for (int i = 0; i < 9; ++i)
        if (texts[std::size_t(i)] == openedTexts[std::size_t(i)]) betas(i / 3, i % 3) = now(i / 3, i % 3);
    return betas;
}

} // namespace betatable
