// Powder refinements whose reflection list must change on the way, and starts whose peaks lie several
// widths off: patterns summed by cctbx or by a direct sum (data/make_refit_patterns.py, every reflection of
// the structure wherever its centre lies, Gaussian peaks of known width, Poisson noise) refined through the
// run the Fit button makes. The fit ends at the truth only if it lists the reflections the refined cell
// brings into the range and those centred just past its end whose tails lie in the data.
#include "fit/fit_run.h"
#include "model/powderpattern_slots.h"
#include "tests/fit/support/refit_pattern.h"

#include <functional>

#include <gtest/gtest.h>

using namespace refit;

namespace {

// The run the Fit button makes, written back into the phase and pattern; the list then made at the
// refined values, as the pattern window shows it. `at` is the first phase parameter's place.
void refineAndWriteBack(MagMode& phase, PowderPattern& p, fitresults& r, int& at)
{
    fitrun::Input in;
    in.phases = {&phase};
    in.patterns = {&p};
    in.weights = {0, 0, 1};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    QuietMonitor log;
    r = fitrun::execute(*run, &log);
    ASSERT_TRUE(fitrun::goodResult(r));
    ASSERT_TRUE(fitrun::writeBack(*run, r, {&phase}, {&p}, &why)) << why.toStdString();
    at = run->phaseParameters;
    p.updateReflections();
    p.calcReflections();
}

// A reflection centred within absolute + relative · edge of each edge position.
void expectListedAt(const PowderPattern& p, const std::vector<double>& edges, double absolute, double relative)
{
    for (double edge : edges) {
        bool listed = false;
        for (const PowderPattern::Reflection& refl : p.nuclearReflections[0])
            listed = listed || std::fabs(refl.position - edge) < absolute + relative * edge;
        EXPECT_TRUE(listed) << "no reflection at " << edge;
    }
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

        fitresults r;
        int at = 0;
        ASSERT_NO_FATAL_FAILURE(refineAndWriteBack(*phase, *p, r, at));
        EXPECT_NEAR(p->a[0], s.cell[0], 2 * r.errors(at));
        EXPECT_NEAR(p->b[0], s.cell[1], 2 * r.errors(at + (p->b[0] == p->a[0] ? 0 : 1)));
        EXPECT_NEAR(p->c[0], s.cell[2], 2 * r.errors(at + (p->c[0] == p->a[0] ? 0 : 2)));
        EXPECT_NEAR(p->scale, s.scale, 3 * r.errors(at + 45 + 4));
        // About 2000 to 3000 points: chi² per degree of freedom within a few of its spreads of 1.
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);

        // The refined pattern lists the reflections at the end of the range.
        expectListedAt(*p, s.edges, 0.01, 0.0);
    }
}

// The list taken from candidates made with a margin changes nothing in a refinement: from 0.5 % low (the
// cell carries the last reflections near 150° in) and from mixed offsets, the values, esds and χ², and the
// list at the refined cell, equal those of the same refinement with the list walked in full at every step.
TEST(FitRunReflectionList, AListWithAMarginRefinesAsAListWalkedInFullAtEveryStep)
{
    const SyntheticPattern s = readPattern(QStringLiteral("refit_lamno3.txt"));
    ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
    const double starts[2][3] = {{0.995, 0.995, 0.995}, {1.004, 0.995, 0.997}};
    for (const double* offsets : starts) {
        SCOPED_TRACE(std::to_string(offsets[0]) + " " + std::to_string(offsets[1]) + " " + std::to_string(offsets[2]));
        const double start[3] = {s.cell[0] * offsets[0], s.cell[1] * offsets[1], s.cell[2] * offsets[2]};
        fitresults results[2];
        std::vector<PowderPattern::Reflection> lists[2];
        for (int full = 0; full < 2; ++full) {
            auto phase = phaseOf(s);
            auto p = patternOf(s, phase.get(), start);
            ASSERT_NE(p, nullptr);
            p->listFromMargin = full == 0;
            int at = 0;
            ASSERT_NO_FATAL_FAILURE(refineAndWriteBack(*phase, *p, results[full], at));
            lists[full] = p->nuclearReflections[0];
        }
        ASSERT_EQ(lists[0].size(), lists[1].size());
        for (std::size_t i = 0; i < lists[1].size(); ++i) {
            EXPECT_EQ(lists[0][i].label, lists[1][i].label);
            EXPECT_NEAR(lists[0][i].position, lists[1][i].position, 1e-9);
        }
        const fitresults &margin = results[0], &full = results[1];
        EXPECT_EQ(margin.iterations, full.iterations);
        EXPECT_NEAR(margin.chi2, full.chi2, 1e-9 * full.chi2);
        ASSERT_EQ(margin.values.size(), full.values.size());
        for (Eigen::Index i = 0; i < full.values.size(); ++i) {
            EXPECT_NEAR(margin.values(i), full.values(i), 1e-9 * std::max(1.0, std::fabs(full.values(i)))) << i;
            EXPECT_NEAR(margin.errors(i), full.errors(i), 1e-6 * std::max(1e-12, std::fabs(full.errors(i)))) << i;
        }
    }
}

