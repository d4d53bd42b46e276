/*
 * Expresses a site's position as A·θ + τ for one member of its Wyckoff orbit, picks the
 * coordinates that can be edited independently and recomputes the others from them. The orbit
 * found first decides which coordinates are offered, and both are needed again after an edit to
 * rederive the full position. For magnetism, each basis vector becomes a row of six numbers, real
 * part then imaginary part, and the row's slot says where its coefficient is stored in the site.
 * Nothing is kept between calls.
 */
#include "powder_tables.h"

#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <QCoreApplication>
#include <cmath>

namespace powdertables {

// An index out of range leaves `known` false. A and tau may already be filled by then, so callers
// must test `known` first.
Orbit orbitOf(const MagneticSpaceGroups::MagneticSpaceGroup& group, const QString& centring, const AtomInfo& site)
{
    Orbit o;
    const int w = site.wyckoffIndex, e = site.wyckoffOrbitIndex, t = site.wyckoffCentringIndex;
    const auto& positions = group.bnsWyckoffPositions;
    if (w < 0 || w >= positions.size() || e < 0) return o;
    const MagneticSpaceGroups::WyckoffPosition& p = positions[w];
    if (e >= p.positionMatrices.size() || e >= p.offsets.size()) return o;
    // Transposed so that row c of A gives coordinate c as a combination of the parameters.
    o.A = p.positionMatrices[e].transpose();
    o.tau = p.offsets[e];
    if (t > 0) {
        const std::vector<Eigen::Vector3d> shifts = getCenteringTranslations(centring, Eigen::Matrix3d::Identity());
        if (std::size_t(t) >= shifts.size()) return o;
        o.tau += shifts[std::size_t(t)];
    }
    o.known = true;
    return o;
}

// Keeps a coordinate only if its row of A raises the rank of those already kept. For (x, 2x, z)
// the rows are (1,0,0), (2,0,0), (0,0,1): y adds no rank, so 0 and 2 are offered. A constant
// coordinate has a zero row and is never offered.
std::vector<int> offeredCoordinates(const AtomInfo& site, const Orbit& orbit)
{
    std::vector<int> out;
    if (!orbit.known) {
        for (int c = 0; c < 3; ++c)
            if (site.wyckoffCoordinates.contains(QLatin1Char("xyz"[c]))) out.push_back(c);
        return out;
    }
    Eigen::MatrixXd rows(0, 3);
    for (int c = 0; c < 3; ++c) {
        Eigen::MatrixXd more(rows.rows() + 1, 3);
        more << rows, orbit.A.row(c);
        Eigen::FullPivLU<Eigen::MatrixXd> lu(more);
        lu.setThreshold(1e-9);
        const Eigen::Index rank = lu.rank();
        if (rank > rows.rows()) {
            rows = more;
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// θ from the offered coordinates of p (rows of A independent, so an exact solution exists).
Eigen::Vector3d parameters(const Orbit& o, const std::vector<int>& offered, const Eigen::Vector3d& p)
{
    if (offered.empty()) return Eigen::Vector3d::Zero();
    Eigen::MatrixXd A(Eigen::Index(offered.size()), 3);
    Eigen::VectorXd b(Eigen::Index(offered.size()));
    for (std::size_t k = 0; k < offered.size(); ++k) {
        A.row(Eigen::Index(k)) = o.A.row(offered[k]);
        b[Eigen::Index(k)] = p[offered[k]] - o.tau[offered[k]];
    }
    // With fewer than three rows this is the minimum-norm solution. Any other would give the same
    // position, since the remaining rows of A depend on these.
    return A.completeOrthogonalDecomposition().solve(b);
}

} // namespace

// With a known orbit, only the offered entries of `edited` count; the rest follow from them.
Eigen::Vector3d rederived(const Orbit& orbit, const std::vector<int>& offered, const Eigen::Vector3d& before,
                          const Eigen::Vector3d& edited)
{
    if (!orbit.known) return edited;
    // The lattice cell the site was in: what lies between the member's position and the site.
    const Eigen::Vector3d was = orbit.A * parameters(orbit, offered, before) + orbit.tau;
    Eigen::Vector3d cell;
    // Keeps dependent coordinates from jumping by a lattice translation. For (x, 2x) at (0.6, 0.2)
    // the orbit gives y = 1.2, so the cell is -1; moving x to 0.7 then gives 1.4 - 1 = 0.4.
    for (int k = 0; k < 3; ++k)
        cell[k] = std::round(before[k] - was[k]);
    Eigen::Vector3d p = orbit.A * parameters(orbit, offered, edited) + orbit.tau + cell;
    // The offered coordinates keep what was typed exactly.
    for (int c : offered)
        p[c] = edited[c];
    return p;
}

std::vector<CrystalRow> crystalRows(const std::vector<std::vector<int>>& offered)
{
    std::vector<CrystalRow> out;
    for (std::size_t i = 0; i < offered.size(); ++i)
        for (int c : offered[i])
            out.push_back({int(i), c});
    return out;
}

// `n` counts within magneticSites, not sites. Without basis vectors the identity makes each slot
// one moment component.
Eigen::MatrixXd basisMatrix(const MagMode& phase, int n)
{
    if (!phase.useBasisVectors) return Eigen::MatrixXd::Identity(6, 6);
    if (phase.useIrrepsBasisVectors) {
        const Irreps& ir = phase.irreps;
        // A negative n becomes a huge index here and is skipped by the size test below.
        const std::size_t m = std::size_t(n);
        Eigen::MatrixXd B(0, 6);
        for (std::size_t r = 0; r < ir.basisVectors.size(); ++r) {
            if (!ir.selectedIrreps.value(int(r), false)) continue;
            if (m >= ir.basisVectors[r].size() || ir.basisVectors[r][m].empty()) continue;
            if (r >= ir.basisVectorFlags.size() || m >= ir.basisVectorFlags[r].size() ||
                ir.basisVectorFlags[r][m].empty())
                continue;
            const auto& vectors = ir.basisVectors[r][m][0];
            const auto& used = ir.basisVectorFlags[r][m][0];
            for (std::size_t k = 0; k < vectors.size() && k < used.size(); ++k) {
                if (!used[k]) continue;
                B.conservativeResize(B.rows() + 1, 6);
                B.row(B.rows() - 1) << vectors[k].real().transpose(), vectors[k].imag().transpose();
            }
        }
        return B;
    }
    const std::vector<Eigen::MatrixXd>& lists = phase.useMSG || phase.useMSSG ? phase.msgBasisVectors : phase.basisVectors;
    if (n < 0 || std::size_t(n) >= lists.size()) return Eigen::MatrixXd(0, 6);
    const Eigen::MatrixXd& stored = lists[std::size_t(n)];
    // Lists with only three columns get a zero imaginary part.
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(stored.rows(), 6);
    const Eigen::Index cols = std::min<Eigen::Index>(stored.cols(), 6);
    B.leftCols(cols) = stored.leftCols(cols);
    return B;
}

std::vector<MagneticRow> magneticRows(const MagMode& phase)
{
    std::vector<MagneticRow> out;
    for (std::size_t n = 0; n < phase.magneticSites.size(); ++n) {
        const int s = phase.magneticSites[n];
        if (s < 0 || std::size_t(s) >= phase.sites.size() || !phase.sites[std::size_t(s)]) continue;
        const Eigen::MatrixXd B = basisMatrix(phase, int(n));
        // Slot 6 is the phase: a seventh basis vector has no coefficient to edit.
        const Eigen::Index rows = std::min<Eigen::Index>(B.rows(), kMostBasisSlots);
        for (Eigen::Index j = 0; j < rows; ++j) {
            MagneticRow r;
            r.site = s;
            r.magnetic = int(n);
            // Numbers the rows of B, so with irreps it counts only the vectors in use.
            r.slot = int(j);
            r.basisVector = phase.useBasisVectors;
            r.basis = B.row(j);
            out.push_back(r);
        }
    }
    return out;
}

double magneticRange(const MagMode& phase)
{
    if (phase.magneticSites.empty()) return 5;
    double largest = 3;
    for (int s : phase.magneticSites)
        if (s >= 0 && std::size_t(s) < phase.sites.size() && phase.sites[std::size_t(s)])
            for (int j = 0; j < 6; ++j)
                largest = std::max(largest, std::abs(slotValue(*phase.sites[std::size_t(s)], j)));
    // A largest component of 4.2 gives 6.3, rounded up to 7; the floor of 3 gives 5, as without
    // magnetic sites.
    return std::ceil(1.5 * largest);
}

QString unlistedReason(std::size_t rows, const QString& what)
{
    return widgetrows::unlistedReason(rows, what, QCoreApplication::translate("Powder_window", "the simulator"));
}

QString magneticRowName(const MagneticRow& row)
{
    static const char* names[] = {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"};
    return row.basisVector ? QStringLiteral(" C%1 ").arg(row.slot + 1) : QString::fromLatin1(names[row.slot]);
}

QString magneticRowTip(const MagneticRow& row)
{
    if (!row.basisVector) return QString();
    // Adding 0.0 turns a negative zero into plain 0, so -0.004 doesn't show as "-0".
    const auto shown = [&](int k) { return QString::number(std::round(100 * row.basis[k]) / 100 + 0.0, 'g'); };
    return QStringLiteral("BV%1: (%2 %3 %4) + i(%5 %6 %7)")
        .arg(row.slot + 1)
        .arg(shown(0), shown(1), shown(2), shown(3), shown(4), shown(5));
}

double slotValue(const AtomInfo& site, int slot)
{
    if (slot < 3) return site.momentReal[slot];
    if (slot < 6) return site.momentImag[slot - 3];
    return site.phase;
}

// Must keep the same slot layout as slotValue.
void setSlot(AtomInfo& site, int slot, double value)
{
    if (slot < 3)
        site.momentReal[slot] = value;
    else if (slot < 6)
        site.momentImag[slot - 3] = value;
    else
        site.phase = value;
}

} // namespace powdertables
