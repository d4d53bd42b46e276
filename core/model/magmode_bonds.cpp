// Bonds and coordination of one bond rule inside the displayed box.
#include "magmode.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

// One end of a bond rule as decode() reads it: atoms are picked either by element or label name,
// or by the index of one site. Just one of the two criteria is compared, as byName decides.
struct Selection
{
    bool byName = true;
    std::string name;
    // -1 stands for no site, which holds as long as no cell atom carries a negative siteIndex.
    int siteIndex = -1;

    bool matches(const AtomInfo& a) const { return byName ? a.name == name : a.siteIndex == siteIndex; }
};

// The number of a rule runs first through the K distinct names, then through the site indices
// shifted by K. With K = 2, 1 selects the second name, while 4 gives 4 - 2 = site index 2.
Selection decode(double v, const std::vector<std::string>& kinds)
{
    Selection s;
    const double K = static_cast<double>(kinds.size());
    if (v > -1.0 && v < K) {
        s.name = kinds[static_cast<size_t>(static_cast<int>(v))];
    } else {
        s.byName = false;
        // Values that are no site index select nothing.
        if (std::isfinite(v) && v < 1e9) s.siteIndex = static_cast<int>(v + 0.5) - static_cast<int>(K);
        if (!std::isfinite(v) || v < 0.0) s.siteIndex = -1;
    }
    return s;
}

// The tolerance is in fractional units and keeps atoms on a box face: for the box 0 to 1, an atom
// at 0 is found at both 0 and 1.
bool inside(double x, double lo, double hi)
{
    return x >= lo - 1e-6 && x <= hi + 1e-6;
}

// Below this distance (Å) two atoms are one place, not a bond.
const double kSelfDistance = 1e-4;

// Every box or neighbour loop is bounded; beyond this many cells a request is not drawable anyway.
const double kMaxCells = 1e6;

} // namespace

