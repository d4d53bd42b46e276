// The result viewer's rows without the window: cell forms, names, the powder satellites by type, and the
// intensity table of a synthetic run against the structure factor of one iron atom, the signed F_M of twins.
#include "../core/model/hkl_test_helpers.h"
#include "fit/result_tables.h"
#include "model/parameterstate.h"
#include "tables/elementtables.h"
#include "viewer_results_fixture.h"

#include <gtest/gtest.h>

using namespace resulttables;

TEST(ResultTables, TextForms)
{
    EXPECT_EQ(general(1234567.891), "1.23457e+06");
    EXPECT_EQ(rounded(1234567.891, 2), "1.23457e+06");
    EXPECT_EQ(rounded(0.12345, 3), "0.123");
    EXPECT_EQ(rounded(-0.0004, 3), "0");
    EXPECT_EQ(dataSetName("/data/run/scan7.int  "), "scan7.int");
    EXPECT_EQ(dataSetName("plain.fli"), "plain.fli");
    EXPECT_EQ(axisText(Eigen::Vector3d(0, -0.93, 0)), "-y");
    EXPECT_EQ(axisText(Eigen::Vector3d::Zero()), "");
}

TEST(ResultTables, QColumn)
{
    EXPECT_EQ(qText(0, 1), "");
    EXPECT_EQ(qText(2, 1), "-q");
    EXPECT_EQ(qText(3, 2), "+q2");
    EXPECT_EQ(qText(5, 2), "?"); // no third vector in the star
}

TEST(ResultTables, PowderSatellitesByTypeNotByLabel)
{
    PowderPattern::Reflection nuclear;
    nuclear.h = 1;
    nuclear.l = -1;
    nuclear.type = 1;
    nuclear.label = QStringLiteral("(1 0 -1)");
    EXPECT_FALSE(isSatellite(nuclear));
    PowderPattern::Reflection satellite;
    satellite.type = 0;
    satellite.h = 1;
    satellite.q = Eigen::Vector3d(0, 0, 0.5);
    satellite.label = QStringLiteral("(1 0 0)");
    EXPECT_TRUE(isSatellite(satellite));

    PowderPattern p(QString(), 0);
    p.joinedReflections = {{nuclear, satellite}};
    const Table t = powderTable(p, 0);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1][2].text, "-0.5"); // H - k for type 0
    EXPECT_EQ(t.rows[0][2].text, "-1");
    EXPECT_TRUE(powderTable(p, 1).rows.empty()); // a phase the pattern does not have
}

