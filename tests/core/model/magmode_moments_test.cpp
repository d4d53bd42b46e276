// Site moments from components, basis vectors and susceptibility; propagated uncertainty; tool tips.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <complex>
#include <limits>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
using cd = std::complex<double>;

struct Phase
{
    MagMode p;
    AtomInfo* site;

    explicit Phase(double beta = 90.0)
    {
        p.setCell(4.0, 5.0, 6.0, 90.0, beta, 90.0);
        p.operatorRotations = {Eigen::Matrix3d::Identity()};
        p.operatorPhases = {0.0};
        p.numberOfIrreps = 1;
        site = newAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3));
        p.sites.push_back(site);
        p.magneticSites.push_back(0);
    }
};

void expectMoment(const Eigen::Vector3cd& got, const Eigen::Vector3cd& want)
{
    EXPECT_NEAR((got - want).norm(), 0.0, 1e-12) << "got " << got.transpose() << " want " << want.transpose();
}

// Fit record with the site's seven moment parameters from position col on.
ErrorPos fitOf(int col, const Eigen::Matrix<double, 7, 1>& values, const Eigen::Matrix<double, 7, 1>& errors)
{
    ErrorPos f;
    f.values = Eigen::VectorXd::Zero(col + 7);
    f.errors = Eigen::VectorXd::Zero(col + 7);
    f.refined = Eigen::VectorXi::Ones(col + 7);
    f.values.segment<7>(col) = values;
    f.errors.segment<7>(col) = errors;
    return f;
}

const QString muB = QStringLiteral(" ") + QChar(0x03BC) + QStringLiteral("<sub>B</sub>");

// Monoclinic, beta = 110, moment (2, 0, 1) along a and c: |M|^2 = Rx^2 + Rz^2 + 2 Rx Rz cos(beta). By hand:
// d|M|/dRx = (Rx + Rz cos b)/|M|, d|M|/dRz = (Rz + Rx cos b)/|M|.
struct ObliqueMoment
{
    Phase ph{110.0};
    double cb = std::cos(110.0 * 3.141592653589793 / 180.0);
    double M = std::sqrt(5.0 + 4.0 * cb);
    Eigen::Vector2d g{(2 + cb) / M, (1 + 2 * cb) / M};

    ObliqueMoment()
    {
        ph.site->momentReal = Eigen::Vector3d(2, 0, 1);
        ph.p.calcMoment(0);
    }
};
} // namespace

TEST(MagModeMoments, ComponentsTakeTheSiteAndOperatorPhases)
{
    Phase ph;
    ph.site->momentReal = Eigen::Vector3d(1, 0, 0);
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd(1, 0, 0));
    EXPECT_EQ(ph.site->totalPhase, 0.0);
    ph.site->phase = 0.25;
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd(cd(0, 1), 0, 0));
    EXPECT_NEAR(ph.site->totalPhase, 0.25, 1e-15);

    // Two irreps: Rx in the first (phase 0.1), Ix in the second (phase of entry N/2 = 2, 0.3).
    ph.p.numberOfIrreps = 2;
    ph.p.operatorRotations.assign(4, Eigen::Matrix3d::Identity());
    ph.p.operatorPhases = {0.1, 0.0, 0.3, 0.0};
    ph.p.irrepOfComponent = Eigen::MatrixXi::Zero(1, 6);
    ph.p.irrepOfComponent(0, 3) = 1;
    ph.site->momentImag = Eigen::Vector3d(2, 0, 0);
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd(e(0.25) * (e(0.1) + cd(0, 2) * e(0.3)), 0, 0));
    EXPECT_NEAR(ph.site->totalPhase, 0.1 + 0.25, 1e-15);
}

TEST(MagModeMoments, BasisVectorsSumToTheMoment)
{
    Phase ph;
    ph.p.useBasisVectors = true;
    ph.p.operatorPhases = {0.2};
    ph.site->phase = 0.05;
    ph.p.basisVectors = {Eigen::MatrixXd(0, 6)};
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd::Zero());
    EXPECT_EQ(ph.site->basisVectorTerms.rows(), 0);
    EXPECT_NEAR(ph.site->totalPhase, 0.25, 1e-15);

    Eigen::MatrixXd B(2, 6);
    B << 1, 0, 0, 0, 0, 0, //
        0, 1, 0, 0, 0, 1;
    ph.p.basisVectors = {B};
    ph.site->momentReal = Eigen::Vector3d(2, 3, 0);
    ph.p.calcMoment(0);
    const cd f = e(0.25);
    ASSERT_EQ(ph.site->basisVectorTerms.rows(), 2);
    expectMoment(ph.site->basisVectorTerms.row(1).transpose(), Eigen::Vector3cd(0, 3, cd(0, 3)) * f);
    expectMoment(ph.site->moment, Eigen::Vector3cd(2, 3, cd(0, 3)) * f);

    // With the magnetic group the group's basis vectors are used.
    ph.p.useMSG = true;
    ph.p.msgBasisVectors = {B.topRows(1)};
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd(2, 0, 0) * f);

    // From the representation analysis the cell generator forms the moments: nothing is written here.
    ph.p.useIrrepsBasisVectors = true;
    ph.site->moment = Eigen::Vector3cd(7, 7, 7);
    ph.site->totalPhase = 0.7;
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd(7, 7, 7));
    EXPECT_EQ(ph.site->totalPhase, 0.7);
}

