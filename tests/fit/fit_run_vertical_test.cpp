// The vertical (field) direction of a run's polarisation records and the incident polarisation of its
// flipping ratios, checked against the geometry of the measurement: in a bisecting four-circle setting
// the scattering vector lies in the horizontal plane and the vertical is the part of the phi axis
// perpendicular to it; the direct-lattice vertical is the direction whose Cartesian vector is the lab
// vertical.
#include "fit/fit_run.h"
#include "fit_run_data.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

namespace {

using fitrundata::kStartMoment;

Instrument fourCircle(int LR, int chiSense, int phiSense, const char* x = "+x", const char* y = "+y",
                      const char* z = "+z")
{
    Instrument in = fitrun::normalBeamInstrument();
    in.scattGeom = QStringLiteral("4 circle");
    in.x = QLatin1String(x);
    in.y = QLatin1String(y);
    in.z = QLatin1String(z);
    in.LR = LR;
    in.chisense = chiSense;
    in.phisense = phiSense;
    // wide limits: no alternative setting is tried
    in.thmin = in.ommin = in.chmin = in.phmin = -400;
    in.thmax = in.ommax = in.chmax = in.phmax = 400;
    in.setLimits();
    in.setZeros();
    in.setTrans();
    return in;
}

// Busing & Levy's B of an orthorhombic cell, turned by U.
Eigen::Matrix3d orientation(double a, double b, double c, const Eigen::Matrix3d& U = Eigen::Matrix3d::Identity())
{
    return U * Eigen::Vector3d(1 / a, 1 / b, 1 / c).asDiagonal();
}

Rawdata record(const Eigen::Vector3d& h, const Eigen::Matrix3d& UB, double lambda = 1.2)
{
    Rawdata r;
    r.h = h.x();
    r.k = h.y();
    r.l = h.z();
    r.wavelength = lambda;
    r.UBmatrix = UB;
    r.polarization = 0.9;
    return r;
}

// Bisecting four-circle: the lab vertical in index coordinates, from the scattering vector q = T UB h
// alone (the phi axis z with its part along q taken out).
Eigen::Vector3d bisectingVertical(const Eigen::Matrix3d& T, const Eigen::Matrix3d& UB, const Eigen::Vector3d& h)
{
    const Eigen::Vector3d q = (T * UB * h).normalized();
    const Eigen::Vector3d up = Eigen::Vector3d::UnitZ() - q.z() * q;
    return ((T * UB).inverse() * up).normalized();
}

::testing::AssertionResult parallel(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double tol = 1e-9)
{
    if ((a.normalized() - b.normalized()).norm() < tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.transpose() << ") is not along (" << b.transpose() << ")";
}

} // namespace

TEST(FitRunVertical, NormalBeamTakesTheMatrixElseTheRecordsAxisElseTheMainWindows)
{
    const Instrument nb = fitrun::normalBeamInstrument();
    const Eigen::Vector3d fallback(1, 1, 0);
    Eigen::Vector3d v;
    QString why;

    Rawdata none = record({1, 0, 0}, Eigen::Matrix3d::Zero());
    ASSERT_TRUE(fitrun::recordVertical(none, nb, fallback, v, &why)) << why.toStdString();
    EXPECT_EQ(v, fallback);
    none.verticalAxis = Eigen::Vector3d(0, 2, 0);
    ASSERT_TRUE(fitrun::recordVertical(none, nb, fallback, v, &why));
    EXPECT_EQ(v, Eigen::Vector3d(0, 2, 0));

    // With a matrix: T UB v is the lab vertical. The axes +z +x +y put the lab z on the crystal's y, so
    // the vertical of an unturned orthorhombic crystal is b*, whatever its cell.
    Instrument turned = nb;
    turned.x = QStringLiteral("+z");
    turned.y = QStringLiteral("+x");
    turned.z = QStringLiteral("+y");
    const Rawdata withUB = record({1, 0, 0}, orientation(4.1, 4.6, 5.3));
    ASSERT_TRUE(fitrun::recordVertical(withUB, turned, fallback, v, &why)) << why.toStdString();
    EXPECT_TRUE(v.isApprox(Eigen::Vector3d(0, 1, 0), 1e-12)) << v.transpose();
    ASSERT_TRUE(fitrun::recordVertical(withUB, nb, fallback, v, &why));
    EXPECT_TRUE(v.isApprox(Eigen::Vector3d(0, 0, 1), 1e-12)) << v.transpose();
}

// Every combination of side and senses measures the same crystal in the same physical setting: the
// vertical found through the reported chi and phi is the one of the bisecting geometry.
TEST(FitRunVertical, FourCircleVerticalIsPerpendicularToTheScatteringVectorInEverySense)
{
    const Eigen::Matrix3d cubic = orientation(5, 5, 5);
    // (1 1 1) of an unturned cube, by hand: elevation asin(1/sqrt3), azimuth 45 degrees, so the vertical
    // is (-sinA cosB, -sinA sinB, cosA), along (-1, -1, 2).
    const Eigen::Vector3d byHand = Eigen::Vector3d(-1, -1, 2).normalized();
    const Eigen::Matrix3d U = Random(Eigen::Vector3d(1, 2, 3), 37.0);
    const Eigen::Matrix3d ortho = orientation(4.1, 4.6, 5.3, U);
    struct Case
    {
        int LR, chi, phi;
        const char *x, *y, *z;
    };
    const Case cases[] = {{1, 1, 1, "+x", "+y", "+z"},  {1, -1, 1, "+x", "+y", "+z"}, {1, 1, -1, "+x", "+y", "+z"},
                          {1, -1, -1, "+x", "+y", "+z"}, {-1, 1, 1, "+x", "+y", "+z"}, {-1, -1, -1, "+x", "+y", "+z"},
                          {1, 1, 1, "-y", "+x", "+z"},   {-1, 1, -1, "+y", "+z", "+x"}};
    for (const Case& c : cases) {
        const Instrument in = fourCircle(c.LR, c.chi, c.phi, c.x, c.y, c.z);
        const std::string label = std::to_string(c.LR) + " " + std::to_string(c.chi) + " " +
                                  std::to_string(c.phi) + " " + c.x + c.y + c.z;
        Eigen::Vector3d v;
        QString why;
        if (in.trans.isIdentity()) {
            ASSERT_TRUE(fitrun::recordVertical(record({1, 1, 1}, cubic), in, {0, 0, 1}, v, &why))
                << label << why.toStdString();
            EXPECT_TRUE(v.isApprox(byHand, 1e-9)) << label << ": " << v.transpose();
        }
        for (const Eigen::Vector3d& h : {Eigen::Vector3d(1, 2, 0), Eigen::Vector3d(0, -1, 3), Eigen::Vector3d(2, 1, -1)}) {
            ASSERT_TRUE(fitrun::recordVertical(record(h, ortho), in, {0, 0, 1}, v, &why)) << label << why.toStdString();
            EXPECT_NEAR(v.norm(), 1.0, 1e-12);
            EXPECT_TRUE(parallel(v, bisectingVertical(in.trans, ortho, h))) << label << " h " << h.transpose();
            // Cartesian: Q is horizontal, so perpendicular to the vertical
            EXPECT_NEAR((ortho * h).normalized().dot((ortho * v).normalized()), 0.0, 1e-9) << label;
        }
    }
}

TEST(FitRunVertical, CryocradleKeepsTheScatteringVectorHorizontal)
{
    // The cradle reports chi and phi with the senses -1 taken as its own rotations.
    Instrument in = fourCircle(1, -1, -1);
    in.scattGeom = QStringLiteral("Cryocradle");
    const Eigen::Matrix3d UB = orientation(4.1, 4.6, 5.3, Random(Eigen::Vector3d(-1, 0.5, 2), 21.0));
    for (const Eigen::Vector3d& h : {Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 1, 2), Eigen::Vector3d(-1, 2, 1)}) {
        Eigen::Vector3d v;
        QString why;
        ASSERT_TRUE(fitrun::recordVertical(record(h, UB), in, {0, 0, 1}, v, &why)) << why.toStdString();
        EXPECT_NEAR((UB * h).normalized().dot((UB * v).normalized()), 0.0, 1e-9) << h.transpose();
    }
}

