/*
 * Turns a magnetic structure model and a block of unit cells into plain drawing data (positions,
 * vectors, colours, planes and texts) without drawing anything itself. Positions stay fractional
 * until a BlockFrame maps them to scene coordinates, and the same frame works out which lattice
 * translations of a position fall in the block. Counting copies is kept apart from enumerating
 * them, so atomCopies can compare the cost with the Budget before it creates anything. The Budget
 * carries its used total and its warnings from one call to the next. Legend, names, bond colours
 * and split-site colours share the per-site lookups with their defaults, and a site index means
 * the same in each of them.
 */
#include "scene_build.h"

#include "model/atominfo.h"
#include "model/guidetotheeye.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace scenebuild {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-6;

bool finite(const Eigen::Vector3d& v)
{
    return v.allFinite();
}

// The translations along one axis that bring coordinate p into [lo, hi] (1e-6 tolerance), limited to
// floor(lo) ... floor(hi) as the block's cells are.
std::pair<double, double> axisRange(double p, double lo, double hi)
{
    // Example: p = 0.25 in a block from 0 to 2 starts with t0 = 0 and t1 = 2; the test rejects
    // 2.25, so the range ends as 0 to 1. With p = 0 in a block from 0 to 1 both translations pass,
    // which puts an atom on each of the two faces.
    const double first = std::floor(lo), last = std::floor(hi);
    // The extra step of one outwards makes the first guess at least as wide as the answer, so the
    // loops below only have to shrink it.
    double t0 = std::max(first, std::ceil(lo - p - kTol) - 1.0);
    double t1 = std::min(last, std::floor(hi - p + kTol) + 1.0);
    // The closed form may miss the exact test by an ulp at the edges; the test itself decides.
    auto in = [&](double t) {
        const double x = t + p;
        return lo <= x + kTol && x - kTol <= hi;
    };
    // If no translation passes, the two ends cross and the pair comes back with first greater than
    // second, which rangeSize reads as empty.
    while (t0 <= t1 && !in(t0))
        t0 += 1.0;
    while (t1 >= t0 && !in(t1))
        t1 -= 1.0;
    return {t0, t1};
}

// The size is a double so that the product over three axes of a huge block cannot overflow an
// integer.
double rangeSize(const std::pair<double, double>& r)
{
    return r.second >= r.first ? r.second - r.first + 1.0 : 0.0;
}

} // namespace

BlockFrame::BlockFrame(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                       const Eigen::Vector3d& aStar, const Eigen::Vector3d& bStar, const Eigen::Vector3d& cStar,
                       const Eigen::Vector3d& lower, const Eigen::Vector3d& upper)
    : aStar(aStar), bStar(bStar), cStar(cStar), lower(lower), upper(upper)
{
    cell.col(0) = a;
    cell.col(1) = b;
    cell.col(2) = c;
    // Midpoint of the block in Cartesian coordinates: limits 0 to 2 on each axis give a + b + c.
    centre = cell * (lower + upper) / 2.0;
}

// Builds the cell from lengths and angles in degrees, with a along x and b in the xy plane. For b
// = 4 and gamma = 120 this gives B = (-2, 3.464, 0). Bad angles are not reported here; they end in
// a frame that valid() rejects.
BlockFrame BlockFrame::fromCell(double a, double b, double c, double alpha, double beta, double gamma,
                                const Eigen::Vector3d& lower, const Eigen::Vector3d& upper)
{
    const double d = kPi / 180.0;
    const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d),
                 sg = std::sin(gamma * d);
    const Eigen::Vector3d A(a, 0, 0), B(b * cg, b * sg, 0);
    const double cy = c * (ca - cb * cg) / sg;
    // The z component is what remains of c's length after x and y. Angles that cannot close a cell
    // would make the root's argument negative; the clamp gives a flat cell of zero volume instead.
    const Eigen::Vector3d C(c * cb, cy, std::sqrt(std::max(0.0, c * c - c * c * cb * cb - cy * cy)));
    const double V = A.dot(B.cross(C));
    // The reciprocal vectors carry no factor of 2 pi, so aStar.dot(a) is 1 and aStar.dot(r) gives
    // the fractional x of a Cartesian point r. latticePlanes relies on this scaling.
    return BlockFrame(A, B, C, B.cross(C) / V, C.cross(A) / V, A.cross(B) / V, lower, upper);
}

// Reads v as lengths along the unit vectors of the cell axes, not as fractional coordinates: v =
// (3, 0, 0) gives a vector of length 3 along a, whatever the length of a. An axis of zero length
// is skipped, since dividing by its norm would give NaN.
Eigen::Vector3d BlockFrame::alongAxes(const Eigen::Vector3d& v) const
{
    Eigen::Vector3d out = Eigen::Vector3d::Zero();
    for (int i = 0; i < 3; ++i) {
        const double n = cell.col(i).norm();
        if (n > 0) out += v[i] * cell.col(i) / n;
    }
    return out;
}

// Expects fractional coordinates and counts points on the block's faces as inside. The condition
// is negated as a whole so that a NaN coordinate, for which comparisons are false, is reported as
// outside.
bool BlockFrame::inside(const Eigen::Vector3d& q) const
{
    for (int i = 0; i < 3; ++i)
        if (!(lower[i] <= q[i] + kTol && q[i] - kTol <= upper[i])) return false;
    return true;
}

bool BlockFrame::valid() const
{
    // A cell without volume (no setcell yet, or impossible angles) places nothing.
    return cell.allFinite() && std::abs(cell.determinant()) > 1e-12 && finite(aStar) && finite(bStar) &&
           finite(cStar) && finite(lower) && finite(upper);
}

// Number of translations copies() would list, found without allocating. With limits 0 to 1 on each
// axis, a position at the origin counts 2 * 2 * 2 = 8 and one at the cell's middle counts 1.
long long BlockFrame::copyCount(const Eigen::Vector3d& p) const
{
    if (!valid() || !finite(p)) return 0;
    double n = 1.0;
    for (int i = 0; i < 3; ++i)
        n *= rangeSize(axisRange(p[i], lower[i], upper[i]));
    // A double beyond the range of long long must not be cast, so very large products are replaced
    // by the largest value first.
    return n > 4e18 ? std::numeric_limits<long long>::max() : static_cast<long long>(n);
}

