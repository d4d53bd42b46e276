// Orbits of the magnetic sites under the little group, their characters and permutation matrices, the
// map to the unit-cell atoms, and the basis vectors by projection.

#include <algorithm>
#include <cmath>

#include "irreps.h"
#include "irreps_internal.h"
#include "magmode_atomgrid.h"
#include "unit_axes.h"

namespace {
using irreps_detail::kPi;
using irreps_detail::kTol;
using V3 = Eigen::Vector3d;

using irreps_detail::latticeDistance;
using irreps_detail::singleShift;
using cd = std::complex<double>;

// Positions compared as latticeDistance does (fractional, within kTol), found through a grid so that a
// model of thousands of orbits is not walked once per site.
cellsearch::AtomGrid positionGrid(std::size_t expected)
{
    cellsearch::SameAtomRule rule;
    rule.limit = kTol;
    rule.reach = V3::Constant(kTol);
    cellsearch::AtomGrid grid;
    grid.reset(rule, expected);
    return grid;
}

// Centring vectors of the lattice letter (the permutation-matrix convention: each vector once).
std::vector<V3> centringVectors(const QString& letter, bool hexagonalR)
{
    if (letter == "A") return {V3(0, 0.5, 0.5)};
    if (letter == "B") return {V3(0.5, 0, 0.5)};
    if (letter == "C") return {V3(0.5, 0.5, 0)};
    if (letter == "I") return {V3(0.5, 0.5, 0.5)};
    if (letter == "F") return {V3(0.5, 0.5, 0), V3(0.5, 0, 0.5), V3(0, 0.5, 0.5)};
    if (letter == "R" && hexagonalR)
        return {V3(1.0 / 3, 2.0 / 3, 2.0 / 3), V3(2.0 / 3, 1.0 / 3, 1.0 / 3)};
    return {};
}

int latticePoints(const QString& letter, bool hexagonalR)
{
    if (letter == "A" || letter == "B" || letter == "C" || letter == "I") return 2;
    if (letter == "R" && hexagonalR) return 3;
    if (letter == "F") return 4;
    return 1;
}

// Reduces into [0, 1) with exact bounds and returns the lattice vector removed.
V3 reduceExact(V3& p)
{
    V3 F = V3::Zero();
    for (int i = 0; i < 3; ++i) {
        if (p(i) < 0 || p(i) >= 1) {
            F(i) = std::floor(p(i));
            p(i) -= F(i);
        }
    }
    return F;
}

bool lessThanMultiple(double residual, double a, double b)
{
    return residual <= 1e-6 * std::min(a, b);
}

// Least-squares solution by column-pivoting QR with a rank threshold: columns that differ from a multiple
// of the others only by rounding noise must count as dependent, or the solve reproduces any right-hand
// side through a noise direction amplified by 1/noise.
Eigen::VectorXcd leastSquares(const Eigen::MatrixXcd& A, const Eigen::VectorXcd& b)
{
    Eigen::ColPivHouseholderQR<Eigen::MatrixXcd> qr(A);
    qr.setThreshold(1e-9);
    const Eigen::Index r = qr.rank();
    Eigen::VectorXcd y = Eigen::VectorXcd::Zero(A.cols());
    if (r > 0) {
        const Eigen::VectorXcd qb = qr.householderQ().adjoint() * b;
        y.head(r) = qr.matrixQR().topLeftCorner(r, r).triangularView<Eigen::Upper>().solve(qb.head(r));
    }
    return qr.colsPermutation() * y;
}
} // namespace

// --- characters ---------------------------------------------------------------------------------------

