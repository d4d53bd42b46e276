// Restrictions of symmetric second-rank tensors: the named patterns, the choice of free components, the
// change of components and the application to a tensor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "model/tensorrestriction.h"

namespace {
using V6 = TensorRestriction::Vector6;

Eigen::Matrix3d mat(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                    double a21, double a22)
{
    Eigen::Matrix3d m;
    m << a00, a01, a02, a10, a11, a12, a20, a21, a22;
    return m;
}

V6 randomComponents(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    V6 v;
    for (int k = 0; k < 6; ++k)
        v[k] = u(rng);
    return v;
}
} // namespace

// Each code against the conditions of its row (components 0..5 = 11 22 33 12 13 23): the restricted
// tensors satisfy them and exactly 6 - (number of conditions) components stay free.
TEST(TensorRestriction, NamedPatterns)
{
    using Row = Eigen::Matrix<double, 1, 6>;
    auto r = [](std::initializer_list<double> c) {
        Row row;
        int k = 0;
        for (double x : c)
            row[k++] = x;
        return row;
    };
    const Row z12 = r({0, 0, 0, 1, 0, 0}), z13 = r({0, 0, 0, 0, 1, 0}), z23 = r({0, 0, 0, 0, 0, 1});
    const Row e11_22 = r({1, -1, 0, 0, 0, 0}), e22_33 = r({0, 1, -1, 0, 0, 0}),
              e11_33 = r({1, 0, -1, 0, 0, 0});
    const Row hex22 = r({0, 1, 0, -2, 0, 0}); // B22 = 2 B12
    const std::vector<std::vector<Row>> conditions = {
        {},                                                               // 0
        {z12, z23},                                                       // 1
        {z13, z23},                                                       // 2
        {z12, z13},                                                       // 3
        {z12, z13, z23},                                                  // 4
        {e11_22, z13, z23},                                               // 5
        {e11_22, r({0, 0, 0, 0, 1, -1})},                                 // 6
        {e11_22, r({0, 0, 0, 0, 1, 1})},                                  // 7
        {e11_22, z12, z13, z23},                                          // 8
        {e22_33, z12, z13},                                               // 9
        {e22_33, r({0, 0, 0, 1, -1, 0})},                                 // 10
        {e22_33, r({0, 0, 0, 1, 1, 0})},                                  // 11
        {e22_33, z12, z13, z23},                                          // 12
        {hex22, z23},                                                     // 13
        {hex22, z13, z23},                                                // 14
        {hex22, r({0, 0, 0, 0, -2, 1})},                                  // 15
        {e11_22, r({1, 0, 0, -2, 0, 0}), z13, z23},                       // 16
        {e11_22, e11_33, z12, z13, z23},                                  // 17
        {e11_22, e11_33, r({0, 0, 0, 1, -1, 0}), r({0, 0, 0, 1, 0, -1})}, // 18
    };
    // The components that stay free (refined), 1 per component 11 22 33 12 13 23: the ones the refinement
    // has always kept free for the code (B22 follows B11, B13 follows B23, B12 follows B13 or B22).
    const char* freeComponents[] = {"111111", "111010", "111100", "111001", "111000", "101100", "101101",
                                    "101101", "101000", "110001", "110011", "110011", "110000", "111010",
                                    "111000", "111001", "101000", "100000", "100100"};
    std::mt19937 rng(7);
    for (int code = 0; code <= 18; ++code) {
        SCOPED_TRACE(code);
        const TensorRestriction t = TensorRestriction::ofCode(code);
        EXPECT_EQ(t.freeCount(), 6 - static_cast<int>(conditions[static_cast<size_t>(code)].size()));
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(t.isFree(k), freeComponents[code][k] == '1') << k;
        EXPECT_EQ(t.code(), code);
        for (int trial = 0; trial < 3; ++trial) {
            V6 v = randomComponents(rng);
            t.apply(v);
            for (const Row& c : conditions[static_cast<size_t>(code)])
                EXPECT_NEAR(c.dot(v), 0.0, 1e-12);
        }
    }
    EXPECT_EQ(TensorRestriction::ofCode(-1).freeCount(), 6);
    EXPECT_EQ(TensorRestriction::ofCode(TensorRestriction::unnamedCode).freeCount(), 6);
}

