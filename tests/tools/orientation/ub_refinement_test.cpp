/*
 * Tests the least-squares refinement of cell and orientation on peaks whose true answer is known.
 * A chosen UB gives exact setting angles through hkl0, noise may be added, and the angles go into
 * a Problem together with a start vector, flags and a crystal system. The refined values must
 * return to the known cell and orientation, and the reported errors must agree with the scatter
 * over repeated noise draws. Other tests cover angle branches, undetermined parameters, full-turn
 * differences and input that is refused. In the nine-element vectors, 0 to 2 are the cell lengths,
 * 3 to 5 the cell angles and 6 to 8 the orientation.
 */
#include "tools/orientation/ub_refinement.h"

#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <random>

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Eigen::Vector4d;
using Eigen::VectorXd;
using Eigen::VectorXi;

namespace {

// Diffractometers of the four geometries, with their senses, side and axes.
struct Rig
{
    const char* label;
    const char* geometry;
    // The rows of kRigs fill these members by position, so a change of order here has to be made
    // there too.
    int th, om, ch, ph, nu, LR, cq;
    const char* axes;

    Instrument instrument() const
    {
        Instrument in("custom");
        in.scattGeom = geometry;
        in.LR = LR;
        in.chiQuadrant = cq;
        in.thetasense = th;
        in.omegasense = om;
        in.chisense = ch;
        in.phisense = ph;
        in.nusense = nu;
        in.thmin = in.ommin = in.chmin = in.phmin = in.numin = -400;
        in.thmax = in.ommax = in.chmax = in.phmax = in.numax = 400;
        // The string must hold three words with single spaces between them, because the entries 0
        // to 2 are read without a check.
        const QStringList a = QString(axes).split(' ');
        in.x = a[0];
        in.y = a[1];
        in.z = a[2];
        // These calls come after the fields are assigned; a new field belongs above them.
        in.setZeros();
        in.setLimits();
        in.setTrans();
        return in;
    }
};

// Tests pick entries 0 and 2 by position, as a plain four-circle (four angles a peak) and a
// normal-beam instrument (three), so add new rows at the end. The azimuth test selects rows by the
// geometry string "4 circle" instead.
const Rig kRigs[] = {
    {"four-circle", "4 circle", 1, 1, 1, 1, 1, 1, 0, "+x +y +z"},
    {"four-circle left, turned axes", "4 circle", -1, -1, -1, -1, -1, -1, 0, "-x +y -z"},
    {"normal beam CCW", "normal beam", -1, -1, -1, -1, -1, 1, 0, "+x +y +z"},
    {"cradle", "Cryocradle", -1, -1, -1, -1, -1, 1, 0, "+x +y +z"},
    {"minimum tilt", "minimum tilt", -1, -1, -1, -1, 1, -1, 0, "-x +y -z"},
    {"four-circle, detector against omega, high chi, swapped axes", "4 circle", -1, 1, -1, 1, 1, 1, 1, "+y +x -z"},
};

typedef Eigen::Matrix<double, 6, 1> Cell;

// The indices 1 0 0 only serve to create the object; B is read after the lattice is set.
Matrix3d busingLevy(const Cell& c)
{
    Hklobs r(1, 0, 0);
    r.set_lattice(c(0), c(1), c(2), c(3), c(4), c(5));
    return r.B;
}

// Two turns about skew axes give a general orientation, so no cell axis lines up with an
// instrument axis and hides an error.
const Matrix3d kU = Random(Vector3d(1, 2, 3), 37.0) * Random(Vector3d(-2, 1, 0.5), 71.0);

// The order matters: the first two peaks taken from this list set the start orientation, so they
// must not be parallel. The azimuth test also walks through it in step with its own table of 14
// values.
const Vector3d kIndices[] = {{1, 0, 0}, {0, 1, 1}, {0, 2, 1},  {-1, 1, 2}, {2, -1, 1}, {1, 1, -2}, {0, 0, 2},
                             {-2, -1, -1}, {1, 2, 0}, {2, 0, 1}, {-1, 2, -1}, {1, -1, 2}, {2, 1, 1}, {0, 2, -2}};

// Peaks of a cell in orientation kU as the instrument measures them (angles from hkl0), each angle with
// Gaussian noise of the given width; unreachable reflections are left out.
ubrefinement::Problem synthetic(const Instrument& in, const Cell& cell, double noise, std::mt19937& random,
                                int peaks = 14)
{
    const Matrix3d UB = kU * busingLevy(cell);
    std::normal_distribution<double> gauss(0.0, noise);
    ubrefinement::Problem p;
    const int n = ubrefinement::anglesPerPeak(in);
    for (const Vector3d& h : kIndices) {
        // The limit counts accepted peaks, so reflections skipped as unreachable do not use it up.
        if (int(p.peaks.size()) == peaks) break;
        Hklobs r(h.x(), h.y(), h.z());
        r.instrument = in;
        r.lambda = 1.2;
        r.UB = UB;
        const VectorXd a = r.hkl0();
        // An unreachable reflection shows as angles that are all exactly zero or not finite; kept,
        // it would enter the fit as a false observation.
        if (a.isZero(0.0) || !a.allFinite()) continue; // a cradle cannot tilt to every reflection
        Vector4d typed = Vector4d::Zero();
        // With zero noise the generator is not touched and the angles stay exact. For three-angle
        // instruments the fourth element keeps its zero.
        for (int k = 0; k < n; ++k)
            typed(k) = a(k) + (noise > 0.0 ? gauss(random) : 0.0);
        // The measured peak is a new object without UB, so the true orientation enters the problem
        // only through the angles.
        Hklobs peak(h.x(), h.y(), h.z());
        peak.instrument = in;
        peak.lambda = 1.2;
        if (n == 3)
            peak.set_angles(typed(0), typed(1), typed(2));
        else
            peak.set_angles(typed(0), typed(1), typed(2), typed(3));
        // Both vectors grow together: observed[i] holds the angles of peaks[i], and code that
        // removes one entry must remove the other.
        p.peaks.push_back(peak);
        p.observed.push_back(typed);
    }
    return p;
}

// Needs at least two peaks. The orientation part of the start comes from the first two peaks and
// the given cell, so a wrong cell or noisy angles also give a slightly wrong start orientation.
void startFrom(ubrefinement::Problem& p, const Cell& cell, const VectorXi& flags, const QString& system = QString())
{
    p.start = ubrefinement::startVector(cell, p.peaks[0], p.peaks[1]);
    p.flags = flags;
    p.crystalSystem = system;
}

// Expects exactly nine values: a shorter list leaves the last elements uninitialised and a longer
// one writes past the end. A 1 marks a refined parameter, a 0 one that is held or tied.
VectorXi flagsOf(std::initializer_list<int> f)
{
    VectorXi v(9);
    int i = 0;
    for (int x : f)
        v(i++) = x;
    return v;
}

const Cell kTriclinic = (Cell() << 5.1, 6.3, 7.7, 82.0, 97.0, 111.0).finished();

} // namespace