void Irreps::calcCharacters(int orbit)
{
    const int n = int(littleGroup.size());
    axialCharacters = Eigen::MatrixXi::Zero(1, n);
    permutationCharacters = Eigen::MatrixXcd::Zero(1, n);
    permutationMatrices.clear();
    if (orbit < 0 || orbit >= int(orbits.size())) return;
    const std::vector<AtomInfo>& atoms = orbits[orbit];
    const int N = int(atoms.size());
    const std::vector<V3> centring = centringVectors(centringLetter, irreps_detail::centredOnHexagonalAxes(operators));
    for (int g = 0; g < n; ++g) {
        const Eigen::Matrix3d& R = littleGroup[g].rotation;
        const V3& t = littleGroup[g].translation;
        axialCharacters(0, g) = int(R.determinant() * R.trace());
        Eigen::MatrixXcd P = Eigen::MatrixXcd::Zero(N, N);
        for (int j = 0; j < N; ++j) {
            V3 p = R * atoms[j].position + t;
            const V3 F = reduceExact(p);
            std::vector<V3> q, cprime;
            for (const V3& c : centring) {
                V3 qm = p - c;
                const V3 Fq = reduceExact(qm);
                q.push_back(qm);
                cprime.push_back(c + Fq);
            }
            for (int i = 0; i < N; ++i) {
                const V3& x = atoms[i].position;
                // A match a rounding error away from a lattice translation adds that translation.
                bool found = false;
                V3 T = F;
                const V3 np = (p - x).array().round().matrix();
                if ((p - x - np).norm() < 1e-5) {
                    found = true;
                    T = F + np;
                } else {
                    for (size_t m = 0; m < q.size() && !found; ++m) {
                        const V3 nq = (q[m] - x).array().round().matrix();
                        if ((q[m] - x - nq).norm() < 1e-5) {
                            found = true;
                            T = F + cprime[m] + nq;
                        }
                    }
                }
                if (found) {
                    P(j, i) = std::polar(1.0, -2.0 * kPi * propagationVector.dot(T));
                    break;
                }
            }
        }
        permutationCharacters(0, g) = P.trace();
        permutationMatrices.push_back(P);
    }
}

// --- orbits ---------------------------------------------------------------------------------------------

std::vector<std::vector<AtomInfo>> Irreps::splitOrbits(std::vector<AtomInfo> atoms)
{
    std::vector<std::vector<AtomInfo>> out(2);
    if (atoms.empty()) return out;
    const Eigen::Matrix<double, 3, 4> zero = getCenteredAtoms(V3::Zero(), 1);
    // Centring vectors as the centred copies of the origin give them (columns 1 to 3).
    V3 c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = zero.col(i + 1);
    }
    const V3& x0 = atoms[0].position;
    for (const AtomInfo& atom : atoms) {
        bool inOrbit = false;
        for (size_t g = 0; g < littleGroup.size() && !inOrbit; ++g) {
            const V3 p = singleShift(V3(littleGroup[g].rotation * x0 + littleGroup[g].translation));
            const V3 cand[4] = {p, singleShift(p - c[0]), singleShift(p - c[1]), singleShift(p - c[2])};
            for (const V3& q : cand)
                if (latticeDistance(q, atom.position) < kTol) inOrbit = true;
        }
        out[inOrbit ? 0 : 1].push_back(atom);
    }
    return out;
}

