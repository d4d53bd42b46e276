/*
 * Exercises the calibration of helium-3 cells: synthetic records are built by measurement() and
 * passed to calibrateCells(), which sorts them into cells and fits a decay to each cell's
 * calibration points. The reference polarisations of the fit tests come from He3Cell::efficiency()
 * with known parameters, so the first test, which pins that formula, carries the later ones.
 * decayStart() is also called directly, because the fit depends on a good starting point. Cells
 * come either from the run itself (no cells passed, flag false) or from a list (cells passed, flag
 * true), and the two ways follow different rules.
 */
#include "fit/datasets/he3cell.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace datasets;

namespace {

// The defaults make a calibration record for the calls below, which ask for reflection (1 1 0)
// with both directions along z. Changing Pin or h turns it into an ordinary record that belongs to
// a cell but adds no calibration point.
Rawdata measurement(double pol, std::time_t when, const Eigen::Vector3d& Pin = Eigen::Vector3d(0, 0, 1),
                    double h = 1)
{
    Rawdata r;
    r.h = h;
    r.k = 1;
    r.l = 0;
    r.pol = pol;
    r.dpol = 0.01;
    r.measured = when;
    r.Pin = Pin;
    r.Pout = Eigen::Vector3d(0, 0, 1);
    return r;
}

const Eigen::Vector3d z(0, 0, 1);

} // namespace

TEST(He3Cells, EfficiencyIsTheDecayOfTheOpacity)
{
    // Times are in seconds and the decay time in hours: 7200 s after the start is 2 h, so the
    // opacity is scaled by exp(-2/120). The start time of 1000 shows that the elapsed time counts,
    // not the absolute one.
    He3Cell c;
    c.startTime = 1000;
    c.cellConstant = 0.75;
    c.decayParameters = Eigen::Vector2d(0.7, 120);
    const double lambda = 0.84, t = 7200;
    EXPECT_NEAR(c.efficiency(lambda, 1000 + 7200),
                std::tanh(0.07282 * lambda * 12 * 0.75 * 0.7 * std::exp(-(t / 3600) / 120)), 1e-15);
    // A cell without decay parameters yields NaN, not a plausible number.
    He3Cell none;
    EXPECT_TRUE(std::isnan(none.efficiency(lambda, 0)));
}

TEST(He3Cells, RawRunCellsOpenAtARefill)
{
    // The falls 0.50, 0.48, 0.45 stay in one cell; the rise from 0.45 to 0.62 opens the second.
    const double pols[] = {0.50, 0.48, 0.45, 0.62, 0.60};
    Dataset set;
    // Calibration records fall at hours 1, 3, 5, 7 and 9, with an ordinary record one hour after
    // each.
    for (int i = 0; i < 5; ++i) {
        set.push_back(measurement(pols[i], 3600 * (1 + 2 * i)));
        set.push_back(
            measurement(0.3, 3600 * (2 + 2 * i), Eigen::Vector3d(1, 0, 0))); // not a calibration record
    }
    set.insert(set.begin(), measurement(0.1, 0, Eigen::Vector3d(0, 1, 0))); // before the first calibration
    const Calibration c = calibrateCells(set, {}, false, "(1 1 0)", z, z, 0.84);
    ASSERT_TRUE(c.outcome.ok);
    ASSERT_EQ(c.cells.size(), 2u);
    EXPECT_EQ(c.cells[0].calibrationPolarisations.size(), 3u);
    EXPECT_EQ(c.cells[1].calibrationPolarisations.size(), 2u);
    EXPECT_DOUBLE_EQ(c.cells[1].firstPolarisation, 0.62);
    EXPECT_DOUBLE_EQ(c.cells[0].cellConstant, 0.75);
    // Cell indices count from 1, and 0 means no cell. Entry 0 is the early record, entries 1 to 6
    // are three pairs in the first cell, and entries 7 to 10 are two pairs in the second. An
    // ordinary record takes the cell of the calibration before it.
    const int expected[] = {0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2};
    for (size_t i = 0; i < set.size(); ++i)
        EXPECT_EQ(c.records[i].cellIndex, expected[i]) << i;
    EXPECT_EQ(c.cellless, 1);
    EXPECT_TRUE(c.warning.contains("1 record(s)"));
    EXPECT_EQ(set[1].cellIndex, 0); // the input is left alone
}