TEST(UBRefinement, WrapsIntoTheHalfOpenCircle)
{
    // The range excludes -180 and includes 180, so -180 becomes 180 and 540 - 360 = 180 stays. The
    // last input is the difference 359.8 of two angles only 0.2 degrees apart, which wraps to
    // -0.2.
    const struct
    {
        double in, out;
    } cases[] = {{0, 0}, {179.9, 179.9}, {180, 180}, {-180, 180}, {-179.9, -179.9}, {359.8, -0.2}, {-359.8, 0.2},
                 {540, 180}, {179.9 - (-179.9), -0.2}};
    for (const auto& c : cases)
        EXPECT_NEAR(ubrefinement::wrapDegrees(c.in), c.out, 1e-12) << c.in;
}

TEST(UBRefinement, TiesOfTheCrystalSystems)
{
    const struct
    {
        const char* system;
        // Entry i names the parameter that i follows, or -1 if it stands alone. For trigonal_R, b
        // and c follow a (index 0), and beta and gamma follow alpha (index 3).
        std::array<int, 9> tie;
    } cases[] = {
        {"triclinic", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},  {"orthorhombic", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"tetragonal", {-1, 0, -1, -1, -1, -1, -1, -1, -1}},  {"hexagonal", {-1, 0, -1, -1, -1, -1, -1, -1, -1}},
        {"trigonal_H", {-1, 0, -1, -1, -1, -1, -1, -1, -1}},  {"cubic", {-1, 0, 0, -1, -1, -1, -1, -1, -1}},
        {"trigonal_R", {-1, 0, 0, -1, 3, 3, -1, -1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ubrefinement::ties(c.system), c.tie) << c.system;
}

// Exact angles of the known orientation and cell are fitted with residual 0 from the right start.
TEST(UBRefinement, ExactAnglesAreFittedExactly)
{
    std::mt19937 random(1);
    for (const Rig& rig : kRigs) {
        ubrefinement::Problem p = synthetic(rig.instrument(), kTriclinic, 0.0, random);
        // Some instruments cannot reach every reflection. Eight peaks keep the comparison from
        // passing on a nearly empty list.
        ASSERT_GE(p.peaks.size(), 8u) << rig.label;
        startFrom(p, kTriclinic, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));
        // The result is one flat vector with n angles for each peak. For n = 4, angle 1 of peak 2
        // is element 2 * 4 + 1 = 9.
        const VectorXd calc = ubrefinement::calculatedAngles(p, p.start);
        const int n = ubrefinement::anglesPerPeak(p.peaks[0].instrument);
        for (size_t i = 0; i < p.peaks.size(); ++i)
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(ubrefinement::wrapDegrees(calc(Eigen::Index(i) * n + k) - p.observed[i](k)), 0.0, 1e-6)
                    << rig.label << " peak " << i << " angle " << k;
        Matrix3d UB;
        // Turns the start vector back into a matrix. Agreement with kU * B shows that the cell and
        // three orientation parameters lose nothing of UB.
        ASSERT_TRUE(ubrefinement::orientation(p, p.start, UB));
        EXPECT_TRUE(UB.isApprox(kU * busingLevy(kTriclinic), 1e-9)) << rig.label;
    }
}

// Noisy angles (0.01 degrees) from a known orientation and cell, refined from a wrong cell: the result
// lies within its errors of the truth, in all four geometries.
TEST(UBRefinement, SyntheticPeaksRefineBackToTheCell)
{
    // The seed repeats the generator's sequence, but std::normal_distribution may turn it into
    // different draws on another standard library, so the limits below need some margin.
    std::mt19937 random(7);
    // The lengths are off by 0.03 to 0.04 and the angles by 0.3 to 0.4 degrees, far more than the
    // noise of 0.01 degrees.
    const Cell wrong = (Cell() << 5.13, 6.27, 7.74, 82.4, 96.7, 111.3).finished();
    for (const Rig& rig : kRigs) {
        ubrefinement::Problem p = synthetic(rig.instrument(), kTriclinic, 0.01, random);
        startFrom(p, wrong, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));
        fitresults r;
        QString why;
        ASSERT_TRUE(ubrefinement::refine(p, r, &why)) << rig.label << ": " << why.toStdString();
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        for (int i = 0; i < 6; ++i) {
            // Comes first because an error of zero or NaN would make the comparison with 5 errors
            // meaningless.
            ASSERT_GT(r.errors(i), 0.0) << rig.label << " " << i;
            EXPECT_LT(std::abs(r.values(i) - kTriclinic(i)), 5.0 * r.errors(i))
                << rig.label << " parameter " << i << " = " << r.values(i) << " +- " << r.errors(i);
        }
        // 0.01 degree noise against the model's 0.1: the reduced chi-square is about 0.01
        EXPECT_GT(r.reducedChi2, 0.002) << rig.label;
        EXPECT_LT(r.reducedChi2, 0.03) << rig.label;
        EXPECT_TRUE(r.orientation.isApprox(kU * busingLevy(kTriclinic), 2e-3)) << rig.label << "\n" << r.orientation;
        EXPECT_EQ(r.freeFlags, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));
    }
}