void Irreps::createReducedAtoms()
{
    orbits.clear();
    if (littleGroup.empty()) return;
    const int nCell = int(cellAtoms.size());
    // The atoms of the orbits built so far, by position, with their labels.
    cellsearch::AtomGrid orbitAtoms = positionGrid(std::size_t(nCell));
    std::vector<std::string> orbitLabels;
    std::size_t gridded = 0;
    std::vector<bool> magnetic(sites.size(), false);
    for (int m : magneticSites)
        if (m >= 0 && std::size_t(m) < sites.size()) magnetic[std::size_t(m)] = true;
    int s = 0;
    for (int j = 0; j < int(sites.size()); ++j) {
        const AtomInfo* site = sites[j];
        if (site == nullptr) continue;
        const int end = std::max(0, std::min(site->cellAtomEnd, nCell));
        if (!magnetic[std::size_t(j)]) {
            s = end;
            continue;
        }
        // A magnetic site lying on an atom of an orbit already built adds nothing new.
        const Eigen::Matrix<double, 3, 4> copies = getCenteredAtoms(site->position, -1);
        for (; gridded < orbits.size(); ++gridded)
            for (const AtomInfo& atom : orbits[gridded]) {
                orbitAtoms.insert(int(orbitLabels.size()), atom.position);
                orbitLabels.push_back(atom.label);
            }
        bool contained = false;
        for (int c = 0; c < 4 && !contained; ++c)
            contained = orbitAtoms.find(copies.col(c), [&](int a) {
                return orbitLabels[std::size_t(a)] == site->label;
            }) >= 0;
        if (contained) {
            containedSites.insert(int(orbitOperators.size()) - 1, j);
            s = end;
            continue;
        }

        std::vector<AtomInfo> collected;
        for (; s < end; ++s) {
            const AtomInfo* atom = cellAtoms[s];
            if (atom == nullptr) continue;
            bool repeated = false;
            const Eigen::Matrix<double, 3, 4> cc = getCenteredAtoms(atom->position, -1);
            for (const AtomInfo& taken : collected)
                for (int c = 0; c < 4 && !repeated; ++c)
                    if (latticeDistance(cc.col(c), taken.position) < kTol) repeated = true;
            if (!repeated) collected.push_back(*atom);
        }
        s = std::max(s, end);
        if (collected.empty()) continue;

        // Each split must take at least the first atom, or a position the group cannot map onto itself
        // would never leave the rest.
        auto split = [this](const std::vector<AtomInfo>& atoms) {
            std::vector<std::vector<AtomInfo>> parts = splitOrbits(atoms);
            if (parts[0].empty()) {
                parts[0].push_back(parts[1].front());
                parts[1].erase(parts[1].begin());
            }
            return parts;
        };
        std::vector<std::vector<AtomInfo>> parts = split(collected);
        if (parts[1].empty()) {
            orbits.push_back(collected);
            orbitOperators.push_back({littleGroup[0]});
            continue;
        }
        std::vector<Symmetry_operator> ops{littleGroup[0]};
        std::vector<std::vector<AtomInfo>> remembered;
        while (!parts[1].empty()) {
            remembered.push_back(parts[0]);
            const V3& x = remembered[0][0].position;
            const V3& target = parts[1][0].position;
            for (const Symmetry_operator& op : reducedOperators) {
                const V3 p = singleShift(V3(op.rotation * x + op.translation));
                if (latticeDistance(p, target) < kTol) {
                    ops.push_back(op);
                    break;
                }
            }
            parts = split(parts[1]);
        }
        remembered.push_back(parts[0]);
        for (const auto& o : remembered)
            orbits.push_back(o);
        orbitOperators.push_back(ops);
    }

    // Cell-atom map: every orbit atom and its copies at the lattice points, with the phase of the atom.
    const int L = latticePoints(centringLetter, irreps_detail::centredOnHexagonalAxes(operators));
    bool unmatchedRow = false;
    // Listed from the last cell atom: the grid finds the lowest listed index, and of two cell atoms on
    // one point the map takes the later.
    cellsearch::AtomGrid cellGrid = positionGrid(std::size_t(nCell));
    for (int i = nCell - 1; i >= 0; --i)
        if (cellAtoms[std::size_t(i)]) cellGrid.insert(nCell - 1 - i, cellAtoms[std::size_t(i)]->position);
    for (int n = 0; n < int(orbits.size()); ++n) {
        QMap<int, Eigen::MatrixXd> map;
        calcCharacters(n);
        for (int m = 0; m < int(orbits[n].size()); ++m) {
            double phi = 0;
            for (int g = 0; g < int(littleGroup.size()); ++g) {
                const cd entry = permutationMatrices[g](0, m);
                if (std::abs(entry) > kTol)
                    phi = propagationVector.dot(littleGroup[g].intrinsicTranslation) +
                          std::arg(entry) / (2 * kPi);
            }
            const AtomInfo& atom = orbits[n][m];
            const Eigen::Matrix<double, 3, 4> copies = getCenteredAtoms(atom.position, 1);
            // Index -1 marks a lattice point without a unit-cell atom (orbits and cell disagree).
            Eigen::MatrixXd M = Eigen::MatrixXd::Zero(L, 3);
            for (int r = 0; r < L; ++r) {
                M(r, 0) = -1;
                const int listed = cellGrid.find(copies.col(r), [&](int k) {
                    return cellAtoms[std::size_t(nCell - 1 - k)]->label == atom.label;
                });
                if (listed >= 0) {
                    M(r, 0) = nCell - 1 - listed;
                    M(r, 1) = phi;
                    M(r, 2) = propagationVector.dot(V3(copies.col(r) - copies.col(0)));
                }
                if (M(r, 0) < 0) unmatchedRow = true;
            }
            map.insert(m, M);
        }
        cellAtomMap.push_back(map);
    }
    if (unmatchedRow)
        analysisErrors
            << "Some orbit atoms have no unit-cell atom at a lattice point; the unit cell does not "
               "match the sites.";
}