TEST(FitRunVertical, RecordsWithoutAComputableSettingAreRefused)
{
    const Eigen::Matrix3d UB = orientation(4.1, 4.6, 5.3);
    Instrument wrongAxes = fourCircle(1, 1, 1, "+x", "+x", "+z");
    Instrument noSense = fourCircle(1, 1, 1);
    noSense.chisense = 0;
    Instrument unknown = fourCircle(1, 1, 1);
    unknown.scattGeom = QStringLiteral("tripod");
    Instrument normalBeam = fitrun::normalBeamInstrument();
    struct Case
    {
        Rawdata r;
        Instrument in;
        const char* reason;
    };
    const Case cases[] = {
        {record({1, 0, 0}, UB, 20.0), fourCircle(1, 1, 1), "setting angles cannot be computed in \"4 circle\""},
        {record({1, 0, 0}, UB), unknown, "setting angles cannot be computed in \"tripod\""},
        {record({1, 0, 0}, UB, 0.0), fourCircle(1, 1, 1), "no wavelength"},
        {record({1, 0, 0}, UB), wrongAxes, "name no axis frame"},
        {record({1, 0, 0}, UB), noSense, "senses must be CW or CCW"},
        {record({1, 0, 0}, Eigen::Matrix3d::Constant(0.1)), normalBeam, "cannot be inverted"},
        {record({1, 0, 0}, Eigen::Matrix3d::Zero()), normalBeam, "no vertical axis"},
    };
    for (const Case& c : cases) {
        Eigen::Vector3d v;
        QString why;
        EXPECT_FALSE(fitrun::recordVertical(c.r, c.in, Eigen::Vector3d::Zero(), v, &why)) << c.reason;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    }
    // A record without matrix takes its own axis in any geometry: nothing to compute.
    Rawdata none = record({1, 0, 0}, Eigen::Matrix3d::Zero());
    none.verticalAxis = Eigen::Vector3d(0, 1, 0);
    Eigen::Vector3d v;
    EXPECT_TRUE(fitrun::recordVertical(none, fourCircle(1, 1, 1), Eigen::Vector3d::Zero(), v, nullptr));
    EXPECT_EQ(v, Eigen::Vector3d(0, 1, 0));
}