// Tied crystal systems refine back too, in every geometry: the tied values follow their leader exactly, and
// the leaders land within their errors of the truth.
TEST(UBRefinement, TiedSystemsRefineBackInEveryGeometry)
{
    const struct
    {
        const char* system;
        Cell cell;
        // Only the leaders are flagged 1. Followers carry 0 like held parameters, and the tie
        // table tells the two apart.
        std::initializer_list<int> flags;
    } systems[] = {
        {"tetragonal", (Cell() << 5.2, 5.2, 7.7, 90, 90, 90).finished(), {1, 0, 1, 0, 0, 0, 1, 1, 1}},
        {"hexagonal", (Cell() << 4.9, 4.9, 6.3, 90, 90, 120).finished(), {1, 0, 1, 0, 0, 0, 1, 1, 1}},
        {"trigonal_R", (Cell() << 5.4, 5.4, 5.4, 62, 62, 62).finished(), {1, 0, 0, 1, 0, 0, 1, 1, 1}},
        {"cubic", (Cell() << 5.2, 5.2, 5.2, 90, 90, 90).finished(), {1, 0, 0, 0, 0, 0, 1, 1, 1}},
    };
    std::mt19937 random(17);
    for (const Rig& rig : kRigs) {
        for (const auto& c : systems) {
            ubrefinement::Problem p = synthetic(rig.instrument(), c.cell, 0.01, random);
            ASSERT_GE(p.peaks.size(), 8u) << rig.label << " " << c.system;
            Cell start = c.cell;
            // Only the leader is moved, so a tetragonal start has a = 5.23 beside b = 5.2. The
            // refinement itself has to bring the followers into line.
            start(0) += 0.03;
            if (QString(c.system) == "trigonal_R") start(3) += 0.4;
            startFrom(p, start, flagsOf(c.flags), c.system);
            fitresults r;
            QString why;
            ASSERT_TRUE(ubrefinement::refine(p, r, &why)) << rig.label << " " << c.system << ": " << why.toStdString();
            const std::array<int, 9> tie = ubrefinement::ties(c.system);
            for (int i = 0; i < 6; ++i) {
                // Three kinds of parameter are told apart: followers equal their leader to the
                // last bit in value and error, free ones lie within 5 errors of the truth, and
                // held ones keep the start value, which is also the true one because only elements
                // 0 and 3 were moved.
                if (tie[size_t(i)] >= 0) {
                    EXPECT_EQ(r.values(i), r.values(tie[size_t(i)])) << rig.label << " " << c.system << " " << i;
                    EXPECT_EQ(r.errors(i), r.errors(tie[size_t(i)]));
                } else if (p.flags(i) == 1) {
                    ASSERT_GT(r.errors(i), 0.0) << rig.label << " " << c.system << " " << i;
                    EXPECT_LT(std::abs(r.values(i) - c.cell(i)), 5.0 * r.errors(i))
                        << rig.label << " " << c.system << " parameter " << i << " = " << r.values(i) << " +- "
                        << r.errors(i);
                } else {
                    EXPECT_EQ(r.values(i), c.cell(i)) << rig.label << " " << c.system << " " << i;
                }
            }
            EXPECT_TRUE(r.orientation.isApprox(kU * busingLevy(c.cell), 2e-3)) << rig.label << " " << c.system;
        }
    }
}

