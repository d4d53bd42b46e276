// Powder refinements whose reflection list must change on the way: patterns summed by cctbx
// (data/make_refit_patterns.py, every reflection of the structure wherever its centre lies, Gaussian
// peaks of known width, Poisson noise) refined from cells off the truth through the run the Fit button
// makes. The fit ends at the truth only if it lists the reflections the refined cell brings into the
// range and those centred just past its end whose tails lie in the data.
#include "fit/fit_run.h"
#include "hkl_test_helpers.h"
#include "model/fit_monitor.h"
#include "model/powderpattern.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

struct QuietMonitor : FitMonitor
{
    void insertPlainText(const QString&) override {}
    void insertHtml(const QString&) override {}
    bool stopRequested() override { return false; }
    void keepAlive() override {}
};

struct SyntheticPattern
{
    QString group;
    double cell[6] = {};
    std::vector<AtomInfo> sites;
    double lambda = 0, U = 0, V = 0, W = 0, scale = 0, background = 0;
    std::vector<double> edges; // 2θ of the reflections close to the end of the range
    QVector<double> x, y, sigma;
};

SyntheticPattern readPattern(const QString& name)
{
    SyntheticPattern s;
    QFile file(QStringLiteral(QUORVEX_FIT_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return s;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith(QLatin1Char('#'))) continue;
        auto num = [&f](int i) { return f[i].toDouble(); };
        if (f[0] == QLatin1String("group")) {
            s.group = f[1];
        } else if (f[0] == QLatin1String("cell")) {
            for (int i = 0; i < 6; ++i)
                s.cell[i] = num(i + 1);
        } else if (f[0] == QLatin1String("site")) {
            s.sites.push_back(hkltest::elementAtom(f[1].toStdString(), Eigen::Vector3d(num(2), num(3), num(4)), 1.0,
                                                   num(5)));
        } else if (f[0] == QLatin1String("wavelength")) {
            s.lambda = num(1);
        } else if (f[0] == QLatin1String("uvw")) {
            s.U = num(1);
            s.V = num(2);
            s.W = num(3);
        } else if (f[0] == QLatin1String("scale")) {
            s.scale = num(1);
        } else if (f[0] == QLatin1String("background")) {
            s.background = num(1);
        } else if (f[0] == QLatin1String("edge")) {
            s.edges.push_back(num(4));
        } else if (f.size() == 3) {
            s.x << num(0);
            s.y << num(1);
            s.sigma << num(2);
        }
    }
    return s;
}

std::unique_ptr<MagMode> phaseOf(const SyntheticPattern& s)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
    SpaceGroupSymbols sg;
    sg.getGenerators(s.group);
    phase->spaceGroup = s.group;
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = s.cell[0] == s.cell[1] && s.cell[1] == s.cell[2] ? "cubic" : "orthorhombic";
    for (const AtomInfo& site : s.sites)
        phase->sites.push_back(new AtomInfo(site));
    phase->rebuildCell = true;
    phase->volumeFraction = 1.0;
    return phase;
}

// The measured pattern with the instrument of the data, the lists made for the start cell as the window
// makes them, and a, b, c and the scale ticked (a alone where the cubic tie holds b and c).
std::unique_ptr<PowderPattern> patternOf(const SyntheticPattern& s, MagMode* phase, const double start[3])
{
    const double step = s.x[1] - s.x[0];
    auto p = std::make_unique<PowderPattern>(s.x.first(), s.x.last(), step);
    if (p->x.size() != s.x.size()) return nullptr;
    p->source = "neutron";
    p->lambda = p->lambda2 = s.lambda;
    p->ratio = 0.0;
    appendPhaseEntry(*p, 0);
    p->u[0] = s.U;
    p->v[0] = s.V;
    p->w[0] = s.W;
    p->phases = {phase};
    p->backgroundType = 0;
    p->backgroundX = {s.x.first(), s.x.last()};
    p->backgroundCounts = {s.background, s.background};
    p->y = s.y;
    p->sigma = s.sigma;
    p->yVec = Eigen::Map<const Eigen::VectorXd>(p->y.constData(), p->y.size());
    p->sigmaVec = Eigen::Map<const Eigen::VectorXd>(p->sigma.constData(), p->sigma.size());
    const bool cubic = phase->crystalSystem == QLatin1String("cubic");
    p->a[0] = start[0];
    p->b[0] = start[1];
    p->c[0] = start[2];
    for (int k = 0; k < (cubic ? 1 : 3); ++k)
        p->phaseFlags[0][k] = 1;
    p->patternFlags = {0, 0, 0, 0, 1};
    p->scale = 0.8 * s.scale;
    p->initReflections();
    p->calcReflections();
    p->calcMu();
    p->calcBackground();
    p->calcPattern();
    return p;
}

} // namespace

TEST(FitRunReflectionList, RefinedCellsReachTheTruthWithEveryReflectionThatReachesTheData)
{
    struct Case
    {
        const char* file;
        double start[3]; // relative to the true cell
    };
    const Case cases[] = {
        {"refit_lamno3.txt", {0.995, 0.995, 0.995}}, // misses the last reflections below 150°
        {"refit_lamno3.txt", {1.004, 0.995, 0.997}},
        {"refit_lamno3.txt", {1.0, 1.0, 1.0}},
        {"refit_nacl.txt", {1.0, 1.0, 1.0}}, // (0 6 2) 0.09° past the last point
        {"refit_nacl.txt", {0.9985, 0.9985, 0.9985}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.start[0]) + " " +
                     std::to_string(c.start[1]) + " " + std::to_string(c.start[2]));
        const SyntheticPattern s = readPattern(QString::fromLatin1(c.file));
        ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
        ASSERT_FALSE(s.edges.empty());
        auto phase = phaseOf(s);
        const double start[3] = {s.cell[0] * c.start[0], s.cell[1] * c.start[1], s.cell[2] * c.start[2]};
        auto p = patternOf(s, phase.get(), start);
        ASSERT_NE(p, nullptr);

        fitrun::Input in;
        in.phases = {phase.get()};
        in.patterns = {p.get()};
        in.weights = {0, 0, 1};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        QuietMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        ASSERT_TRUE(fitrun::goodResult(r));
        ASSERT_TRUE(fitrun::writeBack(*run, r, {phase.get()}, {p.get()}, &why)) << why.toStdString();
        const int at = run->phaseParameters;
        EXPECT_NEAR(p->a[0], s.cell[0], 2 * r.errors(at));
        EXPECT_NEAR(p->b[0], s.cell[1], 2 * r.errors(at + (p->b[0] == p->a[0] ? 0 : 1)));
        EXPECT_NEAR(p->c[0], s.cell[2], 2 * r.errors(at + (p->c[0] == p->a[0] ? 0 : 2)));
        EXPECT_NEAR(p->scale, s.scale, 3 * r.errors(at + 45 + 4));
        // About 2000 to 3000 points: chi² per degree of freedom within a few of its spreads of 1.
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);

        // The refined pattern lists the reflections at the end of the range.
        p->updateReflections();
        p->calcReflections();
        for (double edge : s.edges) {
            bool listed = false;
            for (const PowderPattern::Reflection& refl : p->nuclearReflections[0])
                listed = listed || std::fabs(refl.position - edge) < 0.01;
            EXPECT_TRUE(listed) << "no reflection at " << edge;
        }
    }
}
