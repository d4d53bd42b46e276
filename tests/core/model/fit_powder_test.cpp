// Powder patterns in the refinement: a pattern's scale and cell refined against a synthetic pattern, its
// values held to the panel's ranges, and the dependency lists of pattern parameters.
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <random>

#include "model/fit_mag.h"
#include "model/polmat.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

namespace {

struct NullMonitor : FitMonitor
{
    QStringList plain;
    void insertPlainText(const QString& t) override { plain << t; }
    void insertHtml(const QString&) override {}
    bool stopRequested() override { return false; }
    void keepAlive() override {}
};

std::unique_ptr<MagMode> cscl()
{
    auto phase = csclPhase();
    phase->firstParameterIndex = 0;
    phase->countModeFitParams(false, false, 1);
    return phase;
}

// A neutron pattern at 1.5 A over one phase, with the cubic ties of the preferences and no background.
void neutronPattern(PowderPattern& p, MagMode* phase)
{
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.phases = {phase};
    p.constrainLattice = true;
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    p.backgroundX.clear();
}

// The pattern at its values: reflections, absorption, background and the calculated counts.
void calculate(PowderPattern& p)
{
    p.initReflections();
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
}

} // namespace

TEST(RefinementPowder, ScaleAndCellFromASyntheticPattern)
{
    auto phase = cscl();
    PowderPattern p(20.0, 90.0, 0.05);
    neutronPattern(p, phase.get());
    p.a[0] = p.b[0] = p.c[0] = 4.12;
    p.w[0] = 0.05;
    p.scale = 2.0;
    calculate(p);
    const int N = p.x.size();
    ASSERT_EQ(p.yCalc.size(), N);
    std::mt19937 gen(11);
    for (int i = 0; i < N; ++i) {
        const double s = std::sqrt(p.yCalc[i] + 1.0) * 0.2;
        p.sigma[i] = s;
        p.y[i] = p.yCalc[i] + std::normal_distribution<double>(0, s)(gen);
    }
    p.yVec = Eigen::Map<const Eigen::VectorXd>(p.y.constData(), N);
    p.sigmaVec = Eigen::Map<const Eigen::VectorXd>(p.sigma.constData(), N);

    // Phase block (domain, fraction), then 45 per-phase slots, 5 pattern slots, no background slots.
    Eigen::VectorXd full = Eigen::VectorXd::Zero(2 + 45 + 5);
    full(0) = full(1) = 1.0;
    // Take the pattern's own values for every slot.
    {
        Eigen::VectorXd fixedAll = full;
        polmat<double> probe({}, Eigen::VectorXd(), Eigen::VectorXd(), {&p}, Eigen::VectorXd(), &fixedAll,
                             Eigen::VectorXi::Zero(full.size()), Eigen::MatrixXd(0, 5), 1, false, false,
                             false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));

        probe.applyPatternConstraints(full, 2);
    }
    ASSERT_EQ(full(2), 4.12);
    ASSERT_EQ(full(2 + 45 + 4), 2.0);

    Eigen::VectorXi flags = Eigen::VectorXi::Zero(full.size());
    flags(2) = 1;          // a of the phase in the pattern (b and c tied by the cubic cell)
    flags(2 + 45 + 4) = 1; // scale
    Eigen::VectorXd start(2), fixed(full.size() - 2);
    full(2) = 4.115;
    full(2 + 45 + 4) = 1.6;
    for (Eigen::Index k = 0, f = 0, g = 0; k < full.size(); ++k)
        (flags(k) ? start(f++) : fixed(g++)) = full(k);
    NullMonitor log;
    std::vector<hkl> none;
    fitresults r = fit_mag<polmat<double>>(
        none, Eigen::VectorXd(), Eigen::VectorXd(), {&p}, start, &fixed, flags, Eigen::MatrixXd(0, 5), 1,
        false, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1), &log, 50, 0.01, nullptr);
    ASSERT_TRUE(log.plain.isEmpty()) << log.plain.join("").toStdString();
    EXPECT_NEAR(r.values(2), 4.12, 3 * r.errors(2));
    EXPECT_NEAR(r.values(2 + 45 + 4), 2.0, 3 * r.errors(2 + 45 + 4));
    EXPECT_LT(r.errors(2), 1e-3);
    EXPECT_NEAR(r.reducedChi2, 1.0, 0.15);
    EXPECT_EQ(p.b[0], p.a[0]); // the cubic tie
    EXPECT_EQ(r.ycal.size(), N);

    // A point without uncertainty, or with a negative one (a fault of the file, not its size), is refused
    // before anything is refined, as the reader says at load.
    for (double bad : {0.0, -2.0}) {
        const double kept = p.sigma[5];
        p.sigma[5] = bad;
        log.plain.clear();
        fit_mag<polmat<double>>(none, Eigen::VectorXd(), Eigen::VectorXd(), {&p}, start, &fixed, flags,
                                Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(0, 0),
                                Eigen::Vector3d(0, 0, 1), &log, 50, 0.01, nullptr);
        ASSERT_EQ(log.plain.size(), 1) << bad;
        EXPECT_TRUE(
            log.plain[0].startsWith(QString("Powder pattern 1 has a point with an unusable uncertainty "
                                            "(point 6, sigma %1, not above 0)")
                                        .arg(bad)))
            << qPrintable(log.plain[0]);
        p.sigma[5] = kept;
    }
}