TEST(He3Cells, JumpTestAndAngleTolerance)
{
    // The first case proves two things at once: the second point must be accepted despite its 0.9
    // degree tilt, and the rise from 0.45 to 0.60 must count as a refill. A rise to 0.54 is too
    // small and a fall to 0.30 is no refill.
    const double tilt = 0.9 * M_PI / 180;
    const Eigen::Vector3d nearZ(0, std::sin(tilt), std::cos(tilt));
    struct Case
    {
        double second;
        size_t cells;
    } cases[] = {{0.60, 2}, {0.54, 1}, {0.30, 1}};
    for (const Case& k : cases) {
        const Dataset set = {measurement(0.45, 0), measurement(k.second, 3600, nearZ)};
        EXPECT_EQ(calibrateCells(set, {}, false, "(1 1 0)", z, z, 0.84).cells.size(), k.cells) << k.second;
    }
    // List-file cells need the directions exactly.
    He3Cell fileCell;
    fileCell.cellConstant = 0.8;
    fileCell.firstPolarisation = 0.7;
    Dataset set = {measurement(0.45, 0), measurement(0.44, 3600, nearZ)};
    for (Rawdata& r : set)
        r.cellIndex = 1;
    const Calibration c = calibrateCells(set, {fileCell}, true, "(1 1 0)", z, z, 0.84);
    ASSERT_EQ(c.cells.size(), 1u);
    // Both records name the cell, but the tilted one is not taken as a calibration point.
    EXPECT_EQ(c.cells[0].calibrationPolarisations.size(), 1u);
}

TEST(He3Cells, TheFitFindsTheDecayAndASecondRunAddsNothing)
{
    He3Cell truth;
    // The cell constant and the polarisation enter the opacity only as a product, so fileCell
    // below must carry the same 0.8 for the fit to return 0.72.
    truth.cellConstant = 0.8;
    truth.decayParameters = Eigen::Vector2d(0.72, 90);
    const double lambda = 0.84;
    Dataset set;
    for (int i = 0; i < 12; ++i) {
        Rawdata r = measurement(truth.efficiency(lambda, 3600 * 6 * i), 3600 * 6 * i);
        r.cellIndex = 1;
        set.push_back(r);
    }
    He3Cell fileCell;
    fileCell.cellConstant = 0.8;
    // Deliberately away from the true 0.72, so that the fit has to move.
    fileCell.firstPolarisation = 0.6;
    const Calibration first = calibrateCells(set, {fileCell}, true, "(1 1 0)", z, z, lambda);
    ASSERT_TRUE(first.outcome.ok);
    ASSERT_EQ(first.cells.size(), 1u);
    EXPECT_NEAR(first.cells[0].decayParameters(0), 0.72, 1e-6);
    EXPECT_NEAR(first.cells[0].decayParameters(1), 90, 1e-3);
    EXPECT_EQ(first.cells[0].fitSummary.refined, Eigen::VectorXi::Ones(2));
    // Feeds the result back in. The cell already holds its 12 points, and they must be replaced,
    // not appended to make 24.
    const Calibration second = calibrateCells(first.records, first.cells, true, "(1 1 0)", z, z, lambda);
    EXPECT_EQ(second.cells[0].calibrationPolarisations.size(), 12u);
}

TEST(He3Cells, CellsWithoutPointsKeepTheStartValuesAndAreNamed)
{
    He3Cell a, b;
    a.firstPolarisation = 0.7;
    b.firstPolarisation = 0.65;
    b.number = 1;
    // The record is a (2 1 0) reflection, so it is no calibration point although it names the
    // second cell. Both cells are therefore left without data.
    Dataset set = {measurement(0.5, 0, z, 2)};
    set[0].cellIndex = 2;
    const Calibration c = calibrateCells(set, {a, b}, true, "(1 1 0)", z, z, 0.84);
    ASSERT_TRUE(c.outcome.ok);
    // Without points the start values stand: the cell's first polarisation and a decay time of 100
    // h, with neither marked as refined.
    EXPECT_EQ(c.cells[0].decayParameters, Eigen::Vector2d(0.7, 100));
    EXPECT_EQ(c.cells[0].fitSummary.refined, Eigen::VectorXi::Zero(2));
    EXPECT_TRUE(c.warning.contains("No calibration data for cell 1. Assumed p0=0.7 and t1=100."));
    EXPECT_TRUE(c.warning.contains("No calibration data for cell 2. Assumed p0=0.65 and t1=100."));
    // An empty set is a failure, whereas cells without points only cause a warning.
    EXPECT_FALSE(calibrateCells(Dataset(), {}, false, "(1 1 0)", z, z, 0.84).outcome.ok);
}

