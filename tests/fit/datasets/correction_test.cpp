/*
 * Checks how polarisation records are corrected for the efficiency of their cell, how repeated
 * measurements are merged, and how measured intensities are rescaled with the reflections of a
 * fit. Small records and cells are built so that the expected numbers can be worked out by hand.
 * They go through correctAndMerge, whose two flags and optional file reader select one of four
 * variants; the corrected values come back as new records, and a refusal gives a message and no
 * records. The last test builds its own phase and compares the corrected intensities with a
 * second, undisturbed calculation.
 */
#include "../../core/model/hkl_test_helpers.h"
#include "datasets_test_files.h"
#include "fit/datasets/correction.h"
#include "fit/datasets/rawrun_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace datasets;

namespace {

const double kLambda = 0.84;

// A cell whose efficiency at its start time is e.
He3Cell cellWith(double e, std::time_t start = 0)
{
    He3Cell c;
    c.startTime = start;
    c.cellConstant = 0.75;
    // The first parameter is found by inverting e = tanh(0.07282 * wavelength * 12 * cellConstant
    // * parameter), so a test can name the efficiency it wants. e has to lie strictly between -1
    // and 1, or atanh has no finite value.
    c.decayParameters = Eigen::Vector2d(std::atanh(e) / (0.07282 * kLambda * 12 * 0.75), 1e9);
    return c;
}

Rawdata element(double pol, double dpol, const Eigen::Vector3d& Pin = Eigen::Vector3d(0, 0, 1), double h = 1)
{
    Rawdata r;
    r.h = h;
    r.k = 1;
    r.pol = pol;
    r.dpol = dpol;
    // Keeps ratio and polarisation consistent: pol = 0.4 gives R = 1.4 / 0.6. pol must not be 1.
    r.R = (1 + pol) / (1 - pol);
    r.Pin = Pin;
    r.Pout = Eigen::Vector3d(0, 0, 1);
    // Cells are counted from 1 here, so this is the first cell of the list handed over; 0 stands
    // for no cell.
    r.cellIndex = 1;
    r.polarization = 0.9;
    r.wavelength = kLambda;
    r.UBmatrix = Eigen::Matrix3d::Identity() * 0.2;
    r.verticalAxis = Eigen::Vector3d(0, 1, 0);
    r.path = QStringLiteral("/data/run.fli");
    r.kIndex = 0;
    r.kCode = 2;
    r.pmk = 0;
    r.weight = 0.5;
    return r;
}

// Unit vector in the x-z plane, deg degrees away from +z. Two calls differ by the difference of
// their angles: tilted(2) and tilted(2.2) are 0.2 degrees apart.
Eigen::Vector3d tilted(double deg)
{
    const double a = deg * M_PI / 180;
    return Eigen::Vector3d(std::sin(a), 0, std::cos(a));
}

} // namespace

TEST(Correction, GroupsGatherRepeatedMatrixElements)
{
    // Records 0 and 1 differ by 0.5 degrees in Pin and count as the same element; record 2 is at
    // least 1.5 degrees from both and starts a new group. Record 4 joins record 2 although record
    // 3 lies between them, so members need not be neighbours. Record 3 has another h. The groups
    // come in the order of their first members.
    const Dataset set = {element(0.4, 0.02), element(0.4, 0.02, tilted(0.5)), element(0.4, 0.02, tilted(2)),
                         element(0.4, 0.02, Eigen::Vector3d(0, 0, 1), 2), element(0.4, 0.02, tilted(2.2))};
    const std::vector<std::vector<int>> expected = {{0, 1}, {2, 4}, {3}};
    EXPECT_EQ(groupMatrixElements(set), expected);
}

TEST(Correction, VariantByTheBoxesAndTheRawRuns)
{
    // The efficiencies flag wins even when the two others are set as well.
    EXPECT_EQ(chooseCorrection(true, true, true), Correction::Efficiencies);
    EXPECT_EQ(chooseCorrection(false, true, false), Correction::MergeCounts);
    EXPECT_EQ(chooseCorrection(false, false, true), Correction::MergeValues);
    EXPECT_EQ(chooseCorrection(false, false, false), Correction::InPlace);
}

