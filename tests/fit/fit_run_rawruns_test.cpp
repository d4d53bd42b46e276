// Polarimetry from raw runs without the window: the labels that group the measurements, the angle of
// the incident polarisation, the observed series a run stores (checked by hand on a small set), the
// calculated series a recording files beside them, the plot's curves and the result table's directions.
#include "fit/fit_run.h"
#include "fit/fit_run_rawruns.h"
#include "fit/result_tables.h"
#include "fit_run_data.h"
#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

namespace {

hkl observationOf(MagMode* phase, const Eigen::Vector3d& H, int type, int kIndex)
{
    hkl o = hkltest::reflection(phase, H, Eigen::Vector3d(0, 0, 1), 1);
    o.H = H.x();
    o.K = H.y();
    o.L = H.z();
    o.type = type;
    o.kIndex = kIndex;
    return o;
}

// A raw-run measurement of (h k l) with the incident polarisation at `angle` degrees from the vertical
// in the yz plane, analysed along the same direction.
Rawdata measurement(double h, double k, double l, double angle, double pol, double dpol)
{
    Rawdata r;
    r.h = h;
    r.k = k;
    r.l = l;
    r.wavelength = 1.2;
    // The vertical c, or b for a reflection along c (which leaves no polarisation frame about c).
    r.verticalAxis = h == 0 && k == 0 ? Eigen::Vector3d(0, 1, 0) : Eigen::Vector3d(0, 0, 1);
    r.polarization = 0.9;
    const double a = angle * M_PI / 180.0;
    r.Pin = Eigen::Vector3d(0, std::sin(a), std::cos(a));
    r.Pout = r.Pin;
    r.pol = pol;
    r.dpol = dpol;
    return r;
}

} // namespace

TEST(FitRunRawRuns, Labels)
{
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    struct Case
    {
        Eigen::Vector3d H;
        int type, kIndex, star;
        const char* label;
    };
    const Case cases[] = {
        {{1, 0, 1}, 0, 0, 1, "(1 0 1)-"},      {{1, 0, 1}, 2, 0, 0, "(1 0 1)+"},
        {{2, 2, 0}, 1, 0, 1, "(2 2 0)"},       {{1, 0, -2}, 0, 0, 1, "(1 0 -2)-"},
        {{-0.5, 0, 2.5}, 1, 0, 0, "(-1 0 3)"}, // halves away from zero
        {{1, 0, 1}, 0, 1, 2, "(1 0 1)-q2"},    {{0, 1, 1}, 2, 0, 3, "(0 1 1)+q1"},
        {{0, 0, 2}, 1, 1, 2, "(0 0 2)"}, // no suffix for the main reflection
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitrun::rawRunLabel(observationOf(phase.get(), c.H, c.type, c.kIndex), c.star),
                  QLatin1String(c.label));
}

TEST(FitRunRawRuns, RecordLabelFindsTheLabelOfTheRun)
{
    // Current indices of the satellites around (1 0 1): the record label rebuilds the main indices.
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    phase->propagationVector = Eigen::Vector3d(0.1, 0, 0);
    hkl o = observationOf(phase.get(), {1, 0, 1}, 0, 0);
    o.h = 0.9;
    o.k = 0;
    o.l = 1;
    EXPECT_EQ(ParameterState::recordLabel(o), fitrun::rawRunLabel(o, 1));
    o.type = 2;
    o.h = 1.1;
    EXPECT_EQ(ParameterState::recordLabel(o), QStringLiteral("(1 0 1)+"));
    // A star of two vectors: the second vector's satellite carries its name and its own vector.
    phase->propagationVectorStar = {Eigen::Vector3d(0.1, 0, 0), Eigen::Vector3d(0, 0.3, 0)};
    o.type = 0;
    o.kIndex = 1;
    o.h = 1;
    o.k = -0.3;
    o.l = 1;
    EXPECT_EQ(ParameterState::recordLabel(o), QStringLiteral("(1 0 1)-q2"));
    EXPECT_EQ(ParameterState::recordLabel(o), fitrun::rawRunLabel(o, 2));
}

TEST(FitRunRawRuns, AngleFromTheVertical)
{
    struct Case
    {
        Eigen::Vector3d v;
        double angle;
    };
    const Case cases[] = {
        {{0, -1, 1}, -45}, {{0, 0, 1}, 0},  {{0, 1, 0}, 90}, {{0, 0.5, 0.5 * std::sqrt(3.0)}, 30},
        {{0, 1, -1}, 45},  {{0, 0, -2}, 0}, {{0, 0, 0}, 0},  {{0, -0.9, 0}, -90},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fitrun::angleFromVertical(c.v), c.angle, 1e-9) << c.v.transpose();
}