// Runs the search and replaces all four result lists together, since openCenters holds indices
// into bondCenters. A rejected request yields empty lists, so earlier bonds are cleared as well.
void MagMode::genBonds(int row, double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
{
    BondSearch found = findBonds(row, xmin, xmax, ymin, ymax, zmin, zmax);
    plotControls.bondCenters = std::move(found.centres);
    plotControls.bondNeighbours = std::move(found.neighbours);
    plotControls.extraAtoms = std::move(found.outside);
    plotControls.openCenters = std::move(found.open);
}

// Walks the images of the central atoms inside the box, and for each one the lattice translations
// that can bring a connected atom within dmax. Positions are fractional with the site index as
// fourth component; distances are taken in Cartesian coordinates. neighbours[i] belongs to
// centres[i].
MagMode::BondSearch MagMode::findBonds(int row, double xmin, double xmax, double ymin, double ymax, double zmin,
                                       double zmax) const
{
    BondSearch found;
    std::vector<Eigen::Vector4d>& centres = found.centres;
    std::vector<::plotControls::PositionList>& neighbours = found.neighbours;
    std::vector<Eigen::Vector4d> outside;
    QList<int>& open = found.open;
    // Each exit goes through here, so that found.outside has four columns even when it is empty.
    // It moves found away, hence nothing may use found or its references afterwards.
    auto store = [&]() {
        found.outside.resize(static_cast<Eigen::Index>(outside.size()), 4);
        for (size_t i = 0; i < outside.size(); ++i)
            found.outside.row(static_cast<Eigen::Index>(i)) = outside[i].transpose();
        return std::move(found);
    };

    const Eigen::MatrixXd& rules = plotControls.bonds;
    const double limits[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
    bool finite = true;
    for (double v : limits)
        finite = finite && std::isfinite(v);
    // Columns 0 to 3 are read unconditionally below, whereas column 25 is optional and has its own
    // check. Non-finite limits would leave the cell loops without usable bounds.
    if (row < 0 || row >= rules.rows() || rules.cols() < 4 || !finite) {
        return store();
    }

    // Names are kept in order of first appearance, and rule values index this order: reordering
    // the sites can change what a stored rule selects.
    std::vector<std::string> kinds;
    for (const AtomInfo* s : sites) {
        if (!s || s->name.empty()) continue;
        bool known = false;
        for (const std::string& k : kinds)
            known = known || k == s->name;
        if (!known) kinds.push_back(s->name);
    }
    const Selection central = decode(rules(row, 0), kinds);
    const Selection connected = decode(rules(row, 1), kinds);
    const double dmin = rules(row, 2), dmax = rules(row, 3);
    const bool addOutside = rules.cols() > 25 && std::round(rules(row, 25)) == 1.0;

    const Eigen::Vector3d lo(xmin, ymin, zmin), hi(xmax, ymax, zmax);
    // Whole-cell translations to try, which cover the box for atom positions in [0, 1). Limits
    // -0.5 and 1.0 give -1 to 1, three cells; the last one supplies the atoms on the face at 1.
    const Eigen::Vector3d first(std::floor(xmin), std::floor(ymin), std::floor(zmin));
    const Eigen::Vector3d last(std::floor(xmax), std::floor(ymax), std::floor(zmax));
    // Reversed limits count as zero cells. Without the clamp, two negative factors would multiply
    // to a positive product.
    const Eigen::Vector3d span = (last - first + Eigen::Vector3d::Ones()).cwiseMax(0.0);

    // Basis vectors are the columns, so cell * fractional gives Cartesian.
    Eigen::Matrix3d cell;
    for (int i = 0; i < 3; ++i)
        cell.col(i) = realBasisVectors[static_cast<size_t>(i)];
    Eigen::FullPivLU<Eigen::Matrix3d> lu(cell);
    // The fractional difference along axis i of two points at most dmax apart is at most dmax·|a*_i|, so
    // the neighbour translations are bounded by true distances whatever the cell's obliquity.
    Eigen::Vector3d reach = Eigen::Vector3d::Zero();
    if (lu.isInvertible()) {
        const Eigen::Matrix3d inv = lu.inverse(); // rows: reciprocal vectors
        // For a 5 Å axis at right angles to the others and dmax = 3 Å, the reach is 0.6.
        for (int i = 0; i < 3; ++i)
            reach[i] = std::max(dmax, 0.0) * inv.row(i).norm();
    }
    // Each cap bounds one loop nest by itself: the box cells, and the translations tried per pair
    // of atoms. 2·reach + 3 is an upper estimate of the translations along an axis.
    const bool searchable = lu.isInvertible() && std::isfinite(dmax) && dmax >= 0.0 && std::isfinite(dmin) &&
                            span.prod() <= kMaxCells && ((2.0 * reach).array() + 3.0).prod() <= kMaxCells;
    if (!searchable) {
        return store();
    }

    auto isInside = [&lo, &hi](const Eigen::Vector3d& p) {
        return inside(p[0], lo[0], hi[0]) && inside(p[1], lo[1], hi[1]) && inside(p[2], lo[2], hi[2]);
    };

    for (const AtomInfo* C : cellAtoms) {
        if (!C || !central.matches(*C)) continue;
        for (double X = first[0]; X <= last[0]; ++X)
            for (double Y = first[1]; Y <= last[1]; ++Y)
                for (double Z = first[2]; Z <= last[2]; ++Z) {
                    const Eigen::Vector3d p = C->position + Eigen::Vector3d(X, Y, Z);
                    if (!isInside(p)) continue;
                    const Eigen::Vector3d pc = cell * p;
                    centres.push_back(Eigen::Vector4d(p[0], p[1], p[2], C->siteIndex));
                    const int centreIndex = static_cast<int>(centres.size()) - 1;
                    std::vector<Eigen::Vector4d> rowsOfCentre;
                    for (const AtomInfo* N : cellAtoms) {
                        if (!N || !connected.matches(*N)) continue;
                        // Translations n with |(N + n - p)_i| <= reach_i, per axis.
                        const Eigen::Vector3d d = N->position - p;
                        Eigen::Vector3d nlo, nhi;
                        for (int i = 0; i < 3; ++i) {
                            // With reach 0.6, N at 0.9 and p at 0.1, d is 0.8 and only n = -1
                            // remains, which puts the neighbour at -0.1. The 1e-9 keeps rounding
                            // from dropping a neighbour right at the limit; the distance test
                            // below decides.
                            nlo[i] = std::ceil(-reach[i] - d[i] - 1e-9);
                            nhi[i] = std::floor(reach[i] - d[i] + 1e-9);
                        }
                        for (double U = nlo[0]; U <= nhi[0]; ++U)
                            for (double V = nlo[1]; V <= nhi[1]; ++V)
                                for (double W = nlo[2]; W <= nhi[2]; ++W) {
                                    const Eigen::Vector3d q = N->position + Eigen::Vector3d(U, V, W);
                                    const double dist = (cell * q - pc).norm();
                                    // An atom is no neighbour of itself, nor of a split site on its place.
                                    if (dist < kSelfDistance || dist < dmin || dist > dmax) continue;
                                    const Eigen::Vector4d entry(q[0], q[1], q[2], N->siteIndex);
                                    if (isInside(q)) {
                                        rowsOfCentre.push_back(entry);
                                    } else if (addOutside) {
                                        // The entry goes into both lists: the centre needs it as a
                                        // neighbour, and the atom itself is not among those of the
                                        // box. An atom shared by several centres is added once for
                                        // each.
                                        rowsOfCentre.push_back(entry);
                                        outside.push_back(entry);
                                    } else {
                                        // The neighbour is left out and its centre marked as
                                        // incomplete. The index repeats for each neighbour left
                                        // out.
                                        open.push_back(centreIndex);
                                    }
                                }
                    }
                    ::plotControls::PositionList m(static_cast<Eigen::Index>(rowsOfCentre.size()), 4);
                    for (size_t i = 0; i < rowsOfCentre.size(); ++i)
                        m.row(static_cast<Eigen::Index>(i)) = rowsOfCentre[i].transpose();
                    // Added even without rows, otherwise later entries would shift against
                    // centres.
                    neighbours.push_back(m);
                }
    }
    return store();
}