TEST(FitRunVertical, AnUnreachableReflectionRefusesTheRunBeforeAnything)
{
    auto phase = fitrundata::ferromagnet(kStartMoment);
    fitrun::Input in;
    in.phases = {phase.get()};
    Dataset set = fitrundata::records(3, true);
    for (Rawdata& r : set) {
        r.UBmatrix = orientation(4.1, 4.6, 5.3);
        r.Pin = Eigen::Vector3d(0, 0, 1);
        r.Pout = Eigen::Vector3d(0, 0, 1);
    }
    set[1].wavelength = 30.0; // beyond the Ewald sphere
    in.polSets = {set};
    in.weights = {1, 0, 0};
    in.instrument = fourCircle(1, 1, 1);
    QString why;
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.startsWith(QStringLiteral("Record 2 of polarisation data set 1 (0 1 0): its setting angles "
                                              "cannot be computed")))
        << why.toStdString();
    EXPECT_EQ(phase->sites[0]->momentReal, kStartMoment);
    // The same records in normal beam need no setting; there (0 0 1) lies along the vertical c*, where a
    // polarisation matrix has no frame.
    in.instrument = fitrun::normalBeamInstrument();
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.startsWith(QStringLiteral("Record 1 of polarisation data set 1 (0 0 1): its scattering vector "
                                              "lies along the vertical axis")))
        << why.toStdString();
    in.polSets[0].erase(in.polSets[0].begin());
    EXPECT_NE(fitrun::prepare(in, &why), nullptr) << why.toStdString();
}