TEST(FitRunRawRuns, ObservedSeriesOfARun)
{
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    fitrun::Input in;
    in.phases = {phase.get()};
    in.weights = fitrun::Weights{1, 0, 0};
    in.fromListFiles = false;
    in.polSets = {{measurement(1, 0, 0, 0, 0.5, 0.01), measurement(0, 1, 1, 30, 0.2, 0.02),
                   measurement(1, 0, 0, -45, -0.4, 0.03)},
                  {measurement(0, 0, 1, 60, 0.7, 0.05)}};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_TRUE(run) << why.toStdString();
    const ParameterState& h = *run->history;
    EXPECT_FALSE(h.fromListFiles);
    ASSERT_EQ(h.labelMaps.size(), 2);
    EXPECT_EQ(h.labelMaps[0], (QMap<QString, int>{{"(1 0 0)", 0}, {"(0 1 1)", 1}}));
    EXPECT_EQ(h.labelMaps[1], (QMap<QString, int>{{"(0 0 1)", 0}}));
    // The angles are those of p0 Pin (p0 = 0.9 > 0 keeps the sign).
    ASSERT_EQ(h.rawAngles.size(), 2);
    ASSERT_EQ(h.rawAngles[0].size(), 2);
    ASSERT_EQ(h.rawAngles[0][0].size(), 2);
    EXPECT_NEAR(h.rawAngles[0][0][0], 0, 1e-9);
    EXPECT_NEAR(h.rawAngles[0][0][1], -45, 1e-9);
    ASSERT_EQ(h.rawAngles[0][1].size(), 1);
    EXPECT_NEAR(h.rawAngles[0][1][0], 30, 1e-9);
    ASSERT_EQ(h.rawAngles[1].size(), 1);
    EXPECT_NEAR(h.rawAngles[1][0].value(0), 60, 1e-9);
    EXPECT_EQ(h.rawObserved, (QVector<QVector<QVector<double>>>{{{0.5, -0.4}, {0.2}}, {{0.7}}}));
    EXPECT_EQ(h.rawErrors, (QVector<QVector<QVector<double>>>{{{0.01, 0.03}, {0.02}}, {{0.05}}}));
    // Of raw runs the label lists have one empty entry per set and the element series stay empty.
    EXPECT_EQ(h.labelIndices, (ParameterState::SetLists{{}, {}}));
    EXPECT_EQ(h.labelTexts, (QVector<QStringList>{{}, {}}));
    for (const auto& e : h.elementSeries)
        EXPECT_TRUE(e.observed.isEmpty());

    // A recording files the calculated values beside the observed ones, group by group.
    ParameterState entry = *run->history;
    Eigen::VectorXd c(4);
    c << 10, 11, 12, 13;
    entry.addData(c);
    EXPECT_EQ(entry.rawCalculated, (QVector<QVector<QVector<double>>>{{{10, 12}, {11}}, {{13}}}));

    // The plot: one curve per reflection, named by its label, the calculated line in angle order.
    const std::vector<fitplot::RawRunCurve> all = fitplot::rawRunCurves(entry, -1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, QStringLiteral("(1 0 0)"));
    EXPECT_EQ(all[1].name, QStringLiteral("(0 1 1)"));
    EXPECT_EQ(all[2].name, QStringLiteral("(0 0 1)"));
    EXPECT_EQ(all[0].observed, (QVector<double>{0.5, -0.4}));
    EXPECT_EQ(all[0].calculated, (QVector<double>{12, 10})); // -45 before 0
    EXPECT_NEAR(all[0].calculatedAngle.value(0), -45, 1e-9);
    const std::vector<fitplot::RawRunCurve> second = fitplot::rawRunCurves(entry, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].name, QStringLiteral("(0 0 1)"));
    EXPECT_TRUE(fitplot::rawRunCurves(entry, 5).empty());
    // Before any recording the curves have points and no line.
    EXPECT_TRUE(fitplot::rawRunCurves(*run->history, -1)[0].calculated.isEmpty());
}

TEST(FitRunRawRuns, NoSeriesOfListFilesOrFlippingRatios)
{
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    fitrun::Input in;
    in.phases = {phase.get()};
    in.weights = fitrun::Weights{1, 0, 0};
    in.fromListFiles = false;
    in.flippingRatios = true;
    in.polSets = {fitrundata::records(3, true)};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_TRUE(run) << why.toStdString();
    EXPECT_TRUE(run->history->rawAngles.isEmpty());
    EXPECT_TRUE(run->history->labelMaps.isEmpty());

    in.flippingRatios = false;
    in.fromListFiles = true;
    in.polSets = {{measurement(1, 0, 0, 0, 0.5, 0.01)}};
    run = fitrun::prepare(in, &why);
    ASSERT_TRUE(run) << why.toStdString();
    EXPECT_TRUE(run->history->rawAngles.isEmpty());
}

