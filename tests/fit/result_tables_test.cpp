// The result viewer's rows without the window: cell forms, names, the powder satellites by type, and the
// intensity table of a synthetic run against the structure factor of one iron atom.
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
