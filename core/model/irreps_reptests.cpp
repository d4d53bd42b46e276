// Numerical tests on matrix representations: diagonal and block form, equivalence by characters, the
// homomorphism rule with the propagation-vector factor, and splitting of reducible representations.

#include <cmath>

#include "irreps.h"
#include "irreps_internal.h"

namespace {
using irreps_detail::kTol;
using irreps_detail::squaredTraceSum;
using MXc = Eigen::MatrixXcd;
using cd = std::complex<double>;

// Judged by the Frobenius norm of the whole block, so small entries add up: nine entries of 5e-7
// give 1.5e-6 and count as nonzero, though each alone is below kTol.
bool nonZero(const MXc& block)
{
    return block.norm() > kTol;
}

bool nonZero(cd z)
{
    return std::abs(z) > kTol;
}

// Exchanges both the rows and the columns of a 2 x 2 matrix, which keeps the trace: rows (1, 2),
// (3, 4) become (4, 3), (2, 1).
MXc swapped(const MXc& x)
{
    MXc m(2, 2);
    m << x(1, 1), x(1, 0), x(0, 1), x(0, 0);
    return m;
}

MXc reversed(const MXc& x)
{
    const int n = int(x.rows());
    MXc m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m(i, j) = x(n - 1 - i, n - 1 - j);
    return m;
}

// Reads cols[0] for the height, so the list must not be empty and its columns must have equal
// length.
MXc fromColumns(const std::vector<Eigen::VectorXcd>& cols)
{
    MXc m(cols[0].size(), Eigen::Index(cols.size()));
    for (size_t c = 0; c < cols.size(); ++c)
        m.col(Eigen::Index(c)) = cols[c];
    return m;
}

MXc fromRows(const std::vector<Eigen::RowVectorXcd>& rows)
{
    MXc m(Eigen::Index(rows.size()), rows[0].size());
    for (size_t r = 0; r < rows.size(); ++r)
        m.row(Eigen::Index(r)) = rows[r];
    return m;
}

// Quadrants of a matrix as copies: A top left, B top right, C bottom left, E bottom right.
struct Blocks
{
    MXc A, B, C, E;
};

Blocks halves(const MXc& m, int h)
{
    return {m.block(0, 0, h, h), m.block(0, h, h, h), m.block(h, 0, h, h), m.block(h, h, h, h)};
}

// One half of one extraction variant, per element (see isReducible).
MXc variantHalf(int variant, bool first, const Blocks& b, int h)
{
    // The first half is read from the top blocks A and B, the second from the bottom blocks E and
    // C. The diagonal block has priority; the off-diagonal one is used only where the diagonal one
    // vanishes.
    const MXc& A = b.A;
    const MXc& B = b.B;
    const MXc& C = b.C;
    const MXc& E = b.E;
    MXc zero = MXc::Zero(h, h);
    if (variant == 1) {
        if (first) {
            if (nonZero(A)) return A;
            if (nonZero(B)) return fromColumns({B.col(0), -B.col(1)});
        } else {
            if (nonZero(E)) {
                // The first row decides the sign: rows (1, 0), (0, -1) are kept, while rows (0,
                // 1), (1, 0) are negated.
                if (nonZero(E(0, 0))) return E;
                if (nonZero(E(0, 1))) return -E;
            } else if (nonZero(C)) {
                if (nonZero(C(0, 0))) return fromColumns({-C.col(0), C.col(1)});
                if (nonZero(C(0, 1))) return fromColumns({C.col(0), -C.col(1)});
            }
        }
    } else if (variant == 2) {
        if (first) {
            if (nonZero(A)) {
                if (nonZero(A(0, 0))) return A;
                return swapped(A);
            }
            if (nonZero(B)) {
                if (nonZero(B(0, 0))) return fromRows({-B.row(1), -B.row(0)});
                if (nonZero(B(0, 1))) return fromColumns({-B.col(1), -B.col(0)});
            }
        } else {
            if (nonZero(E)) {
                if (nonZero(E(0, 0))) return swapped(E);
                if (nonZero(E(0, 1))) return E;
            } else if (nonZero(C)) {
                if (nonZero(C(0, 0))) return fromColumns({C.col(1), C.col(0)});
                // Plain transposes without conjugation: C with rows (1, 2), (3, 4) gives rows (2,
                // 4), (1, 3).
                if (nonZero(C(0, 1))) return fromRows({C.col(1).transpose(), C.col(0).transpose()});
            }
        }
    } else if (variant == 3) {
        if (first) {
            if (nonZero(A)) return A;
            if (nonZero(B)) {
                if (nonZero(B(0, 0))) return fromColumns({B.col(1), B.col(0)});
                if (nonZero(B(0, 1))) return fromColumns({-B.col(1), -B.col(0)});
            }
        } else {
            if (nonZero(E)) {
                if (nonZero(E(0, 0))) return swapped(E);
                if (nonZero(E(0, 1))) return -swapped(E);
            } else if (nonZero(C)) {
                if (nonZero(C(0, 0))) return fromRows({-C.row(1), -C.row(0)});
                if (nonZero(C(0, 1))) return fromRows({-C.col(1).transpose(), -C.col(0).transpose()});
            }
        }
    } else { // six-dimensional
        if (first) {
            if (nonZero(A)) return A;
            if (nonZero(B)) return fromColumns({B.col(2), B.col(1), B.col(0)});
        } else {
            if (nonZero(E)) return reversed(E);
            if (nonZero(C)) return fromRows({-C.row(2), -C.row(1), -C.row(0)});
        }
    }
    // Reached when no tested block or first-row entry is nonzero; the element then adds 0 to the
    // trace of this half.
    return zero;
}
} // namespace