// The calculated angles of every peak stay on the branch it was measured on: an instrument whose limits
// would send hkl0 to the Friedel mate or the other chi quadrant does not switch the copies the model
// evaluates.
TEST(UBRefinement, CalculatedAnglesKeepThePeaksBranch)
{
    std::mt19937 random(19);
    Instrument in = kRigs[0].instrument();
    const ubrefinement::Problem wide = synthetic(in, kTriclinic, 0.0, random);
    // The observed angles were made with wide limits and stay as they are; only the instrument of
    // the peaks changes below.
    ubrefinement::Problem p = wide;
    // phi limits that every peak violates: each blind action would start a trial
    in.phmin = 170.0;
    in.phmax = 171.0;
    in.blindaction = 3;
    in.setLimits();
    // The model is given the problem and not the local instrument, so the new limits have to be
    // stored in every peak.
    for (Hklobs& peak : p.peaks)
        peak.instrument = in;
    startFrom(p, kTriclinic, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));
    const VectorXd calc = ubrefinement::calculatedAngles(p, p.start);
    ASSERT_EQ(calc.size(), Eigen::Index(4 * p.peaks.size()));
    for (size_t i = 0; i < p.peaks.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(ubrefinement::wrapDegrees(calc(Eigen::Index(4 * i + k)) - p.observed[i](k)), 0.0, 1e-6)
                << "peak " << i << " angle " << k;
}