// Returns the lattice translations, not the moved positions; the caller adds p. An empty result
// can mean an invalid frame, no copy in the block or a block above the size limit, and only
// copyCount tells the last case apart.
std::vector<Eigen::Vector3d> BlockFrame::copies(const Eigen::Vector3d& p) const
{
    std::vector<Eigen::Vector3d> out;
    if (!valid() || !finite(p)) return out;
    std::pair<double, double> r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = axisRange(p[i], lower[i], upper[i]);
    const double n = rangeSize(r[0]) * rangeSize(r[1]) * rangeSize(r[2]);
    if (!(n > 0) || n > 1e8) return out; // callers count first; a block this large is never enumerated
    out.reserve(static_cast<size_t>(n));
    // The ends are whole numbers held as doubles, so stepping by 1.0 is exact. z runs fastest, and
    // this order decides which copies survive when atomCopies runs out of budget.
    for (double x = r[0].first; x <= r[0].second; x += 1.0)
        for (double y = r[1].first; y <= r[1].second; y += 1.0)
            for (double z = r[2].first; z <= r[2].second; z += 1.0)
                out.emplace_back(x, y, z);
    return out;
}

// All or nothing: a refused request uses up no budget, so a smaller one may still succeed later.
// With 10 remaining, a request for 12 is refused and noted, and a following one for 8 is granted.
bool Budget::take(long long n, const QString& what)
{
    if (n <= remaining()) {
        used += n;
        return true;
    }
    leaveOut(what);
    return false;
}

void Budget::leaveOut(const QString& what)
{
    const QString text = QStringLiteral("The 3-D view draws at most %1 objects: %2 left out.").arg(limit).arg(what);
    // The same thing left out repeatedly is reported once, because the finished text is compared
    // with the warnings already present.
    if (!warnings.contains(text)) warnings << text;
}

// A negative index is never shown, while a site beyond the end of the list is shown, so a list
// shorter than the sites hides nothing by accident.
bool siteShown(const plotControls& pc, int site)
{
    return site < 0 ? false : size_t(site) < pc.show.size() ? bool(pc.show[size_t(site)]) : true;
}

// Mid grey stands in for a site without a valid colour of its own, including a negative or too
// large index.
RgbaColor siteColor(const plotControls& pc, int site)
{
    if (site >= 0 && size_t(site) < pc.colors.size() && pc.colors[size_t(site)].isValid())
        return pc.colors[size_t(site)];
    return RgbaColor(128, 128, 128);
}

// Missing entries, here and in siteSpinScale, give a default (10 and 1.0) instead of an error, so
// the lists may be shorter than the sites.
int siteAtomScale(const plotControls& pc, int site)
{
    return site >= 0 && size_t(site) < pc.atomScale.size() ? pc.atomScale[size_t(site)] : 10;
}

double siteSpinScale(const plotControls& pc, int site)
{
    return site >= 0 && size_t(site) < pc.spinScale.size() ? pc.spinScale[size_t(site)] : 1.0;
}

// Maps channels from 0...255 to 0...1. The alpha argument is already a fraction and replaces the
// colour's own alpha; bonds pass the rule's alpha here and split sites pass an occupancy.
Eigen::Vector4d colorFraction(const RgbaColor& c, double alpha)
{
    return Eigen::Vector4d(c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
}

Eigen::Vector4d colorFraction(const RgbaColor& c)
{
    return colorFraction(c, c.alpha / 255.0);
}

// Only the letters after the first are changed: "FE" becomes "Fe", while "fe" stays "fe".
QString capitalised(const std::string& element)
{
    const QString e = QString::fromStdString(element);
    if (e.size() <= 1) return e;
    return e.left(1) + e.mid(1).toLower();
}

namespace {

// Shown sites per element, elements in ascending byte order, sites in site order.
std::map<std::string, std::vector<int>> elementGroups(const MagMode& phase)
{
    // Both siteNames and legendEntries number sites by their place in these groups, which keeps
    // the two numberings equal. Hidden sites are left out, so hiding one can renumber the later
    // sites of its element.
    std::map<std::string, std::vector<int>> groups;
    for (size_t i = 0; i < phase.sites.size(); ++i)
        if (phase.sites[i] && siteShown(phase.plotControls, int(i))) groups[phase.sites[i]->name].push_back(int(i));
    return groups;
}

// Zero-based place in the group, so callers add 1 for display. A site that is not in the group
// gives the group's size.
int positionIn(const std::vector<int>& group, int site)
{
    return int(std::find(group.begin(), group.end(), site) - group.begin());
}

} // namespace

// Keyed by site index; hidden and null sites have no entry, and QMap::value then returns an empty
// string for them. Two shown iron sites become Fe1 and Fe2, a single one just Fe. A site with its
// own label still uses up its number, so its neighbour remains Fe2.
QMap<int, QString> siteNames(const MagMode& phase)
{
    QMap<int, QString> names;
    for (const auto& g : elementGroups(phase)) {
        const QString cap = capitalised(g.first);
        for (size_t k = 0; k < g.second.size(); ++k) {
            // A site's own label (from its file) names it; the element-numbered name otherwise.
            const std::string& own = phase.sites[size_t(g.second[k])]->siteLabel;
            names[g.second[k]] = !own.empty()            ? QString::fromStdString(own)
                                 : g.second.size() == 1 ? cap
                                                        : cap + QString::number(k + 1);
        }
    }
    return names;
}

// Works in two passes: first the sites of one element with equal size and colour are collected,
// then entries of different sites at one position are joined.
std::vector<LegendEntry> legendEntries(const MagMode& phase, double legendScale)
{
    const plotControls& pc = phase.plotControls;
    const auto groups = elementGroups(phase);
    // Keyed by the first site of each colour group, so the entries come out in order of site index
    // and not in order of element.
    std::map<int, std::vector<int>> colourGroups;
    // The pointers refer to vectors inside groups, which must therefore stay unchanged until the
    // entries are built.
    std::map<int, const std::vector<int>*> elementOf;
    for (const auto& g : groups) {
        const std::vector<int>& s = g.second;
        for (size_t k = 0; k < s.size(); ++k) {
            elementOf[s[k]] = &g.second;
            bool placed = false;
            // The first earlier match is always the key of its group: had it joined a still
            // earlier site, that site would match here too and be found sooner.
            for (size_t e = 0; e < k && !placed; ++e) {
                if (siteAtomScale(pc, s[e]) == siteAtomScale(pc, s[k]) && siteColor(pc, s[e]) == siteColor(pc, s[k])) {
                    colourGroups[s[e]].push_back(s[k]);
                    placed = true;
                }
            }
            if (!placed) colourGroups[s[k]].push_back(s[k]);
        }
    }
    std::vector<LegendEntry> entries;
    for (const auto& cg : colourGroups) {
        const std::vector<int>& members = cg.second;
        const std::vector<int>& group = *elementOf[cg.first];
        LegendEntry e;
        const QString cap = capitalised(phase.sites[size_t(members.front())]->name);
        // When one entry covers all shown sites of the element, the plain name is enough and the
        // first site's position is kept. Otherwise the members are numbered: of three iron sites
        // with the second in another colour, the entries are Fe1/Fe3 and Fe2.
        if (members.size() == group.size()) {
            e.name = cap;
            e.positions.push_back(phase.sites[size_t(members.front())]->position);
        } else {
            QStringList parts;
            for (int m : members) {
                parts << cap + QString::number(positionIn(group, m) + 1);
                e.positions.push_back(phase.sites[size_t(m)]->position);
            }
            e.name = parts.join(QLatin1Char('/'));
        }
        // The fraction is cut off, not rounded: an atom scale of 10 with a legend scale of 0.75
        // gives 7.
        e.size = int(std::trunc(siteAtomScale(pc, cg.first) * legendScale));
        e.color = siteColor(pc, cg.first);
        entries.push_back(std::move(e));
    }
    // Entries of one split site (equal size and colour, a common position) become one.
    std::vector<bool> merged(entries.size(), false);
    std::vector<LegendEntry> out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (merged[i]) continue;
        LegendEntry e = entries[i];
        // Later entries are compared with the positions of entry i itself, not with those of
        // entries already joined to it. The merged flag keeps a joined entry from being listed
        // again on its own.
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j].size != entries[i].size || entries[j].color != entries[i].color) continue;
            bool common = false;
            for (const auto& p : entries[i].positions)
                for (const auto& q : entries[j].positions)
                    common = common || (p - q).norm() < kTol;
            if (!common) continue;
            e.name += QLatin1Char('/') + entries[j].name;
            merged[j] = true;
        }
        out.push_back(std::move(e));
    }
    return out;
}

