// Small irreducible representations of the little group, built along a chain of index-2 subgroups from
// a cyclic, tetrahedral or trivial base group by induction and reduction.

#include <algorithm>
#include <cmath>

#include "irreps.h"
#include "irreps_internal.h"

namespace {
using irreps_detail::kPi;
using irreps_detail::kTol;
using irreps_detail::squaredTraceSum;
using MXc = Eigen::MatrixXcd;
using cd = std::complex<double>;
using Rep = Irreps::Rep;
using RepList = Irreps::RepList;

// Relative comparison in the Frobenius norm, squared on both sides so that no root is taken. The
// smaller of the two norms sets the scale, so a zero matrix matches only another zero matrix. With
// p = 0.001 and two 3 x 3 unitary matrices (squared norm 3) the squared difference may reach 3e-6.
// A NaN entry makes the result false.
bool within(const MXc& a, const MXc& b, double p)
{
    const double d = (a - b).squaredNorm();
    return d <= p * p * std::min(a.squaredNorm(), b.squaredNorm());
}

// Direct sum; the two arguments may differ in size, and the blocks off the diagonal stay zero.
MXc blockDiag(const MXc& a, const MXc& b)
{
    MXc m = MXc::Zero(a.rows() + b.rows(), a.cols() + b.cols());
    m.topLeftCorner(a.rows(), a.cols()) = a;
    m.bottomRightCorner(b.rows(), b.cols()) = b;
    return m;
}

// Both blocks must be square and as large as upper. The product of two such matrices is block
// diagonal, as an element outside H needs when its square lies in H.
MXc offDiag(const MXc& upper, const MXc& lower)
{
    const Eigen::Index d = upper.rows();
    MXc m = MXc::Zero(2 * d, 2 * d);
    m.topRightCorner(d, d) = upper;
    m.bottomLeftCorner(d, d) = lower;
    return m;
}

MXc mat2(cd a, cd b, cd c, cd d)
{
    MXc m(2, 2);
    m << a, b, c, d;
    return m;
}

// Takes the entries row by row: the value at position 5 goes to row 1, column 2 (5 / 3 and 5 % 3).
// Exactly nine are needed, because the matrix starts uninitialised and a tenth would fall outside
// it.
MXc mat3(std::initializer_list<double> v)
{
    MXc m(3, 3);
    int i = 0;
    for (double x : v) {
        m(i / 3, i % 3) = x;
        ++i;
    }
    return m;
}
} // namespace

// The lists of even order consist of pairs r, -r and not of successive powers, so position j is
// not the exponent. An order other than 2, 3, 4 or 6 gets a vector of n zeros.
Eigen::VectorXcd Irreps::getNthRoots(int n)
{
    Eigen::VectorXcd r = Eigen::VectorXcd::Zero(std::max(n, 0));
    const cd w(-0.4999999999999998, 0.8660254037844387);
    const cd wbar(-0.4999999999999998, -0.8660254037844387);
    if (n == 2) {
        r << 1.0, -1.0;
    } else if (n == 3) {
        r << 1.0, w, wbar;
    } else if (n == 4) {
        r << 1.0, -1.0, cd(0, 1), cd(0, -1);
    } else if (n == 6) {
        r << 1.0, -1.0, w, cd(0.5000000000000001, -0.8660254037844386), wbar,
            cd(0.5000000000000001, 0.8660254037844386);
    }
    return r;
}

namespace {
// Working state of one generator run.
struct Generator
{
    // The run reads the little group, its table and its phases through this reference and writes
    // problems to its analysisErrors, so the object must outlive the generator and its group must
    // keep its order meanwhile.
    Irreps& ir;
    // Set in tetrahedralBase and left set for the later levels, where components uses it to choose
    // the coset representative.
    bool tetrahedral = false;
    // True when the lattice phases lead to three two-dimensional base representations in place of
    // the one- and three-dimensional ones.
    bool projective = false;
    cd z1 = 0, z2 = 0;

    explicit Generator(Irreps& r) : ir(r) {}