// Flipping ratios: with their own matrix the field and Pin come from it whatever the geometry; without,
// from the main window's p0 and its orientation matrix (or its vertical sample axis in the current cell).
TEST(FitRunVertical, FlippingRatioIncidentPolarisationWithAndWithoutMatrix)
{
    auto phase = fitrundata::ferromagnet(kStartMoment);
    const double a = phase->a, b = phase->b, c = phase->c;
    const Eigen::Matrix3d U = Random(Eigen::Vector3d(2, -1, 1), 28.0);
    const Eigen::Matrix3d B = orientation(a, b, c);
    const Eigen::Matrix3d UB = U * B;
    fitrun::Input in;
    in.phases = {phase.get()};
    in.flippingRatios = true;
    in.weights = {1, 0, 0};
    in.beamPolarisation = 0.8;
    in.verticalAxis = Eigen::Vector3d(1, 0, 2);
    // The geometry plays no part: a setting computed with this chi sense would be refused.
    in.instrument = fourCircle(1, 1, 1, "-y", "+x", "+z");
    in.instrument.chisense = 0;
    const Eigen::Matrix3d T = in.instrument.trans;
    Dataset set = fitrundata::records(2, true);
    set[0].UBmatrix = UB;
    set[0].polarization = 0.95;
    set[1].verticalAxis = Eigen::Vector3d(1, 0, 0);
    in.polSets = {set};

    // The direct-lattice vector whose Cartesian form (B&L direct basis B^-T) is the lab vertical turned
    // back by T U.
    const Eigen::Vector3d labUp = (T * U).transpose() * Eigen::Vector3d::UnitZ();
    const auto directOf = [&](const Eigen::Vector3d& d) { return Eigen::Vector3d(B.inverse().transpose() * d); };

    QString why;
    fitrun::Observations o;
    ASSERT_TRUE(fitrun::buildObservations({phase.get()}, in, fitrun::chooseDataMode(in.weights, true), o, &why))
        << why.toStdString();
    ASSERT_EQ(o.list.size(), 2u);
    const hkl& own = o.list[0];
    EXPECT_DOUBLE_EQ(own.beamPolarisation, 0.95);
    EXPECT_TRUE(parallel(T * UB * own.verticalAxis, Eigen::Vector3d::UnitZ())) << own.verticalAxis.transpose();
    EXPECT_NEAR(own.verticalAxis.norm(), 1.0, 1e-12);
    EXPECT_NEAR(own.Pin.norm(), 0.95, 1e-12);
    EXPECT_TRUE(parallel(directOf(own.Pin), labUp));

    // Without matrix, the main window's none: its vertical (1 0 2) in the cell, by hand along
    // (1/a^2, 0, 2/c^2) in direct components (A d = (1/a, 0, 2/c)).
    const hkl& plain = o.list[1];
    EXPECT_DOUBLE_EQ(plain.beamPolarisation, 0.8);
    EXPECT_EQ(plain.verticalAxis, Eigen::Vector3d(1, 0, 0)); // the record's own axis stays
    EXPECT_NEAR(plain.Pin.norm(), 0.8, 1e-12);
    EXPECT_TRUE(parallel(plain.Pin, Eigen::Vector3d(1 / (a * a), 0, 2 / (c * c))));

    // With the main window's matrix.
    in.orientationMatrix = UB;
    ASSERT_TRUE(fitrun::buildObservations({phase.get()}, in, fitrun::chooseDataMode(in.weights, true), o, &why));
    EXPECT_TRUE(parallel(directOf(o.list[1].Pin), labUp));
    EXPECT_NEAR(o.list[1].Pin.norm(), 0.8, 1e-12);
    EXPECT_EQ(o.list[1].verticalAxis, Eigen::Vector3d(1, 0, 0));
}
