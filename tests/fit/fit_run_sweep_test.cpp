// Every refinable value of the constant-wavelength and time-of-flight patterns, one at a time with the
// scale, on the patterns summed without the program (data/make_refit_patterns.py: cctbx structure factors,
// Gaussian, Pearson VII and back-to-back exponential peaks, March-Dollase texture, satellites summed
// directly, Poisson noise): started at 0, at each end of its box and at three times and a third of the
// truth, the run the Fit button makes reaches the truth within 3 esd with a reduced chi-squared near 1, or
// keeps nothing and names the value it could not refine. Never a kept result with an esd that is not a
// number or 0, a value outside its box, or a peak left out.
#include "fit/fit_run.h"
#include "model/powderpattern_slots.h"
#include "tests/fit/support/refit_pattern.h"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

using namespace refit;

namespace {

// Where a row starts its value.
enum class From { Zero, Low, High, Times3, Third };

// One refinable value on one pattern: its own value k (lambda, zero, difc or deltaX, deltaY, scale, the
// background points 5 and 6) or per-phase slot k, and what each start ends in (null: the truth).
struct Slot
{
    const char* file;
    bool own;
    int k;
    std::vector<std::pair<From, const char*>> starts;
};

struct Row
{
    Slot slot;
    From from;
    const char* says;
};

const char* fromName(From f)
{
    switch (f) {
    case From::Zero:
        return "0";
    case From::Low:
        return "low";
    case From::High:
        return "high";
    case From::Times3:
        return "x3";
    case From::Third:
        return "third";
    }
    return "";
}

std::string rowName(const Row& r)
{
    std::string file = r.slot.file;
    file = file.substr(6, file.size() - 10); // refit_*.txt
    const std::string name = r.slot.own ? (r.slot.k < 5 ? std::string(powderslots::kOwnNames[r.slot.k])
                                                        : "bgr" + std::to_string(r.slot.k - 4))
                                        : std::string(powderslots::kSlotNames[r.slot.k]);
    std::string out = file + "_" + name + "_from_" + fromName(r.from);
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return out;
}

// The phase and pattern of a file at its truth, nothing ticked but the scale (at 0.8 of the truth).
struct SweepData
{
    SyntheticPattern s;
    std::unique_ptr<MagMode> phase;
    std::unique_ptr<PowderPattern> pattern;
};

bool setUp(SweepData& u, const char* file)
{
    u.s = readPattern(QString::fromLatin1(file));
    const SyntheticPattern& s = u.s;
    if (s.x.size() < 100) return false;
    u.phase = phaseOf(s);
    MagMode& phase = *u.phase;
    if (!s.momentLabel.isEmpty()) { // the satellites alone, no nuclear scattering
        phase.shelXtype = QStringLiteral("isotropic");
        phase.propagationVector = s.k;
        phase.propagationVectorStar = {s.k};
        hkltest::addMagneticAtom(phase,
                                 hkltest::elementAtom(s.momentLabel.toStdString(), s.momentAt, 1.0, 0.0),
                                 Eigen::Vector3cd::Zero());
        phase.sites[0]->momentReal = s.moment;
        phase.sites[0]->momentImag.setZero();
        phase.calcMoment(0);
    }
    u.pattern = patternOf(s, &phase, s.cell);
    if (!u.pattern) return false;
    PowderPattern& p = *u.pattern;
    p.patternFlags.assign(std::size_t(5 + powderslots::backgroundSlots(p)), 0);
    p.patternFlags[4] = 1;
    for (int k = 0; k < 3; ++k)
        p.phaseFlags[0][std::size_t(k)] = 0;
    if (!s.momentLabel.isEmpty()) {
        p.nuclearContribution[0] = false;
        p.magneticContribution[0] = true;
        p.qx[0] = s.k.x();
        p.qy[0] = s.k.y();
        p.qz[0] = s.k.z();
    }
    if (s.pearson > 0) {
        p.peakFunction[0] = 6;
        p.eta[0] = s.pearson;
    }
    if (s.G1 > 0) {
        p.prefFunction[0] = 1;
        p.prefVector[0] = s.direction;
        p.P1[0] = s.G1;
        p.P2[0] = 0.0;
    }
    return true;
}

double truthOf(const SyntheticPattern& s, bool own, int k)
{
    if (own) {
        switch (k) {
        case 0:
            return s.lambda;
        case 1:
            return s.zero;
        case 2:
            return s.tof ? s.difc : s.deltaX;
        case 3:
            return s.deltaY;
        case 4:
            return s.scale;
        default:
            return s.background;
        }
    }
    switch (k) {
    case 0:
    case 1:
    case 2:
        return s.cell[k];
    case 7:
        return s.U;
    case 8:
        return s.V;
    case 9:
        return s.W;
    case 11:
        return s.pearson;
    case 15:
    case 16:
    case 17:
    case 18:
        return s.tof ? s.A[k - 15] : 0.0;
    case 21:
        return s.G1;
    case 23:
    case 24:
    case 25:
        return s.k[k - 23];
    default:
        return 0.0; // Bov (the sites' own B hold the displacements), Ig, X, Y, the magnetic increments, ext
    }
}

void setValue(PowderPattern& p, bool own, int k, double v)
{
    if (own) {
        p.patternFlags[std::size_t(k)] = 1;
        if (k == 0) p.lambda = p.lambda2 = v;
        if (k == 1) p.delta0 = v;
        if (k == 2) p.deltaX = v;
        if (k == 3) p.deltaY = v;
        if (k == 4) p.scale = v;
        if (k >= 5) p.backgroundCounts[k - 5] = v;
        return;
    }
    p.phaseFlags[0][std::size_t(k)] = 1;
    (p.*powderslots::kSlots[k])[0] = v;
    if (k == 0 && p.phases[0]->crystalSystem == QLatin1String("cubic")) p.b[0] = p.c[0] = v; // the cubic tie
}

class FitRunSweep : public ::testing::TestWithParam<Row>
{
};

TEST_P(FitRunSweep, FromZeroItsBoxsEndsAndFarOffReachesTheTruthOrSaysWhy)
{
    const Row& row = GetParam();
    SweepData u;
    ASSERT_TRUE(setUp(u, row.slot.file)) << "reference pattern missing or damaged";
    PowderPattern& p = *u.pattern;
    const bool cw = p.constantWavelength;
    const bool own = row.slot.own;
    const int k = row.slot.k;
    const settingranges::Range box =
        own ? powderslots::ownRange(k, cw)
            : powderslots::slotRange(k, cw, p.peakFunction[0], p.peakFunctionMag[0]);
    const double truth = truthOf(u.s, own, k);
    double start = 0;
    switch (row.from) {
    case From::Zero:
        start = 0;
        break;
    case From::Low:
        start = box.lo;
        break;
    case From::High:
        start = box.hi;
        break;
    case From::Times3:
        start = 3 * truth;
        break;
    case From::Third:
        start = truth / 3;
        break;
    }
    setValue(p, own, k, start);
    p.initReflections();
    p.calcReflections();
    p.calcPattern();

    fitrun::Input in;
    in.phases = {u.phase.get()};
    in.patterns = {&p};
    in.weights = {0, 0, 1};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    const QString refusal = fitrun::nothingToFit(*run); // what the Fit button refuses before it runs
    if (!refusal.isEmpty()) {
        ASSERT_NE(row.says, nullptr) << "refused: " << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QLatin1String(row.says))) << refusal.toStdString();
        return;
    }
    struct Log : FitMonitor
    {
        QString text;
        void insertPlainText(const QString& s) override { text += s; }
        void insertHtml(const QString& s) override { text += s; }
        bool stopRequested() override { return false; }
        void keepAlive() override {}
    } log;
    const fitresults r = fitrun::execute(*run, &log);
    const int q = own ? run->phaseParameters + powderslots::kPerPhase + k : run->phaseParameters + k;
    const double value = r.values.size() > q ? r.values(q) : std::nan("");
    const double esd = r.errors.size() > q ? r.errors(q) : std::nan("");
    std::ostringstream what;
    what << run->names.value(q).toStdString() << " from " << start << ": " << fitEndText(r.end).toStdString()
         << ", " << value << " +- " << esd << " (truth " << truth << "), chi2r " << r.reducedChi2
         << ", undrawn peaks " << run->patterns[0]->undefinedWidths << "\n"
         << log.text.right(1500).toStdString();
    if (row.says && QLatin1String(row.says) == QLatin1String("held")) {
        // Held at its box's end where the data lead beyond it: kept as a held end, not converged (at the end
        // of the steps, or at the iteration limit). The end message and the log say once that the value is
        // held and where; chi-squared at a held value tells of no false minimum, so no far-above line names
        // a value beside it.
        const QString name = run->names.value(q);
        EXPECT_TRUE(fitrun::goodResult(r)) << what.str();
        EXPECT_EQ(r.end, FitEnd::HeldAtLimit) << what.str();
        EXPECT_TRUE(r.heldAtLimit.contains(name)) << what.str();
        EXPECT_TRUE(value == box.lo || value == box.hi) << what.str();
        EXPECT_EQ(esd, 0.0) << what.str();
        for (const QString& text : {r.endMessage, log.text}) {
            EXPECT_EQ(text.count(QStringLiteral("%1 held at the end of its range (%1 = ").arg(name)), 1)
                << text.toStdString() << "\n"
                << what.str();
            EXPECT_FALSE(text.contains(QLatin1String("far above"))) << text.toStdString() << "\n"
                                                                    << what.str();
        }
        return;
    }
    if (row.says && QLatin1String(row.says).startsWith(QLatin1String("limit: "))) {
        // At the iteration limit with the value still moving: kept, and named as still moving.
        const QString name = QString::fromLatin1(row.says).mid(7);
        EXPECT_TRUE(fitrun::goodResult(r)) << what.str();
        EXPECT_EQ(r.end, FitEnd::IterationLimit) << what.str();
        const int at = r.endMessage.indexOf(QLatin1String("iteration limit with "));
        const int until = r.endMessage.indexOf(QLatin1String(" still moving"));
        ASSERT_TRUE(at >= 0 && until > at) << r.endMessage.toStdString() << "\n" << what.str();
        const QStringList moving = r.endMessage.mid(at + 21, until - at - 21).split(QStringLiteral(", "));
        EXPECT_TRUE(moving.contains(name)) << r.endMessage.toStdString() << "\n" << what.str();
        EXPECT_TRUE(log.text.contains(r.endMessage)) << what.str();
        return;
    }
    if (row.says && QLatin1String(row.says).startsWith(QLatin1String("far above: "))) {
        // A clean end in a false minimum: kept, converged, and the log and the result's summary say that
        // chi-squared lies far above what the uncertainties allow, naming the value.
        const QString name = QString::fromLatin1(row.says).mid(11);
        EXPECT_TRUE(fitrun::goodResult(r)) << what.str();
        EXPECT_EQ(r.end, FitEnd::Converged) << what.str();
        const QString line = QStringLiteral("false minimum of ") + name;
        for (const QString& text : {log.text, r.endMessage}) {
            EXPECT_TRUE(text.contains(QLatin1String("lies far above what the uncertainties allow")))
                << text.toStdString() << "\n"
                << what.str();
            EXPECT_TRUE(text.contains(line + QLatin1Char(',')) || text.contains(line + QLatin1Char(' ')))
                << "does not name " << name.toStdString() << "\n"
                << what.str();
        }
        return;
    }
    if (row.says && QLatin1String(row.says).startsWith(QLatin1String("alike: "))) {
        // Two minima the data cannot tell apart (G1 and 1/G1): kept, converged, and the end says so.
        const QString line = QStringLiteral("The texture %1 and its reciprocal fit the data alike")
                                 .arg(QString::fromLatin1(row.says).mid(7));
        EXPECT_TRUE(fitrun::goodResult(r)) << what.str();
        EXPECT_EQ(r.end, FitEnd::Converged) << what.str();
        EXPECT_TRUE(r.endMessage.contains(line)) << r.endMessage.toStdString() << "\n" << what.str();
        EXPECT_TRUE(log.text.contains(line)) << what.str();
        return;
    }
    if (row.says) {
        EXPECT_FALSE(fitrun::goodResult(r)) << what.str();
        EXPECT_NE(r.end, FitEnd::Converged) << what.str();
        EXPECT_TRUE(log.text.contains(QLatin1String(row.says))) << "does not name " << row.says << "\n"
                                                                << what.str();
        return;
    }
    ASSERT_TRUE(fitrun::goodResult(r)) << what.str();
    EXPECT_EQ(r.end, FitEnd::Converged) << what.str();
    EXPECT_EQ(run->patterns[0]->undefinedWidths, 0) << what.str();
    EXPECT_GT(esd, 0.0) << what.str();
    // k and -k + G give the same satellites: the truth is the nearest of them.
    double off = value - truth;
    if (!own && k >= 23 && k <= 25)
        for (double t : {truth, -truth})
            if (std::abs(value - t - std::round(value - t)) < std::abs(off))
                off = value - t - std::round(value - t);
    EXPECT_LE(std::abs(off), 3 * esd) << what.str();
    EXPECT_GE(value, box.lo) << what.str();
    EXPECT_LE(value, box.hi) << what.str();
    EXPECT_NEAR(r.reducedChi2, 1.0, 0.15) << what.str();
}