// On a time-of-flight bank: NaCl summed by cctbx with back-to-back exponentials convolved with a Gaussian
// (difc, zero and widths known, 3110-14060 µs), (2 8 4), (9 1 1) and (3 7 5) centred just below the first point and
// (2 0 0) just past the last. a refined from 0.4 % low and 0.3 % high ends at the truth with the reflections
// at both ends listed.
TEST(FitRunReflectionList, TimeOfFlightCellsReachTheTruthWithTheReflectionsAtBothEnds)
{
    const SyntheticPattern s = readPattern(QStringLiteral("refit_nacl_tof.txt"));
    ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
    ASSERT_TRUE(s.tof);
    ASSERT_GE(s.edges.size(), 3u);
    for (double offset : {0.996, 1.003}) {
        SCOPED_TRACE("a from " + std::to_string(offset));
        auto phase = phaseOf(s);
        const double start[3] = {s.cell[0] * offset, s.cell[1] * offset, s.cell[2] * offset};
        auto p = patternOf(s, phase.get(), start);
        ASSERT_NE(p, nullptr);
        fitresults r;
        int at = 0;
        ASSERT_NO_FATAL_FAILURE(refineAndWriteBack(*phase, *p, r, at));
        EXPECT_NEAR(p->a[0], s.cell[0], 2 * r.errors(at));
        EXPECT_NEAR(p->scale, s.scale, 3 * r.errors(at + 45 + 4));
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);

        expectListedAt(*p, s.edges, 0.0, 1e-4);
    }
}

namespace {

struct TextMonitor : QuietMonitor
{
    QString text;
    void insertPlainText(const QString& t) override { text += t; }
};

} // namespace

// Starts that put the calculated peaks several widths from the observed ones end in a false minimum of the
// peak positions; the run restarts from where the two patterns match best and reaches the truth.
TEST(FitRunPeakCapture, StartsSeveralWidthsOffRestartWhereThePeaksMatchAndReachTheTruth)
{
    struct Case
    {
        const char* name;
        const char* file;
        int own; // the pattern's own value k (1 zero, 2 difc), -1: the cell edge
        double start;
    };
    const Case cases[] = {
        {"zero from 0.8 degrees, the truth 0.05", "refit_nacl_zero.txt", 1, 0.8},
        {"zero from -0.6 degrees", "refit_nacl_zero.txt", 1, -0.6},
        {"cell edge 1.5 % large", "refit_nacl_zero.txt", -1, 5.6402 * 1.015},
        // On this bank difc 1 % off still reaches the truth by itself.
        {"time-of-flight zero from 150 us, the truth 8", "refit_nacl_tof_sharp.txt", 1, 150.0},
        {"difc 2 % large", "refit_nacl_tof_sharp.txt", 2, 5100.0},
        {"difc 2 % small", "refit_nacl_tof_sharp.txt", 2, 4900.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticPattern s = readPattern(QString::fromLatin1(c.file));
        ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
        auto phase = phaseOf(s);
        const double edge = c.own < 0 ? c.start : s.cell[0], start[3] = {edge, edge, edge};
        auto p = patternOf(s, phase.get(), start);
        ASSERT_NE(p, nullptr);
        if (c.own >= 0) {
            p->phaseFlags[0][0] = 0;
            p->patternFlags[std::size_t(c.own)] = 1;
            (c.own == 1 ? p->delta0 : p->deltaX) = c.start;
            p->initReflections();
            p->calcReflections();
            p->calcPattern();
        }
        fitrun::Input in;
        in.phases = {phase.get()};
        in.patterns = {p.get()};
        in.weights = {0, 0, 1};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        TextMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const std::string said = log.text.toStdString();
        if (!fitrun::goodResult(r)) {
            ADD_FAILURE() << fitEndText(r.end).toStdString() << "\n" << said;
            continue;
        }
        EXPECT_NE(said.find("where the peaks match"), std::string::npos) << said;
        const int at = run->phaseParameters, q = c.own < 0 ? at : at + 45 + c.own;
        const double truth = c.own < 0 ? s.cell[0] : c.own == 1 ? s.zero : s.difc;
        EXPECT_GT(r.errors(q), 0.0);
        EXPECT_NEAR(r.values(q), truth, 3 * r.errors(q)) << said;
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1) << said;
    }
}