TEST(FitRunRawRuns, ResultTableShowsTheAnalysedDirection)
{
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    fitrun::Input in;
    in.phases = {phase.get()};
    in.weights = fitrun::Weights{1, 0, 0};
    in.fromListFiles = false;
    Rawdata tilted = measurement(1, 0, 0, 0, 0.5, 0.01);
    tilted.Pout = Eigen::Vector3d(0, -1, 1);
    Rawdata upright = measurement(0, 1, 1, 30, 0.2, 0.02);
    upright.Pout = Eigen::Vector3d(0, 0, 1);
    in.polSets = {{tilted, upright}};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_TRUE(run) << why.toStdString();
    const resulttables::Table t = resulttables::polarimetryTable(*run->history, 0);
    ASSERT_EQ(t.rows.size(), 2u);
    ASSERT_EQ(t.rows[0].size(), 11u); // every column of a raw-run row
    EXPECT_EQ(t.rows[0][5].text, QStringLiteral("yz-45"));
    EXPECT_EQ(t.rows[0][6].text, QStringLiteral("yz-45"));
    EXPECT_EQ(t.rows[1][5].text, QStringLiteral("yz0"));
    EXPECT_EQ(t.rows[1][8].text, QStringLiteral("0.2"));
    EXPECT_FALSE(t.rows[1][7].text.isEmpty()); // the calculated polarisation
}

// A list-file measurement: incident along `in`, analysed along `out` (unit axes with sign).
static Rawdata listMeasurement(double h, double k, double l, const Eigen::Vector3d& in, const Eigen::Vector3d& out,
                        double pol)
{
    Rawdata r = measurement(h, k, l, 0, pol, 0.01);
    r.Pin = in;
    r.Pout = out;
    return r;
}

TEST(FitRunListFiles, LabelsCarryTheSignPairAndKeepTheMeasurementsApart)
{
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY();
    // The sign pair follows the sums of p Pin and Pout.
    struct Case
    {
        Eigen::Vector3d pin, pout;
        int type, star;
        const char* label;
    };
    const Case cases[] = {
        {x, x, 1, 1, "(1 0 1)++"},       {x, -x, 1, 1, "(1 0 1)+-"},
        {-y, x, 0, 1, "(1 0 1)--+"},     {-y, -y, 2, 2, "(1 0 1)+q1--"},
        {{0, 0, 0}, x, 1, 1, "(1 0 1)-+"}, // a zero sum is no plus
    };
    for (const Case& c : cases) {
        hkl o = observationOf(phase.get(), {1, 0, 1}, c.type, 0);
        o.Pin = c.pin;
        o.Pout = c.pout;
        EXPECT_EQ(fitrun::listFileLabel(o, c.star), QLatin1String(c.label));
    }

    // A run: one reflection measured ++ and +- (two labels, both in xx), one yz, one without incident
    // direction (a row, no group).
    fitrun::Input in;
    in.phases = {phase.get()};
    in.weights = fitrun::Weights{1, 0, 0};
    in.fromListFiles = true;
    in.polSets = {{listMeasurement(1, 0, 0, x, x, 0.5), listMeasurement(1, 0, 0, x, -x, -0.45),
                   listMeasurement(0, 1, 1, y, Eigen::Vector3d::UnitZ(), 0.2),
                   listMeasurement(0, 0, 1, Eigen::Vector3d::Zero(), x, 0.1)}};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_TRUE(run) << why.toStdString();
    EXPECT_EQ(run->observations.list.size(), 4u);
    const ParameterState& h = *run->history;
    ASSERT_EQ(h.labelMaps.size(), 1);
    EXPECT_EQ(h.labelMaps[0], (QMap<QString, int>{{"(1 0 0)++", 0}, {"(1 0 0)+-", 1}, {"(0 1 1)++", 2},
                                                  {"(0 0 1)-+", 3}}));
    EXPECT_EQ(h.labelTexts[0], (QStringList{"(1 0 0)", "(1 0 0)", "(0 1 1)", "(0 0 1)"}));
    EXPECT_EQ(h.labelIndices[0], (QVector<double>{0, 1, 2, 3}));
    const auto& xx = h.elementSeries[0];
    EXPECT_EQ(xx.xLeft[0], (QVector<double>{-0.2, 0.8}));
    EXPECT_EQ(xx.xRight[0], (QVector<double>{0.2, 1.2}));
    EXPECT_EQ(xx.observed[0], (QVector<double>{0.5, -0.45}));
    EXPECT_EQ(h.elementSeries[5].xLeft[0], QVector<double>{1.8}); // yz
    int grouped = 0;
    for (const auto& e : h.elementSeries)
        grouped += e.observed[0].size();
    EXPECT_EQ(grouped, 3);
}

TEST(FitRunListFiles, TheAnalyserFactorScalesTheCalculatedPolarisation)
{
    // P_calc = factor x Pout . P'(p Pin): halving the factor halves the value; the factor comes from
    // the record's cell efficiency (which carries the sign of p0).
    auto phase = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    fitrun::Input in;
    in.phases = {phase.get()};
    in.weights = fitrun::Weights{1, 0, 0};
    Rawdata r = listMeasurement(1, 1, 0, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitZ(), 0.3);
    Rawdata half = r;
    half.cellEfficiency = 0.5;
    in.polSets = {{r, half}};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_TRUE(run) << why.toStdString();
    std::vector<hkl>& list = run->observations.list;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].polarisation, 1.0);
    EXPECT_EQ(list[1].polarisation, 0.5);
    for (hkl& o : list)
        o.calcFm();
    const double full = list[0].calcPolar();
    ASSERT_GT(std::abs(full), 0.05);
    EXPECT_NEAR(list[1].calcPolar(), 0.5 * full, 1e-12);
}