// Peaks that leave a refined parameter free to move (all in the a*-b* plane of an orthorhombic cell, c
// refined) give a result with that error not given, and say so.
TEST(UBRefinement, UndeterminedErrorsAreReported)
{
    // For h k 0 reflections of an orthorhombic cell the length of the scattering vector depends on
    // h/a and k/b alone. A change of c then alters no angle, and the data hold nothing about it.
    std::mt19937 random(23);
    const Cell cell = (Cell() << 5.1, 6.3, 7.7, 90, 90, 90).finished();
    const Matrix3d UB = kU * busingLevy(cell);
    const Instrument in = kRigs[0].instrument();
    ubrefinement::Problem p;
    for (const Vector3d& h : {Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 1, 0), Vector3d(2, -1, 0),
                              Vector3d(1, 2, 0), Vector3d(-2, 1, 0)}) {
        Hklobs r(h.x(), h.y(), h.z());
        r.instrument = in;
        r.lambda = 1.2;
        r.UB = UB;
        const VectorXd a = r.hkl0();
        Hklobs peak(h.x(), h.y(), h.z());
        peak.instrument = in;
        peak.lambda = 1.2;
        peak.set_angles(a(0), a(1), a(2), a(3));
        p.peaks.push_back(peak);
        p.observed.push_back(Vector4d(a(0), a(1), a(2), a(3)));
    }
    startFrom(p, cell, flagsOf({1, 1, 1, 0, 0, 0, 1, 1, 1}), "orthorhombic");
    fitresults r;
    QString why;
    // Here refine succeeds and still fills the text, so a caller has to read it after a success
    // too.
    ASSERT_TRUE(ubrefinement::refine(p, r, &why));
    EXPECT_TRUE(why.contains("do not determine")) << why.toStdString();
    // An undetermined error is reported as a number that is not finite; code that shows or
    // compares errors must expect this. The lengths a and b still come out right from the same
    // exact angles.
    EXPECT_FALSE(std::isfinite(r.errors(2))) << r.errors.transpose();
    EXPECT_NEAR(r.values(0), 5.1, 1e-6);
    EXPECT_NEAR(r.values(1), 6.3, 1e-6);
}

// The errors are the scatter of the results over many noisy data sets, also with tied lengths (where an
// error that ignored the tie would come out up to twice too large).
TEST(UBRefinement, ErrorsMatchTheMonteCarloScatter)
{
    const struct
    {
        const char* system;
        Cell cell;
        std::initializer_list<int> flags;
        int parameter; // whose scatter is compared
    } cases[] = {
        {"triclinic", kTriclinic, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"tetragonal", (Cell() << 5.2, 5.2, 7.7, 90, 90, 90).finished(), {1, 0, 1, 0, 0, 0, 1, 1, 1}, 0},
        {"cubic", (Cell() << 5.2, 5.2, 5.2, 90, 90, 90).finished(), {1, 0, 0, 0, 0, 0, 1, 1, 1}, 0},
    };
    const Instrument in = kRigs[0].instrument();
    for (const auto& c : cases) {
        // Each case starts from the same seed, so adding or reordering cases does not change the
        // draws of the others.
        std::mt19937 random(11);
        const int runs = 60;
        double sum = 0.0, sum2 = 0.0, meanError = 0.0;
        for (int run = 0; run < runs; ++run) {
            // The noise is 0.02 degrees against the model's 0.1. Errors taken straight from the
            // model's width would be about five times too large, so they match the scatter only if
            // the actual misfit scales them.
            ubrefinement::Problem p = synthetic(in, c.cell, 0.02, random, 10);
            Cell start = c.cell;
            start(0) += 0.01;
            startFrom(p, start, flagsOf(c.flags), c.system);
            fitresults r;
            ASSERT_TRUE(ubrefinement::refine(p, r)) << c.system;
            const double v = r.values(c.parameter);
            sum += v;
            sum2 += v * v;
            meanError += r.errors(c.parameter) / runs;
            if (QString(c.system) != "triclinic") {
                EXPECT_EQ(r.values(1), r.values(0));
                EXPECT_EQ(r.errors(1), r.errors(0));
            }
            if (QString(c.system) == "cubic") {
                EXPECT_EQ(r.values(2), r.values(0));
            }
        }
        // The scatter is the square root of the mean square minus the squared mean. The mean of 60
        // runs is uncertain by scatter / sqrt(60), so the next check allows about 0.52 of one
        // scatter.
        const double mean = sum / runs, scatter = std::sqrt(sum2 / runs - mean * mean);
        EXPECT_NEAR(mean, c.cell(c.parameter), 4.0 * scatter / std::sqrt(double(runs))) << c.system;
        // 60 runs fix the scatter to about 10 %
        EXPECT_GT(meanError / scatter, 0.7) << c.system << ": error " << meanError << ", scatter " << scatter;
        EXPECT_LT(meanError / scatter, 1.4) << c.system << ": error " << meanError << ", scatter " << scatter;
    }
}

