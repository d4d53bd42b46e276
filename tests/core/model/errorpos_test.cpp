#include "model/errorpos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

ErrorPos record(const std::vector<double>& v, const std::vector<double>& e, const std::vector<int>& r)
{
    ErrorPos p;
    p.values = Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
    p.errors = Eigen::Map<const Eigen::VectorXd>(e.data(), static_cast<Eigen::Index>(e.size()));
    p.refined = Eigen::Map<const Eigen::VectorXi>(r.data(), static_cast<Eigen::Index>(r.size()));
    p.caldec();
    return p;
}

struct Case
{
    double value, esd;
    double digit, decimals;
    const char* text;
};

} // namespace

TEST(ErrorPos, RoundsTheUncertaintyToOneDigit)
{
    const Case cases[] = {
        {1.23456, 0.05, 5, 2, "1.23(5)"},
        {12.3, 1.5, 2, 0, "12(2)"},
        {1.23456, 0.0096, 1, 2, "1.23(1)"},
        {1.23456, 0.0094, 9, 3, "1.235(9)"},
        {123.4, 9.5, 1, -1, "1.2(1)e+2"},
        {12345, 96, 1, -2, "1.23(1)e+4"},
        {123, 15, 2, -1, "1.2(2)e+2"},
        {-123, 15, 2, -1, "-1.2(2)e+2"},
        // No uncertainty digit: the value keeps its own digits, never rounded to an integer.
        {3.4, 0.0, 0, 0, "3.4"},
        {3.14159, 0.0, 0, 0, "3.14159"},
        {12.5, 0.0, 0, 0, "12.5"},
        {-0.000123456789, 0.0, 0, 0, "-0.000123456789"},
        {0.0, 0.0, 0, 0, "0"},
        {2.5e-12, 1e-200, 0, 0, "2.5e-12"},
        {2.0, 0.95, 1, 0, "2(1)"},
        {0.0123, 0.5, 5, 1, "0.012300(0.500000)"},
        {5, 12, 1, -1, "5.000000(12.000000)"},
        {4.0, -0.5, 0, 0, "4"},
        {4.75, -0.5, 0, 0, "4.75"},
    };
    for (const Case& c : cases) {
        ErrorPos p = record({c.value}, {c.esd}, {1});
        ASSERT_EQ(p.esdDigits.size(), 1u);
        EXPECT_EQ(p.esdDigits[0], c.digit) << c.text;
        EXPECT_EQ(p.decimals[0], c.decimals) << c.text;
        const QStringList s = p.makeQStrings(3);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].toStdString(), c.text);
    }
}

TEST(ErrorPos, UnrefinedEntriesFollowTheType)
{
    ErrorPos p = record({2.5, 1.23456}, {0.1, 0.05}, {0, 1});
    EXPECT_EQ(p.esdDigits[0], -1);
    EXPECT_EQ(p.decimals[0], -1);
    EXPECT_EQ(p.makeQStrings(3), (QStringList{"2.500", "1.23(5)"}));
    EXPECT_EQ(p.makeQStrings(6), (QStringList{"2.500000", "1.23(5)"}));
    EXPECT_EQ(p.makeQStrings(7), (QStringList{"1.23(5)"}));
}

TEST(ErrorPos, EmptyAndCopiedRecords)
{
    ErrorPos p;
    EXPECT_EQ(p.iterations, 0);
    EXPECT_EQ(p.chiSquare, 0.0);
    p.caldec();
    EXPECT_TRUE(p.esdDigits.empty());
    EXPECT_TRUE(p.makeQStrings(3).isEmpty());

    ErrorPos q = record({1.23456}, {0.05}, {1});
    q.chiSquare = 4.5;
    q.Rf = {3.2};
    ErrorPos copy = q;
    EXPECT_EQ(copy.makeQStrings(3), QStringList{"1.23(5)"}); // formatted again without caldec
    EXPECT_EQ(copy.Rf, q.Rf);
    EXPECT_EQ(copy.chiSquare, 4.5);
}

TEST(ErrorPos, NonFiniteAndInconsistentInputStaySafe)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ErrorPos p = record({1.0, 0.0, 9.8, nan}, {inf, nan, 9.6, 0.05}, {1, 1, 1, 1});
    EXPECT_EQ(p.esdDigits[0], -1);
    EXPECT_EQ(p.esdDigits[1], -1);
    const QStringList s = p.makeQStrings(3);
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].toStdString(), "1(undefined)");
    EXPECT_EQ(s[1].toStdString(), "0(undefined)");
    // The esd rounds into the decade above the value: the mantissa is shown without decimals.
    EXPECT_EQ(s[2].toStdString(), "10(1)e+0");

    // makeQStrings without caldec, or with vectors of different lengths, writes what it can.
    ErrorPos q;
    q.values = Eigen::VectorXd::Constant(1, 2.0);
    q.errors = Eigen::VectorXd::Constant(3, 0.1);
    q.refined = Eigen::VectorXi::Constant(3, 1);
    // Before caldec the refined entry has no decimals: its value alone, not a missing text.
    EXPECT_EQ(q.makeQStrings(3), QStringList{"2.000"});
    q.caldec();
    EXPECT_EQ(q.makeQStrings(3), QStringList{"2.0(1)"});
}