namespace {

// The phases and patterns of a capture case, and the true values of what it refines, by name.
struct CaptureCase
{
    std::vector<std::unique_ptr<MagMode>> phases;
    std::vector<std::unique_ptr<PowderPattern>> patterns;
    std::vector<std::pair<QString, double>> truths;
};

void recalculate(PowderPattern& p)
{
    p.initReflections();
    p.calcReflections();
    p.calcPattern();
}

// One pattern of one phase at the true cell, the cell held and the pattern's own value k refined from
// `start` (deltaX, deltaY: the cos and sin 2θ terms at a constant wavelength, deltaY the d² term in time of
// flight).
bool ownValueFrom(CaptureCase& c, const char* file, int k, double start)
{
    const SyntheticPattern s = readPattern(QString::fromLatin1(file));
    if (s.x.size() < 100) return false;
    c.phases.push_back(phaseOf(s));
    c.patterns.push_back(patternOf(s, c.phases[0].get(), s.cell));
    PowderPattern& p = *c.patterns[0];
    p.phaseFlags[0][0] = 0;
    p.patternFlags[std::size_t(k)] = 1;
    (k == 1 ? p.delta0 : k == 2 ? p.deltaX : p.deltaY) = start;
    recalculate(p);
    const double truth = k == 1 ? s.zero : k == 2 ? s.deltaX : s.deltaY;
    c.truths = {{QLatin1String(powderslots::kOwnNames[k]), truth}};
    return true;
}

// The bank of refit_nacl_tof_d2.txt (t = zero + difc d + deltaY d²): deltaY refined from `d2`, with difc
// from `difc` times the truth or the cell edge from `edge` times the truth.
bool timeOfFlightFrom(CaptureCase& c, double difc, double edge, double d2)
{
    const SyntheticPattern s = readPattern(QStringLiteral("refit_nacl_tof_d2.txt"));
    if (s.x.size() < 100 || !s.tof) return false;
    c.phases.push_back(phaseOf(s));
    const double cell[3] = {s.cell[0] * edge, s.cell[1] * edge, s.cell[2] * edge};
    c.patterns.push_back(patternOf(s, c.phases[0].get(), cell));
    PowderPattern& p = *c.patterns[0];
    p.phaseFlags[0][0] = edge != 1.0 ? 1 : 0;
    p.patternFlags[2] = difc != 1.0 ? 1 : 0;
    p.patternFlags[3] = 1;
    p.deltaX = s.difc * difc;
    p.deltaY = d2;
    recalculate(p);
    c.truths = {{QStringLiteral("deltaY"), s.deltaY}};
    c.truths.push_back(edge != 1.0 ? std::make_pair(QStringLiteral("a"), s.cell[0])
                                   : std::make_pair(QStringLiteral("deltaX"), s.difc));
    return true;
}

// The satellites of refit_fe_satellites.txt alone (no nuclear scattering), q_z refined from `start`. With
// `nuclear`, those of refit_fe_nuclear_satellites.txt beside the iron's nuclear peaks, which sit in place
// (with `cell`, the cell edges refined from the truth too).
bool satellitesFrom(CaptureCase& c, double start, bool nuclear = false, bool cell = false)
{
    const SyntheticPattern s = readPattern(nuclear ? QStringLiteral("refit_fe_nuclear_satellites.txt")
                                                   : QStringLiteral("refit_fe_satellites.txt"));
    if (s.x.size() < 100 || s.momentLabel.isEmpty()) return false;
    c.phases.push_back(phaseOf(s));
    MagMode& phase = *c.phases[0];
    phase.shelXtype = QStringLiteral("isotropic");
    phase.propagationVector = s.k;
    phase.propagationVectorStar = {s.k};
    hkltest::addMagneticAtom(phase, hkltest::elementAtom(s.momentLabel.toStdString(), s.momentAt, 1.0, 0.0),
                             Eigen::Vector3cd::Zero());
    phase.sites[0]->momentReal = s.moment;
    phase.sites[0]->momentImag.setZero();
    phase.calcMoment(0);
    c.patterns.push_back(patternOf(s, &phase, s.cell));
    PowderPattern& p = *c.patterns[0];
    for (int k = 0; k < 3; ++k)
        p.phaseFlags[0][std::size_t(k)] = cell ? 1 : 0;
    p.nuclearContribution[0] = nuclear;
    p.magneticContribution[0] = true;
    p.qx[0] = s.k.x();
    p.qy[0] = s.k.y();
    p.qz[0] = start;
    p.phaseFlags[0][25] = 1;
    recalculate(p);
    c.truths = {{QStringLiteral("qz"), s.k.z()}};
    if (cell)
        for (int k = 0; k < 3; ++k)
            c.truths.push_back({QLatin1String(powderslots::kSlotNames[k]), s.cell[k]});
    return true;
}

// NaCl and KCl in one pattern (refit_nacl_kcl.txt): both cells and KCl's fraction refined (and the zero
// with `zero`), KCl's cell started `factor` times the truth.
bool twoPhasesFrom(CaptureCase& c, double factor, bool zero = false)
{
    const SyntheticPattern s = readPattern(QStringLiteral("refit_nacl_kcl.txt"));
    if (s.x.size() < 100 || !s.second) return false;
    const SyntheticPattern& kcl = *s.second;
    c.phases.push_back(phaseOf(s));
    c.phases.push_back(phaseOf(kcl));
    c.phases[0]->volumeFraction = s.fraction;
    c.phases[1]->volumeFraction = 0.5;
    c.phases[1]->volumeFractionRefine = 1;
    c.patterns.push_back(patternOf(s, c.phases[0].get(), s.cell));
    PowderPattern& p = *c.patterns[0];
    appendPhaseEntry(p, 0);
    p.a[1] = p.b[1] = p.c[1] = kcl.cell[0] * factor;
    p.u[1] = s.U;
    p.v[1] = s.V;
    p.w[1] = s.W;
    p.phaseFlags[1][0] = 1;
    p.patternFlags[1] = zero ? 1 : 0;
    p.phases = {c.phases[0].get(), c.phases[1].get()};
    recalculate(p);
    c.truths = {{QStringLiteral("a(ph1)"), s.cell[0]},
                {QStringLiteral("a(ph2)"), kcl.cell[0]},
                {QStringLiteral("ph2vol_ph2"), kcl.fraction}};
    if (zero) c.truths.push_back({QStringLiteral("zero"), s.zero});
    return true;
}

// Two patterns of NaCl at 1.5 and 1.6 Å (refit_nacl_zero.txt, refit_nacl_zero2.txt), each one's zero
// refined from its own start, the cell held.
bool twoPatternsFrom(CaptureCase& c, double zero1, double zero2)
{
    const SyntheticPattern s1 = readPattern(QStringLiteral("refit_nacl_zero.txt")),
                           s2 = readPattern(QStringLiteral("refit_nacl_zero2.txt"));
    if (s1.x.size() < 100 || s2.x.size() < 100) return false;
    c.phases.push_back(phaseOf(s1));
    for (const SyntheticPattern* s : {&s1, &s2}) {
        c.patterns.push_back(patternOf(*s, c.phases[0].get(), s->cell));
        PowderPattern& p = *c.patterns.back();
        p.phaseFlags[0][0] = 0;
        p.patternFlags[1] = 1;
        p.delta0 = s == &s1 ? zero1 : zero2;
        recalculate(p);
    }
    c.truths = {{QStringLiteral("zero"), s1.zero}, {QStringLiteral("zero#2"), s2.zero}};
    return true;
}

} // namespace