namespace {
// Sites by cell of a grid kTol wide: the sites within kTol of a position lie in its cell or a neighbour, so
// the split-site search costs the same per site however many sites there are.
class SiteGrid
{
public:
    // Keeps a reference to the phase and stores site indices, so the phase must outlive the grid
    // and its sites must not change meanwhile. Null sites and sites without a finite position are
    // not stored and are never found.
    explicit SiteGrid(const MagMode& phase) : phase_(phase)
    {
        for (size_t j = 0; j < phase.sites.size(); ++j) {
            const AtomInfo* site = phase.sites[j];
            if (site && site->position.allFinite()) cells_[key(cellOf(site->position))].push_back(j);
        }
    }
    // Every other site within kTol of site i, in ascending order.
    std::vector<size_t> near(size_t i) const
    {
        // Site i itself must not be null, which colourMatrices checks before calling.
        std::vector<size_t> found;
        const Eigen::Vector3d& p = phase_.sites[i]->position;
        if (!p.allFinite()) return found;
        const std::array<long long, 3> c = cellOf(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto at = cells_.find(key({c[0] + dx, c[1] + dy, c[2] + dz}));
                    if (at == cells_.end()) continue;
                    for (size_t j : at->second)
                        if (j != i && (phase_.sites[j]->position - p).norm() < kTol) found.push_back(j);
                }
        // The 27 cells are visited in grid order, so the indices need sorting to make the column
        // order independent of where the sites lie.
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    static std::array<long long, 3> cellOf(const Eigen::Vector3d& p)
    {
        // Positions beyond the grid's reach share the outermost cells, which only costs comparisons.
        auto index = [](double x) {
            // The clamp keeps the cast within the range of long long. With cells 1e-6 wide it
            // takes effect for coordinates beyond 1000 in size.
            return static_cast<long long>(std::floor(std::max(-1e9, std::min(1e9, x / kTol))));
        };
        return {index(p.x()), index(p.y()), index(p.z())};
    }
    static std::string key(const std::array<long long, 3>& c)
    {
        // The raw bytes of the three indices serve as the key, so two keys are equal exactly when
        // all three indices are.
        return std::string(reinterpret_cast<const char*>(c.data()), sizeof(long long) * 3);
    }
    const MagMode& phase_;
    std::unordered_map<std::string, std::vector<size_t>> cells_;
};
} // namespace

// Returns one matrix per site index, with a colour in each column. Column 0 belongs to the site
// itself and, when split is set, further columns belong to the sites at the same position, shown
// or not. If sites 0 and 2 coincide, matrix 0 has the columns 0, 2 and matrix 2 the columns 2, 0.
std::vector<Eigen::MatrixXd> colourMatrices(const MagMode& phase, bool split)
{
    const plotControls& pc = phase.plotControls;
    const size_t n = phase.sites.size();
    std::vector<Eigen::MatrixXd> out(n);
    std::unique_ptr<SiteGrid> grid;
    if (split) grid = std::make_unique<SiteGrid>(phase);
    for (size_t i = 0; i < n; ++i) {
        // A null site leaves an empty matrix in its place, so that the result can still be indexed
        // by site.
        if (!phase.sites[i]) continue;
        std::vector<size_t> columns{i};
        if (grid)
            for (size_t j : grid->near(i))
                columns.push_back(j);
        Eigen::MatrixXd m(4, Eigen::Index(columns.size()));
        for (size_t k = 0; k < columns.size(); ++k) {
            // The fourth row holds the occupancy, not the transparency of the site's colour.
            const Eigen::Vector4d f = colorFraction(siteColor(pc, int(columns[k])), phase.sites[columns[k]]->occupancy);
            m.col(Eigen::Index(k)) = f;
        }
        out[i] = m;
    }
    return out;
}

double roundTo(double x, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(x * f) / f + 0.0; // + 0.0: no negative zero in texts
}

QString number(double x)
{
    return QString::number(x + 0.0, 'g', 6);
}

// Rounding comes first so that numerical noise does not reach the fraction writer: 0.4999999998 is
// passed on as 0.5.
QString positionText(const Eigen::Vector3d& p)
{
    return QStringLiteral("(%1 %2 %3)")
        .arg(Symmetry_operator::writeFraction(roundTo(p.x(), 5), false),
             Symmetry_operator::writeFraction(roundTo(p.y(), 5), false),
             Symmetry_operator::writeFraction(roundTo(p.z(), 5), false));
}

// cellAtoms holds the atoms of all sites one after another, and a site stores only where its own
// run ends. The start is the end of the nearest earlier site that is not null: with ends 4, null
// and 10, site 2 owns the atoms 4 to 9. The returned range is half open, and (0, 0) means no
// atoms.
std::pair<int, int> cellAtomRange(const MagMode& phase, int site)
{
    if (site < 0 || size_t(site) >= phase.sites.size() || !phase.sites[size_t(site)]) return {0, 0};
    const int count = int(phase.cellAtoms.size());
    int begin = 0;
    for (int i = site - 1; i >= 0; --i)
        if (phase.sites[size_t(i)]) {
            begin = phase.sites[size_t(i)]->cellAtomEnd;
            break;
        }
    // Limiting the end to the list's length keeps callers within bounds even if a stored end is
    // larger than the list.
    const int end = std::min(phase.sites[size_t(site)]->cellAtomEnd, count);
    begin = std::max(begin, 0);
    return begin < end ? std::make_pair(begin, end) : std::make_pair(0, 0);
}

// Same scheme as cellAtomRange, but h counts within magneticSites and the list belongs to one
// domain. The stored ends are the same for each domain.
std::pair<int, int> magneticAtomRange(const MagMode& phase, int domain, int h)
{
    if (domain < 0 || size_t(domain) >= phase.magneticCellAtoms.size() || h < 0 ||
        size_t(h) >= phase.magneticSites.size())
        return {0, 0};
    const int count = int(phase.magneticCellAtoms[size_t(domain)].size());
    // An unusable entry yields -1. As the requested site this makes the range empty; as an earlier
    // site it is passed over in the search for the start.
    auto endOf = [&phase](int ordinal) {
        const int s = phase.magneticSites[size_t(ordinal)];
        return s >= 0 && size_t(s) < phase.sites.size() && phase.sites[size_t(s)]
                   ? phase.sites[size_t(s)]->magneticCellAtomEnd
                   : -1;
    };
    const int end = std::min(endOf(h), count);
    int begin = 0;
    for (int j = h - 1; j >= 0; --j) {
        const int e = endOf(j);
        if (e >= 0) {
            begin = e;
            break;
        }
    }
    begin = std::max(begin, 0);
    return begin < end ? std::make_pair(begin, end) : std::make_pair(0, 0);
}

// Makes two passes over the shown sites, one to count the cost and one to create the copies, so it
// is known beforehand whether a limit has to be watched. Each result carries the site index, the
// index in cellAtoms, the fractional position and the scene position.
std::vector<AtomCopy> atomCopies(const MagMode& phase, const BlockFrame& frame, bool spheres, bool ellipsoids,
                                 Budget& budget)
{
    std::vector<AtomCopy> out;
    if (!frame.valid()) return out;
    // A copy costs one object as a sphere and one more as an ellipsoid if the atom is anisotropic.
    // Atoms of cost 0 are neither counted nor returned, so they cause no warning.
    auto cost = [&](const AtomInfo& atom) -> long long { return (spheres ? 1 : 0) + (ellipsoids && atom.aniso ? 1 : 0); };
    long long total = 0, copies = 0;
    for (size_t i = 0; i < phase.sites.size(); ++i) {
        if (!phase.sites[i] || !siteShown(phase.plotControls, int(i))) continue;
        const auto r = cellAtomRange(phase, int(i));
        for (int j = r.first; j < r.second; ++j)
            if (const AtomInfo* atom = phase.cellAtoms[size_t(j)]; atom && cost(*atom) > 0) {
                const long long n = frame.copyCount(atom->position);
                copies = std::min<long long>(copies + n, 1LL << 60);
                total = std::min<long long>(total + n * cost(*atom), 1LL << 60);
            }
    }
    const long long allowed = total <= budget.remaining() ? -1 : budget.remaining(); // -1: everything fits
    long long spent = 0;
    bool full = false;
    for (size_t i = 0; i < phase.sites.size() && !full; ++i) {
        if (!phase.sites[i] || !siteShown(phase.plotControls, int(i))) continue;
        const auto r = cellAtomRange(phase, int(i));
        for (int j = r.first; j < r.second && !full; ++j) {
            const AtomInfo* atom = phase.cellAtoms[size_t(j)];
            if (!atom || cost(*atom) == 0) continue;
            const long long c = cost(*atom);
            for (const Eigen::Vector3d& t : frame.copies(atom->position)) {
                // A copy is never drawn in part. With 5 objects left and a cost of 2 each, two
                // copies are made and one object stays unused. The flag then ends all three loops,
                // so it is the later sites that go missing.
                if (allowed >= 0 && spent + c > allowed) {
                    full = true;
                    break;
                }
                spent += c;
                const Eigen::Vector3d q = atom->position + t;
                out.push_back({int(i), j, q, frame.scene(q)});
            }
        }
    }
    // Added directly and not through take(), because the loop has already kept spent within what
    // remained.
    budget.used += spent;
    // What was counted and not drawn: the cut, and any block too large to enumerate.
    if (copies > (long long)out.size())
        budget.leaveOut(QStringLiteral("%1 atom copies").arg(copies - (long long)out.size()));
    return out;
}

// The atom must have its Baniso set, as it is dereferenced here. R is the rotation that relates
// the site to this particular atom.
EllipsoidInput thermalEllipsoid(const MagMode& phase, const AtomInfo& site, const AtomInfo& atom)
{
    EllipsoidInput e;
    e.T = *atom.Baniso / kTwoPiSquared;
    e.R = hklformula::generatingRotation(phase, site, atom);
    return e;
}

Eigen::Matrix3d cartesianTensor(const Eigen::Matrix3d& cell, const EllipsoidInput& e)
{
    // With M = cell * R this is M * T^T * M^T: the tensor is first turned by the atom's rotation
    // in lattice coordinates and then carried to Cartesian axes.
    return cell * e.R * e.T.transpose() * e.R.transpose() * cell.transpose();
}

// Columns missing from a short rule read as 0, so a missing style falls back to the central atom's
// colour on both ends, as does any style other than 1 to 6. A missing alpha makes the bond fully
// transparent.
BondColours bondColours(const Eigen::RowVectorXd& rule, const RgbaColor& central, const RgbaColor& connected)
{
    auto col = [&rule](int c) { return c < rule.size() ? rule[c] : 0.0; };
    const double alpha = col(plotControls::BondAlpha) / 255.0;
    const Eigen::Vector4d A = colorFraction(central, alpha), B = colorFraction(connected, alpha);
    const Eigen::Vector4d c1(col(5) / 255.0, col(6) / 255.0, col(7) / 255.0, alpha);
    const Eigen::Vector4d c2(col(8) / 255.0, col(9) / 255.0, col(10) / 255.0, alpha);
    const double style = col(plotControls::BondStyle);
    // The flag is what separates styles 2 and 5 from 3 and 6, which carry the same pairs of
    // colours.
    BondColours out{A, A, false};
    if (style == 1.0) out = {B, B, false};
    else if (style == 2.0) out = {A, B, true};
    else if (style == 3.0) out = {A, B, false};
    else if (style == 4.0) out = {c1, c1, false};
    else if (style == 5.0) out = {c1, c2, true};
    else if (style == 6.0) out = {c1, c2, false};
    return out;
}

// Gives texts such as "Fe1(0 0 0)-O(0.5 0 0) bond, 1.95 Å", with positions as decimals and not as
// fractions.
QString bondText(const QString& name1, const Eigen::Vector3d& p1, const QString& name2, const Eigen::Vector3d& p2,
                 double distance)
{
    auto pos = [](const Eigen::Vector3d& p) {
        return QStringLiteral("(%1 %2 %3)").arg(number(p.x()), number(p.y()), number(p.z()));
    };
    return name1 + pos(p1) + QLatin1Char('-') + name2 + pos(p2) + QStringLiteral(" bond, ") + number(distance) +
           QLatin1Char(' ') + QChar(0x212B);
}

namespace {

struct CellKey
{
    long long x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellKeyHash
{
    // Multiplying between the steps makes the order of the indices count, so (1, 2, 3) and (3, 2,
    // 1) do not collide as a matter of course. Equality is still decided by operator==.
    size_t operator()(const CellKey& k) const
    {
        size_t h = std::hash<long long>()(k.x);
        h = h * 1000003u ^ std::hash<long long>()(k.y);
        return h * 1000003u ^ std::hash<long long>()(k.z);
    }
};

// Pairs of points found by the midpoint's cell of 1e-3 Å; a pair within 1e-5 of a stored one (either
// orientation) has its midpoint in the same or a neighbouring cell.
class PairSet
{
public:
    bool contains(const Eigen::Vector3d& P, const Eigen::Vector3d& Q) const
    {
        // Swapping the ends leaves the midpoint unchanged, so one lookup serves both orientations.
        const CellKey k = key((P + Q) / 2);
        // Midpoints at 0.000999 and 0.001001 lie in different cells although they nearly coincide,
        // hence the search of the neighbours.
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find({k.x + dx, k.y + dy, k.z + dz});
                    if (it == cells_.end()) continue;
                    for (const auto& pq : it->second)
                        if (((P - pq.first).norm() < 1e-5 && (Q - pq.second).norm() < 1e-5) ||
                            ((P - pq.second).norm() < 1e-5 && (Q - pq.first).norm() < 1e-5))
                            return true;
                }
        return false;
    }
    void insert(const Eigen::Vector3d& P, const Eigen::Vector3d& Q) { cells_[key((P + Q) / 2)].push_back({P, Q}); }

private:
    static CellKey key(const Eigen::Vector3d& m)
    {
        return {std::llround(std::floor(m.x() * 1e3)), std::llround(std::floor(m.y() * 1e3)),
                std::llround(std::floor(m.z() * 1e3))};
    }
    std::unordered_map<CellKey, std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>>, CellKeyHash> cells_;
};

} // namespace

// Draws each bond once although both of its atoms may be centres: the bond from A to B is skipped
// when B's turn brings it back as B to A. The fourth entry of a centre or neighbour is its site
// index, the first three its fractional position.
std::vector<BondDraw> ruleBonds(const MagMode& phase, const Eigen::RowVectorXd& rule,
                                const std::vector<Eigen::Vector4d>& centres,
                                const std::vector<plotControls::PositionList>& neighbours,
                                const QMap<int, QString>& names, const BlockFrame& frame)
{
    std::vector<BondDraw> out;
    const plotControls& pc = phase.plotControls;
    const double radius = rule.size() > plotControls::BondRadius ? rule[plotControls::BondRadius] : 0.0;
    PairSet seen;
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> pending;
    for (size_t c = 0; c < centres.size() && c < neighbours.size(); ++c) {
        const Eigen::Vector3d pf = centres[c].head<3>();
        const Eigen::Vector3d P = frame.scene(pf);
        const int s1 = flag(centres[c][3]);
        pending.clear();
        const plotControls::PositionList& rows = neighbours[c];
        for (Eigen::Index r = 0; r < rows.rows(); ++r) {
            const Eigen::Vector3d qf = rows.row(r).head<3>().transpose();
            const Eigen::Vector3d Q = frame.scene(qf);
            pending.push_back({P, Q});
            if (!P.allFinite() || !Q.allFinite() || seen.contains(P, Q)) continue;
            const int s2 = flag(rows(r, 3));
            BondDraw b;
            b.centre = (P + Q) / 2;
            // The axis points towards the central atom, whose colour is the first of the pair in
            // bondColours. cylinderGuide uses the same convention for its first colour.
            b.axis = P - Q;
            b.radius = radius;
            b.colours = bondColours(rule, siteColor(pc, s1), siteColor(pc, s2));
            b.text = bondText(names.value(s1), pf, names.value(s2), qf, (P - Q).norm());
            out.push_back(std::move(b));
        }
        // Stored only after the centre is finished, so a bond is compared with those of earlier
        // centres and not with others of the same centre.
        for (const auto& pq : pending)
            seen.insert(pq.first, pq.second);
    }
    return out;
}

// Finds the faces of the convex hull by trying each triple of corners; offsets are measured from
// the central atom. An octahedron has 20 triples: 12 contain an opposite pair and pass through the
// centre, and the other 8 give the faces. The work grows with the fourth power of the number of
// corners, which suits coordination shells.
std::vector<Plane> polyhedronFaces(const std::vector<Eigen::Vector3d>& offsets, double minDistance)
{
    std::vector<Plane> faces;
    const size_t n = offsets.size();
    std::vector<Eigen::Vector3d> rounded(n);
    for (size_t i = 0; i < n; ++i)
        for (int d = 0; d < 3; ++d)
            rounded[i][d] = roundTo(offsets[i][d], 5);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                const Eigen::Vector3d &P1 = rounded[i], &P2 = rounded[j], &P3 = rounded[k];
                const Eigen::Vector3d e1 = P2 - P1, e2 = P3 - P1;
                Eigen::Vector3d normal = e1.cross(e2);
                const double length = normal.norm();
                // Coincident or collinear corners span no plane.
                if (!std::isfinite(length) || !(length > 1e-9 * e1.norm() * e2.norm()) || !(length > 1e-12)) continue;
                normal /= length;
                double s = normal.dot(P1);
                // Drops planes that pass too close to the centre, and a NaN distance as well.
                if (!(std::abs(s) >= minDistance)) continue;
                // Turned so that the normal points away from the centre; the next test takes a
                // positive distance to mean outside.
                if (s < 0) {
                    normal = -normal;
                    s = -s;
                }
                bool face = true;
                // A plane is a face if no other corner lies beyond it by more than 0.001, which
                // lets slightly uneven corners share a face.
                for (size_t m = 0; m < n && face; ++m)
                    if (m != i && m != j && m != k && normal.dot(offsets[m] - P1) > 0.001) face = false;
                if (!face) continue;
                bool known = false;
                // A face with four corners is found by four triples; the first plane found stands
                // for all of them.
                for (const Plane& f : faces)
                    known = known || ((f.normal - normal).norm() < 1e-5 && std::abs(-f.constant - s) < 1e-5);
                if (!known) faces.emplace_back(normal, P1);
            }
    return faces;
}