// Free components are taken in component order, the others written through them.
TEST(TensorRestriction, FreeComponentsAndTies)
{
    const TensorRestriction c18 = TensorRestriction::ofCode(18);
    const bool free18[6] = {true, false, false, true, false, false};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(c18.isFree(k), free18[k]) << k;
    V6 v;
    v << 1, 2, 3, 4, 5, 6;
    c18.apply(v);
    EXPECT_EQ(v, (V6() << 1, 1, 1, 4, 4, 4).finished());

    // Hexagonal 2 along c with 2 along [100]: B12 = B22 / 2, B13 = B23 = 0.
    const TensorRestriction c14 = TensorRestriction::ofCode(14);
    v << 1, 2, 3, 4, 5, 6;
    c14.apply(v);
    EXPECT_NEAR((v - (V6() << 1, 2, 3, 1, 0, 0).finished()).norm(), 0.0, 1e-14);
    EXPECT_NEAR(c14.ties()(3, 1), 0.5, 1e-14);

    // Free components are kept bit for bit, whatever the dependent ones held.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v << 0.1, nan, 0.3, 0.7, nan, 1e300;
    const TensorRestriction c6 = TensorRestriction::ofCode(6);
    c6.apply(v);
    EXPECT_EQ(v[0], 0.1);
    EXPECT_EQ(v[1], v[0]);
    EXPECT_EQ(v[2], 0.3);
    EXPECT_EQ(v[3], 0.7);
    EXPECT_EQ(v[5], 1e300);
    EXPECT_EQ(v[4], 1e300);

    // The 3x3 form is the same operation.
    Eigen::Matrix3d T;
    T << 1, 4, 5, 4, 2, 6, 5, 6, 3;
    const Eigen::Matrix3d R = c18.apply(T);
    EXPECT_EQ(R, (Eigen::Matrix3d() << 1, 4, 4, 4, 1, 4, 4, 4, 1).finished());
}

// Site symmetries without a named pattern, and the patterns of groups against those of their generators.
TEST(TensorRestriction, CodesOfSiteSymmetries)
{
    const Eigen::Matrix3d fourB = mat(0, 0, 1, 0, 1, 0, -1, 0, 0);
    const Eigen::Matrix3d two101 = mat(0, 0, 1, 0, -1, 0, 1, 0, 0);
    const Eigen::Matrix3d three1m11 = mat(0, -1, 0, 0, 0, -1, 1, 0, 0); // x,y,z -> -y,-z,x
    const Eigen::Matrix3d mirror210h = mat(1, 0, 0, 1, -1, 0, 0, 0, 1); // x, x-y, z: fixes 2x,x,z
    const Eigen::Matrix3d inversion = -Eigen::Matrix3d::Identity();
    struct Case
    {
        const char* name;
        std::vector<Eigen::Matrix3d> operations;
        int code, free;
    };
    const std::vector<Case> cases = {
        {"none", {}, 0, 6},
        {"-1", {inversion}, 0, 6},
        {"4 along b", {fourB}, TensorRestriction::unnamedCode, 2},
        {"2 along [101]", {two101}, TensorRestriction::unnamedCode, 4},
        {"3 along [1-11]", {three1m11}, TensorRestriction::unnamedCode, 2},
        {"hexagonal m at 2x,x,z", {mirror210h}, TensorRestriction::unnamedCode, 4},
        {"4/m along c", {mat(0, -1, 0, 1, 0, 0, 0, 0, 1), inversion}, 8, 2},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TensorRestriction t = TensorRestriction::invariantUnder(c.operations);
        EXPECT_EQ(t.code(), c.code);
        EXPECT_EQ(t.freeCount(), c.free);
        V6 v = randomComponents(rng);
        t.apply(v);
        const Eigen::Matrix3d T = TensorRestriction::tensor(v);
        for (const Eigen::Matrix3d& M : c.operations)
            EXPECT_NEAR((M * T * M.transpose() - T).norm(), 0.0, 1e-12);
    }
}

// Carried into other components, the restriction is that of the operations written in those components.
TEST(TensorRestriction, ChangeOfComponents)
{
    const Eigen::Matrix3d threeC = mat(0, -1, 0, 1, -1, 0, 0, 0, 1);
    const Eigen::Matrix3d two110 = mat(0, 1, 0, 1, 0, 0, 0, 0, -1);
    const std::vector<Eigen::Matrix3d> ops = {threeC, two110};
    // Hexagonal cell a = 4, c = 6.5 in Cartesian components.
    const Eigen::Matrix3d A = mat(4, -2, 0, 0, 2 * std::sqrt(3.0), 0, 0, 0, 6.5);
    const TensorRestriction crystal = TensorRestriction::invariantUnder(ops);
    std::vector<Eigen::Matrix3d> cartesian;
    for (const Eigen::Matrix3d& M : ops)
        cartesian.push_back(A * M * A.inverse());
    const TensorRestriction direct = TensorRestriction::invariantUnder(cartesian);
    const TensorRestriction carried = crystal.transformed(A);
    EXPECT_TRUE(carried.sameAs(direct));
    EXPECT_EQ(carried.freeCount(), 2);
    // In Cartesian components the three-fold along z ties X11 = X22 and zeroes X12.
    EXPECT_TRUE(carried.sameAs(TensorRestriction::ofCode(8)));
    EXPECT_FALSE(carried.sameAs(crystal));
}