bool Irreps::isDiagonal(Eigen::MatrixXcd m)
{
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            if (i != j && std::abs(m(i, j)) > kTol) return false;
    return true;
}

// Both diagonal blocks must be nonzero as well as both off-diagonal ones zero, so a zero matrix
// fails, and so does a 1 x 1 matrix, which has no halves.
bool Irreps::isBlockDiagonal(Eigen::MatrixXcd m)
{
    const int h = int(std::min(m.rows(), m.cols()) / 2);
    if (h == 0) return false;
    if (!nonZero(MXc(m.block(0, 0, h, h)))) return false;
    if (!nonZero(MXc(m.block(h, h, h, h)))) return false;
    if (nonZero(MXc(m.block(0, h, h, h)))) return false;
    if (nonZero(MXc(m.block(h, 0, h, h)))) return false;
    return true;
}

// Compares traces element by element, so both representations must list the operations in the same
// order. A longer candidate is compared over the first rep.size() elements only.
bool Irreps::isEquivalent(Rep rep, RepList list)
{
    if (rep.empty()) return false;
    for (const Rep& cand : list) {
        if (cand.empty() || cand[0].rows() != rep[0].rows() || cand.size() < rep.size()) continue;
        double s = 0;
        for (size_t g = 0; g < rep.size(); ++g)
            s += std::norm(rep[g].trace() - cand[g].trace());
        if (std::sqrt(s) < kTol) return true;
    }
    return false;
}

// Checks getPhase(i, j, m) * D(i) * D(j) = D(m) for each pair, with m taken from
// multiplicationTable. An empty representation passes; tables smaller than the representation fail
// before they are indexed.
bool Irreps::isHomomorphic(Rep rep)
{
    const int n = int(rep.size());
    if (n == 0) return true;
    if (multiplicationTable.rows() < n || multiplicationTable.cols() < n || int(littleGroup.size()) < n)
        return false;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int m = multiplicationTable(i, j);
            if (m < 0 || m >= n) return false;
            const MXc prod = getPhase(i, j, m) * rep[i] * rep[j];
            const double diff = (prod - rep[m]).norm();
            // The tolerance is relative, 0.1 % of the smaller norm, so it does not depend on the
            // scale of the matrices.
            if (diff > 0.001 * std::min(prod.norm(), rep[m].norm())) return false;
        }
    }
    return true;
}