// The first colour is for the faces and the second for the edges. A missing style counts as 1, the
// default case, and missing colour columns read as 0, which gives opaque black.
PolyhedronColours polyhedronColours(const Eigen::RowVectorXd& rule, const RgbaColor& central,
                                    const RgbaColor& firstConnected)
{
    auto col = [&rule](int c) { return c < rule.size() ? int(rule[c]) : 0; };
    const RgbaColor face(col(15), col(16), col(17), 255), edge(col(20), col(21), col(22), 255);
    switch (flag(rule.size() > plotControls::PolyhedronStyle ? rule[plotControls::PolyhedronStyle] : 1.0)) {
    case 2:
        return {central, central};
    case 3:
        return {firstConnected, firstConnected};
    case 4:
        return {central, edge};
    case 5:
        return {face, firstConnected};
    case 6:
        return {face, edge};
    default:
        return {central, firstConnected};
    }
}

// Looks for positions that are lattice translations of p, which must itself lie in the unit cell.
// For p = (0.5, 0, 0) the entry (1.5, 0, -1) reduces to p, and the result keeps it as (1.5, 0,
// -1). Repeated entries are returned once.
std::vector<Eigen::Vector3d> matchingExtraPositions(const Eigen::Vector3d& p,
                                                    const std::vector<plotControls::PositionList>& extra)
{
    std::vector<Eigen::Vector3d> out;
    for (const plotControls::PositionList& m : extra)
        for (Eigen::Index r = 0; r < m.rows(); ++r) {
            const Eigen::Vector3d x = m.row(r).head<3>().transpose();
            if (!x.allFinite()) continue;
            const Eigen::Vector3d f = x - x.array().floor().matrix();
            if ((f - p).norm() > kTol) continue;
            bool known = false;
            for (const Eigen::Vector3d& y : out)
                known = known || (y - x).norm() < kTol;
            if (!known) out.push_back(x);
        }
    return out;
}

