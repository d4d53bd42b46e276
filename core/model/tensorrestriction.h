#pragma once

#include <Eigen/Dense>
#include <array>
#include <vector>

// Symmetry restriction of a symmetric second-rank tensor T (displacement or susceptibility tensor) at a
// site: the tensors that every site operation M leaves unchanged, T = M·T·Mᵀ. Components are numbered
// 11 22 33 12 13 23 (0..5). The restriction keeps some components free and writes each of the others as a
// fixed combination of the free ones; a component that symmetry forces to vanish is the empty combination.
// Free components are chosen in the order 11 22 33 23 13 12 (for the three-fold along [111]: 11 22 33 12
// 13 23): each is free unless it follows from those chosen before. For the named patterns in crystal-axis
// components this keeps free the components that the refinement has always refined (B22 follows B11, B13
// follows B23, B12 follows B13, the off-diagonal terms of code 18 follow B12).
//
// The pattern codes 1..18 name the restrictions of the common site symmetries in crystal-axis components
// (see ofCode); a restriction that none of them describes has the code unnamedCode, an unrestricted one 0.
class TensorRestriction
{
public:
    using Vector6 = Eigen::Matrix<double, 6, 1>;
    using Matrix6 = Eigen::Matrix<double, 6, 6>;

    static constexpr int unnamedCode = 19;

    // No restriction: every component free.
    TensorRestriction();

    // The tensors left unchanged by every matrix of the list (a group or generators of one); an empty
    // list restricts nothing.
    static TensorRestriction invariantUnder(const std::vector<Eigen::Matrix3d>& operations);

    // The pattern named by a code, in the components of a tensor along the crystal axes (hexagonal axes for
    // 13..16):
    //  1 2 along b | 2 2 along c | 3 2 along a | 4 222 | 5 2 along c with 2 along [110] |
    //  6 2 along [1-10] | 7 2 along [110] | 8 4 along c | 9 2 along a with 2 along [011] |
    // 10 2 along [01-1] | 11 2 along [011] | 12 4 along a | 13 2 along [120] | 14 2 along c with 2 along
    // [100] | 15 2 along [100] | 16 3 along c | 17 23 | 18 3 along [111]
    // (a mirror acts like the two-fold along its normal). Any other code restricts nothing.
    static TensorRestriction ofCode(int code);

    // The same restriction for the tensor written in other components, T' = L·T·Lᵀ (L invertible).
    TensorRestriction transformed(const Eigen::Matrix3d& L) const;

    // The code whose pattern is exactly this restriction (components along the crystal axes): 1..18, 0 when
    // nothing is restricted, unnamedCode otherwise.
    int code() const;

    int freeCount() const { return static_cast<int>(basis_.cols()); }
    bool isFree(int component) const { return free_[component]; }
    // Row k: component k as a combination of the free components (a unit row for a free component).
    const Matrix6& ties() const { return ties_; }

    // Dependent components rewritten from the free ones.
    void apply(Vector6& components) const;
    Eigen::Matrix3d apply(const Eigen::Matrix3d& tensor) const;

    // Both describe the same set of tensors (within tol).
    bool sameAs(const TensorRestriction& other, double tol = 1e-9) const;

    static Vector6 components(const Eigen::Matrix3d& tensor);
    static Eigen::Matrix3d tensor(const Vector6& components);

private:
    using Order = std::array<int, 6>;
    static constexpr Order defaultOrder{{0, 1, 2, 5, 4, 3}};
    static const std::array<TensorRestriction, 19>& codePatterns();
    static TensorRestriction invariantUnder(const std::vector<Eigen::Matrix3d>& operations,
                                            const Order& order);
    static TensorRestriction fromBasis(const Eigen::MatrixXd& basis, const Order& order);

    Eigen::MatrixXd basis_; // 6 x (free count), orthonormal columns spanning the allowed tensors
    Order order_;           // preference of the components when the free ones are chosen
    Matrix6 ties_;
    bool free_[6];
};