// Four-circle peaks centred away from the bisecting setting, each at its own azimuth up to ±40 degrees:
// the angles come from the instrument model at that azimuth and are checked to diffract there (the indices
// and azimuth read back from them), then refine back to the cell within their errors, with errors that
// match the scatter over noise draws.
TEST(UBRefinement, PeaksAtTheirOwnAzimuthRefineBack)
{
    const double azimuths[] = {-40, 25, 0, -15, 40, 10, -30, 35, -5, 20, -40, 30, 15, -25};
    // Generates the peaks like synthetic, but with an azimuth for each reflection and without
    // skipping. It uses EXPECT because ASSERT can only leave a function that returns nothing, and
    // this one returns the problem.
    const auto measuredAtAzimuth = [&](const Instrument& in, const Cell& cell, double noise, std::mt19937& random) {
        const Matrix3d UB = kU * busingLevy(cell);
        std::normal_distribution<double> gauss(0.0, noise);
        ubrefinement::Problem p;
        int i = 0;
        for (const Vector3d& h : kIndices) {
            Hklobs r(h.x(), h.y(), h.z());
            r.instrument = in;
            r.lambda = 1.2;
            r.UB = UB;
            r.hklCalc = h;
            // The index advances once for every reflection, so the table needs at least as many
            // entries as kIndices.
            r.psi = azimuths[i++];
            const VectorXd a = r.hkl0();
            EXPECT_FALSE(a.isZero(0.0));
            // Reads the angles back as three indices and, as the fourth element, the azimuth. This
            // shows that the generated setting really belongs to h before noise is added, so a
            // failed fit cannot be blamed on the data.
            const Vector4d back = r.anglesToQ(a(0), a(1), a(2), a(3));
            EXPECT_LT((back.head<3>() - h).norm(), 1e-5) << h.transpose();
            EXPECT_NEAR(back(3), r.psi, 1e-3) << h.transpose();
            Vector4d typed;
            for (int k = 0; k < 4; ++k)
                typed(k) = a(k) + gauss(random);
            Hklobs peak(h.x(), h.y(), h.z());
            peak.instrument = in;
            peak.lambda = 1.2;
            peak.set_angles(typed(0), typed(1), typed(2), typed(3));
            p.peaks.push_back(peak);
            p.observed.push_back(typed);
        }
        return p;
    };
    const Cell cubic = (Cell() << 4.2, 4.2, 4.2, 90, 90, 90).finished();
    const struct
    {
        const char* system;
        Cell cell;
        std::initializer_list<int> flags;
    } cases[] = {
        {"triclinic", kTriclinic, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"cubic", cubic, {1, 0, 0, 0, 0, 0, 1, 1, 1}},
    };
    for (const Rig& rig : kRigs) {
        if (QString(rig.geometry) != "4 circle") continue;
        for (const auto& c : cases) {
            // Every rig and cell starts the same random sequence again, so a result does not
            // depend on the cases run before it.
            std::mt19937 random(29);
            const int runs = 40;
            double sum = 0.0, sum2 = 0.0, meanError = 0.0, meanChi2 = 0.0;
            for (int run = 0; run < runs; ++run) {
                ubrefinement::Problem p = measuredAtAzimuth(rig.instrument(), c.cell, 0.01, random);
                Cell start = c.cell;
                start(0) += 0.02;
                startFrom(p, start, flagsOf(c.flags), c.system);
                fitresults r;
                QString why;
                ASSERT_TRUE(ubrefinement::refine(p, r, &why)) << rig.label << " " << c.system << why.toStdString();
                for (int k = 0; k < 6; ++k) {
                    // For the cubic cell this leaves only a; b and c follow it and the angles are
                    // held with error 0.
                    if (p.flags(k) != 1) continue;
                    EXPECT_LT(std::abs(r.values(k) - c.cell(k)), 4.0 * r.errors(k))
                        << rig.label << " " << c.system << " parameter " << k << " = " << r.values(k) << " +- "
                        << r.errors(k);
                }
                EXPECT_TRUE(r.orientation.isApprox(kU * busingLevy(c.cell), 1e-3)) << rig.label << " " << c.system;
                sum += r.values(0);
                sum2 += r.values(0) * r.values(0);
                meanError += r.errors(0) / runs;
                meanChi2 += r.reducedChi2 / runs;
            }
            const double mean = sum / runs, scatter = std::sqrt(sum2 / runs - mean * mean);
            EXPECT_NEAR(mean, c.cell(0), 4.0 * scatter / std::sqrt(double(runs))) << rig.label << " " << c.system;
            EXPECT_GT(meanError / scatter, 0.7) << rig.label << " " << c.system << ": " << meanError << " " << scatter;
            EXPECT_LT(meanError / scatter, 1.4) << rig.label << " " << c.system << ": " << meanError << " " << scatter;
            // 0.01 degree noise on each angle against the model's 0.1, three angles a peak once the azimuth is free
            EXPECT_NEAR(meanChi2, 0.01, 0.002) << rig.label << " " << c.system;
        }
    }
}