// Cuts the lattice planes hx + ky + lz = j to polygons inside the block. Without family only j = 1
// is drawn; with it, each whole j that meets the block.
std::vector<Plane> latticePlanes(const BlockFrame& frame, const Eigen::Vector3d& hkl, bool family, int maxPlanes,
                                 bool* capped)
{
    if (capped) *capped = false;
    std::vector<Plane> out;
    if (!frame.valid() || !hkl.allFinite()) return out;
    // For a Cartesian point r, g.dot(r) equals hx + ky + lz, so the plane of number j goes through
    // j * g / g2.
    const Eigen::Vector3d g = hkl[0] * frame.aStar + hkl[1] * frame.bStar + hkl[2] * frame.cStar;
    const double g2 = g.squaredNorm();
    if (!(g2 > 1e-24) || !std::isfinite(g2)) return out;
    const Eigen::Vector3d a = frame.cell.col(0), b = frame.cell.col(1), c = frame.cell.col(2);
    // The normals point out of the block, so a positive distance from any face means outside.
    // Opposite faces stand next to each other and are parallel, so they never form an edge.
    const std::vector<Plane> faces{
        Plane(-frame.aStar, Eigen::Vector3d(frame.lower.x() * a)), Plane(frame.aStar, Eigen::Vector3d(frame.upper.x() * a)),
        Plane(-frame.bStar, Eigen::Vector3d(frame.lower.y() * b)), Plane(frame.bStar, Eigen::Vector3d(frame.upper.y() * b)),
        Plane(-frame.cStar, Eigen::Vector3d(frame.lower.z() * c)), Plane(frame.cStar, Eigen::Vector3d(frame.upper.z() * c))};

    // hx + ky + lz over the block's corners bounds the planes that meet it.
    double jmin = 1.0, jmax = 1.0;
    if (family) {
        jmin = std::numeric_limits<double>::infinity();
        jmax = -jmin;
        for (int corner = 0; corner < 8; ++corner) {
            const Eigen::Vector3d x(corner & 1 ? frame.upper.x() : frame.lower.x(),
                                    corner & 2 ? frame.upper.y() : frame.lower.y(),
                                    corner & 4 ? frame.upper.z() : frame.lower.z());
            const double v = hkl.dot(x);
            jmin = std::min(jmin, v);
            jmax = std::max(jmax, v);
        }
        // The margin keeps a plane through a block corner when rounding has moved the corner's
        // value slightly past a whole number.
        jmin = std::ceil(jmin - 1e-9);
        jmax = std::floor(jmax + 1e-9);
        if (!(jmax >= jmin)) return out;
        // The planes with the lowest j are kept. A limit of 0 puts jmax below jmin, and the loop
        // does not run.
        if (jmax - jmin + 1 > maxPlanes) {
            if (capped) *capped = true;
            jmax = jmin + std::max(maxPlanes, 0) - 1;
        }
    }
    for (double j = jmin; j <= jmax; j += 1.0) {
        Plane plane(g, Eigen::Vector3d(j * g / g2));
        std::vector<Eigen::Vector3d> corners;
        // Each pair of non-parallel faces defines an edge line of the block, and the polygon's
        // corners are where the plane crosses these lines within the block. Three lines meet at a
        // block corner, so the same point can turn up more than once.
        for (size_t f1 = 0; f1 < faces.size(); ++f1)
            for (size_t f2 = f1 + 1; f2 < faces.size(); ++f2) {
                if (faces[f1].planesAreParallel(faces[f2]) || plane.planesAreParallel(faces[f1]) ||
                    plane.planesAreParallel(faces[f2]))
                    continue;
                const Eigen::Vector3d p = plane.triplePoint(faces[f1], faces[f2]);
                if (!p.allFinite()) continue;
                bool outside = false;
                for (const Plane& f : faces)
                    outside = outside || (p - f.origin).dot(f.normal) > 1e-6;
                if (outside) continue;
                bool known = false;
                for (const Eigen::Vector3d& q : corners)
                    known = known || (q - p).norm() < 1e-6;
                if (!known) corners.push_back(p);
            }
        // Two corners or fewer mean that the plane only touches the block. For hkl = (1, 1, 0) and
        // limits 0 to 1, j runs from 0 to 2, but 0 and 2 meet just an edge and only j = 1 is
        // drawn.
        if (corners.size() <= 2) continue;
        plane.points = corners;
        // The corners were collected by pairs of faces, not around the outline, so they must be
        // assigned and then ordered before the polygon is used.
        plane.orderVertices();
        out.push_back(std::move(plane));
    }
    return out;
}