TEST(Correction, InPlaceDividesByTheRelativeEfficiency)
{
    const Dataset set = {element(0.30, 0.012)};
    // The cell has 0.6 where 0.9 is wanted, so d = 0.6 / 0.9 and the value and its error are
    // multiplied by 1.5: 0.30 becomes 0.45 and 0.012 becomes 0.018. R and dR are then derived
    // again from the new polarisation, with dR = 2 * dpol / (1 - pol)^2.
    const CorrectionResult r = correctAndMerge(set, {cellWith(0.6)}, 0.9, kLambda, false, false, nullptr);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    EXPECT_EQ(r.variant, Correction::InPlace);
    EXPECT_NEAR(r.records[0].pol, 0.45, 1e-12);
    EXPECT_NEAR(r.records[0].dpol, 0.018, 1e-12);
    EXPECT_NEAR(r.records[0].R, 1.45 / 0.55, 1e-12);
    EXPECT_NEAR(r.records[0].dR, 2 * 0.018 / (0.55 * 0.55), 1e-12);
    EXPECT_TRUE(r.records[0].timeDependentEfficiency);
    EXPECT_DOUBLE_EQ(r.records[0].cellEfficiency, 1.0);
    // The caller's set must not be written to; the corrected values live in r.records.
    EXPECT_DOUBLE_EQ(set[0].pol, 0.30);
}