// Tries ever less direct splits. An empty result means inconsistent dimensions or no split for
// this size; one entry is either the input itself or, at half its dimension, a half that occurs
// twice; two entries are the two halves.
Irreps::RepList Irreps::isReducible(Rep rep)
{
    RepList result;
    if (rep.empty()) return result;
    const int n = int(rep[0].rows());
    const int h = n / 2;
    for (const MXc& m : rep)
        if (m.rows() != n || m.cols() != n) return result; // not one square dimension: nothing to split

    bool allBlock = true;
    for (const MXc& m : rep)
        if (!isBlockDiagonal(m)) allBlock = false;
    if (allBlock) {
        Rep a, b;
        for (const MXc& m : rep) {
            a.push_back(m.block(0, 0, h, h));
            b.push_back(m.block(h, h, h, h));
        }
        return {a, b};
    }

    // The sum equals the order for an irreducible representation and is a multiple of it
    // otherwise: with 4 operations, two different irreducible parts give 8, the same part twice
    // gives 16.
    const int order = int(rep.size());
    // An odd dimension cannot be split by the half-block transformation; it is returned as it is.
    if (order >= squaredTraceSum(rep) || n % 2 == 1 || h == 0) return {rep};

    // T is symmetric and its own inverse, so T * m * T is a similarity transformation and keeps
    // traces. Blocks P, Q over Q, P become P + Q and P - Q on the diagonal: rows (0, 1), (1, 0)
    // turn into (1, 0), (0, -1).
    MXc T(2 * h, 2 * h);
    const MXc I = MXc::Identity(h, h);
    T << I, I, I, -I;
    T *= 0.7071067811865476;
    Rep transformed;
    bool allTransformedBlock = true;
    for (const MXc& m : rep) {
        transformed.push_back(T * m * T);
        if (!isBlockDiagonal(transformed.back())) allTransformedBlock = false;
    }
    if (allTransformedBlock) {
        Rep a, b;
        for (const MXc& m : transformed) {
            a.push_back(m.block(0, 0, h, h));
            b.push_back(m.block(h, h, h, h));
        }
        return {a, b};
    }

    // The column and row indices in variantHalf are fixed for h = 2 and h = 3, so other sizes must
    // leave here.
    std::vector<int> variants;
    if (h == 2)
        variants = {1, 2, 3};
    else if (h == 3)
        variants = {6};
    else
        return result;

    for (int variant : variants) {
        result.clear();
        bool equivalent = false;
        Rep first, second;
        for (const MXc& m : rep) {
            const Blocks b = halves(m, h);
            first.push_back(variantHalf(variant, true, b, h));
            second.push_back(variantHalf(variant, false, b, h));
        }
        // The first half goes in before the test because isEquivalent searches this list for the
        // second.
        result.push_back(first);
        if (isEquivalent(second, result)) {
            equivalent = true;
            if (variant == 3 || variant == 6) return result;
        } else {
            result.push_back(second);
        }
        // In a direct sum the traces of the halves add up to the trace of the whole, for each
        // element.
        bool tracesKept = true;
        for (size_t g = 0; g < rep.size(); ++g)
            if (std::abs(rep[g].trace() - first[g].trace() - second[g].trace()) > kTol) tracesKept = false;
        // Variants 1 and 2 count only with inequivalent halves that keep the traces; otherwise the
        // next variant starts from a cleared result.
        if (variant == 1 || variant == 2) {
            if (!equivalent && tracesKept) return result;
            continue;
        }
        return result;
    }
    result.clear();
    return result;
}