// Two four-circle peaks (eight angles) refine the three orientation angles at a known cell.
TEST(UBRefinement, TwoPeaksRefineTheOrientation)
{
    std::mt19937 random(3);
    ubrefinement::Problem p = synthetic(kRigs[0].instrument(), kTriclinic, 0.0, random, 2);
    ASSERT_EQ(p.peaks.size(), 2u);
    startFrom(p, kTriclinic, flagsOf({0, 0, 0, 0, 0, 0, 1, 1, 1}));
    // Copied before the shift below, since p.start itself is then changed and can no longer serve
    // as the reference.
    const VectorXd truth = p.start;
    p.start.tail<3>() += Vector3d(0.4, -0.3, 0.5);
    fitresults r;
    QString why;
    ASSERT_TRUE(ubrefinement::refine(p, r, &why)) << why.toStdString();
    // At least one evaluation must be reported; the exact angles then bring chi-square down to
    // zero although the start was shifted.
    EXPECT_GT(r.nfev, 0);
    EXPECT_NEAR(r.chi2, 0.0, 1e-12);
    for (int i = 6; i < 9; ++i)
        EXPECT_NEAR(r.values(i), truth(i), 1e-6) << i;
    for (int i = 0; i < 6; ++i) {
        // Compared exactly: a held parameter must pass through unchanged, without rounding, and
        // has the error 0.
        EXPECT_EQ(r.values(i), kTriclinic(i));
        EXPECT_EQ(r.errors(i), 0.0);
    }
    EXPECT_TRUE(r.orientation.isApprox(kU * busingLevy(kTriclinic), 1e-8));
}