// Text k belongs to value k whatever caldec left for the entries before it: a refined entry without decimals
// (a NaN uncertainty, decimals NaN, or never reached by caldec) is its value without an uncertainty.
TEST(ErrorPos, TextsStayAlignedWithTheirValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct AlignCase
    {
        const char* what;
        std::function<void(ErrorPos&)> spoil;
        QStringList texts;
    };
    const AlignCase cases[] = {
        {"NaN uncertainty",
         [nan](ErrorPos& p) {
             p.errors[1] = nan;
             p.caldec();
         },
         {"1.5(1)", "2.25(undefined)", "3.125(2)", "4.000"}},
        {"decimals NaN",
         [nan](ErrorPos& p) { p.decimals[0] = nan; },
         {"1.500", "2.25(1)", "3.125(2)", "4.000"}},
        {"caldec before the last entries were set",
         [](ErrorPos& p) {
             p.decimals.resize(1);
             p.esdDigits.resize(1);
         },
         {"1.5(1)", "2.250", "3.125", "4.000"}},
    };
    for (const AlignCase& c : cases) {
        ErrorPos p = record({1.5, 2.25, 3.125, 4.0}, {0.1, 0.01, 0.002, 0.0}, {1, 1, 1, 0});
        c.spoil(p);
        const QStringList s = p.makeQStrings(3);
        EXPECT_EQ(s, c.texts) << c.what << ": " << s.join(' ').toStdString();
        EXPECT_EQ(s.size(), p.refined.size()) << c.what;
    }
}

// A refined value whose uncertainty is NaN or infinite keeps its own digits and says that the uncertainty
// is undefined; finite uncertainties and unrefined values are written as before.
TEST(ErrorPos, UndefinedUncertaintiesAreNamed)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double value, esd;
        int refined;
        const char* text;
    } cases[] = {
        {12.5, inf, 1, "12.5(undefined)"},
        {12.5, -inf, 1, "12.5(undefined)"},
        {12.5, nan, 1, "12.5(undefined)"},
        {0.0001234, nan, 1, "0.0001234(undefined)"},
        {-3.14159265, inf, 1, "-3.14159265(undefined)"},
        {12.5, nan, 0, "12.500"},
        {12.5, 0.25, 1, "12.5(3)"},
    };
    for (const auto& c : cases) {
        const ErrorPos p = record({c.value}, {c.esd}, {c.refined});
        EXPECT_EQ(p.makeQStrings(3).value(0).toStdString(), c.text);
        EXPECT_EQ(ErrorPos::valueText(c.value, c.esd, c.refined == 1).toStdString(), c.text);
    }
}

// A derived value's σ through the covariance of the refined entries, g C gᵀ worked out by hand; the
// errors alone when the covariance does not cover the refined entries.
TEST(ErrorPos, DerivedErrorsUseTheCovariance)
{
    ErrorPos p = record({1.0, 2.0, 3.0, 4.0}, {0.1, 0.0, 0.2, 0.3}, {1, 0, 1, 1});
    p.covariance.resize(3, 3);
    p.covariance << 0.01, -0.012, 0.0, //
        -0.012, 0.04, 0.006,           //
        0.0, 0.006, 0.09;
    // f = x0 + x2 + 5 x1 (x1 fixed): var = 0.01 + 0.04 - 2 * 0.012 = 0.026.
    bool refinedPart = false;
    EXPECT_NEAR(p.derivedError(Eigen::Vector4d(1, 5, 1, 0), &refinedPart), std::sqrt(0.026), 1e-15);
    EXPECT_TRUE(refinedPart);
    // f = 2 x2 - x3: var = 4 * 0.04 + 0.09 - 4 * 0.006 = 0.226.
    EXPECT_NEAR(p.derivedError(Eigen::Vector4d(0, 0, 2, -1)), std::sqrt(0.226), 1e-15);
    // The fixed entry alone: no uncertainty, nothing refined.
    EXPECT_EQ(p.derivedError(Eigen::Vector4d(0, 3, 0, 0), &refinedPart), 0.0);
    EXPECT_FALSE(refinedPart);
    const Eigen::MatrixXd block = p.covarianceOf({3, 1, 0});
    EXPECT_EQ(block(0, 2), 0.0);
    EXPECT_EQ(block(2, 0), 0.0);
    EXPECT_EQ(block(0, 0), 0.09);
    EXPECT_EQ(block.row(1).norm() + block.col(1).norm(), 0.0);

    // A covariance of another size (a record from a file, an older layout): the diagonal of the errors.
    p.covariance.resize(2, 2);
    EXPECT_NEAR(p.derivedError(Eigen::Vector4d(1, 5, 1, 0)), std::sqrt(0.05), 1e-15);
    p.covariance.resize(0, 0);
    EXPECT_NEAR(p.derivedError(Eigen::Vector4d(1, 5, 1, 0)), std::sqrt(0.05), 1e-15);
    // A NaN uncertainty it depends on leaves the result undefined.
    p.errors[3] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(p.derivedError(Eigen::Vector4d(0, 0, 1, 1))));
    EXPECT_NEAR(p.derivedError(Eigen::Vector4d(0, 0, 1, 0)), 0.2, 1e-15);
}