CylinderDraw cylinderGuide(const Eigen::Vector3d& S1, const Eigen::Vector3d& S2, double r,
                           const Eigen::Vector4d& colour1, const Eigen::Vector4d& colour2, bool gradient)
{
    CylinderDraw out;
    const Eigen::Vector3d w = S1 - S2;
    out.centre = (S1 + S2) / 2;
    out.axis = w;
    out.colour1 = colour1;
    out.colour2 = colour2;
    out.split = !gradient;
    const Eigen::Vector3d e = (std::abs(w.x()) > 0.001 || w.y() > 0.001) ? Eigen::Vector3d(0, 0, 1)
                                                                         : Eigen::Vector3d(1, 0, 0);
    // The helper e only has to be non-parallel to w, or the cross product would vanish. u and v
    // are then perpendicular to the axis and to each other, and span both caps.
    const Eigen::Vector3d u = w.cross(e).normalized();
    const Eigen::Vector3d v = u.cross(w).normalized();
    // An envelope is drawn with half its extents, opaque or not.
    const double s = 2 * r;
    // The tube carries colour 1 at its +axis end, S1.
    out.caps[0] = {S1, u * s, v * s, u * s, v * s, colour1};
    out.caps[1] = {S2, u * s, v * s, u * s, v * s, colour2};
    return out;
}