// Angles typed a full turn away (phi -179.9 for 180.1) are the same angles.
TEST(UBRefinement, AnglesAFullTurnApartAreTheSame)
{
    std::mt19937 random(5);
    ubrefinement::Problem p = synthetic(kRigs[0].instrument(), kTriclinic, 0.01, random, 10);
    startFrom(p, kTriclinic, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ubrefinement::Problem turned = p;
    // The first two peaks, which set the start orientation, are left alone. The sign of the turn
    // is chosen to keep the numbers within a full circle: 10 becomes -350 and -179.9 becomes
    // 180.1.
    for (size_t i = 2; i < turned.observed.size(); ++i)
        turned.observed[i](3) += turned.observed[i](3) > 0 ? -360.0 : 360.0;
    fitresults a, b;
    ASSERT_TRUE(ubrefinement::refine(p, a));
    ASSERT_TRUE(ubrefinement::refine(turned, b));
    // The added 1 makes the tolerance absolute for a small chi-square, where a purely relative one
    // would demand more digits than the arithmetic gives.
    EXPECT_NEAR(a.chi2, b.chi2, 1e-9 * (1.0 + a.chi2));
    EXPECT_TRUE(a.values.isApprox(b.values, 1e-9));
}

TEST(UBRefinement, RefusesWhatCannotBeRefined)
{
    std::mt19937 random(9);
    const Instrument fourCircle = kRigs[0].instrument(), normalBeam = kRigs[2].instrument();
    // Four peaks give 16 angles, 12 once each peak's azimuth is free, which is enough for nine
    // parameters. Most of the cases below are copies of this problem with one thing changed, so
    // each refusal has a single cause.
    ubrefinement::Problem good = synthetic(fourCircle, kTriclinic, 0.0, random, 4);
    startFrom(good, kTriclinic, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));

    ubrefinement::Problem one = good;
    one.peaks.erase(one.peaks.begin() + 1, one.peaks.end());
    // Shortened together with the peaks, so that the number of peaks is wrong and not the match
    // between the two lists.
    one.observed.resize(1);

    ubrefinement::Problem parallel = good;
    // The start vector was already computed from the valid pair, so refine has to notice the
    // parallel indices itself.
    parallel.peaks[1].hkl = 2.0 * parallel.peaks[0].hkl;

    // Two normal-beam peaks give 2 * 3 = 6 angles for nine free parameters.
    ubrefinement::Problem twoNormalBeam = synthetic(normalBeam, kTriclinic, 0.0, random, 2);
    startFrom(twoNormalBeam, kTriclinic, flagsOf({1, 1, 1, 1, 1, 1, 1, 1, 1}));

    ubrefinement::Problem nan = good;
    // Element 2 is named Peak 3 in the message, which counts from one.
    nan.observed[2](1) = std::nan("");

    ubrefinement::Problem flat = good;
    // With angles of 90, 90 and 180 degrees, a and b point in opposite directions: 1 - 0 - 0 - 1 +
    // 0 = 0 under the root of the volume formula.
    flat.start(3) = 90.0;
    flat.start(4) = 90.0;
    flat.start(5) = 180.0;

    const struct
    {
        const char* label;
        const ubrefinement::Problem* problem;
        const char* reason;
    } cases[] = {
        {"one peak", &one, "two peaks"},
        {"parallel first peaks", &parallel, "parallel"},
        {"six angles, nine parameters", &twoNormalBeam, "6 observed angles cannot determine 9"},
        {"angle not a number", &nan, "Peak 3"},
        {"flat cell", &flat, "no volume"},
    };
    for (const auto& c : cases) {
        fitresults r;
        // A preset mark that a refused refinement must not overwrite.
        r.iterations = -7;
        QString why;
        EXPECT_FALSE(ubrefinement::refine(*c.problem, r, &why)) << c.label;
        EXPECT_TRUE(why.contains(c.reason)) << c.label << ": " << why.toStdString();
        EXPECT_EQ(r.iterations, -7) << c.label; // the result is untouched
    }
    fitresults r;
    // The counterpart to the refusals: the unchanged problem does refine.
    EXPECT_TRUE(ubrefinement::refine(good, r));
}

// Fixed parameters keep their start values with error 0; nothing free evaluates once.
TEST(UBRefinement, FixedParametersKeepTheirValues)
{
    std::mt19937 random(13);
    ubrefinement::Problem p = synthetic(kRigs[0].instrument(), kTriclinic, 0.01, random, 6);
    Cell start = kTriclinic;
    // Deliberately away from the true 7.7, so a refinement that moved c in spite of its flag would
    // be noticed.
    start(2) = 7.8;
    startFrom(p, start, flagsOf({1, 1, 0, 1, 1, 1, 1, 1, 1}));
    fitresults r;
    ASSERT_TRUE(ubrefinement::refine(p, r));
    EXPECT_EQ(r.values(2), 7.8);
    EXPECT_EQ(r.errors(2), 0.0);

    // Sets a new start and clears all flags on the same noisy peaks. The call still succeeds, and
    // it reports the misfit of the start values.
    startFrom(p, kTriclinic, VectorXi::Zero(9));
    ASSERT_TRUE(ubrefinement::refine(p, r));
    EXPECT_EQ(r.end, FitEnd::NothingRefined);
    EXPECT_EQ(r.values, p.start);
    EXPECT_TRUE(r.errors.isZero(0.0));
    // six four-circle peaks: 24 angles, of which the six azimuths determine nothing
    EXPECT_NEAR(r.reducedChi2, r.chi2 / 18.0, 1e-15);
}
