/*
 * Solves two integer lattice problems by one Euclidean idea: whole multiples of the smallest
 * non-zero entry are subtracted until the other entries vanish. One function reduces a set of
 * translations to three basis columns; the other diagonalises a system of congruences and lists
 * its solutions within one cell. Neither calls the other or keeps state between calls.
 */
#include "integer_lattice.h"

#include <Eigen/Dense>
#include <cmath>

namespace intlattice {

Eigen::Matrix3d basisOf(const std::vector<Eigen::Vector3d>& translations)
{
    // Whole cells in units of 1/24. They keep the rank at three, so each row below finds a pivot
    // even when no translation is given.
    std::vector<Eigen::Vector3i> columns = {Eigen::Vector3i(24, 0, 0), Eigen::Vector3i(0, 24, 0),
                                            Eigen::Vector3i(0, 0, 24)};
    for (const Eigen::Vector3d& given : translations) {
        const Eigen::Vector3d t = given - given.array().floor().matrix();
        const Eigen::Vector3d n = (24 * t).array().round().matrix();
        if ((24 * t - n).cwiseAbs().maxCoeff() > 1e-6) continue; // not a fraction of 24ths: left out
        if (!n.isZero()) columns.push_back(n.cast<int>());
    }
    Eigen::Matrix3d B = Eigen::Matrix3d::Zero();
    for (int row = 0; row < 3; ++row) {
        // Euclid on the row's entries of the remaining columns: one column keeps the gcd, the others 0.
        std::vector<Eigen::Vector3i>& c = columns;
        for (;;) {
            std::size_t pivot = c.size();
            for (std::size_t k = 0; k < c.size(); ++k)
                if (c[k][row] != 0 && (pivot == c.size() || std::abs(c[k][row]) < std::abs(c[pivot][row]))) pivot = k;
            if (pivot == c.size()) break;
            bool reduced = true;
            for (std::size_t k = 0; k < c.size(); ++k)
                if (k != pivot && c[k][row] != 0) {
                    // For (1/2, 1/2, 0), row 0 holds 24 and 12: the pivot is (12, 12, 0), and (24,
                    // 0, 0) becomes (0, -24, 0).
                    c[k] -= (c[k][row] / c[pivot][row]) * c[pivot];
                    reduced = reduced && c[k][row] == 0;
                }
            if (!reduced) continue;
            // The columns left are zero in this row, so B comes out lower triangular; its diagonal
            // entries may be negative.
            B.col(row) = c[pivot].cast<double>() / 24.0;
            c.erase(c.begin() + std::ptrdiff_t(pivot));
            break;
        }
    }
    return B;
}

std::vector<Eigen::Vector3d> congruenceSolutions(Eigen::MatrixXd A, Eigen::VectorXd d)
{
    const Eigen::Index m = A.rows();
    Eigen::Matrix3d V = Eigen::Matrix3d::Identity();
    const auto isZero = [](double v) { return std::abs(v) < 1e-9; };
    // The whole part of a quotient of integers held as doubles, towards zero.
    const auto quotient = [](double a, double b) {
        const double q = a / b;
        // The nudge keeps a quotient such as 2.9999999999 from being cut to 2.
        return std::trunc(q + (q > 0 ? 1e-9 : -1e-9));
    };
    Eigen::Index rank = 0;
    for (; rank < 3 && rank < m; ++rank) {
        for (;;) {
            Eigen::Index pr = -1, pc = -1;
            for (Eigen::Index r = rank; r < m; ++r)
                for (Eigen::Index c = rank; c < 3; ++c)
                    if (!isZero(A(r, c)) && (pr < 0 || std::abs(A(r, c)) < std::abs(A(pr, pc)))) pr = r, pc = c;
            if (pr < 0) break;
            // Row steps are repeated on d and column steps on V; otherwise V * q below would not
            // solve the system as given.
            A.row(rank).swap(A.row(pr));
            std::swap(d[rank], d[pr]);
            A.col(rank).swap(A.col(pc));
            V.col(rank).swap(V.col(pc));
            bool clean = true;
            for (Eigen::Index r = rank + 1; r < m; ++r) {
                const double q = quotient(A(r, rank), A(rank, rank));
                A.row(r) -= q * A.row(rank);
                d[r] -= q * d[rank];
                clean = clean && isZero(A(r, rank));
            }
            for (Eigen::Index c = rank + 1; c < 3; ++c) {
                const double q = quotient(A(rank, c), A(rank, rank));
                A.col(c) -= q * A.col(rank);
                V.col(c) -= q * V.col(rank);
                clean = clean && isZero(A(rank, c));
            }
            // A remainder left in the row or column is smaller than this pivot, so the next pivot
            // shrinks and the loop ends.
            if (clean) break;
        }
        if (isZero(A(rank, rank))) break;
    }
    // Rows beyond the rank must hold already: 0 = d modulo whole numbers.
    for (Eigen::Index r = rank; r < m; ++r)
        if (std::abs(d[r] - std::round(d[r])) > 1e-6) return {};
    std::vector<Eigen::Vector3d> out;
    // Counters of a mixed-radix number: a diagonal entry 2 with d = 0.5 takes k = 0 and 1, giving
    // q = 0.25 and 0.75.
    std::vector<int> k(std::size_t(rank), 0);
    for (;;) {
        Eigen::Vector3d q = Eigen::Vector3d::Zero();
        for (Eigen::Index i = 0; i < rank; ++i)
            q[i] = (d[i] + k[std::size_t(i)]) / A(i, i);
        Eigen::Vector3d u = V * q;
        out.push_back(u - u.array().floor().matrix());
        Eigen::Index i = 0;
        for (; i < rank; ++i) {
            if (++k[std::size_t(i)] < int(std::round(std::abs(A(i, i))))) break;
            k[std::size_t(i)] = 0;
        }
        if (i == rank || out.size() > 4096) break;
    }
    return out;
}

} // namespace intlattice