// Gathers the real and imaginary parts of a magnetic site's moment from whichever description the
// phase uses, then converts them to Cartesian vectors. h counts within magneticSites and is not a
// site index; an unusable h returns the default result.
SiteMoment siteMoment(const MagMode& phase, int h, const BlockFrame& frame)
{
    SiteMoment out;
    if (h < 0 || size_t(h) >= phase.magneticSites.size()) return out;
    const int s = phase.magneticSites[size_t(h)];
    if (s < 0 || size_t(s) >= phase.sites.size() || !phase.sites[size_t(s)]) return out;
    const AtomInfo& site = *phase.sites[size_t(s)];
    Eigen::Matrix<double, 7, 1> values;
    // The coefficients of the basis vectors share storage with the moment: three real components,
    // three imaginary ones and the phase as the seventh.
    values << site.momentReal, site.momentImag, site.phase;
    if (!phase.useBasisVectors) {
        out.R = site.momentReal;
        out.I = site.momentImag;
    } else if (!phase.useIrrepsBasisVectors) {
        const std::vector<Eigen::MatrixXd>& lists =
            (phase.useMSG || phase.useMSSG) ? phase.msgBasisVectors : phase.basisVectors;
        if (size_t(h) < lists.size()) {
            const Eigen::MatrixXd& B = lists[size_t(h)];
            // Each row is one basis vector, with its real part in columns 0 to 2 and its imaginary
            // part in 3 to 5. A row (1, 1, 0, 0, 0, 0) with coefficient 2 adds (2, 2, 0) to R.
            // Extra rows and columns are ignored.
            for (Eigen::Index i = 0; i < B.rows() && i < 6; ++i)
                for (Eigen::Index col = 0; col < 6 && col < B.cols(); ++col)
                    (col < 3 ? out.R[col] : out.I[col - 3]) += values[i] * B(i, col);
        }
    } else {
        // Selected basis vectors of the selected irreps, in order, with the site's seven coefficients.
        const Irreps& ir = phase.irreps;
        // Runs on across the irreps and advances only for selected vectors. If the first irrep
        // contributes two vectors, the next one starts with coefficient 2.
        int j = 0;
        for (size_t nu = 0; nu < ir.basisVectors.size() && j < 7; ++nu) {
            if (!ir.selectedIrreps.value(int(nu), false)) continue;
            if (size_t(h) >= ir.basisVectors[nu].size() || ir.basisVectors[nu][size_t(h)].empty()) continue;
            if (nu >= ir.basisVectorFlags.size() || size_t(h) >= ir.basisVectorFlags[nu].size() ||
                ir.basisVectorFlags[nu][size_t(h)].empty())
                continue;
            const auto& vectors = ir.basisVectors[nu][size_t(h)][0];
            const auto& flags = ir.basisVectorFlags[nu][size_t(h)][0];
            for (size_t n = 0; n < vectors.size() && n < flags.size() && j < 7; ++n) {
                if (!flags[n]) continue;
                out.R += values[j] * vectors[n].real();
                out.I += values[j] * vectors[n].imag();
                ++j;
            }
        }
    }
    out.Rc = frame.alongAxes(out.R);
    out.Ic = frame.alongAxes(out.I);
    const double nr = out.Rc.norm(), ni = out.Ic.norm();
    if (nr > 0 && ni > 0 && std::isfinite(nr) && std::isfinite(ni)) {
        // Rounding can push the cosine just past 1, where acos would return NaN. Parts within one
        // degree of perpendicular count as elliptical; if either part is zero there is no angle,
        // and the flag keeps its default.
        const double cosine = std::clamp(out.Rc.dot(out.Ic) / (nr * ni), -1.0, 1.0);
        out.elliptical = std::abs(std::acos(cosine) * 180.0 / kPi - 90.0) < 1.0;
    }
    return out;
}