std::vector<Row> rowsOf(const std::vector<Slot>& list)
{
    std::vector<Row> rows;
    for (const Slot& s : list)
        for (const auto& st : s.starts)
            rows.push_back({s, st.first, st.second});
    return rows;
}

using Starts = std::vector<std::pair<From, const char*>>;
constexpr From Z = From::Zero, L = From::Low, H = From::High, T3 = From::Times3, D3 = From::Third;

// The pattern's own values at a constant wavelength. "far above: v": a clean end in a false minimum, kept
// with the line that names v.
const std::vector<Slot> kConstantWavelengthOwn = {
    {"refit_nacl.txt",
     true,
     0,
     {{Z, "has no wavelength"},
      {H, "lambda = 1000"},
      {T3, "far above: lambda"},
      {D3, "restarted from lambda"}}},
    {"refit_nacl_zero.txt",
     true,
     1,
     {{Z, nullptr}, {L, "restarted from zero"}, {H, "far above: zero"}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_shift.txt",
     true,
     2,
     {{Z, nullptr},
      {L, "restarted from deltaX"},
      {H, "restarted from deltaX"},
      {T3, nullptr},
      {D3, nullptr}}},
    {"refit_nacl_shift.txt",
     true,
     3,
     {{Z, nullptr},
      {L, "restarted from deltaY"},
      {H, "no uncertainty for deltaY"},
      {T3, nullptr},
      {D3, nullptr}}},
    {"refit_nacl.txt", true, 4, {{Z, nullptr}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl.txt", true, 5, {{Z, nullptr}, {L, nullptr}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
};

// Per-phase values at a constant wavelength: Gaussian peaks (cell, widths, asymmetry, B), Pearson VII (its
// exponent and the terms of it), March-Dollase texture (G1 from 3 times the truth ends near 1/G1 and is
// restarted from there; "alike: v": two minima the data cannot tell apart, kept with the line naming v). Left
// out: the overall B from 0 and its box's upper end (any value but 0 replaces the sites' own B, which no one
// B of these data equals).
const std::vector<Slot> kConstantWavelengthPhase = {
    {"refit_lamno3.txt",
     false,
     0,
     {{Z, "a, b, c = 0, 7.6946"},
      {L, "a, b, c = 0, 7.6946"},
      {H, "far above: a"},
      {T3, "far above: a"},
      {D3, "far above: a"}}},
    {"refit_lamno3.txt",
     false,
     1,
     {{Z, "a, b, c = 5.7418, 0, 5.5329"},
      {L, "a, b, c = 5.7418, 0, 5.5329"},
      {H, "restarted from b"},
      {T3, "far above: b"},
      {D3, "far above: b"}}},
    {"refit_lamno3.txt",
     false,
     2,
     {{Z, "a, b, c = 5.7418, 7.6946, 0 "},
      {L, "a, b, c = 5.7418, 7.6946, 0 "},
      {H, "held"},
      {T3, "far above: c"},
      {D3, "far above: c"}}},
    {"refit_nacl.txt", false, 6, {{L, "no uncertainty for Bov"}}},
    {"refit_lamno3.txt",
     false,
     7,
     {{Z, "U = 0,"}, {L, "U = -100"}, {H, nullptr}, {T3, nullptr}, {D3, "U = 0.0333"}}},
    {"refit_lamno3.txt",
     false,
     8,
     {{Z, nullptr}, {L, "V = -100"}, {H, nullptr}, {T3, "V = -0.6"}, {D3, nullptr}}},
    {"refit_lamno3.txt",
     false,
     9,
     {{Z, "W = 0,"}, {L, "W = -100"}, {H, nullptr}, {T3, nullptr}, {D3, "W = 0.05"}}},
    {"refit_nacl.txt", false, 10, {{Z, nullptr}, {L, "Ig = -100"}, {H, nullptr}}},
    {"refit_nacl_pearson.txt",
     false,
     11,
     {{Z, "eta would be 0"}, {L, "eta would be -1"}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_pearson.txt", false, 12, {{Z, nullptr}, {L, "X = -100"}, {H, nullptr}}},
    {"refit_nacl_pearson.txt", false, 13, {{Z, nullptr}, {L, "Y = -100"}, {H, nullptr}}},
    {"refit_nacl.txt", false, 15, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_nacl.txt", false, 16, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_nacl.txt", false, 17, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_nacl.txt", false, 18, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_nacl_texture.txt",
     false,
     21,
     {{Z, "P1 would be 0"}, {L, "P1 would be -99.99"}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_texture.txt", false, 22, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    // A fiftieth of the counts: the minima near G1 and 1/G1 lie within 2 of each other in chi-squared.
    {"refit_nacl_texture_weak.txt", false, 21, {{T3, "alike: P1"}, {D3, "alike: P1"}}},
};

// The satellites alone: k and the magnetic peaks' increments of the widths and asymmetry.
const std::vector<Slot> kMagnetic = {
    {"refit_fe_satellites.txt", false, 23, {{Z, nullptr}, {L, nullptr}, {H, "held"}}},
    // qy from 0 and its box's lower end left out: chi-squared is symmetric about qy = 0 (the satellites of
    // k and -k at qy and -qy are one set), so the noise may put the minima either side of the truth (here
    // +-0.00088, 3.6 below qy = 0 in chi-squared), and the curvature's esd there is no measure of the
    // distance to 0.
    {"refit_fe_satellites.txt", false, 24, {{H, "held"}}},
    // From 0 the satellites lie on the lattice points and qz changes nothing to first order.
    {"refit_fe_satellites.txt",
     false,
     25,
     {{Z, "no uncertainty for qz"},
      {L, "no uncertainty for qz"},
      {H, "no uncertainty for qz"},
      {T3, nullptr},
      {D3, nullptr}}},
    {"refit_fe_satellites.txt", false, 26, {{Z, nullptr}, {L, "dU = -100"}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 27, {{Z, nullptr}, {L, "dV = -100"}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 28, {{Z, nullptr}, {L, "dW = -100"}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 29, {{Z, nullptr}, {L, "IgMag = -100"}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 34, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 35, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 36, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_fe_satellites.txt", false, 37, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
};

// Time of flight with back-to-back exponentials: the bank's own values, the cell, the Gaussian's variance
// (U, V, W and eta, which adds to U), the Lorentzian terms X, Y and Ig, the rise and decay, extinction.
// Left out: the overall B from 0 and its box's upper end.
const std::vector<Slot> kTimeOfFlight = {
    {"refit_nacl_tof_sharp.txt",
     true,
     1,
     {{Z, nullptr}, {L, "zero = -999999.999"}, {H, "zero = 999999.999"}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     true,
     2,
     {{Z, "deltaX = 0,"},
      {L, "deltaX = -999999.999"},
      {H, "deltaX = 999999.999"},
      {T3, "restarted from deltaX"},
      {D3, "restarted from deltaX"}}},
    {"refit_nacl_tof_d2.txt",
     true,
     3,
     {{Z, nullptr}, {L, "deltaY = -999999.999"}, {H, "deltaY = 999999.999"}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt", true, 4, {{Z, nullptr}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     true,
     5,
     {{Z, nullptr}, {L, nullptr}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     false,
     0,
     {{Z, "a, b, c = 0, 0, 0"},
      {L, "a, b, c = 0, 0, 0"},
      {H, "a, b, c = 1000, 1000, 1000"},
      {T3, "restarted from a"},
      {D3, "far above: a"}}},
    {"refit_nacl_tof_sharp.txt", false, 6, {{L, "no uncertainty for Bov"}}},
    {"refit_nacl_tof_sharp.txt", false, 7, {{Z, nullptr}, {L, "U = -10000"}, {H, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     false,
     8,
     {{Z, "V = 0,"}, {L, "V = -10000"}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt", false, 9, {{Z, nullptr}, {L, "W = -10000"}, {H, nullptr}}},
    {"refit_nacl_tof_sharp.txt", false, 10, {{Z, nullptr}, {L, "Ig = -10000"}, {H, "held"}}},
    {"refit_nacl_tof_sharp.txt", false, 11, {{Z, nullptr}, {L, nullptr}, {H, nullptr}}},
    {"refit_nacl_tof_sharp.txt", false, 12, {{Z, nullptr}, {L, "X = -10000"}, {H, "held"}}},
    {"refit_nacl_tof_sharp.txt", false, 13, {{Z, nullptr}, {L, "Y = -10000"}, {H, nullptr}}},
    {"refit_nacl_tof_sharp.txt", false, 15, {{Z, nullptr}, {L, "A1 = -99.99"}, {H, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     false,
     16,
     {{Z, "A2 = 0,"}, {L, "A2 = -99.99"}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     false,
     17,
     {{Z, "far above: A3"}, {L, "A3 = -99.99"}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt",
     false,
     18,
     {{Z, nullptr}, {L, "A4 = -99.99"}, {H, nullptr}, {T3, nullptr}, {D3, nullptr}}},
    {"refit_nacl_tof_sharp.txt", false, 44, {{Z, nullptr}, {L, "ext would be -99.99"}, {H, nullptr}}},
};

std::string nameOf(const ::testing::TestParamInfo<Row>& info)
{
    return rowName(info.param);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ConstantWavelengthOwn, FitRunSweep,
                         ::testing::ValuesIn(rowsOf(kConstantWavelengthOwn)), nameOf);
INSTANTIATE_TEST_SUITE_P(ConstantWavelengthPhase, FitRunSweep,
                         ::testing::ValuesIn(rowsOf(kConstantWavelengthPhase)), nameOf);
INSTANTIATE_TEST_SUITE_P(Satellites, FitRunSweep, ::testing::ValuesIn(rowsOf(kMagnetic)), nameOf);
INSTANTIATE_TEST_SUITE_P(TimeOfFlight, FitRunSweep, ::testing::ValuesIn(rowsOf(kTimeOfFlight)), nameOf);

namespace {

// A ticked Bov at 0 is told once before the run: from there any step replaces the sites' own B by one
// overall B. Ticked at another value, or not ticked, nothing is said.
TEST(FitRunBov, TickedAtZeroSaysOnceThatOneOverallBReplacesTheSites)
{
    for (double start : {0.0, 0.4}) {
        for (bool ticked : {true, false}) {
            SweepData u;
            ASSERT_TRUE(setUp(u, "refit_nacl.txt")) << "reference pattern missing or damaged";
            PowderPattern& p = *u.pattern;
            p.Bov[0] = start;
            p.phaseFlags[0][6] = ticked ? 1 : 0;
            fitrun::Input in;
            in.phases = {u.phase.get()};
            in.patterns = {&p};
            in.weights = {0, 0, 1};
            QString why;
            auto run = fitrun::prepare(in, &why);
            ASSERT_NE(run, nullptr) << why.toStdString();
            const QString notes = run->notes.join(QLatin1Char('\n'));
            const bool says = notes.contains(QLatin1String("one overall B replaces the sites' B"));
            EXPECT_EQ(says, ticked && start == 0.0) << start << " " << ticked << ": " << notes.toStdString();
            EXPECT_EQ(notes.count(QLatin1String("Bov")), says ? 1 : 0) << notes.toStdString();
        }
    }
}

} // namespace