    const Eigen::Vector3d& k() const { return ir.propagationVector; }
    const Symmetry_operator& op(int i) const { return ir.littleGroup[i]; }
    int mult(int a, int b) const { return ir.multiplicationTable(a, b); }
    // The convention is D(c) = phi(a, b, c) D(a) D(b), where c is the stored element equal to a b
    // up to a lattice translation.
    cd phi(int a, int b, int c) const { return ir.getPhase(a, b, c); }
    // Factor of a product of stored elements: D(a) D(b) = omega(a, b) D(ab).
    cd omega(int a, int b) const { return 1.0 / phi(a, b, mult(a, b)); }
    // Square root of the lattice phase of g squared, for an element whose square is a pure
    // translation T = R t + t. With D(g) = half(g) the identity gets phi(g, g, 0) half(g)^2 = 1:
    // for k.T = 1/2, half is -i, its square is -1 and phi is -1.
    cd half(int g) const
    {
        return std::polar(1.0, -kPi * k().dot(op(g).rotation * op(g).translation + op(g).translation));
    }
    cd expk(const Eigen::Vector3d& v) const { return std::polar(1.0, -2.0 * kPi * k().dot(v)); }

    // Element h of H with g0 * h = g'.
    int cosetPartner(int g0, int target, int hs) const
    {
        // Searches row g0 of the table; -1 means that target is not in the coset g0 H, which the
        // callers turn into a failure.
        for (int h = 0; h < hs; ++h)
            if (mult(g0, h) == target) return h;
        return -1;
    }

