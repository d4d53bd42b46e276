// Symmetry restrictions of symmetric second-rank tensors: the invariant subspace of the site operations and
// its description as free and dependent components.
#include "tensorrestriction.h"

#include <Eigen/Eigenvalues>
#include <array>
#include <cmath>

namespace {

using Matrix6 = TensorRestriction::Matrix6;

// Component k sits at row rowOf[k] and column colOf[k], so k = 4 is (0, 2). The tables must stay
// in step with each other and with the index orders handed to fromBasis.
const int rowOf[6] = {0, 1, 2, 0, 0, 1};
const int colOf[6] = {0, 1, 2, 1, 2, 2};

// The action T -> M·T·Mᵀ on the six components.
Matrix6 componentAction(const Eigen::Matrix3d& M)
{
    Matrix6 K;
    // The action is linear in T, so the images of the six unit tensors are the columns of K. For
    // twoB this gives diag(1, 1, 1, -1, 1, -1): 12 and 23 change sign and must vanish.
    for (int j = 0; j < 6; ++j) {
        TensorRestriction::Vector6 unit = TensorRestriction::Vector6::Zero();
        unit[j] = 1.0;
        K.col(j) = TensorRestriction::components(M * TensorRestriction::tensor(unit) * M.transpose());
    }
    return K;
}

Eigen::Matrix3d op(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                   double a21, double a22)
{
    Eigen::Matrix3d m;
    m << a00, a01, a02, a10, a11, a12, a20, a21, a22;
    return m;
}

// Generators of the site symmetry that each code stands for (fractional rotations).
std::vector<Eigen::Matrix3d> generatorsOfCode(int code)
{
    // Generators are enough, since a tensor kept by two operations is kept by their products.
    // Inversion needs no entry because M and -M act alike on T.
    const Eigen::Matrix3d twoA = op(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const Eigen::Matrix3d twoB = op(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    const Eigen::Matrix3d twoC = op(-1, 0, 0, 0, -1, 0, 0, 0, 1);
    const Eigen::Matrix3d two110 = op(0, 1, 0, 1, 0, 0, 0, 0, -1);
    const Eigen::Matrix3d two1m10 = op(0, -1, 0, -1, 0, 0, 0, 0, -1);
    const Eigen::Matrix3d two011 = op(-1, 0, 0, 0, 0, 1, 0, 1, 0);
    const Eigen::Matrix3d two01m1 = op(-1, 0, 0, 0, 0, -1, 0, -1, 0);
    const Eigen::Matrix3d fourC = op(0, -1, 0, 1, 0, 0, 0, 0, 1);
    const Eigen::Matrix3d fourA = op(1, 0, 0, 0, 0, -1, 0, 1, 0);
    const Eigen::Matrix3d three111 = op(0, 0, 1, 1, 0, 0, 0, 1, 0);
    // Hexagonal axes.
    const Eigen::Matrix3d two100h = op(1, -1, 0, 0, -1, 0, 0, 0, -1);
    const Eigen::Matrix3d two120h = op(-1, 1, 0, 0, 1, 0, 0, 0, -1);
    const Eigen::Matrix3d threeCh = op(0, -1, 0, 1, -1, 0, 0, 0, 1);
    switch (code) {
    case 1:
        return {twoB};
    case 2:
        return {twoC};
    case 3:
        return {twoA};
    case 4:
        return {twoA, twoB};
    case 5:
        return {twoC, two110};
    case 6:
        return {two1m10};
    case 7:
        return {two110};
    case 8:
        return {fourC};
    case 9:
        return {twoA, two011};
    case 10:
        return {two01m1};
    case 11:
        return {two011};
    case 12:
        return {fourA};
    case 13:
        return {two120h};
    case 14:
        return {twoC, two100h};
    case 15:
        return {two100h};
    case 16:
        return {threeCh};
    case 17:
        return {twoC, twoA, three111};
    case 18:
        return {three111};
    default:
        return {};
    }
}

// A tie coefficient that is a simple fraction within rounding is made exact, so that B22 = B11 holds bit for
// bit; coefficients of oblique frames (sqrt(3), cell ratios) stay as computed.
double snapped(double w)
{
    if (std::abs(w) < 1e-12) return 0.0;
    // For w = 0.4999999999999998, n = 1 misses by about 0.5, then n = 2 rounds to 1 and returns
    // exactly 0.5.
    for (const double n : {1.0, 2.0, 3.0, 4.0, 6.0}) {
        const double k = std::round(w * n);
        if (std::abs(w - k / n) < 1e-12) return k / n;
    }
    return w;
}

} // namespace

const std::array<TensorRestriction, 19>& TensorRestriction::codePatterns()
{
    static const std::array<TensorRestriction, 19> patterns = [] {
        std::array<TensorRestriction, 19> p;
        // Entry 0 stays the default, unrestricted pattern so that the index equals the code. Code
        // 18 takes the plain order, which makes 12 its free off-diagonal term; the default order
        // would pick 23.
        for (int code = 1; code < 19; ++code)
            p[static_cast<size_t>(code)] =
                invariantUnder(generatorsOfCode(code), code == 18 ? Order{0, 1, 2, 3, 4, 5} : defaultOrder);
        return p;
    }();
    return patterns;
}

TensorRestriction::TensorRestriction()
    : basis_(Eigen::MatrixXd::Identity(6, 6)), order_(defaultOrder), ties_(Matrix6::Identity())
{
    for (bool& f : free_)
        f = true;
}

TensorRestriction::Vector6 TensorRestriction::components(const Eigen::Matrix3d& tensor)
{
    Vector6 v;
    // Averaging the two halves keeps only the symmetric part of the input: 0.2 and 0.4 give 0.3.
    for (int k = 0; k < 6; ++k)
        v[k] = 0.5 * (tensor(rowOf[k], colOf[k]) + tensor(colOf[k], rowOf[k]));
    return v;
}

Eigen::Matrix3d TensorRestriction::tensor(const Vector6& components)
{
    Eigen::Matrix3d t;
    for (int k = 0; k < 6; ++k)
        t(rowOf[k], colOf[k]) = t(colOf[k], rowOf[k]) = components[k];
    return t;
}

TensorRestriction TensorRestriction::invariantUnder(const std::vector<Eigen::Matrix3d>& operations)
{
    return invariantUnder(operations, defaultOrder);
}

TensorRestriction TensorRestriction::invariantUnder(const std::vector<Eigen::Matrix3d>& operations,
                                                    const Order& order)
{
    // Kernel of every (K - 1), found as the null space of the sum of their normal matrices.
    Matrix6 N = Matrix6::Zero();
    for (const Eigen::Matrix3d& M : operations) {
        // D·v is zero exactly when M keeps the tensor v. Since vᵀNv is the sum of the squared
        // lengths |D·v|², it vanishes only if every operation keeps v.
        const Matrix6 D = componentAction(M) - Matrix6::Identity();
        N += D.transpose() * D;
    }
    Eigen::SelfAdjointEigenSolver<Matrix6> es(N);
    const double tol = 1e-8 * std::max(1.0, N.trace());
    int d = 0;
    // Eigenvalues come in increasing order, so the null vectors are the leading columns. For twoB
    // they are 0, 0, 0, 0, 4, 4, giving d = 4; an empty list leaves N zero and d = 6.
    while (d < 6 && es.eigenvalues()[d] < tol)
        ++d;
    return fromBasis(es.eigenvectors().leftCols(d), order);
}

TensorRestriction TensorRestriction::fromBasis(const Eigen::MatrixXd& basis, const Order& order)
{
    TensorRestriction r;
    r.order_ = order;
    // Orthonormal columns spanning the same tensors.
    Eigen::Index d = 0;
    // With no columns, the free count is 0, the ties stay zero and apply clears every component.
    r.basis_.resize(6, 0);
    if (basis.cols() > 0) {
        Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(basis);
        // The threshold has to be set before rank() is read. Linearly dependent input columns then
        // do not count as extra free components.
        qr.setThreshold(1e-10);
        d = qr.rank();
        r.basis_ = (qr.householderQ() * Eigen::MatrixXd::Identity(6, d)).eval();
    }
    const Eigen::MatrixXd& B = r.basis_;

    // Free components in the order of preference: row k of B independent of the rows chosen before.
    std::vector<int> freeRows;
    std::vector<Eigen::RowVectorXd> orthogonal;
    for (bool& f : r.free_)
        f = false;
    // Gram-Schmidt on the rows: what remains of row k after removing the chosen rows decides
    // whether it is free. For code 8, row 0 is taken, row 1 equals it and leaves nothing, row 2 is
    // taken, and the search stops at d = 2.
    for (const int k : order) {
        if (static_cast<Eigen::Index>(freeRows.size()) == d) break;
        Eigen::RowVectorXd v = B.row(k);
        for (const Eigen::RowVectorXd& u : orthogonal)
            v -= v.dot(u) * u;
        if (v.norm() > 1e-8) {
            orthogonal.push_back(v / v.norm());
            freeRows.push_back(k);
            r.free_[k] = true;
        }
    }

    // Each component written through the free ones: v = B·c and c = B_free⁻¹·v_free.
    r.ties_.setZero();
    if (d > 0) {
        Eigen::MatrixXd Bf(d, d);
        for (Eigen::Index j = 0; j < d; ++j)
            Bf.row(j) = B.row(freeRows[static_cast<size_t>(j)]);
        // Column j of W belongs to freeRows[j], so it is scattered to that column of ties_ below.
        // The columns of dependent components stay zero.
        const Eigen::MatrixXd W = B * Bf.inverse();
        for (int k = 0; k < 6; ++k)
            for (Eigen::Index j = 0; j < d; ++j) {
                r.ties_(k, freeRows[static_cast<size_t>(j)]) = snapped(W(k, j));
            }
    }
    // Rounding in the inverse must not leave a free component almost equal to itself, so its row
    // is set exactly.
    for (int k : freeRows)
        r.ties_.row(k) = Vector6::Unit(k).transpose();
    return r;
}

TensorRestriction TensorRestriction::ofCode(int code)
{
    // Both 0 and unnamedCode end here, so a restriction without a name cannot be rebuilt from its
    // code.
    if (code < 1 || code > 18) return TensorRestriction();
    return codePatterns()[static_cast<size_t>(code)];
}

TensorRestriction TensorRestriction::transformed(const Eigen::Matrix3d& L) const
{
    Eigen::MatrixXd mapped(6, basis_.cols());
    // L need not be orthogonal, so the mapped columns may be skewed; fromBasis makes them
    // orthonormal again and chooses the free components anew with the same preference.
    for (Eigen::Index j = 0; j < basis_.cols(); ++j)
        mapped.col(j) = components(L * tensor(basis_.col(j)) * L.transpose());
    return fromBasis(mapped, order_);
}

int TensorRestriction::code() const
{
    if (freeCount() == 6) return 0;
    // The comparison is between sets of tensors, not choices of free components: the three-fold
    // along [111] built in the default order still gives 18.
    for (int code = 1; code < 19; ++code)
        if (sameAs(codePatterns()[static_cast<size_t>(code)])) return code;
    return unnamedCode;
}

// Free components stay as they are (bit for bit); a dependent one is summed from the free ones only.
void TensorRestriction::apply(Vector6& v) const
{
    const Vector6 given = v;
    for (int k = 0; k < 6; ++k) {
        if (free_[k]) continue;
        double sum = 0.0;
        // Incoming values of dependent components are dropped, not averaged in: under code 8, 11 =
        // 1 and 22 = 3 give 22 = 1.
        for (int j = 0; j < 6; ++j)
            if (free_[j] && ties_(k, j) != 0.0) sum += ties_(k, j) * given[j];
        v[k] = sum;
    }
}

Eigen::Matrix3d TensorRestriction::apply(const Eigen::Matrix3d& t) const
{
    // Going through the components symmetrises the matrix first, so even free off-diagonal terms
    // return as the mean of their two halves.
    Vector6 v = components(t);
    apply(v);
    return tensor(v);
}

bool TensorRestriction::sameAs(const TensorRestriction& other, double tol) const
{
    // With equal dimensions, inclusion one way proves equality, so it is enough that each basis
    // tensor of the other satisfies these ties.
    if (other.freeCount() != freeCount()) return false;
    for (Eigen::Index j = 0; j < other.basis_.cols(); ++j) {
        const Vector6 b = other.basis_.col(j);
        if ((ties_ * b - b).norm() > tol) return false;
    }
    return true;
}