// Carries a Fourier coefficient to the cell at translation T. For k = (0.5, 0, 0) and T = (1, 0,
// 0) the factor is exp(i pi) = -1, so the moment is reversed from one cell to the next along a.
Eigen::Vector3cd momentAt(const Eigen::Vector3cd& m, const Eigen::Vector3d& k, const Eigen::Vector3d& T)
{
    return m * std::exp(std::complex<double>(0.0, 2 * kPi * k.dot(T)));
}

// Gives texts such as "(0 0 3.5),  3.5 μB". The first triple is the real part; the full
// coefficient follows only if its imaginary part is not negligible.
QString momentDescription(const Eigen::Vector3cd& c, double magnitude)
{
    auto r = [](double v) { return number(roundTo(v, 2)); };
    QString text = QStringLiteral("(%1 %2 %3)").arg(r(c[0].real()), r(c[1].real()), r(c[2].real())) +
                   QStringLiteral(",  %1 ").arg(r(magnitude)) + QChar(0x03BC) + QLatin1Char('B');
    if (c.imag().norm() > 0.001)
        text += QStringLiteral(",  Fourier coeff.: ") + QStringLiteral("(%1 %2 %3) + i(%4 %5 %6)")
                                                           .arg(r(c[0].real()), r(c[1].real()), r(c[2].real()),
                                                                r(c[0].imag()), r(c[1].imag()), r(c[2].imag()));
    return text;
}

EnvelopeDraw envelope(const Eigen::Vector3cd& m, double phaseOffset, const Eigen::Vector3d& k,
                      const Eigen::Vector3d& kDomain, const Eigen::Vector3d& T, const SiteMoment& site,
                      double spinScale, const Eigen::Vector3d& P, const BlockFrame& frame)
{
    const Eigen::Vector3cd c = momentAt(m, kDomain, T);
    // Chosen so that the translation cancels: for kDomain equal to k or to -k, the factor from
    // momentAt is undone and d becomes m * exp(-2 pi i phaseOffset) in each cell. The envelope
    // then has the same shape throughout the block.
    const double psi = ((kDomain - k).norm() <= 1e-5 || k.norm() <= 1e-5) ? k.dot(T) + phaseOffset
                                                                           : phaseOffset - k.dot(T);
    const Eigen::Vector3cd d = c * std::exp(std::complex<double>(0.0, -2 * kPi * psi));
    EnvelopeDraw e;
    e.centre = P;
    // The spin scale enters A and B only; u and v keep the size of the moment.
    e.A = spinScale * site.Rc;
    e.B = spinScale * site.Ic;
    e.u = frame.alongAxes(d.real());
    e.v = frame.alongAxes(d.imag());
    return e;
}

// The result falls as the spin scale grows: a norm of 2 gives 100 at scale 1 and 50 at scale 2. A
// return of 0 means that there is no usable divisor, so test for it before dividing.
double multipoleDivisor(const Eigen::VectorXd& coefficients, double spinScale)
{
    const double N = coefficients.norm();
    if (!(spinScale > 0) || !(N > 0) || !std::isfinite(N) || !std::isfinite(spinScale)) return 0.0;
    return 50.0 * N / spinScale;
}

std::vector<Plane> guidePolygons(const GuideToTheEye& g, const MagMode& phase)
{
    // Works on a copy, so the caller's guide keeps its points and planes. The vectors are
    // calculated from the phase's cell before any shape is built.
    GuideToTheEye shape(g);
    shape.calcVectors(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma);
    if (g.type == QLatin1String("plane")) {
        // A plane guide without points uses the planes it already stores. With points, the polygon
        // is taken from the copy after reordering, and a failed check gives no polygon.
        if (g.points.empty()) return g.planes;
        return shape.checkAndReorderPoints() ? shape.planes : std::vector<Plane>();
    }
    // Any type other than "plane" is built as a box. The planes copied from g are removed first so
    // that they do not mix with the box's own.
    shape.planes.clear();
    shape.createBox();
    return shape.planes;
}

} // namespace scenebuild