    RepList baseIrreps(int bs);
    RepList tetrahedralBase();
    bool extend(const Rep& delta, int deltaIndex, int hs, int gs, RepList& collected);
    bool components(const Rep& delta, int deltaIndex, int hs, int gs, RepList& comps, int& g0out);
    Rep cosetMatrices(const Rep& dind, const MXc& X, int g0, int hs, int gs, bool& ok);
    bool intertwinerExtension(const Rep& delta, int s1, int hs, int gs, RepList& out);
    Rep generalInduced(const Rep& delta, int s1, int hs, int gs, bool& ok);
    void collect(const RepList& comps, RepList& collected);
};

// The first matching case wins: cyclic, then tetrahedral, then trivial. An empty result ends the
// level loop of createIrrepsNeto, so nothing is extended from it.
RepList Generator::baseIrreps(int bs)
{
    RepList out;
    std::vector<Symmetry_operator> base(ir.littleGroup.begin(), ir.littleGroup.begin() + bs);
    // Element to exponent of the generator; the identity carries exponent n, not 0.
    const QMap<int, int> cyc = ir.isCyclicSubgroup(base);
    if (!cyc.isEmpty()) {
        const int n = cyc.size();
        const Eigen::VectorXcd roots = Irreps::getNthRoots(n);
        // Slot 0 stays unused, because the exponents run from 1 to n.
        std::vector<int> power(n + 1, 0); // exponent -> element
        for (auto it = cyc.begin(); it != cyc.end(); ++it)
            power[it.value()] = it.key();
        const int g = power[1];
        // Fixes D(g) and derives each higher power from the one before. The last step, m = n - 1,
        // writes the matrix of the identity, and its value shows whether generatorValue was
        // admissible.
        auto build = [&](cd generatorValue) {
            Rep rep(n, MXc::Zero(1, 1));
            rep[g](0, 0) = generatorValue;
            for (int m = 1; m <= n - 1; ++m)
                rep[power[m + 1]] = phi(g, power[m], power[m + 1]) * rep[g] * rep[power[m]];
            return rep;
        };
        // Accumulated lattice phase of g^n: with D(g) = 1 the identity would get this value.
        const cd accumulated = build(1.0)[0](0, 0);
        // Each root is tried with up to three starting values until D(identity) is 1. If
        // accumulated is -1 for n = 4, the last form multiplies the root by an eighth root of
        // unity whose fourth power is -1, and (-1)(-1) = 1.
        for (int j = 0; j < n; ++j) {
            Rep rep = build(half(g) * roots[j]);
            if (std::abs(rep[0](0, 0) - 1.0) > kTol) rep = build(roots[j]);
            // Neither form gives D(identity) = 1 when g^n is a lattice translation with a phase that the
            // half phase does not cancel (a fourfold screw at a zone-boundary point): the roots are then
            // scaled by an n-th root of the inverse accumulated phase.
            if (std::abs(rep[0](0, 0) - 1.0) > kTol)
                rep = build(std::polar(1.0, -std::arg(accumulated) / n) * roots[j]);
            out.push_back(rep);
        }
        return out;
    }
    if (Irreps::isTetrahedralGroup(base)) return tetrahedralBase();
    // isCyclicSubgroup returns an empty map for a single element, so the trivial group arrives
    // here.
    if (bs == 1) {
        out.push_back(Rep{MXc::Identity(1, 1)});
        return out;
    }
    // Halving stopped at a group that is neither cyclic nor tetrahedral: no base representations can
    // be written down for it.
    ir.analysisErrors << QString("The subgroup chain ends in a group of %1 elements that is neither cyclic "
                                 "nor tetrahedral; no irreducible representations were generated.")
                             .arg(bs);
    return out;
}

// Relies on a fixed order of the twelve operations: identity at 0, twofold rotations at 1 to 3,
// threefold ones at 4 and 8, and 4 + m and 8 + m as the products of 4 and 8 with m. The matrices
// below belong to that order alone.
RepList Generator::tetrahedralBase()
{
    RepList out;
    tetrahedral = true;
    const Eigen::Vector3d& t1 = op(1).translation;
    const Eigen::Vector3d& t2 = op(2).translation;
    const Eigen::Vector3d& t3 = op(3).translation;
    const Eigen::Matrix3d& R2 = op(2).rotation;
    // z1 is the phase of op(2) squared; z2 is the phase by which op(2) op(1) differs from op(3).
    z1 = expk(R2 * t2 + t2);
    z2 = expk(R2 * t1 + t2 - t3);
    // This branch yields three one-dimensional and one three-dimensional representation, 3 + 9 =
    // 12; the other yields three two-dimensional ones, 3 x 4 = 12. Either way the squared
    // dimensions add up to the group order.
    if (std::abs(z1 - 1.0) < kTol && (std::abs(z2 - 1.0) < kTol || std::abs(z2 + 1.0) < kTol)) {
        projective = false;
        const Eigen::VectorXcd x = Irreps::getNthRoots(3);
        for (int j = 0; j < 3; ++j) {
            const cd xj = x[j];
            Rep rep(12, MXc::Zero(1, 1));
            rep[0](0, 0) = xj * xj * xj;
            for (int m = 1; m <= 3; ++m)
                rep[m](0, 0) = z2 * xj * xj * xj;
            rep[4](0, 0) = xj;
            for (int m = 5; m <= 7; ++m)
                rep[m](0, 0) = z2 * xj;
            rep[8](0, 0) = xj * xj;
            for (int m = 9; m <= 11; ++m)
                rep[m](0, 0) = z2 * xj * xj;
            out.push_back(rep);
        }
        Rep rep(12);
        rep[0] = MXc::Identity(3, 3);
        // A cyclic permutation whose square is rep[8]. Matrices 5 to 7 and 9 to 11 are these two
        // times the sign matrices of 1 to 3, so no entry can be changed on its own.
        rep[4] = mat3({0, 0, 1, 1, 0, 0, 0, 1, 0});
        rep[8] = mat3({0, 1, 0, 0, 0, 1, 1, 0, 0});
        rep[1] = z2 * mat3({1, 0, 0, 0, -1, 0, 0, 0, -1});
        rep[2] = z2 * mat3({-1, 0, 0, 0, -1, 0, 0, 0, 1});
        rep[3] = z2 * mat3({-1, 0, 0, 0, 1, 0, 0, 0, -1});
        rep[5] = z2 * mat3({0, 0, -1, 1, 0, 0, 0, -1, 0});
        rep[6] = z2 * mat3({0, 0, 1, -1, 0, 0, 0, -1, 0});
        rep[7] = z2 * mat3({0, 0, -1, -1, 0, 0, 0, 1, 0});
        rep[9] = z2 * mat3({0, -1, 0, 0, 0, -1, 1, 0, 0});
        rep[10] = z2 * mat3({0, -1, 0, 0, 0, 1, -1, 0, 0});
        rep[11] = z2 * mat3({0, 1, 0, 0, 0, -1, -1, 0, 0});
        out.push_back(rep);
        return out;
    }
    projective = true;
    // a * a + b * b = 0.5 gives the first two matrices rows of unit length. With w the complex
    // cube root of unity, the three A[j] have eigenvalues (1, w), (1, conj w) and (w, conj w), so
    // each cubes to the identity.
    const double a = 0.6830127018922194, b = 0.18301270189221933, h = 0.5000000000000001;
    const MXc A[3] = {mat2(cd(a, b), cd(-b, a), cd(-a, -b), cd(-b, a)),
                      mat2(cd(-b, -a), cd(a, -b), cd(b, a), cd(a, -b)),
                      mat2(cd(-h, 0.5), cd(-h, -0.5), cd(h, -0.5), cd(-h, -0.5))};
    const MXc B = mat2(0, z2, -z2, 0);
    for (int j = 0; j < 3; ++j) {
        Rep rep(12);
        rep[4] = A[j];
        rep[8] = A[j] * A[j];
        rep[0] = A[j] * A[j] * A[j];
        rep[2] = B;
        // rep[8] acts as the inverse of rep[4], so this is conjugation by the threefold element:
        // it carries 2 to 1 and, in the next line, 1 to 3. rep[1] must therefore be filled first.
        rep[1] = A[j] * B * rep[8];
        rep[3] = A[j] * rep[1] * rep[8];
        for (int m = 1; m <= 3; ++m) {
            // The product may differ from the stored element by a lattice translation, whose phase
            // phi supplies.
            rep[4 + m] = phi(4, m, 4 + m) * rep[4] * rep[m];
            rep[8 + m] = phi(8, m, 8 + m) * rep[8] * rep[m];
        }
        out.push_back(rep);
    }
    return out;
}

// Continues dind from H to G by D(g0 h) = phi(g0, h, g) X dind[h], with X as the matrix of g0. The
// caller must set ok to true beforehand, since it is only cleared here; when it is false the
// returned list is incomplete.
Rep Generator::cosetMatrices(const Rep& dind, const MXc& X, int g0, int hs, int gs, bool& ok)
{
    Rep rep = dind;
    for (int g = hs; g < gs; ++g) {
        const int h = cosetPartner(g0, g, hs);
        if (h < 0) {
            ok = false;
            return rep;
        }
        rep.push_back(phi(g0, h, g) * X * dind[h]);
    }
    return rep;
}

// Induced representation for an arbitrary coset representative s1 (g0 squared need not be the identity):
// block (i, j) of D(g) is omega(g, s_j) / omega(s_i, h) Delta(h) where g s_j = s_i h.
Rep Generator::generalInduced(const Rep& delta, int s1, int hs, int gs, bool& ok)
{
    const Eigen::Index d = delta[0].rows();
    Rep rep;
    for (int g = 0; g < gs; ++g) {
        MXc m = MXc::Zero(2 * d, 2 * d);
        const int sj[2] = {0, s1};
        for (int j = 0; j < 2; ++j) {
            const int prod = mult(g, sj[j]);
            int i = 0, h = prod;
            if (prod >= hs) {
                i = 1;
                h = cosetPartner(s1, prod, hs);
            }
            if (h < 0) {
                ok = false;
                return rep;
            }
            const int si = i == 0 ? 0 : s1;
            // For g = s1 the first column has the product s1, hence h = 0 and Delta(0) in block
            // (1, 0). The second has s1 squared, which lies in H, and fills block (0, 1). Elements
            // of H fill the diagonal blocks.
            m.block(i * d, j * d, d, d) = omega(g, sj[j]) / omega(si, h) * delta[h];
        }
        rep.push_back(m);
    }
    return rep;
}

// Extension of an H-irrep whose conjugate by s1 is equivalent to it: D(s1) is the intertwiner of the
// two, scaled so that D(s1)^2 matches omega(s1, s1) D(s1^2); the two signs give the two irreps of G.
bool Generator::intertwinerExtension(const Rep& delta, int s1, int hs, int gs, RepList& out)
{
    const Eigen::Index d = delta[0].rows();
    // Conjugate representation: D(s1) Delta(h) D(s1)^-1 = omega(s1, h) / omega(c, s1) Delta(c), c s1 = s1 h.
    Rep conj(hs);
    // c is s1 h s1^-1, found by searching column s1 of the table. It exists within H when s1 maps
    // H onto itself.
    for (int h = 0; h < hs; ++h) {
        const int target = mult(s1, h);
        int c = -1;
        for (int x = 0; x < hs && c < 0; ++x)
            if (mult(x, s1) == target) c = x;
        if (c < 0) return false;
        conj[h] = omega(s1, h) / omega(c, s1) * delta[c];
    }
    MXc best;
    double bestNorm = 0;
    // Averaging a trial matrix Y over H gives M with conj(h) M = M Delta(h). By Schur's lemma M
    // vanishes for each Y if the two irreducible representations are inequivalent. Otherwise at
    // least one of the d * d unit matrices gives a non-zero M, and the largest is kept for
    // accuracy.
    for (Eigen::Index r = 0; r < d; ++r) {
        for (Eigen::Index s = 0; s < d; ++s) {
            MXc Y = MXc::Zero(d, d);
            Y(r, s) = 1.0;
            MXc M = MXc::Zero(d, d);
            for (int h = 0; h < hs; ++h)
                M += conj[h] * Y * delta[h].inverse();
            if (M.norm() > bestNorm + kTol) {
                bestNorm = M.norm();
                best = M;
            }
        }
    }
    if (bestNorm <= kTol) return false;
    const int q = mult(s1, s1);
    if (q < 0 || q >= hs) return false;
    // If best is proportional to D(s1), its square times D(q)^-1 is a multiple mu of the identity;
    // anything else is rejected.
    const MXc ratio = best * best * delta[q].inverse();
    const cd mu = ratio(0, 0);
    if (std::abs(mu) <= kTol || !within(ratio, mu * MXc::Identity(d, d), 0.001)) return false;
    // Makes (lambda best)^2 equal omega D(q). With mu = 4 and omega = -1, lambda^2 is -1/4, and
    // -1/4 times 4 gives back -1.
    const cd lambda = std::sqrt(omega(s1, s1) / mu);
    for (int sgn = 1; sgn >= -1; sgn -= 2) {
        const MXc X = double(sgn) * lambda * best;
        Rep rep(delta.begin(), delta.begin() + hs);
        for (int g = hs; g < gs; ++g) {
            const int h = cosetPartner(s1, g, hs);
            if (h < 0) return false;
            rep.push_back(phi(s1, h, g) * X * delta[h]);
        }
        // A failure at the second sign leaves the first result in out; the callers drop their list
        // when false is returned.
        if (!ir.isHomomorphic(rep)) return false;
        out.push_back(rep);
    }
    return true;
}

// Two conjugate representations of H lead to the same ones of G, so without this test they would
// be counted twice.
void Generator::collect(const RepList& comps, RepList& collected)
{
    for (const Rep& c : comps)
        if (!Irreps::isEquivalent(c, collected)) collected.push_back(c);
}

// Builds candidates without checking them fully; extend does that. g0out is set before the first
// failing return, so that extend can retry with the same representative.
bool Generator::components(const Rep& delta, int deltaIndex, int hs, int gs, RepList& collected, int& g0out)
{
    const Eigen::Index d = delta[0].rows();
    const MXc I = MXc::Identity(d, d);

    // a. coset representative
    int g0 = -1;
    // The three-dimensional and the projective matrices are written for particular axes, so a
    // coset element with this rotation, or its negative, is preferred. If none is found, the
    // general search below takes over.
    if (tetrahedral && (d == 3 || projective)) {
        const Eigen::Matrix3d M3 = d == 3 ? (Eigen::Matrix3d() << 1, 0, 0, 0, 0, 1, 0, 1, 0).finished()
                                          : (Eigen::Matrix3d() << 0, -1, 0, -1, 0, 0, 0, 0, 1).finished();
        for (int g = hs; g < gs && g0 < 0; ++g) {
            const Eigen::Matrix3d& R = op(g).rotation;
            const double dp = (R - M3).squaredNorm(), dm = (R + M3).squaredNorm();
            const double nn = std::min(R.squaredNorm(), M3.squaredNorm());
            if (dp <= 1e-6 * nn || dm <= 1e-24 * nn) g0 = g;
        }
    }
    // Element 0 is the identity, so this accepts an element whose square is a lattice translation;
    // the half phase of g0 depends on that.
    for (int g = hs; g < gs && g0 < 0; ++g)
        if (mult(g, g) == 0) g0 = g;
    g0out = g0;
    if (g0 < 0) {
        // No coset element squares to a lattice translation: induce with the first coset element.
        ir.analysisErrors << QString("No coset element of order two in the step from %1 to %2 elements; the "
                                     "first coset element was used as representative.")
                                 .arg(hs)
                                 .arg(gs);
        const int s1 = hs;
        g0out = s1;
        bool ok = true;
        const Rep induced = generalInduced(delta, s1, hs, gs, ok);
        if (!ok) return false;
        // The squared traces add up to gs for an irreducible representation and to 2 gs for a sum
        // of two inequivalent ones: for gs = 8, to 8 or 16.
        if (squaredTraceSum(induced) <= gs) {
            collected = {induced};
            return true;
        }
        RepList two;
        if (!intertwinerExtension(delta, s1, hs, gs, two)) return false;
        collected = two;
        return true;
    }

    // b. induced matrices on H
    Rep dind;
    std::vector<cd> ph;
    bool diagonal = true;
    for (int h = 0; h < hs; ++h) {
        // g0 is its own inverse up to a lattice translation, so g0 h g0 is the conjugate of h.
        const int c = mult(g0, mult(h, g0));
        if (c < 0 || c >= hs) return false;
        // Translation of h g0 minus that of g0 c. The rotations agree, so the difference is a
        // lattice vector and p is its phase.
        const Eigen::Vector3d v = op(h).rotation * op(g0).translation + op(h).translation -
                                  op(g0).rotation * op(c).translation - op(g0).translation;
        const cd p = expk(v);
        ph.push_back(p);
        dind.push_back(blockDiag(delta[h], p * delta[c]));
        if (std::abs(p - 1.0) < kTol && !Irreps::isDiagonal(dind.back())) diagonal = false;
    }

    bool ok = true;
    // c. matrix of g0
    if (op(g0).symbol == "-1") {
        // e. inversion as coset representative
        MXc X = offDiag(I, I);
        const Rep trial = cosetMatrices(dind, X, g0, hs, gs, ok);
        if (!ok) return false;
        // An irreducible trial is the whole answer; a larger sum means that Delta extends to G and
        // the cases below look for the matrix of g0.
        if (squaredTraceSum(trial) <= gs) {
            collected = ir.isReducible(trial);
            return true;
        }
        cd sum = 0;
        for (const cd& p : ph)
            sum += p;
        // Each phase has modulus one, so the sum reaches hs when all are 1. Phases 1, 1, -1, -1
        // for hs = 4 give 0 and fall through.
        if (int(sum.real() + 0.5) == hs) {
            // Inversion acts as +1 on the first block and -1 on the second, which yields an even
            // and an odd component.
            X = blockDiag(I, -I);
            const Rep rep = cosetMatrices(dind, X, g0, hs, gs, ok);
            if (!ok) return false;
            collected = ir.isReducible(rep);
            return true;
        }
        if (d != 2) {
            // The induced representation is reducible and the phases are not all one: Delta extends to
            // G through the matrix that intertwines it with its conjugate.
            RepList two;
            if (!intertwinerExtension(delta, g0, hs, gs, two)) return false;
            collected = two;
            return true;
        }
        // The lower block already holds one factor ph, so it becomes ph^2 Delta(c); for phases of
        // +1 or -1 that is Delta(c) itself.
        Rep dmod = dind;
        for (int h = 0; h < hs; ++h)
            dmod[h].bottomRightCorner(d, d) *= ph[h];
        // The candidates for a two-dimensional Delta are the Pauli matrices: z if the induced
        // matrices with phase 1 are diagonal, else x, and y if x gives components that fail the
        // product test. The opposite signs in X separate the two extensions.
        const MXc C = diagonal ? mat2(1, 0, 0, -1) : mat2(0, 1, 1, 0);
        X = blockDiag(C, -C);
        const Rep rep = cosetMatrices(dmod, X, g0, hs, gs, ok);
        if (!ok) return false;
        RepList comps = ir.isReducible(rep);
        if (!diagonal) {
            bool fails = false;
            for (size_t i = 0; i < comps.size() && i < 2; ++i)
                if (!ir.isHomomorphic(comps[i])) fails = true;
            if (fails) {
                const MXc Cp = mat2(0, cd(0, -1), cd(0, 1), 0);
                const Rep rep2 = cosetMatrices(dmod, blockDiag(Cp, -Cp), g0, hs, gs, ok);
                if (!ok) return false;
                comps = ir.isReducible(rep2);
            }
        }
        collected = comps;
        return true;
    }

    MXc X;
    // Applies to the third two-dimensional base representation alone, hence the test on
    // deltaIndex; the order in which tetrahedralBase pushes its results matters here.
    const bool special =
        tetrahedral && hs == 12 && deltaIndex == 2 && d == 2 &&
        (std::abs(z1 - 1.0) > kTol || (std::abs(z2 - 1.0) > kTol && std::abs(z2 + 1.0) > kTol));
    if (special) {
        z2 = expk(op(3).rotation * op(2).translation + op(3).translation - op(1).translation);
        const MXc P = blockDiag(delta[4].adjoint(), delta[4].adjoint());
        const MXc Q = blockDiag(delta[2].transpose(), delta[2].transpose());
        // Same construction as in tetrahedralBase, but started from element 3: conjugation by P
        // carries 3 to 2 and 2 to 1, so these lines must keep their order.
        Rep nd(12);
        nd[4] = P;
        nd[8] = P * P;
        nd[0] = P * P * P;
        nd[3] = Q;
        nd[2] = P * Q * nd[8];
        nd[1] = P * nd[2] * nd[8];
        for (int m = 1; m <= 3; ++m) {
            nd[4 + m] = phi(4, m, 4 + m) * nd[4] * nd[m];
            nd[8 + m] = phi(8, m, 8 + m) * nd[8] * nd[m];
        }
        dind = nd;
        // 2 s^2 = 1, so the two entries of U multiply to 1 and U squared is the identity. X
        // squared is then half(g0)^2 times the identity, as g0 squared requires.
        const double s = 0.7071067811865476;
        const MXc U = mat2(0, cd(s, -s), cd(s, s), 0);
        X = blockDiag(half(g0) * U, -half(g0) * U);
    } else {
        // Exchanges the two blocks; its square is half(g0)^2 times the identity.
        X = offDiag(half(g0) * I, half(g0) * I);
    }
    const Rep rep = cosetMatrices(dind, X, g0, hs, gs, ok);
    if (!ok) return false;
    collected = ir.isReducible(rep);
    return true;
}

// The components of the representation induced from Delta, checked: each must be an irreducible
// representation of G. Where the halving rules give something else, Delta is extended directly (the
// induced representation when it is irreducible, else the two extensions through the intertwiner).
bool Generator::extend(const Rep& delta, int deltaIndex, int hs, int gs, RepList& collected)
{
    RepList comps;
    int g0 = -1;
    const bool built = components(delta, deltaIndex, hs, gs, comps, g0);
    // An empty list counts as invalid. The trace sum must equal gs exactly, which rejects
    // reducible sets, and the product test rejects sets with wrong phases.
    auto valid = [this, gs](const RepList& list) {
        if (list.empty()) return false;
        for (const Rep& c : list)
            if (int(c.size()) != gs || squaredTraceSum(c) != gs || !ir.isHomomorphic(c)) return false;
        return true;
    };
    if (!built || !valid(comps)) {
        if (g0 < 0) return false;
        comps.clear();
        bool ok = true;
        // Second attempt with the representative components chose, using factors that hold for any
        // coset element.
        const Rep induced = generalInduced(delta, g0, hs, gs, ok);
        if (!ok) return false;
        if (squaredTraceSum(induced) <= gs)
            comps.push_back(induced);
        else if (!intertwinerExtension(delta, g0, hs, gs, comps))
            return false;
        if (!valid(comps)) return false;
    }
    // Reached with checked components alone, so a failed Delta leaves collected unchanged.
    collect(comps, collected);
    return true;
}
} // namespace