// --- basis vectors ----------------------------------------------------------------------------------------

namespace {
// Projection of the three trial moments for irrep n onto atom t of the current orbit. With dropDependent
// set, a vector that depends on earlier ones of the same matrix element is left out.
std::vector<Eigen::Vector3cd> project(const Irreps& ir, int n, int t, bool dropDependent)
{
    std::vector<Eigen::Vector3cd> out;
    if (n < 0 || n >= int(ir.irrepMatrices.size())) return out;
    const Irreps::Rep& D = ir.irrepMatrices[n];
    const int order = int(std::min(D.size(), ir.permutationMatrices.size()));
    if (order == 0) return out;
    const Eigen::Index d = D[0].rows();
    const Eigen::Vector3cd trial[3] = {Eigen::Vector3cd(1, 0, 0), Eigen::Vector3cd(0, 1, 0),
                                       Eigen::Vector3cd(0, 0, 1)};
    // An axial vector goes with det(R) R on fractional components; the modes are moments along the unit
    // axes, on which the operation acts as L det(R) R L^-1.
    std::vector<Eigen::Matrix3cd> axial;
    for (int g = 0; g < order; ++g) {
        const Eigen::Matrix3d& R = ir.littleGroup[g].rotation;
        axial.push_back(onUnitAxes(R.determinant() * R, ir.cellLengths).cast<cd>());
    }
    for (Eigen::Index c = 0; c < d; ++c) {
        for (Eigen::Index r = 0; r < d; ++r) {
            const size_t start = out.size();
            for (const Eigen::Vector3cd& e : trial) {
                Eigen::Vector3cd acc = Eigen::Vector3cd::Zero();
                for (int g = 0; g < order; ++g) {
                    const Eigen::MatrixXcd& P = ir.permutationMatrices[g];
                    if (t < 0 || t >= P.cols()) continue;
                    const cd p = P(0, t);
                    if (std::abs(p) <= kTol) continue;
                    acc += p * std::conj(D[g](r, c)) * (axial[std::size_t(g)] * e);
                }
                const size_t added = out.size() - start;
                if (dropDependent && added > 0 && acc.norm() > kTol) {
                    Eigen::MatrixXcd A(3, Eigen::Index(added));
                    for (size_t i = 0; i < added; ++i)
                        A.col(Eigen::Index(i)) = out[start + i];
                    const Eigen::VectorXcd x = leastSquares(A, acc);
                    const Eigen::VectorXcd Ax = A * x;
                    if ((Ax - acc).squaredNorm() > 1e-6 * std::min(acc.squaredNorm(), Ax.squaredNorm()))
                        out.push_back(acc);
                } else {
                    out.push_back(acc);
                }
            }
        }
    }
    return out;
}
} // namespace

std::vector<Eigen::Vector3cd> Irreps::projOp(int n, int t)
{
    return project(*this, n, t, true);
}

