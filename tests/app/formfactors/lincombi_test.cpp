// Linear combinations of built-in ions: the parse and checks of the typed text, and the condensed record
// (fits to the weighted curves, weighted element values).
#include "app/formfactors/ff_curves.h"
#include "app/formfactors/lincombi.h"

#include <cmath>
#include <gtest/gtest.h>

// Checks the way from typed text to condensed record: lincombi::parse turns a sum into weights,
// symbols and a verdict, and lincombi::evaluate turns that result into fitted coefficients and
// weighted scalars. The first test stays with the parse, while the other three hand a parse result
// straight to evaluate. Expected values come from ElementTables::_table, which the tests only
// read, or from curves rebuilt through ffcurves.
TEST(LinearCombination, AcceptsAndRefusesAsTyped)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // The weights must add up to 1 within a small tolerance: 0.3 + 0.6995 = 0.9995 passes, 0.3 +
    // 0.6 = 0.9 does not. Magnetic and non-magnetic symbols cannot be mixed. Terms are joined by
    // plus alone, so a negative weight is typed "+-0.5". Numbers that overflow, underflow or are
    // not finite are refused, even where the remaining weights add up to 1.
    const Case cases[] = {{"1*MCo2", true},
                          {"1.0*mco2", true},
                          {"0.3*MCo2 + 0.7*MFe2", true},
                          {"0.3*MCo2 + 0.6*MFe2", false},
                          {"0.3*MCo2 + 0.6995*MFe2", true},
                          {"0.5*MCo2 + 0.5*CO", false},
                          {"0.5*CO + 0.5*FE", true},
                          {"0.3MCo2+0.7*MFe2", false},
                          {"*MCo2", false},
                          {"abc*MCo2", false},
                          {"1e999*MCo2", false},
                          {"1e-999*MCo2", false},
                          {"0.3*MCo2+NaN*MFe2+0.7*MFe2", false},
                          {"inf*MCo2", false},
                          {"0.3x*MCo2+0.7*MFe2", true},
                          {"0.3*MCo2+0.7*MXX9", false},
                          {"0.3*MCo2+0.7*mfe2", true},
                          {"0.5*MCo2-0.5*MFe2", false},
                          {"1.5*MCo2+-0.5*MFe2", true},
                          {"+0.3*MCo2++0.7*MFe2+", true},
                          {"++0.3*MCo2+0.7*MFe2", false},
                          {"0.3**MCo2+0.7*MFe2", true},
                          {"1*", false},
                          {"+++", false}};
    for (const Case& c : cases) {
        const lincombi::Parsed p = lincombi::parse(QString::fromLatin1(c.text));
        // Being evaluated is separate from being accepted: even "+++" counts as evaluated, whereas
        // the empty and blank texts further down do not.
        EXPECT_TRUE(p.evaluated) << c.text;
        EXPECT_EQ(p.accepted, c.accepted) << c.text << ": " << p.why.toStdString();
        if (!c.accepted) {
            EXPECT_FALSE(p.why.isEmpty()) << c.text;
        }
    }
    EXPECT_TRUE(lincombi::parse(QStringLiteral("abc*MCo2")).badNumber);
    EXPECT_FALSE(lincombi::parse(QString()).evaluated);
    EXPECT_FALSE(lincombi::parse(QStringLiteral("   ")).evaluated);
    const lincombi::Parsed p = lincombi::parse(QStringLiteral("0.3x*MCo2+0.7*mfe2"));
    // Exact comparison: the parse must return the very doubles 0.3 and 0.7, with the stray x after
    // the first number dropped.
    EXPECT_EQ(p.weights, std::vector<double>({0.3, 0.7}));
    // Symbols come out in upper case however they were typed, which is the form of the table keys
    // used below.
    EXPECT_EQ(p.symbols, std::vector<std::string>({"MCO2", "MFE2"}));
    EXPECT_TRUE(p.magnetic);
}

TEST(LinearCombination, OneComponentGivesItsOwnRecord)
{
    const Element& e = ElementTables::_table.at("MCO2");
    const lincombi::Result r = lincombi::evaluate(lincombi::parse(QStringLiteral("1*MCo2")));
    ASSERT_TRUE(r.magnetic);
    // Compared coefficient by coefficient, so with a single component of weight 1 a fit that gave
    // the same curve from other coefficients would still fail.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(r.j0[i], e.magneticFormFactor[i], 1e-6) << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r.xray[i], e.xrayFormFactor[i], 1e-6) << i;
    EXPECT_DOUBLE_EQ(r.scatteringRe, e.scatteringLength.real());
    EXPECT_DOUBLE_EQ(r.absorption, e.absorptionCrossSection);
    EXPECT_DOUBLE_EQ(r.atomicNumber, e.atomicNumber);
    EXPECT_EQ(r.dispersion, e.anomalousDispersion);
}

TEST(LinearCombination, MixtureFitsTheWeightedCurves)
{
    const Element& co = ElementTables::_table.at("MCO2");
    const Element& fe = ElementTables::_table.at("MFE2");
    const lincombi::Result r = lincombi::evaluate(lincombi::parse(QStringLiteral("0.3*MCo2 + 0.7*MFe2")));
    ASSERT_TRUE(r.magnetic);
    double worst = 0, worstX = 0;
    // Keeps the largest deviation over the whole grid, so one bad point cannot hide in an average.
    for (int i = 0; i < ffcurves::gridPoints; ++i) {
        const double s = ffcurves::gridS(i);
        worst = std::max(worst,
                         std::fabs(ffcurves::jl(r.j0, s) - (0.3 * ffcurves::jl(co.magneticFormFactor, s) +
                                                            0.7 * ffcurves::jl(fe.magneticFormFactor, s))));
        worstX = std::max(
            worstX, std::fabs(ffcurves::xray(r.xray, s) - (0.3 * ffcurves::xray(co.xrayFormFactor, s) +
                                                           0.7 * ffcurves::xray(fe.xrayFormFactor, s))));
    }
    EXPECT_LT(worst, 0.01);  // within the 0.01 uncertainty of the fit
    EXPECT_LT(worstX, 0.05); // electrons, of about 25
    // Scalars are weighted directly, not fitted, hence the tight tolerance: 8.1 + 18.2 = 26.3.
    EXPECT_NEAR(r.atomicNumber, 0.3 * 27 + 0.7 * 26, 1e-12);
    EXPECT_NEAR(r.scatteringRe, 0.3 * co.scatteringLength.real() + 0.7 * fe.scatteringLength.real(), 1e-12);
}

TEST(LinearCombination, NonMagneticMixtureSkipsTheJ0Fit)
{
    const lincombi::Result r = lincombi::evaluate(lincombi::parse(QStringLiteral("0.5*CO + 0.5*FE")));
    EXPECT_FALSE(r.magnetic);
    // Exactly zero, not merely small: without magnetic components the j0 coefficients stay
    // unfitted.
    EXPECT_EQ(r.j0, Element::Coefficients7::Zero());
    // At s = 0 the X-ray curve gives the number of electrons, here 13.5 + 13 = 26.5.
    EXPECT_NEAR(ffcurves::xray(r.xray, 0.0), 0.5 * 27 + 0.5 * 26, 0.05);
}