// The other values that place peaks, started several widths off: the cos and sin 2θ terms, the d² term of
// time of flight, the q that places magnetic satellites (alone, and beside nuclear peaks in place), the
// cell of one phase of two, and the zeros of two patterns, each its own. Each run restarts where its own
// peaks match and reaches the truth.
TEST(FitRunPeakCapture, ShiftTermsSatellitesOnePhaseAndEachPatternRestartWhereTheirPeaksMatch)
{
    struct Case
    {
        const char* name;
        std::function<bool(CaptureCase&)> make;
    };
    const Case cases[] = {
        {"sin 2theta term from 1.5 degree, the truth 0.1",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_shift.txt", 3, 1.5); }},
        {"sin 2theta term from -1.2 degree",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_shift.txt", 3, -1.2); }},
        {"cos 2theta term from 3 degrees, the truth -0.08",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_shift.txt", 2, 3.0); }},
        {"cos 2theta term from 4 degrees, the truth -0.08",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_shift.txt", 2, 4.0); }},
        {"cos 2theta term from -2 degrees, the truth -0.08",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_shift.txt", 2, -2.0); }},
        {"time-of-flight d^2 term from 80 us/A^2, the truth 0",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_tof_sharp.txt", 3, 80.0); }},
        {"time-of-flight d^2 term from 150 us/A^2, the truth 0",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_tof_sharp.txt", 3, 150.0); }},
        {"time-of-flight d^2 term from -80 us/A^2, the truth 0",
         [](CaptureCase& c) { return ownValueFrom(c, "refit_nacl_tof_sharp.txt", 3, -80.0); }},
        {"time of flight: difc 2 % large, the d^2 term from 60 against 4 us/A^2",
         [](CaptureCase& c) { return timeOfFlightFrom(c, 1.02, 1.0, 60.0); }},
        {"time of flight: the cell edge 3 % small, the d^2 term from 20",
         [](CaptureCase& c) { return timeOfFlightFrom(c, 1.0, 0.97, 20.0); }},
        {"q_z of the satellites from 0.36, the truth 0.3",
         [](CaptureCase& c) { return satellitesFrom(c, 0.36); }},
        {"q_z of the satellites from 0.25", [](CaptureCase& c) { return satellitesFrom(c, 0.25); }},
        {"q_z of satellites beside nuclear peaks in place from 0.36, the truth 0.3",
         [](CaptureCase& c) { return satellitesFrom(c, 0.36, true); }},
        {"q_z of satellites beside nuclear peaks from 0.25",
         [](CaptureCase& c) { return satellitesFrom(c, 0.25, true); }},
        {"q_z of satellites beside nuclear peaks from 0.36, the cell refined from the truth",
         [](CaptureCase& c) { return satellitesFrom(c, 0.36, true, true); }},
        {"q_z of satellites beside nuclear peaks from 0.25, the cell refined from the truth",
         [](CaptureCase& c) { return satellitesFrom(c, 0.25, true, true); }},
        {"KCl's cell 2 % large beside NaCl in place", [](CaptureCase& c) { return twoPhasesFrom(c, 1.02); }},
        {"KCl's cell 1.5 % small", [](CaptureCase& c) { return twoPhasesFrom(c, 0.985); }},
        {"KCl's cell 1.5 % large, the zero refined too",
         [](CaptureCase& c) { return twoPhasesFrom(c, 1.015, true); }},
        {"two patterns, zeros from 1.0 and -1.2 against 0.05 and -0.08",
         [](CaptureCase& c) { return twoPatternsFrom(c, 1.0, -1.2); }},
        {"two patterns, the first in place, the second's zero from 0.9",
         [](CaptureCase& c) { return twoPatternsFrom(c, 0.05, 0.9); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CaptureCase c;
        ASSERT_TRUE(row.make(c)) << "reference pattern missing or damaged";
        fitrun::Input in;
        for (const auto& ph : c.phases)
            in.phases.push_back(ph.get());
        for (const auto& p : c.patterns)
            in.patterns.push_back(p.get());
        in.weights = {0, 0, 1};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        TextMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const std::string said = log.text.toStdString();
        if (!fitrun::goodResult(r) || (r.end != FitEnd::Converged && r.end != FitEnd::IterationLimit)) {
            ADD_FAILURE() << fitEndText(r.end).toStdString() << "\n" << said;
            continue;
        }
        EXPECT_NE(said.find("where the peaks match"), std::string::npos) << said;
        for (const auto& truth : c.truths) {
            // "zero#2": the second value of that name (the second pattern's)
            const QStringList nameAndCount = truth.first.split(QLatin1Char('#'));
            int q = -1;
            for (int n = 0; n < (nameAndCount.size() > 1 ? nameAndCount[1].toInt() : 1); ++n)
                q = run->names.indexOf(nameAndCount[0], q + 1);
            ASSERT_GE(q, 0) << truth.first.toStdString();
            EXPECT_GT(r.errors(q), 0.0) << truth.first.toStdString();
            EXPECT_NEAR(r.values(q), truth.second, 3 * r.errors(q)) << truth.first.toStdString() << "\n"
                                                                    << said;
        }
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1) << said;
    }
}