// Needs the little group in its final order and a multiplication table built for that order.
// Levels run from the smallest group upwards; each replaces the list of the one before.
void Irreps::createIrrepsNeto()
{
    irrepMatrices.clear();
    const int n = int(littleGroup.size());
    // n > 0 is tested first because minCoeff must not be called on an empty matrix. A -1 in the
    // table marks an unmatched product.
    bool tableOk = n > 0 && multiplicationTable.rows() == n && multiplicationTable.cols() == n;
    if (tableOk && multiplicationTable.minCoeff() < 0) tableOk = false;
    if (!tableOk) {
        // Without a complete table of a closed group no representation can be trusted.
        analysisErrors << "The operations have no complete multiplication table; no irreducible "
                          "representations were generated.";
        return;
    }

    // 1. chain of index-2 subgroups, as sizes of leading parts of the little group
    std::vector<int> chain{n};
    // With 48 elements the sizes may run 48, 24, 12 and stop at the tetrahedral group; reversed
    // they are 12, 24, 48. If a half is not normal the loop stops there, and baseIrreps reports
    // the group if it has no rule for it.
    while (true) {
        const int s = chain.back();
        std::vector<Symmetry_operator> G(littleGroup.begin(), littleGroup.begin() + s);
        if (s <= 1 || !isCyclicSubgroup(G).isEmpty() || isTetrahedralGroup(G)) break;
        std::vector<Symmetry_operator> H(littleGroup.begin(), littleGroup.begin() + s / 2);
        if (!isNormalSubgroup(H, G)) break;
        chain.push_back(s / 2);
    }
    std::reverse(chain.begin(), chain.end());

    Generator gen(*this);
    RepList level = gen.baseIrreps(chain[0]);
    for (size_t L = 0; L + 1 < chain.size() && !level.empty(); ++L) {
        RepList next;
        for (size_t i = 0; i < level.size(); ++i) {
            // next is shared by all calls of a level, so duplicates are removed across them. After
            // a failure the others go on, and the dimension sum at the end shows the gap.
            if (!gen.extend(level[i], int(i), chain[L], chain[L + 1], next)) {
                analysisErrors << QString("An irreducible representation of the subgroup of %1 elements "
                                          "could not be extended to %2 elements.")
                                      .arg(chain[L])
                                      .arg(chain[L + 1]);
            }
        }
        level = next;
    }
    irrepMatrices = level;

    // 5. diagnostics
    bool allHomomorphic = true;
    for (size_t r = 0; r < irrepMatrices.size(); ++r) {
        const Rep& rep = irrepMatrices[r];
        bool broken = false;
        for (int m = 0; m < int(rep.size()) && !broken; ++m) {
            for (int b = 0; b < n && !broken; ++b) {
                const int mb = multiplicationTable(m, b);
                // The size is compared first, so a short list is marked broken before its matrices
                // are indexed.
                if (int(rep.size()) != n || !within(getPhase(m, b, mb) * rep[m] * rep[b], rep[mb], 0.001))
                    broken = true;
            }
        }
        if (broken) allHomomorphic = false;
    }
    if (irrepMatrices.empty()) {
        // Said once: an earlier step may have said it with its reason.
        bool said = false;
        for (const QString& e : analysisErrors)
            said = said || e.contains(QLatin1String("no irreducible representations were generated"),
                                      Qt::CaseInsensitive);
        if (!said) analysisErrors << "No irreducible representations were generated.";
        return;
    }
    // A tetrahedral group passes with 1 + 1 + 1 + 9 = 12 or 4 + 4 + 4 = 12.
    int squares = 0;
    for (const Rep& rep : irrepMatrices)
        squares += int(rep[0].rows() * rep[0].rows());
    if (!allHomomorphic)
        analysisErrors << "A generated matrix set is not a representation of the little group.";
    // The small representations of a k-dependent factor system need not be as many as the classes; the
    // sum of the squared dimensions is the completeness test that always holds.
    if (squares != n)
        analysisErrors << QString("The irreducible representations are incomplete: their squared dimensions "
                                  "sum to %1 for a little group of %2 elements.")
                              .arg(squares)
                              .arg(n);
}