TEST(He3Cells, AFastDecayingCellIsFittedFromAStartTakenFromItsPoints)
{
    const double lambda = 0.84;
    struct Case
    {
        // Each case gives 13 points. They cover decays much shorter than the run (12 h at t1 = 5
        // h) and one much longer (48 h at t1 = 300 h).
        double pHe0, t1, hours, step;
    } cases[] = {{0.72, 5, 12, 1}, {0.6, 2, 6, 0.5}, {0.75, 300, 48, 4}};
    for (const Case& k : cases) {
        He3Cell truth;
        truth.cellConstant = 0.75;
        truth.decayParameters = Eigen::Vector2d(k.pHe0, k.t1);
        Dataset set;
        for (double h = 0; h <= k.hours + 1e-9; h += k.step) {
            const std::time_t when = 7200 + std::time_t(std::lround(h * 3600));
            truth.startTime = 7200;
            set.push_back(measurement(truth.efficiency(lambda, when), when));
        }
        // Raw runs: the cell starts at its first point, which is far below pHe0.
        const Calibration c = calibrateCells(set, {}, false, "(1 1 0)", z, z, lambda);
        // In the first case the first point is tanh(0.396), about 0.377, against a pHe0 of 0.72.
        ASSERT_TRUE(c.outcome.ok);
        ASSERT_EQ(c.cells.size(), 1u) << k.t1;
        EXPECT_NEAR(c.cells[0].decayParameters(0), k.pHe0, 1e-5) << k.t1;
        EXPECT_NEAR(c.cells[0].decayParameters(1), k.t1, 1e-4 * k.t1) << k.t1;
        EXPECT_TRUE(c.warning.isEmpty()) << c.warning.toStdString();

        // The start itself: exact for points on the curve, since the line is the model's logarithm.
        const size_t n = c.cells[0].calibrationTimes.size();
        Eigen::VectorXd t(n), P(n), s = Eigen::VectorXd::Constant(Eigen::Index(n), 0.01);
        for (size_t i = 0; i < n; ++i) {
            t(Eigen::Index(i)) = double(c.cells[0].calibrationTimes[i] - 7200) / 3600;
            P(Eigen::Index(i)) = c.cells[0].calibrationPolarisations[i];
        }
        // With P = tanh(c pHe0 exp(-t/t1)), ln(artanh P) is linear in t: the slope gives t1 and
        // the intercept pHe0. The fallback passed here matches none of the cases, so returning it
        // would fail the test.
        const Eigen::Vector2d start = decayStart(t, P, s, lambda, 0.75, Eigen::Vector2d(0.5, 100));
        EXPECT_NEAR(start(0), k.pHe0, 1e-9);
        EXPECT_NEAR(start(1), k.t1, 1e-9 * k.t1);
    }
    // A list-file cell whose cell line gives a first polarisation far above the data, with noisy points:
    // from t1 = 100 h the minimiser ran off to a negative decay time.
    He3Cell truth;
    truth.cellConstant = 0.75;
    truth.decayParameters = Eigen::Vector2d(0.72, 5);
    Dataset noisy;
    for (int i = 0; i <= 10; ++i) {
        const std::time_t when = std::time_t(i) * 3600 * 12 / 10;
        // The disturbance cycles through -0.003, 0 and +0.003, so the test is repeatable; the
        // tolerances below are wider to allow for it.
        Rawdata r = measurement(truth.efficiency(lambda, when) + 0.003 * ((i % 3) - 1), when);
        r.cellIndex = 1;
        noisy.push_back(r);
    }
    He3Cell fileCell;
    fileCell.cellConstant = 0.75;
    fileCell.firstPolarisation = 0.7;
    const Calibration c = calibrateCells(noisy, {fileCell}, true, "(1 1 0)", z, z, lambda);
    ASSERT_EQ(c.cells.size(), 1u);
    EXPECT_NEAR(c.cells[0].decayParameters(0), 0.72, 0.01);
    EXPECT_NEAR(c.cells[0].decayParameters(1), 5, 0.1);
    EXPECT_TRUE(c.warning.isEmpty()) << c.warning.toStdString();

    // Points that do not fall, or too few: the fallback.
    const Eigen::Vector2d fallback(0.5, 100);
    // The polarisation rises from 0.4 to 0.5, which would mean a negative decay time.
    EXPECT_EQ(decayStart(Eigen::Vector2d(0, 1), Eigen::Vector2d(0.4, 0.5), Eigen::Vector2d(0.01, 0.01), lambda, 0.75,
                         fallback),
              fallback);
    // One point defines no line.
    EXPECT_EQ(decayStart(Eigen::VectorXd::Zero(1), Eigen::VectorXd::Constant(1, 0.4), Eigen::VectorXd::Constant(1, 0.01),
                         lambda, 0.75, fallback),
              fallback);
    // Neither 1.2 nor -0.1 has a real ln(artanh P), so no point is left for the line.
    EXPECT_EQ(decayStart(Eigen::Vector2d(0, 1), Eigen::Vector2d(1.2, -0.1), Eigen::Vector2d(0.01, 0.01), lambda, 0.75,
                         fallback),
              fallback);
}
