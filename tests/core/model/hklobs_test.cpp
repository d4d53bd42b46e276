#include "model/hklobs.h"

#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Eigen::Vector4d;

namespace {

constexpr double kPi = 3.14159265358979323846;
double rad(double d) { return d * kPi / 180.0; }
double deg(double r) { return r * 180.0 / kPi; }

Instrument makeInstrument(const char* geometry, int LR = 1, int cq = 0, int senses = 1)
{
    Instrument in("custom");
    in.scattGeom = geometry;
    in.x = "+x";
    in.y = "+y";
    in.z = "+z";
    in.LR = LR;
    in.chiQuadrant = cq;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = senses;
    in.thmin = in.ommin = in.phmin = in.numin = -400;
    in.thmax = in.ommax = in.phmax = in.numax = 400;
    in.chmin = -400;
    in.chmax = 400;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

// Sense sets of real diffractometers and of plain instruments: th, om, chi, phi, nu, side, chi quadrant,
// axes.
struct Rig
{
    const char* label;
    const char* geometry;
    int th, om, ch, ph, nu, LR, cq;
    const char* axes;
    double psi;

    Instrument instrument() const
    {
        Instrument in = makeInstrument(geometry, LR, cq, 1);
        in.thetasense = th;
        in.omegasense = om;
        in.chisense = ch;
        in.phisense = ph;
        in.nusense = nu;
        const QStringList a = QString(axes).split(' ');
        in.x = a[0];
        in.y = a[1];
        in.z = a[2];
        in.setTrans();
        return in;
    }
};

const Rig kRigs[] = {
    {"plain", "4 circle", 1, 1, 1, 1, 1, 1, 0, "+x +y +z", 0},
    {"plain left", "4 circle", 1, 1, 1, 1, 1, -1, 0, "+x +y +z", 0},
    {"plain high chi", "4 circle", 1, 1, 1, 1, 1, 1, 1, "+x +y +z", 0},
    {"plain CCW left high chi", "4 circle", -1, -1, -1, -1, -1, -1, 1, "+x +y +z", 0},
    {"plain psi", "4 circle", 1, 1, 1, 1, 1, 1, 0, "+x +y +z", 35},
    {"plain left psi", "4 circle", 1, 1, 1, 1, 1, -1, 0, "+x +y +z", -35},
    {"plain high chi psi", "4 circle", 1, 1, 1, 1, 1, 1, 1, "+x +y +z", 35},
    {"right-handed high chi (Q71, Q64)", "4 circle", 1, 1, -1, 1, -1, 1, 1, "+x +y +z", 0},
    {"right-handed high chi psi", "4 circle", 1, 1, -1, 1, -1, 1, 1, "+x +y +z", 60},
    {"left, turned axes (Q58)", "4 circle", -1, -1, -1, -1, -1, -1, 0, "-x +y -z", 0},
    {"left, turned axes psi", "4 circle", -1, -1, -1, -1, -1, -1, 0, "-x +y -z", -20},
    {"normal beam", "normal beam", 1, 1, 1, 1, 1, 1, 0, "+x +y +z", 0},
    {"normal beam left", "normal beam", 1, 1, 1, 1, 1, -1, 0, "+x +y +z", 0},
    {"normal beam CCW (Q8)", "normal beam", -1, -1, -1, -1, -1, 1, 0, "+x +y +z", 0},
    {"normal beam left, turned axes (Q58)", "normal beam", -1, -1, -1, -1, -1, -1, 0, "-x +y -z", 0},
    {"cradle (Q8)", "Cryocradle", -1, -1, -1, -1, -1, 1, 0, "+x +y +z", 0},
    {"minimum tilt (Q42)", "minimum tilt", -1, -1, -1, -1, 1, -1, 0, "-x +y -z", 0},
};

// A triclinic cell and a general orientation, so that no angle is special.
struct Sample
{
    double cell[6] = {5.1, 6.3, 7.7, 82.0, 97.0, 111.0};
    Matrix3d B;
    Matrix3d U = Random(Vector3d(1, 2, 3), 37.0) * Random(Vector3d(-2, 1, 0.5), 71.0);
    Matrix3d UB;

    Sample()
    {
        Hklobs r(1, 0, 0);
        r.set_lattice(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
        B = r.B;
        UB = U * B;
    }

    // Reciprocal metric as the inverse of the direct metric: independent of the B construction.
    Matrix3d reciprocalMetric() const
    {
        const double a = cell[0], b = cell[1], c = cell[2];
        const double ca = std::cos(rad(cell[3])), cb = std::cos(rad(cell[4])), cg = std::cos(rad(cell[5]));
        Matrix3d G;
        G << a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c;
        return G.inverse();
    }

    double twoTheta(const Vector3d& h, double lambda) const
    {
        const double d = 1.0 / std::sqrt(h.dot(reciprocalMetric() * h));
        return 2.0 * deg(std::asin(lambda / (2.0 * d)));
    }

    Hklobs reflection(const Vector3d& h, const Instrument& in, double lambda = 1.2, double psi = 0.0) const
    {
        Hklobs r(h.x(), h.y(), h.z());
        r.instrument = in;
        r.lambda = lambda;
        r.UB = UB;
        r.psi = psi;
        r.set_lattice(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
        return r;
    }
};

// Every combination of the detector, omega, chi and phi senses, side and chi quadrant, the azimuth given
// (the bisecting setting and two others), for the four-circle geometries; the presets above have the
// detector and omega senses equal to the side, which hides a sign taken from the one for the other.
struct SenseSet
{
    QString label;
    Instrument instrument;
    double psi;
};

std::vector<SenseSet> everySenseSet(const char* geometry, const std::vector<double>& psis)
{
    std::vector<SenseSet> out;
    for (int bits = 0; bits < 64; ++bits) {
        const auto sense = [&](int bit) { return (bits >> bit) & 1 ? -1 : 1; };
        Instrument in = makeInstrument(geometry, sense(4), (bits >> 5) & 1, 1);
        in.thetasense = sense(0);
        in.omegasense = sense(1);
        in.chisense = sense(2);
        in.phisense = sense(3);
        for (double psi : psis)
            out.push_back({QString("%1 th %2 om %3 chi %4 phi %5 LR %6 cq %7 psi %8")
                               .arg(geometry)
                               .arg(in.thetasense)
                               .arg(in.omegasense)
                               .arg(in.chisense)
                               .arg(in.phisense)
                               .arg(in.LR)
                               .arg(in.chiQuadrant)
                               .arg(psi),
                           in, psi});
    }
    return out;
}

const Vector3d kIndices[] = {{1, 0, 0}, {0, 2, 1}, {-1, 1, 2}, {2, -1, 1}, {1, 1, -3}, {0, 0, 2}, {-2, -1, -1}};

} // namespace

TEST(Hklobs, Constructed)
{
    const Hklobs r(1, 2, 3);
    EXPECT_EQ(r.hkl, Vector3d(1, 2, 3));
    EXPECT_EQ(r.hklCalc, Vector3d(1, 2, 3));
    EXPECT_EQ(r.instrument.name, "Q8");
    EXPECT_EQ(r.psi, 0.0);
    EXPECT_EQ(r.lattice.size(), 0);
    EXPECT_EQ(r.alternatives.rows(), 0);
    EXPECT_TRUE(r.alternativeNames.isEmpty());
    EXPECT_TRUE(r.omegaTweakAllowed && r.friedelUndoPending && r.highChiUndoPending &&
                r.friedelHighChiUndoPending);
    EXPECT_FALSE(r.omegaTweakDone || r.friedelTried || r.highChiTried || r.friedelHighChiTried);
}

TEST(Hklobs, BusingLevyMatrixGivesTheReciprocalMetric)
{
    const Sample s;
    EXPECT_TRUE((s.B.transpose() * s.B).isApprox(s.reciprocalMetric(), 1e-12));
    EXPECT_EQ(s.B(1, 0), 0.0);
    EXPECT_EQ(s.B(2, 0), 0.0);
    EXPECT_EQ(s.B(2, 1), 0.0);
    EXPECT_NEAR(s.B(2, 2), 1.0 / s.cell[2], 1e-15);
}

TEST(Hklobs, FourCircleExamples)
{
    Hklobs r(1, 0, 0);
    r.instrument = makeInstrument("4 circle");
    r.UB = Matrix3d::Identity();
    r.lambda = 1.0;
    const Eigen::VectorXd a = r.hkl0();
    ASSERT_EQ(a.size(), 4);
    EXPECT_NEAR(a(0), 60.0, 1e-10);
    EXPECT_NEAR(a(1), 30.0, 1e-10);
    EXPECT_NEAR(a(2), 0.0, 1e-10);
    EXPECT_NEAR(a(3), 0.0, 1e-10);
    ASSERT_EQ(r.alternatives.rows(), 1);
    EXPECT_TRUE(r.alternatives.row(0).transpose().isApprox(a, 1e-12));
    EXPECT_EQ(r.alternativeNames, QStringList{"hkl"});
    EXPECT_TRUE(r.scatteredBeam.isApprox(Vector3d(std::sin(rad(60)), std::cos(rad(60)), 0), 1e-12));

    Hklobs left(1, 0, 0);
    left.instrument = makeInstrument("4 circle", -1);
    left.UB = Matrix3d::Identity();
    left.lambda = 1.0;
    const Eigen::VectorXd b = left.hkl0();
    EXPECT_NEAR(b(0), -60.0, 1e-10);
    EXPECT_NEAR(b(1), -30.0, 1e-10);
    EXPECT_NEAR(b(3), 180.0, 1e-10);

    Hklobs far(0, 0, 2);
    far.instrument = makeInstrument("4 circle");
    far.UB = Matrix3d::Identity();
    far.lambda = 1.2;
    far.anglesCalc << 1, 2, 3, 4;
    EXPECT_TRUE(far.hkl0().isZero(0.0));
    EXPECT_EQ(far.anglesCalc, Vector4d(1, 2, 3, 4));
    EXPECT_EQ(far.alternatives.rows(), 0);
    EXPECT_TRUE(far.alternativeNames.isEmpty());
}

// In the Busing & Levy convention (omega as offset from the bisecting position) the goniometer rotation
// Omega * Chi * Phi brings the scattering vector onto +x, and 2theta obeys Bragg's law.
TEST(Hklobs, FourCircleSettingsDiffract)
{
    const Sample s;
    for (double psi : {0.0, 25.0, -70.0, 140.0}) {
        for (const Vector3d& h : kIndices) {
            Hklobs r = s.reflection(h, makeInstrument("4 circle"), 1.2, psi);
            const Eigen::VectorXd a = r.hkl0();
            const double tth = a(0), om = a(1) - tth / 2.0, chi = -a(2), phi = a(3);
            EXPECT_NEAR(tth, s.twoTheta(h, 1.2), 1e-9) << h.transpose() << " psi " << psi;
            const Vector3d q = s.UB * h;
            const Vector3d rotated = RotZ(-om) * RotY(chi) * RotZ(-phi) * q;
            EXPECT_TRUE(rotated.isApprox(Vector3d(q.norm(), 0, 0), 1e-6))
                << h.transpose() << " psi " << psi << ": " << rotated.transpose();
            const Vector4d back = r.anglesToQ(a(0), a(1), a(2), a(3));
            EXPECT_TRUE(back.head<3>().isApprox(h, 1e-6)) << back.transpose();
            EXPECT_NEAR(back(3), psi, 1e-4) << h.transpose();
        }
    }
}

// Angles computed for an instrument and read back with the same instrument give the indices again, for
// either diffraction side, chi quadrant, rotation senses and azimuth.
TEST(Hklobs, AnglesReadBackGiveTheIndices)
{
    const Sample s;
    for (const Rig& c : kRigs) {
        int reached = 0;
        for (const Vector3d& h : kIndices) {
            Hklobs r = s.reflection(h, c.instrument(), 1.2, c.psi);
            const Eigen::VectorXd a = r.hkl0();
            if (a.isZero(0.0)) continue; // out of reach in this geometry
            ++reached;
            const Vector4d back = r.anglesToQ(a(0), a(1), a(2), a(3));
            EXPECT_TRUE(back.head<3>().isApprox(h, 1e-6))
                << c.label << ": " << h.transpose() << " -> " << back.transpose() << " from " << a.transpose();
            if (QString(c.geometry) == "4 circle") {
                EXPECT_NEAR(back(3), c.psi, 1e-4) << c.label;
            }
        }
        EXPECT_GE(reached, 5) << c.label;
    }
}

// Normal beam: the incident beam runs along +y; the scattered beam k_f = k_i + q of the reflection turned by
// omega, the detector angles describe k_f, and the out-of-plane angle follows the sense of nu.
TEST(Hklobs, NormalBeamGeometry)
{
    Hklobs r(1, 0, 0);
    r.instrument = makeInstrument("normal beam");
    r.instrument.nusense = -1;
    r.UB = Matrix3d::Identity();
    r.lambda = 1.0;
    Eigen::VectorXd a = r.hkl0();
    EXPECT_NEAR(a(0), 60.0, 1e-10);
    EXPECT_NEAR(a(2), 0.0, 1e-10);
    EXPECT_EQ(a(3), 0.0);

    const Sample s;
    for (const Vector3d& h : kIndices) {
        Hklobs n = s.reflection(h, makeInstrument("normal beam"), 1.2);
        n.instrument.nusense = -1;
        a = n.hkl0();
        if (a.isZero(0.0)) continue;
        const double gamma = a(0), om = a(1), nu = a(2);
        const Vector3d d = n.scatteredBeam;
        EXPECT_NEAR(d.norm(), 1.0, 1e-12);
        EXPECT_TRUE(d.isApprox(Vector3d(std::sin(rad(gamma)) * std::cos(rad(nu)),
                                        std::cos(rad(gamma)) * std::cos(rad(nu)), std::sin(rad(nu))),
                               1e-10));
        const Vector3d transfer = (d - Vector3d(0, 1, 0)) / 1.2;
        EXPECT_TRUE(transfer.isApprox(RotZ(-om) * s.UB * h, 1e-8)) << h.transpose();

        n.instrument.nusense = 1;
        const Eigen::VectorXd flipped = Hklobs(n).hkl0();
        EXPECT_NEAR(flipped(2), -nu, 1e-10);
    }

    Hklobs far(3, 0, 0);
    far.instrument = makeInstrument("normal beam");
    far.UB = Matrix3d::Identity();
    far.lambda = 1.0;
    EXPECT_TRUE(far.hkl0().isZero(0.0));
}

// Minimum tilt: 2theta obeys Bragg's law and the two tilts alone bring the scattering vector into the
// horizontal scattering plane, where omega turns it into the diffraction position.
TEST(Hklobs, MinimumTiltBringsTheReflectionIntoThePlane)
{
    const Sample s;
    const Rig& q42 = kRigs[sizeof(kRigs) / sizeof(kRigs[0]) - 1];
    ASSERT_STREQ(q42.geometry, "minimum tilt");
    for (const Vector3d& h : kIndices) {
        Hklobs r = s.reflection(h, q42.instrument(), 1.2, 30.0);
        const Eigen::VectorXd a = r.hkl0();
        EXPECT_EQ(r.psi, 0.0);
        EXPECT_NEAR(std::abs(a(0)), s.twoTheta(h, 1.2), 1e-9);
        r.set_angles(a(0), a(1), a(2), a(3));
        const double lowerTilt = r.anglesObs(2) - 90.0, upperTilt = r.anglesObs(3);
        const Vector3d q = r.instrument.trans * RotY(90.0) * s.UB * h;
        const Vector3d tilted = RotY(lowerTilt) * RotX(-upperTilt) * q;
        EXPECT_NEAR(tilted.z(), 0.0, 1e-9) << h.transpose();
        EXPECT_TRUE((RotZ(-r.anglesObs(1)) * tilted).isApprox(Vector3d(q.norm(), 0, 0), 1e-9));
    }
}

// The sample rotation built from the angles hkl0() reports turns T UB h onto (k_f - k_i)/lambda, the
// diffraction vector of the scattered beam the reflection leaves, and the indices read back from the same
// angles. The tilt cradle also with axes that do not commute with its frame, and a cube set along the axes.
TEST(Hklobs, SettingRotationPutsTheReflectionInDiffraction)
{
    const Sample s;
    const double lambda = 1.2;
    std::vector<Rig> rigs(std::begin(kRigs), std::end(kRigs));
    rigs.push_back({"minimum tilt, swapped axes", "minimum tilt", -1, -1, -1, -1, 1, -1, 0, "+y +x -z", 0});
    rigs.push_back({"minimum tilt, right side", "minimum tilt", -1, -1, -1, -1, 1, 1, 0, "+x +y +z", 0});
    const Vector3d cubic[] = {{1, 1, 1}, {2, 0, 0}, {0, 2, 2}, {1, -3, 1}};
    std::vector<SenseSet> sets;
    for (const Rig& c : rigs)
        if (QString(c.geometry) != "Cryocradle") // angles of its own kind, not a turning sequence
            sets.push_back({c.label, c.instrument(), c.psi});
    for (const SenseSet& set : everySenseSet("4 circle", {0.0, 35.0, -110.0}))
        sets.push_back(set);
    for (const SenseSet& set : everySenseSet("minimum tilt", {0.0}))
        sets.push_back(set);
    for (const SenseSet& c : sets) {
        const bool tilt = c.instrument.scattGeom == "minimum tilt";
        for (int sample = 0; sample < (tilt ? 2 : 1); ++sample) {
            Matrix3d UB = s.UB;
            std::vector<Vector3d> indices(std::begin(kIndices), std::end(kIndices));
            if (sample == 1) {
                UB = Matrix3d::Identity() / 4.05;
                indices.assign(std::begin(cubic), std::end(cubic));
            }
            int reached = 0;
            for (const Vector3d& h : indices) {
                Hklobs r = s.reflection(h, c.instrument, lambda, c.psi);
                r.UB = UB;
                const Eigen::VectorXd a = r.hkl0();
                if (a.isZero(0.0)) continue;
                ++reached;
                if (c.instrument.scattGeom == "4 circle") {
                    ASSERT_EQ(r.alternatives.rows(), 1) << c.label.toStdString(); // wide limits: no trial
                }
                const Vector3d d = (r.scatteredBeam - Vector3d(0, 1, 0)) / lambda;
                const Matrix3d R = settingRotation(r.instrument, a(1), a(2), a(3));
                EXPECT_NEAR((R * R.transpose() - Matrix3d::Identity()).norm(), 0.0, 1e-12);
                EXPECT_NEAR(R.determinant(), 1.0, 1e-12);
                const Vector3d q = R * r.instrument.trans * UB * h;
                EXPECT_LT((q - d).norm(), c.psi == 0.0 ? 1e-9 : 1e-6)
                    << c.label.toStdString() << ": " << h.transpose() << " at " << a.transpose() << " gives "
                    << q.transpose() << ", diffraction at " << d.transpose();
                if (c.instrument.scattGeom == "normal beam") continue;
                const Vector4d back = r.anglesToQ(a(0), a(1), a(2), a(3));
                EXPECT_TRUE(back.head<3>().isApprox(h, 1e-6)) << c.label.toStdString() << ": " << back.transpose();
                if (c.instrument.scattGeom == "4 circle") {
                    EXPECT_NEAR(back(3), c.psi, 1e-4) << c.label.toStdString();
                }
            }
            EXPECT_GE(reached, 3) << c.label.toStdString();
        }
    }
}

TEST(Hklobs, OrientationFromTwoReflections)
{
    const Sample s;
    for (const Rig& c : kRigs) {
        const Instrument in = c.instrument();
        Hklobs r1 = s.reflection(Vector3d(1, 0, 0), in, 1.2, c.psi);
        Hklobs r2 = s.reflection(Vector3d(-1, 1, 2), in, 1.2, c.psi);
        const Eigen::VectorXd a1 = r1.hkl0(), a2 = r2.hkl0();
        if (QString(c.geometry) == "normal beam") {
            r1.set_angles(a1(0), a1(1), a1(2));
            r2.set_angles(a2(0), a2(1), a2(2));
        } else {
            r1.set_angles(a1(0), a1(1), a1(2), a1(3));
            r2.set_angles(a2(0), a2(1), a2(2), a2(3));
        }
        r1.UB.setZero();
        r1.calc_UB(r2);
        // off the bisecting setting omega is rounded to 1e-5 degrees
        EXPECT_TRUE(r1.UB.isApprox(s.UB, c.psi == 0.0 ? 1e-10 : 1e-6)) << c.label << "\n" << r1.UB;
    }
    std::vector<SenseSet> sets = everySenseSet("4 circle", {0.0, 35.0});
    for (const SenseSet& set : everySenseSet("minimum tilt", {0.0}))
        sets.push_back(set);
    for (const SenseSet& c : sets) {
        Hklobs r1 = s.reflection(Vector3d(1, 0, 0), c.instrument, 1.2, c.psi);
        Hklobs r2 = s.reflection(Vector3d(-1, 1, 2), c.instrument, 1.2, c.psi);
        const Eigen::VectorXd a1 = r1.hkl0(), a2 = r2.hkl0();
        r1.set_angles(a1(0), a1(1), a1(2), a1(3));
        r2.set_angles(a2(0), a2(1), a2(2), a2(3));
        r1.UB.setZero();
        r1.calc_UB(r2);
        EXPECT_TRUE(r1.UB.isApprox(s.UB, 1e-6)) << c.label.toStdString() << "\n" << r1.UB;
    }

    Hklobs p1 = s.reflection(Vector3d(1, 0, 0), makeInstrument("4 circle"));
    Hklobs p2 = s.reflection(Vector3d(2, 0, 0), makeInstrument("4 circle"));
    p1.set_angles(20, 10, 5, 3);
    p2.set_angles(40, 20, 5, 3);
    p1.calc_UB(p2);
    EXPECT_FALSE(p1.UB.allFinite());

    Hklobs u = s.reflection(Vector3d(1, 0, 0), makeInstrument("unknown"));
    u.calc_UB(p2);
    EXPECT_EQ(u.UB, s.UB);
    EXPECT_EQ(u.anglesToQ(10, 20, 30, 40), Vector4d::Zero());
}

namespace {

// Identity orientation, lambda 1: (1, 1, 0) sits at 2theta = 90, chi 0, phi 45; (-1, -1, 0) at phi -135.
Hklobs blindReflection(int action, double phmin, double phmax)
{
    Hklobs r(1, 1, 0);
    r.instrument = makeInstrument("4 circle");
    r.instrument.blindaction = action;
    r.instrument.phmin = phmin;
    r.instrument.phmax = phmax;
    r.instrument.setLimits();
    r.UB = Matrix3d::Identity();
    r.lambda = 1.0;
    return r;
}

} // namespace

TEST(Hklobs, FriedelMateWhenPhiIsBlind)
{
    Hklobs ok = blindReflection(1, -170, -100);
    Eigen::VectorXd a = ok.hkl0();
    EXPECT_EQ(ok.alternativeNames, (QStringList{"hkl", "Friedel"}));
    ASSERT_EQ(ok.alternatives.rows(), 2);
    EXPECT_NEAR(ok.alternatives(0, 3), 45.0, 1e-9);
    EXPECT_NEAR(a(3), -135.0, 1e-9);
    EXPECT_EQ(ok.hkl, Vector3d(-1, -1, 0)); // the mate is the one to measure
    EXPECT_TRUE(ok.anglesToQ(a(0), a(1), a(2), a(3)).head<3>().isApprox(Vector3d(-1, -1, 0), 1e-9));

    Hklobs blind = blindReflection(1, 60, 100);
    a = blind.hkl0();
    EXPECT_EQ(blind.alternatives.rows(), 2);
    EXPECT_EQ(blind.hkl, Vector3d(1, 1, 0)); // undone
    EXPECT_EQ(blind.hklCalc, Vector3d(1, 1, 0));
    EXPECT_NEAR(a(3), -135.0, 1e-9); // the angles of the last trial stay
    EXPECT_FALSE(blind.friedelUndoPending);

    // nothing left to try: one more row for the reflection itself, no further trial
    blind.hkl0();
    EXPECT_EQ(blind.alternatives.rows(), 3);
    EXPECT_EQ(blind.alternativeNames.size(), 2);
    EXPECT_EQ(blind.hkl, Vector3d(1, 1, 0));
}

TEST(Hklobs, OtherChiQuadrantAndBoth)
{
    // (1, 0, 1): chi -45 in the low quadrant, 225 in the high one
    Hklobs r(1, 0, 1);
    r.instrument = makeInstrument("4 circle");
    r.instrument.blindaction = 2;
    r.instrument.chmin = 0;
    r.instrument.chmax = 230;
    r.instrument.setLimits();
    r.UB = Matrix3d::Identity();
    r.lambda = 1.0;
    const Eigen::VectorXd a = r.hkl0();
    EXPECT_EQ(r.alternativeNames, (QStringList{"hkl", "hichi"}));
    EXPECT_EQ(r.instrument.chiQuadrant, 1);
    EXPECT_NEAR(a(2), 225.0, 1e-9);
    EXPECT_TRUE(r.anglesToQ(a(0), a(1), a(2), a(3)).head<3>().isApprox(Vector3d(1, 0, 1), 1e-9));

    Hklobs all = blindReflection(3, 60, 100);
    all.hkl0();
    EXPECT_EQ(all.alternativeNames, (QStringList{"hkl", "Friedel", "hichi", "Friedelhichi"}));
    EXPECT_EQ(all.alternatives.rows(), 4);
    EXPECT_TRUE(all.friedelTried && all.highChiTried && all.friedelHighChiTried);
    EXPECT_EQ(all.hkl, Vector3d(1, 1, 0));
    EXPECT_EQ(all.instrument.chiQuadrant, 0);
}

// Omega outside its range in the bisecting setting: omega is put on the limit and chi, phi and the azimuth
// follow, so that the reflection still diffracts there, whatever the senses, side and axes.
TEST(Hklobs, OmegaTweakKeepsTheReflectionDiffracting)
{
    const Sample s;
    std::vector<SenseSet> sets;
    for (const Rig& c : kRigs)
        if (QString(c.geometry) == "4 circle" && c.psi == 0.0) sets.push_back({c.label, c.instrument(), 0.0});
    for (const SenseSet& set : everySenseSet("4 circle", {0.0}))
        sets.push_back(set);
    for (const SenseSet& c : sets) {
        for (const Vector3d& h : {Vector3d(0, 2, 1), Vector3d(-1, 1, 2), Vector3d(2, -1, 1)}) {
            Hklobs probe = s.reflection(h, c.instrument, 1.2);
            const double bisecting = probe.hkl0()(1);
            for (int side : {0, 1}) {
                Instrument in = c.instrument;
                in.ommin = side == 0 ? bisecting + 1.0 : bisecting - 6.0;
                in.ommax = side == 0 ? bisecting + 6.0 : bisecting - 1.0;
                in.omzer = 0.5;
                in.setLimits();
                in.setZeros();
                Hklobs r = s.reflection(h, in, 1.2);
                const Eigen::VectorXd a = r.hkl0();
                ASSERT_TRUE(r.omegaTweakDone) << c.label.toStdString();
                EXPECT_EQ(r.alternativeNames, (QStringList{"hkl", "omega tweek"}));
                EXPECT_EQ(r.alternatives.rows(), 2);
                EXPECT_NEAR(a(1), (side == 0 ? in.ommin : in.ommax) + 0.5, 1e-9) << c.label.toStdString();
                EXPECT_NEAR(r.deltaOmega, a(1) - bisecting, 1e-9);
                const Vector4d back = r.anglesToQ(a(0), a(1), a(2), a(3));
                EXPECT_TRUE(back.head<3>().isApprox(h, 1e-6))
                    << c.label.toStdString() << ": " << h.transpose() << " -> " << back.transpose();
                EXPECT_NEAR(back(3), r.psi, 1e-6) << c.label.toStdString();
                EXPECT_GT(std::abs(r.psi), 0.1);
                // and diffracts through the setting rotation of the reported angles
                const Vector3d q = settingRotation(in, a(1), a(2), a(3)) * in.trans * s.UB * h;
                EXPECT_LT((q - (r.scatteredBeam - Vector3d(0, 1, 0)) / 1.2).norm(), 1e-9) << c.label.toStdString();
            }
        }
    }
}

TEST(Hklobs, SetAnglesConvertsToTheInternalConvention)
{
    Hklobs r(1, 0, 0);
    r.instrument = makeInstrument("4 circle");
    r.set_angles(40, 25, 10, -30);
    EXPECT_TRUE(r.anglesObs.isApprox(Vector4d(40, 5, -10, -30)));
    r.instrument = makeInstrument("normal beam");
    r.instrument.nusense = 1;
    r.set_angles(40, 25, 10);
    EXPECT_TRUE(r.anglesObs.isApprox(Vector4d(40, 25, -10, -30)));
}

// Every geometry with a horizontal scattering plane leaves the scattered beam of the reflection just
// computed: with the incident beam k_i along +y, k_f - k_i = lambda q_lab, q_lab being the reflection
// turned into position by the setting as the instrument reads it (set_angles), in the laboratory (the
// internal frame has the detector on the right; a left-side instrument mirrors x). One record serves
// all reflections, so a direction left over from the previous reflection is caught.
TEST(Hklobs, ScatteredBeamObeysTheDiffractionCondition)
{
    const Sample s;
    const double lambda = 1.2;
    for (const Rig& c : kRigs) {
        const QString geometry = c.geometry;
        if (geometry == "normal beam") continue; // NormalBeamGeometry checks it
        Hklobs r = s.reflection(kIndices[0], c.instrument(), lambda, c.psi);
        int reached = 0;
        for (const Vector3d& h : kIndices) {
            r.hkl = r.hklCalc = h;
            r.psi = c.psi;
            const Eigen::VectorXd a = r.hkl0();
            if (a.isZero(0.0)) continue;
            ++reached;
            Hklobs seen(r);
            seen.set_angles(a(0), a(1), a(2), a(3));
            const Vector4d internal = seen.anglesObs;
            Vector3d q = r.instrument.trans * s.UB * h;
            Matrix3d setting = RotZ(-internal(1)) * RotY(internal(2)) * RotZ(-internal(3));
            if (geometry == "minimum tilt") {
                q = r.instrument.trans * RotY(90.0) * s.UB * h;
                setting = RotZ(-internal(1)) * RotY(internal(2) - 90.0) * RotX(-internal(3));
            }
            // off the bisecting setting omega is rounded to 1e-5 degrees
            const double tol = c.psi == 0.0 ? 1e-10 : 1e-6;
            const Vector3d turned = setting * q;
            ASSERT_TRUE(turned.isApprox(Vector3d(q.norm(), 0, 0), tol)) << c.label << ": " << turned.transpose();
            Vector3d qLab = RotZ(-internal(0) / 2.0) * turned;
            if (r.instrument.LR == -1) qLab.x() = -qLab.x();

            const Vector3d kf = r.scatteredBeam;
            EXPECT_NEAR(kf.norm(), 1.0, 1e-12) << c.label;
            EXPECT_TRUE((kf - Vector3d(0, 1, 0)).isApprox(lambda * qLab, tol))
                << c.label << " " << h.transpose() << ": k_f " << kf.transpose() << ", lambda q "
                << (lambda * qLab).transpose();
            EXPECT_NEAR(deg(std::acos(kf.y())), s.twoTheta(h, lambda), 1e-8) << c.label;
        }
        EXPECT_GE(reached, 5) << c.label;
    }
}

// The cradle tilts the crystal only as far as |sin(elevation of q)| <= cos(theta); a steeper scattering
// vector has no setting: four zeros (as an unreachable 2theta in the other geometries), never NaN.
TEST(Hklobs, CradleRefusesScatteringVectorsTooSteepToTilt)
{
    const double a = 4.0, lambda = 1.2;
    const Rig cradle = kRigs[15];
    ASSERT_STREQ(cradle.geometry, "Cryocradle");
    struct Case
    {
        Vector3d h;
        bool reachable;
    };
    // (0 0 1): q vertical; (0 1 3): sin(elevation) 0.949 > cos(theta) 0.881; (1 0 1): 0.707 < 0.977.
    const Case cases[] = {{{0, 0, 1}, false}, {{0, 1, 3}, false}, {{0, 0, -2}, false}, {{1, 0, 1}, true}, {{1, 1, 0}, true}};
    for (const Case& c : cases) {
        const Vector3d q = c.h / a;
        const double sinElevation = std::abs(q.z()) / q.norm();
        const double cosTheta = std::cos(std::asin(lambda * q.norm() / 2.0));
        ASSERT_EQ(sinElevation <= cosTheta, c.reachable) << c.h.transpose();

        Hklobs r(c.h.x(), c.h.y(), c.h.z());
        r.instrument = cradle.instrument();
        r.lambda = lambda;
        r.set_lattice(a, a, a, 90, 90, 90);
        r.UB = Matrix3d::Identity() / a;
        const Eigen::VectorXd angles = r.hkl0();
        ASSERT_TRUE(angles.allFinite()) << c.h.transpose() << ": " << angles.transpose();
        if (!c.reachable) {
            EXPECT_TRUE(angles.isZero(0.0)) << c.h.transpose() << ": " << angles.transpose();
            continue;
        }
        const Vector4d back = r.anglesToQ(angles(0), angles(1), angles(2), angles(3));
        EXPECT_TRUE(back.head<3>().isApprox(c.h, 1e-6)) << back.transpose();
    }
}