TEST(Correction, EfficienciesKeepTheValues)
{
    const CorrectionResult r =
        correctAndMerge({element(0.30, 0.012)}, {cellWith(0.72)}, 0.9, kLambda, true, true, nullptr);
    ASSERT_TRUE(r.outcome.ok);
    // 0.72 / 0.9 = 0.8. The efficiency is stored in the record and pol stays as measured, so the
    // correction must not be applied to the value as well. The merge flag is set too and has no
    // effect here.
    EXPECT_NEAR(r.records[0].cellEfficiency, 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(r.records[0].pol, 0.30);
    EXPECT_TRUE(r.records[0].timeDependentEfficiency);
}

TEST(Correction, MergedValuesAreWeightedMeansAndCopyTheSet)
{
    // Efficiency equal to the target: d = 1, the values are already corrected.
    const Dataset set = {element(0.40, 0.02), element(0.46, 0.01, tilted(0.3))};
    const CorrectionResult r = correctAndMerge(set, {cellWith(0.9)}, 0.9, kLambda, false, true, nullptr);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    EXPECT_EQ(r.variant, Correction::MergeValues);
    ASSERT_EQ(r.records.size(), 1u);
    const Rawdata& m = r.records[0];
    // Weights are 1 / dpol^2, that is 2500 and 10000: (2500 * 0.40 + 10000 * 0.46) / 12500 =
    // 0.448, with the error 1 / sqrt(12500) = 0.00894.
    EXPECT_NEAR(m.pol, 0.448, 1e-12);
    EXPECT_NEAR(m.dpol, 0.00894427190999916, 1e-12);
    EXPECT_NEAR(m.R, 1.448 / 0.552, 1e-12);
    EXPECT_DOUBLE_EQ(m.wavelength, kLambda);
    EXPECT_EQ(m.UBmatrix, set[0].UBmatrix);
    EXPECT_EQ(m.verticalAxis, set[0].verticalAxis);
    EXPECT_EQ(m.path, set[0].path);
    EXPECT_EQ(m.kCode, 2);
    EXPECT_EQ(m.pmk, 0);
    EXPECT_DOUBLE_EQ(m.weight, 0.5);
    EXPECT_DOUBLE_EQ(m.polarization, 0.9);
    // The inputs had cell 1; a merged record no longer refers to a cell.
    EXPECT_EQ(m.cellIndex, 0);
}

TEST(Correction, AGroupOfOneGivesTheInPlaceValuesInBothMerges)
{
    dstest::RawRun run = dstest::simpleRun(3, 900, 300, 20);
    const QByteArray bytes = dstest::rawRunFile(run);
    const RawRunRead read = readRawRun(bytes, QStringLiteral("/runs/4711"));
    ASSERT_TRUE(read.outcome.ok);
    Rawdata r = read.record;
    r.cellIndex = 1;
    r.polarization = 0.9;
    // Equal to the start time of the cell, so its efficiency is exactly the 0.45 asked for.
    r.measured = 0;
    const std::vector<He3Cell> cells = {cellWith(0.45)};
    const CorrectionResult a = correctAndMerge({r}, cells, 0.9, kLambda, false, false, nullptr);
    const CorrectionResult b = correctAndMerge({r}, cells, 0.9, kLambda, false, true, nullptr);
    // Stands in for the disk: it serves the generated run under the record's own path and fails
    // for other paths. Passing a reader is what selects the merge of counts, even with the merge
    // flag off.
    auto reader = [&](const QString& path, QByteArray& out) {
        if (path != r.path) return false;
        out = bytes;
        return true;
    };
    const CorrectionResult c = correctAndMerge({r}, cells, 0.9, kLambda, false, false, reader);
    ASSERT_TRUE(a.outcome.ok && b.outcome.ok && c.outcome.ok) << c.outcome.message.toStdString();
    EXPECT_EQ(c.variant, Correction::MergeCounts);
    for (const CorrectionResult* m : {&b, &c}) {
        EXPECT_NEAR(m->records[0].pol, a.records[0].pol, 1e-12);
        EXPECT_NEAR(m->records[0].dpol, a.records[0].dpol, 1e-12);
        EXPECT_NEAR(m->records[0].R, a.records[0].R, 1e-9);
        EXPECT_NEAR(m->records[0].dR, a.records[0].dR, 1e-9);
    }
    // d = 0.5: the polarisation and its error are doubled.
    EXPECT_NEAR(a.records[0].pol, 2 * r.pol, 1e-12);
    EXPECT_NEAR(a.records[0].dpol, 2 * r.dpol, 1e-12);
}

TEST(Correction, RefusalsChangeNothing)
{
    Rawdata noCell = element(0.3, 0.01);
    noCell.cellIndex = 0;
    Rawdata zeroError = element(0.3, 0.0);
    Rawdata zeroP0 = element(0.3, 0.01);
    zeroP0.polarization = 0;
    // In order: one record without a cell beside a good one, a cell left at its defaults, a zero
    // error that would give an infinite weight in a merge, a target of zero, a beam polarisation
    // of zero when efficiencies are wanted, and an empty set.
    struct Case
    {
        Dataset set;
        std::vector<He3Cell> cells;
        double target;
        bool useeff, merge;
    } cases[] = {
        {{element(0.3, 0.01), noCell}, {cellWith(0.6)}, 0.9, false, false},
        {{element(0.3, 0.01)}, {He3Cell()}, 0.9, false, false},
        {{zeroError}, {cellWith(0.6)}, 0.9, false, true},
        {{element(0.3, 0.01)}, {cellWith(0.6)}, 0.0, false, false},
        {{zeroP0}, {cellWith(0.6)}, 0.9, true, false},
        {{}, {cellWith(0.6)}, 0.9, false, false},
    };
    for (const Case& c : cases) {
        const CorrectionResult r =
            correctAndMerge(c.set, c.cells, c.target, kLambda, c.useeff, c.merge, nullptr);
        EXPECT_FALSE(r.outcome.ok);
        EXPECT_FALSE(r.outcome.message.isEmpty());
        // One bad record refuses the whole set; no partly corrected records come back.
        EXPECT_TRUE(r.records.empty());
    }
}

TEST(Correction, CorrectedFileNames)
{
    // The suffix goes before the last dot of the file name. A dot in a folder name does not count,
    // and a name without an extension gets the suffix at its end.
    const std::map<QString, QString> cases = {{"/data/run.int", "/data/run_corrected.int"},
                                              {"/data.d/run", "/data.d/run_corrected"},
                                              {"/data.d/run.x.int", "/data.d/run.x_corrected.int"},
                                              {"run.int", "run_corrected.int"}};
    for (const auto& c : cases)
        EXPECT_EQ(correctedFileName(c.first), c.second);
}

TEST(Correction, ModelPerfectIntensitiesCorrectToTheCalculation)
{
    using namespace hkltest;
    auto phase = makePhase(4, 4, 4);
    addMagneticAtom(*phase, elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0),
                    Eigen::Vector3cd(0, 1.5, 0));
    // For the 4 x 4 x 4 cell this is 200 / 64 = 3.125 per cm, or 0.3125 per mm; exp(-0.3125 * 0.7)
    // = 0.80.
    phase->linearAbsorption = 200.0; // barn per cell: transmission 0.8 over 0.7 mm
    std::vector<hkl> fitted, clean;
    Dataset set;
    const Eigen::Vector3d indices[] = {{1, 0, 0}, {1, 1, 0}, {2, 1, 1}, {0, 0, 2}};
    for (const Eigen::Vector3d& H : indices) {
        hkl r(H.x(), H.y(), H.z(), {phase.get()}, 1, Eigen::Vector3d(0, 0, 1), 0);
        r.setdata(Eigen::Vector3d(0.3, 0.8, 1), 1.2, 1.0, false, false, true);
        r.Tbar = 0.7;
        r.applyAbsorption = true;
        r.calcL2contribution(0.05, false);
        r.calcFn();
        r.calcFm();
        fitted.push_back(r);
        // The same reflection with an empty first argument to setdata, no absorption and no
        // half-wavelength part: the value the correction has to arrive at.
        hkl u(H.x(), H.y(), H.z(), {phase.get()}, 1, Eigen::Vector3d(0, 0, 1), 0);
        u.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
        u.calcFn();
        u.calcFm();
        clean.push_back(u);
        Rawdata d;
        d.h = H.x();
        d.k = H.y();
        d.l = H.z();
        d.I = r.nuclearIntensity + r.magneticIntensity;
        d.dI = 0.01 * d.I;
        d.path = QStringLiteral("/data/fe.int");
        set.push_back(d);
    }
    // Without these the test could pass with nothing to correct.
    ASSERT_GT(fitted[0].mu, 0);
    ASSERT_GT(fitted[0].magneticIntensity, 0);
    ASSERT_GT(fitted[0].nuclearIntensityHalf, 0);
    // A polarisation record first: the set's reflections start behind it.
    const hkl polarisationRecord = fitted.back();
    fitted.insert(fitted.begin(), polarisationRecord);
    const CorrectedSet c = correctedIntensitySet(set, fitted, 1);
    ASSERT_TRUE(c.outcome.ok) << c.outcome.message.toStdString();
    EXPECT_EQ(c.path, QStringLiteral("/data/fe_corrected.int"));
    for (size_t i = 0; i < set.size(); ++i) {
        const double truth = clean[i].nuclearIntensity + clean[i].magneticIntensity;
        EXPECT_NEAR(c.records[i].I, truth, 1e-9 * truth) << i;
        // The uncertainty scales by the same factor as the primary part of the intensity.
        const hkl& f = fitted[i + 1];
        // The half-wavelength part is subtracted before scaling, so the factor is the corrected
        // intensity divided by this remainder, not by the full measured one.
        const double primary = set[i].I - f.nuclearIntensityHalf - f.magneticIntensityHalf;
        EXPECT_NEAR(c.records[i].dI, set[i].dI * c.records[i].I / primary, 1e-12 * c.records[i].dI);
    }
    // With offset 0, (1 0 0) of the set meets the copied (0 0 2). With offset 2, four records
    // would need six entries and there are five.
    EXPECT_FALSE(correctedIntensitySet(set, fitted, 0).outcome.ok); // shifted: the indices differ
    EXPECT_FALSE(correctedIntensitySet(set, fitted, 2).outcome.ok); // too few reflections
}