TEST(MagModeMoments, LocalSusceptibilityGivesARealMoment)
{
    Phase ph(110.0);
    ph.p.localSusceptibility = true;
    ph.site->phase = 0.3;
    ph.site->localChi = Eigen::Vector3d(2, 2, 2).asDiagonal();
    ph.p.appliedField = Eigen::Vector3d::Zero();
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd::Zero());
    EXPECT_EQ(ph.site->totalPhase, 0.0);
    // Field along the local z (the c axis): the moment lies along c alone.
    ph.p.appliedField = Eigen::Vector3d(0, 0, 1.5);
    ph.p.calcMoment(0);
    expectMoment(ph.site->moment, Eigen::Vector3cd(0, 0, 3));
}

TEST(MagModeMoments, UncertaintyFollowsErrorPropagationInAnObliqueCell)
{
    ObliqueMoment o;
    Phase& ph = o.ph;
    const double cb = o.cb, M = o.M;
    const double sigma = std::hypot(o.g[0] * 0.1, o.g[1] * 0.2);
    EXPECT_NEAR(M, 1.90576, 1e-5);
    EXPECT_NEAR(sigma, 0.093104, 1e-6);
    Eigen::Matrix<double, 7, 1> v, s;
    v << 2, 0, 1, 0, 0, 0, 0;
    s << 0.1, 0, 0.2, 0, 0, 0, 0;
    QString text;
    ph.p.calcMomentError(0, 3, fitOf(3, v, s), text);
    EXPECT_EQ(text, QStringLiteral("1.91(9)") + muB);

    // The phase uncertainty turns the complex component: it counts with the component's full length,
    // |1 + i| here, also for a real component: sigma^2 = 0.01^2 + (2 pi 0.01)^2 * 2.
    Phase ortho;
    ortho.site->momentReal = Eigen::Vector3d(1, 0, 0);
    ortho.site->momentImag = Eigen::Vector3d(1, 0, 0);
    ortho.p.calcMoment(0);
    v << 1, 0, 0, 1, 0, 0, 0;
    s << 0.01, 0, 0, 0, 0, 0, 0.01;
    ortho.p.calcMomentError(0, 0, fitOf(0, v, s), text);
    EXPECT_NEAR(std::sqrt(1e-4 + std::pow(kTwoPi * 0.01, 2) * 2), 0.0894, 1e-4);
    EXPECT_EQ(text, QStringLiteral("1.00(9)") + muB);
    ortho.site->momentImag.setZero();
    ortho.p.calcMoment(0);
    v[3] = 0;
    ortho.p.calcMomentError(0, 0, fitOf(0, v, s), text);
    EXPECT_NEAR(std::sqrt(1e-4 + std::pow(kTwoPi * 0.01, 2)), 0.0636, 1e-4);
    EXPECT_EQ(text, QStringLiteral("1.00(6)") + muB);

    // Basis vectors tie the components together: B = (1, 0, 1)/sqrt(2) along a and c with C = 2 gives
    // M = C |A b| along A b, so by hand sigma = sigma_C |A b| = 0.1 |M| / 2.
    Phase bv(110.0);
    bv.p.useBasisVectors = true;
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(1, 6);
    B(0, 0) = B(0, 2) = std::sqrt(0.5);
    bv.p.basisVectors = {B};
    bv.site->momentReal = Eigen::Vector3d(2, 0, 0);
    bv.p.calcMoment(0);
    v << 2, 0, 0, 0, 0, 0, 0;
    s << 0.1, 0, 0, 0, 0, 0, 0;
    bv.p.calcMomentError(0, 0, fitOf(0, v, s), text);
    const double Mb = std::sqrt(4.0 + 4.0 * cb);
    EXPECT_NEAR(Mb, 1.6223, 1e-4);
    EXPECT_NEAR(0.1 * Mb / 2, 0.0811, 1e-4);
    EXPECT_EQ(text, QStringLiteral("1.62(8)") + muB);

    // No uncertainty on the six moment parameters: the magnitude alone, three decimals.
    s.setZero();
    s[6] = 0.5;
    ortho.p.calcMomentError(0, 0, fitOf(0, v, s), text);
    EXPECT_EQ(text, QStringLiteral("1.000") + muB);
}