void Irreps::calculateBasisVectors()
{
    basisVectors.clear();
    const int nIrreps = int(irrepMatrices.size());
    const int nOrbits = int(orbits.size());
    const int order = int(littleGroup.size());
    irrepMultiplicities = Eigen::MatrixXi::Zero(nIrreps, nOrbits);
    bool wrongCount = false;
    for (int i = 0; i < nIrreps; ++i) {
        std::vector<std::vector<std::vector<Eigen::Vector3cd>>> irrepLists;
        for (int j = 0; j < nOrbits; ++j) {
            calcCharacters(j);
            for (int k = 0; k < nIrreps; ++k) {
                cd s = 0;
                for (int g = 0; g < order && g < int(irrepMatrices[k].size()); ++g)
                    s += permutationCharacters(0, g) * double(axialCharacters(0, g)) *
                         std::conj(irrepMatrices[k][g].trace());
                const int v = int(s.real() + 0.5);
                irrepMultiplicities(k, j) = v > 0 && order > 0 ? v / order : 0;
            }
            // Every atom keeps all projected vectors, so that index v is the same mode on every atom;
            // dependent ones are removed below over the whole orbit.
            const int N = int(orbits[j].size());
            std::vector<std::vector<Eigen::Vector3cd>> lists;
            for (int t = 0; t < N; ++t)
                lists.push_back(project(*this, i, t, false));
            const int count = N > 0 ? int(lists[0].size()) : 0;

            // Normalisation on the first atom where the vector is non-zero.
            std::vector<bool> keep(count, false);
            for (int v = 0; v < count; ++v) {
                for (int t = 0; t < N; ++t) {
                    const double f = lists[t][v].norm();
                    if (f > kTol) {
                        for (int u = 0; u < N; ++u)
                            lists[u][v] /= f;
                        keep[v] = true;
                        break;
                    }
                }
            }
            for (int v = count - 1; v >= 0; --v)
                if (!keep[v])
                    for (auto& l : lists)
                        l.erase(l.begin() + v);

            // Independence over the stacked orbit vectors.
            const int remaining = N > 0 ? int(lists[0].size()) : 0;
            if (remaining >= 2) {
                auto stacked = [&lists, N](int v) {
                    Eigen::VectorXcd b(3 * N);
                    for (int t = 0; t < N; ++t)
                        b.segment<3>(3 * t) = lists[t][v];
                    return b;
                };
                std::vector<bool> marked(remaining, false);
                for (int k = 1; k < remaining; ++k) {
                    const Eigen::VectorXcd b = stacked(k);
                    Eigen::MatrixXcd A(3 * N, k);
                    for (int c = 0; c < k; ++c)
                        A.col(c) = stacked(c);
                    const Eigen::VectorXcd x = leastSquares(A, b);
                    const Eigen::VectorXcd Ax = A * x;
                    if (lessThanMultiple((Ax - b).squaredNorm(), b.squaredNorm(), Ax.squaredNorm()))
                        marked[k] = true;
                }
                for (int v = remaining - 1; v >= 0; --v)
                    if (marked[v])
                        for (auto& l : lists)
                            l.erase(l.begin() + v);
            }
            const int final = N > 0 ? int(lists[0].size()) : 0;
            const int dim = irrepMatrices[i].empty() ? 0 : int(irrepMatrices[i][0].rows());
            if (final != irrepMultiplicities(i, j) * dim) wrongCount = true;
            irrepLists.push_back(lists);
        }
        basisVectors.push_back(irrepLists);
    }
    for (const auto& irrep : basisVectors) {
        std::vector<std::vector<std::vector<bool>>> f1;
        std::vector<std::vector<std::vector<cd>>> p1;
        for (const auto& orbit : irrep) {
            std::vector<std::vector<bool>> f2;
            std::vector<std::vector<cd>> p2;
            for (const auto& atom : orbit) {
                f2.push_back(std::vector<bool>(atom.size(), false));
                p2.push_back(std::vector<cd>(atom.size(), cd(1, 0)));
            }
            f1.push_back(f2);
            p1.push_back(p2);
        }
        basisVectorFlags.push_back(f1);
        basisVectorPhases.push_back(p1);
    }
    if (wrongCount)
        analysisErrors << "The number of basis vectors differs from multiplicity times dimension for some "
                          "irreducible representation and orbit.";
}