TEST(ResultTables, IntensityRowsOfASyntheticRun)
{
    const viewerfixture::Synthetic s = viewerfixture::make("int");
    const ParameterState& E = s.results->history.back();
    EXPECT_EQ(setOffset(E, true, 1), 3);
    const Table t = intensityTable(E, 1, false);
    EXPECT_EQ(t.headers.mid(0, 11), QStringList({"h", "k", "l", "q", QString("2") + QChar(0x03B8), "d", "Ical",
                                                 "Iobs", "dIobs", "F2nuc", "ynuc"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][6].text, "104.25"); // the run's calculated value of record 4
    EXPECT_EQ(t.rows[1][7].text, "104");
    // d of (2 2 0) in a 4 Å cube and the structure factor of one iron atom at rest: |F|^2 = b^2.
    EXPECT_EQ(t.rows[1][5].text, rounded(4 / std::sqrt(8.0), 3));
    const double b = ElementTables::_table.at("FE").scatteringLength.real();
    EXPECT_NEAR(t.rows[1][9].text.toDouble(), b * b, 1e-3);
    // An index past the sets: headers, no rows.
    EXPECT_TRUE(intensityTable(E, 5, false).rows.empty());
}

TEST(ResultTables, CountsComeFromTheStoredArrays)
{
    viewerfixture::Synthetic s = viewerfixture::make("int");
    const ParameterState& E = s.results->history.back();
    const int nT = twinCount(E.observations[0]);
    // A twin added to the model after the run changes nothing of the rows.
    s.phase->twins.assign(3, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    const Table t = intensityTable(E, 0, false);
    EXPECT_EQ(t.headers.count("ynuc"), nT);
}

// The flipping-ratio table's per-twin columns in a hexagonal cell, twinned by the mirror normal to c: the
// signed F_M along the field and the extinction of the two beam states, against each twin summed as its
// own structure in the laboratory (the crystal turned by R^-1, moments axial) in Cartesian components, with
// the isotropic extinction y = (1 + 0.001 x F^2 lambda^3 / sin 2theta)^(-1/2).
TEST(ResultTables, FlippingRatioColumnsOfEachTwinInTheLaboratory)
{
    auto phase = hkltest::makePhase(3, 3, 5, 90, 90, 120);
    AtomInfo fe = hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    const Eigen::Vector3d m(2, 1, 0); // cell-axis components
    hkltest::addMagneticAtom(*phase, fe, m.cast<std::complex<double>>());
    const Eigen::Matrix3d mirror = Eigen::Vector3d(1, 1, -1).asDiagonal();
    phase->twins.assign(2, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    phase->twins[1] = Domain(mirror, Eigen::Vector3d::Zero());
    phase->twins[0].population = 0.7;
    phase->twins[1].population = 0.3;
    std::vector<MagMode*> phases = {phase.get()};
    ParameterState E(Eigen::VectorXi::Zero(2), Eigen::VectorXd(), Eigen::VectorXd::Zero(2), "FRs", phases);
    const Eigen::Vector3d V(1, 0, 0), q(0, 0, 1);
    const double lambda = 1.2, P = 0.95, x = 200;
    Rawdata raw;
    raw.h = q(0);
    raw.k = q(1);
    raw.l = q(2);
    raw.verticalAxis = V;
    hkl H(q(0), q(1), q(2), phases, 2, V, 0);
    H.setdata(Eigen::VectorXd(), lambda, 1.0, false, false, true);
    H.beamPolarisation = P;
    H.calcFn();
    H.calcFm();
    // The amplitudes without extinction, the table's extinction columns with it.
    H.setdata(Eigen::VectorXd::Constant(1, x), lambda, 1.0, false, false, true);
    E.observations.push_back(H);
    E.polDataSets << QVector<Rawdata*>{&raw};
    E.observedValues << QVector<double>{1.0};
    E.calculatedValues << QVector<double>{1.0};
    E.observedErrors << QVector<double>{0.01};
    const Table t = flippingRatioTable(E, 0, false);
    ASSERT_EQ(t.rows.size(), 1u);

    Eigen::Matrix3d direct, B;
    hklformula::cellBasis(3, 3, 5, 90, 90, 120, direct, B);
    Eigen::Matrix3d frame;
    for (int j = 0; j < 3; ++j)
        frame.col(j) = direct.col(j).normalized();
    const Eigen::Vector3d field = (B * V).normalized(), Q = (B * q).normalized(); // the laboratory's
    const double theta = H.theta * M_PI / 180;
    const double amp = hkltest::p0 * hkltest::j0(fe, std::sin(theta) / lambda), b = fe.scatteringLengthRe;
    const auto y = [&](double F2) {
        return 1 / std::sqrt(1 + 0.001 * x * F2 * lambda * lambda * lambda / std::sin(2 * theta));
    };
    const auto cell = [&](int column) { return t.rows[0][std::size_t(column)].text.toDouble(); };
    for (int ti = 0; ti < 2; ++ti) {
        SCOPED_TRACE(ti + 1);
        // The crystal turned by g in the laboratory scatters at q what the crystal does at R q.
        const Eigen::Matrix3d g = B * phase->twins[std::size_t(ti)].R.inverse() * B.inverse();
        const Eigen::Vector3d F = amp * g.determinant() * g * (frame * m); // one atom at the origin
        const Eigen::Vector3d M = F - F.dot(Q) * Q;
        const double cross = 2 * P * b * field.dot(M);
        const int column = int(t.headers.indexOf(QStringLiteral("Fmcal T%1").arg(ti + 1)));
        ASSERT_GE(column, 0);
        ASSERT_EQ(t.headers[column + 2], "yp");
        EXPECT_NEAR(cell(column), field.dot(F), 1e-4);
        EXPECT_NEAR(cell(column + 2), y(b * b + M.squaredNorm() + cross), 1e-3);
        EXPECT_NEAR(cell(column + 3), y(b * b + M.squaredNorm() - cross), 1e-3);
    }
}