// Correlated components: the fit's covariance carries the correlation, sigma^2 = g C g^T with the gradient
// by hand (the oblique case above), against the diagonal alone; an undefined uncertainty is named.
TEST(MagModeMoments, UncertaintyUsesTheCovarianceOfTheComponents)
{
    ObliqueMoment o;
    Phase& ph = o.ph;
    const double M = o.M;
    const Eigen::Vector2d& g = o.g;
    Eigen::Matrix<double, 7, 1> v, s;
    v << 2, 0, 1, 0, 0, 0, 0;
    s << 0.1, 0, 0.2, 0, 0, 0, 0;
    for (double rho : {-0.9, 0.0, 0.8}) {
        ErrorPos fit = fitOf(0, v, s);
        fit.covariance = Eigen::MatrixXd::Zero(7, 7);
        fit.covariance(0, 0) = 0.01;
        fit.covariance(2, 2) = 0.04;
        fit.covariance(0, 2) = fit.covariance(2, 0) = rho * 0.1 * 0.2;
        const double sigma =
            std::sqrt(g[0] * g[0] * 0.01 + g[1] * g[1] * 0.04 + 2 * g[0] * g[1] * rho * 0.02);
        QString text;
        ph.p.calcMomentError(0, 0, fit, text);
        EXPECT_EQ(text, ErrorPos::valueText(M, sigma, true) + muB) << rho << " sigma " << sigma;
    }
    s[2] = std::numeric_limits<double>::quiet_NaN();
    QString text;
    ph.p.calcMomentError(0, 0, fitOf(0, v, s), text);
    EXPECT_EQ(text,
              QString::number(M, 'g', QLocale::FloatingPointShortest) + QStringLiteral("(undefined)") + muB);
}

TEST(MagModeMoments, ZeroMomentHasAFiniteUncertainty)
{
    // |M| = 0 has no derivative; the spread is the root of the summed component variances, here
    // sqrt(0.1^2 + 0.2^2) for unit axes a and c.
    Phase ph(110.0);
    ph.p.calcMoment(0);
    Eigen::Matrix<double, 7, 1> v = Eigen::Matrix<double, 7, 1>::Zero(), s;
    s << 0.1, 0, 0.2, 0, 0, 0, 0;
    QString text;
    ph.p.calcMomentError(0, 0, fitOf(0, v, s), text);
    EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("0.000000(0.223607)"))) << text.toStdString();

    // Too short a fit record gives an empty text instead of reading past it.
    ErrorPos shortFit = fitOf(0, v, s);
    shortFit.values.conservativeResize(5);
    ph.p.calcMomentError(0, 0, shortFit, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(MagModeMoments, ToolTipsNameTheBasisVectors)
{
    Phase ph;
    EXPECT_EQ(ph.p.getMomentToolTips(0), QStringList(QVector<QString>(6).toList()));

    ph.p.useBasisVectors = true;
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(7, 6);
    B(0, 0) = 0.333;
    B(1, 1) = 0.5;
    B(1, 5) = -0.004; // rounds to a plain zero
    for (int i = 2; i < 7; ++i)
        B(i, 2) = 1.0;
    ph.p.basisVectors = {B.topRows(2)};
    QStringList tips = ph.p.getMomentToolTips(0);
    ASSERT_EQ(tips.size(), 6);
    EXPECT_EQ(tips[0], QStringLiteral("BV1: (0.33 0 0) + i(0 0 0)"));
    EXPECT_EQ(tips[1], QStringLiteral("BV2: (0 0.5 0) + i(0 0 0)"));
    EXPECT_TRUE(tips[2].isEmpty());
    ph.p.basisVectors = {B};
    tips = ph.p.getMomentToolTips(0);
    ASSERT_EQ(tips.size(), 7);
    EXPECT_EQ(tips[6], QStringLiteral("BV7: (0 0 1) + i(0 0 0)"));

    // From the analysis: selected irreps and vectors only, numbered across irreps.
    ph.p.useIrrepsBasisVectors = true;
    Irreps& ir = ph.p.irreps;
    ir.basisVectors = {{{{Eigen::Vector3cd(1, 0, 0), Eigen::Vector3cd(0, 1, 0)}}},
                       {{{Eigen::Vector3cd(0, 0, cd(0, 1))}}}};
    ir.basisVectorFlags = {{{{false, true}}}, {{{true}}}};
    ir.selectedIrreps.insert(0, true);
    ir.selectedIrreps.insert(1, true);
    tips = ph.p.getMomentToolTips(0);
    ASSERT_EQ(tips.size(), 6);
    EXPECT_EQ(tips[0], QChar(0x0393) + QStringLiteral("1 BV1: (0 1 0) + i(0 0 0)"));
    EXPECT_EQ(tips[1], QChar(0x0393) + QStringLiteral("2 BV2: (0 0 0) + i(0 0 1)"));
    EXPECT_TRUE(tips[2].isEmpty());
}