TEST(RefinementPowder, DependencyListsOfThreePatterns)
{
    auto phase = std::make_unique<MagMode>();
    phase->firstParameterIndex = 0;
    phase->countModeFitParams(false, false, 1); // 2 entries
    PowderPattern pats[3] = {PowderPattern(10, 11, 1), PowderPattern(10, 11, 1), PowderPattern(10, 11, 1)};
    std::vector<PowderPattern*> list;
    const int block = 45 + 5; // no background points
    Eigen::VectorXd full = Eigen::VectorXd::Zero(2 + 3 * block);
    full(0) = full(1) = 1.0;
    for (int q = 0; q < 3; ++q) {
        PowderPattern& p = pats[q];
        appendPhaseEntry(p, 0);
        p.phases = {phase.get()};
        p.backgroundType = 0;
        p.backgroundCounts.clear();
        const int e = 2 + q * block + 45;
        p.parameterNames[e] = QStringLiteral("lambda");
        p.parameterNames[e + 1] = QStringLiteral("zero");
        full(e) = 1.5 + q;
        full(e + 1) = 0.1;
        for (int s = 0; s < 6; ++s)
            full(2 + q * block + s) = s < 3 ? 5.0 : 90.0; // the cell of the phase in the pattern
        list.push_back(&p);
    }
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(full.size());
    const int free[] = {2 + 45, 2 + 46, 2 + block + 45, 2 + 2 * block + 45};
    for (int q : free)
        flags(q) = 1;
    Eigen::VectorXd x(4), fixed(full.size() - 4);
    for (Eigen::Index k = 0, f = 0, g = 0; k < full.size(); ++k)
        (flags(k) ? x(f++) : fixed(g++)) = full(k);
    polmat<double> m({}, Eigen::VectorXd(), Eigen::VectorXd(), list, x, &fixed, flags, Eigen::MatrixXd(0, 5),
                     1, false, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
    m.createMaps();
    EXPECT_EQ(m.patternsOfParam.value(0), (QVector<int>{0, 1, 2})); // first of pattern 1: all
    EXPECT_EQ(m.patternsOfParam.value(1), (QVector<int>{0}));       // further ones: pattern 1 only
    EXPECT_EQ(m.patternsOfParam.value(2), (QVector<int>{0, 1}));    // first of pattern 2
    EXPECT_EQ(m.patternsOfParam.value(3), (QVector<int>{1, 2}));    // first of pattern 3
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(m.phasesOfParam.value(i).isEmpty());
    EXPECT_EQ(pats[1].lambda, 2.5); // the patterns hold the start values afterwards
}

TEST(RefinementPowder, EvaluationAtTheStepStartReusesPatternResiduals)
{
    auto phase = std::make_unique<MagMode>();
    phase->firstParameterIndex = 0;
    phase->countModeFitParams(false, false, 1);
    PowderPattern p(10, 11, 0.5);
    appendPhaseEntry(p, 0);
    p.phases = {phase.get()};
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    Eigen::VectorXd full = Eigen::VectorXd::Zero(2 + 50);
    full(0) = full(1) = 1.0;
    full(2 + 45) = 1.5; // wavelength, refined
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(full.size());
    flags(2 + 45) = 1;
    Eigen::VectorXd x(1), fixed(full.size() - 1);
    for (Eigen::Index k = 0, f = 0, g = 0; k < full.size(); ++k)
        (flags(k) ? x(f++) : fixed(g++)) = full(k);
    polmat<double> m({}, Eigen::VectorXd(), Eigen::VectorXd(), {&p}, x, &fixed, flags, Eigen::MatrixXd(0, 5),
                     1, false, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
    m.createMaps();
    m.stepParams = x;
    p.weightedResiduals.setConstant(42.0); // what the last recalculation left
    Eigen::VectorXd fvec(m.values());
    m(x, fvec);
    EXPECT_EQ(fvec, Eigen::VectorXd::Constant(m.values(), 42.0));
    m(x, fvec);
    EXPECT_EQ(fvec, Eigen::VectorXd::Constant(m.values(), 42.0));
}

// A pattern whose best fit lies beyond what the powder panel's boxes (and the sample-file reader) keep: the
// refinement reaches it, the result and the pattern hold the range's end, and the log says so. The data
// are the forward model's at the true value, with the CsCl phase of the test above.
TEST(RefinementPowder, ValuesBeyondThePanelsRangesAreHeldAtTheirEndsWithALine)
{
    struct Case
    {
        const char* what;
        int position; // in the full vector: phase block (2), 45 per-phase slots, 5 pattern slots
        double truth, start, end;
        std::function<double(const PowderPattern&)> stored;
    };
    const std::vector<Case> cases{
        {"scale above 1e7", 2 + 45 + 4, 2.5e7, 8e6, 1e7, [](const PowderPattern& p) { return p.scale; }},
        {"Bov below -99.99", 2 + 6, -105.0, -95.0, -99.99, [](const PowderPattern& p) { return p.Bov[0]; }},
        {"Bov above 99.99", 2 + 6, 106.0, 95.0, 99.99, [](const PowderPattern& p) { return p.Bov[0]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto phase = cscl();
        PowderPattern p(20.0, 90.0, 0.05);
        neutronPattern(p, phase.get());
        Eigen::VectorXd full = Eigen::VectorXd::Zero(2 + 45 + 5);
        full(0) = full(1) = 1.0;
        for (int s = 0; s < 6; ++s)
            full(2 + s) = s < 3 ? 4.12 : 90.0;
        full(2 + 9) = 2.0; // W: peaks some 1.4 degrees wide
        full(2 + 45) = 1.5;
        full(2 + 45 + 4) = 2.0;
        Eigen::VectorXd truth = full;
        truth(c.position) = c.truth;
        // The pattern at the true values.
        int count = 0;
        {
            Eigen::VectorXd fixedAll = truth;
            polmat<double> probe({}, Eigen::VectorXd(), Eigen::VectorXd(), {&p}, Eigen::VectorXd(), &fixedAll,
                                 Eigen::VectorXi::Zero(truth.size()), Eigen::MatrixXd(0, 5), 1, false, false,
                                 false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
            probe.setPatternParameters(truth, 2, count);
        }
        calculate(p);
        const int N = p.x.size();
        ASSERT_GT(N, 0);
        for (int i = 0; i < N; ++i) {
            p.sigma[i] = 0.01 * std::abs(p.yCalc[i]) + 1e-3 * std::abs(p.scale);
            p.y[i] = p.yCalc[i];
        }
        p.yVec = Eigen::Map<const Eigen::VectorXd>(p.y.constData(), N);
        p.sigmaVec = Eigen::Map<const Eigen::VectorXd>(p.sigma.constData(), N);

        Eigen::VectorXd start = full;
        start(c.position) = c.start;
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(full.size());
        flags(c.position) = 1;
        Eigen::VectorXd x(1), fixed(full.size() - 1);
        for (Eigen::Index k = 0, f = 0, g = 0; k < full.size(); ++k)
            (flags(k) ? x(f++) : fixed(g++)) = start(k);
        NullMonitor log;
        std::vector<hkl> none;
        const fitresults r = fit_mag<polmat<double>>(
            none, Eigen::VectorXd(), Eigen::VectorXd(), {&p}, x, &fixed, flags, Eigen::MatrixXd(0, 5), 1,
            false, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1), &log, 50, 0.01, nullptr);
        ASSERT_TRUE(r.values.allFinite());
        EXPECT_EQ(r.values(c.position), c.end);
        EXPECT_EQ(r.freeValues(0), c.end);
        EXPECT_EQ(c.stored(p), c.end);
        // The held line, then the run's end, which names the value where it is held.
        ASSERT_EQ(log.plain.size(), 2) << log.plain.join("").toStdString();
        EXPECT_EQ(r.end, FitEnd::HeldAtLimit);
        EXPECT_EQ(log.plain[1], r.endMessage);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("refined to (\\S+), beyond")).match(log.plain[0]);
        ASSERT_TRUE(m.hasMatch()) << log.plain[0].toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), c.truth, 1e-3 * std::abs(c.truth));
        // The end in full: "99.99999", not "100".
        EXPECT_TRUE(log.plain[0].endsWith(
            QStringLiteral("held at %1.\n").arg(QString::number(c.end, 'g', QLocale::FloatingPointShortest))))
            << log.plain[0].toStdString();

        // The curve and chi-squared the run gives are those of the held values, not of the last step (at the
        // truth, where chi-squared is 0): a pattern of its own at the held values, and the sum over it.
        PowderPattern held(20.0, 90.0, 0.05);
        neutronPattern(held, phase.get());
        {
            Eigen::VectorXd fixedAll = r.values;
            polmat<double> probe({}, Eigen::VectorXd(), Eigen::VectorXd(), {&held}, Eigen::VectorXd(), &fixedAll,
                                 Eigen::VectorXi::Zero(r.values.size()), Eigen::MatrixXd(0, 5), 1, false, false,
                                 false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
            int points = 0;
            probe.setPatternParameters(r.values, 2, points);
        }
        calculate(held);
        ASSERT_EQ(held.yCalc.size(), N);
        ASSERT_EQ(r.ycal.size(), N);
        double chi2 = 0.0;
        for (int i = 0; i < N; ++i) {
            EXPECT_NEAR(r.ycal(i), held.yCalc[i], 1e-9 * (std::abs(held.yCalc[i]) + 1.0)) << i;
            const double d = (p.y[i] - held.yCalc[i]) / p.sigma[i];
            chi2 += p.weight * p.powderWeight * d * d;
        }
        EXPECT_GT(chi2, 1.0); // the hold moved the curve off the data
        EXPECT_NEAR(r.chi2, chi2, 1e-9 * chi2);
        EXPECT_NEAR(r.reducedChi2, chi2 / (N - 1), 1e-9 * chi2);
    }
}
