// The sample view's drawings without a view: faces brought back into the crystal frame, what one drawing
// holds, and the frames of a reflection's animation, with the final setting checked against the
// diffraction condition of the setting angles the reflection record computes.
#include "tools/orientation/sample_scene.h"

#include "model/absorptioncorrection.h"
#include "model/hklobs.h"
#include "symmetry/rotmats.h"
#include "tools/orientation/instrument_presets.h"
#include "tools/orientation/ub_calc.h"

#include <gtest/gtest.h>

#include <cmath>

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Eigen::Vector4d;

namespace {

Instrument preset(const char* name, const char* geometry)
{
    Instrument in;
    instrumentpresets::apply(QString::fromLatin1(name), in);
    in.scattGeom = QString::fromLatin1(geometry);
    // no limit stands in the way of the checks
    in.thmin = in.ommin = in.chmin = in.phmin = in.numin = -400;
    in.thmax = in.ommax = in.chmax = in.phmax = in.numax = 400;
    in.setLimits();
    return in;
}

// A cube of edge 1 mm on a cubic cell, its faces placed as the absorption record places them.
struct Cube
{
    double a = 4.0;
    Instrument instrument = preset("Q42", "4 circle"); // axes -x +y -z: T is not the identity
    Matrix3d B = Matrix3d::Identity() / 4.0;
    Matrix3d UB = RotZ(25.0) * RotY(-40.0) * RotX(10.0) * B;
    AbsorptionCorrection shape;

    Cube()
    {
        shape.faces.resize(6, 4);
        shape.faces << 1, 0, 0, 0.5, -1, 0, 0, 0.5, 0, 1, 0, 0.5, 0, -1, 0, 0.5, 0, 0, 1, 0.5, 0, 0, -1, 0.5;
        shape.frameRight = "+x";
        shape.frameUp = "-z";
        shape.instrument = &instrument;
        shape.orientationMatrix = &UB;
        shape.calculatePlanes();
    }
};

} // namespace

// The cube's corners in the crystal frame are (+-0.5, +-0.5, +-0.5) whatever the orientation and axes the
// record used; its size is the face distance.
TEST(SampleScene, FacesReturnToTheCrystalFrame)
{
    const Cube cube;
    ASSERT_EQ(cube.shape.planes.size(), 6u);
    samplescene::Crystal crystal;
    QString why;
    ASSERT_TRUE(samplescene::crystalFromPlanes(cube.shape.planes, cube.shape.viewMatrix, cube.instrument.trans, cube.UB,
                                               cube.B, crystal, &why))
        << why.toStdString();
    EXPECT_DOUBLE_EQ(crystal.size, 0.5);
    ASSERT_EQ(crystal.faces.size(), 6u);
    for (const samplescene::Face& f : crystal.faces) {
        ASSERT_EQ(f.vertices.size(), 4u);
        for (const Vector3d& v : f.vertices)
            EXPECT_TRUE(v.cwiseAbs().isApprox(Vector3d(0.5, 0.5, 0.5), 1e-9)) << v.transpose();
        // the centre of a face lies on its axis at the face distance
        EXPECT_NEAR(f.centre.cwiseAbs().maxCoeff(), 0.5, 1e-9);
        EXPECT_NEAR(f.centre.norm(), 0.5, 1e-9);
    }

    EXPECT_FALSE(samplescene::crystalFromPlanes(cube.shape.planes, cube.shape.viewMatrix, cube.instrument.trans,
                                                Matrix3d::Zero(), cube.B, crystal, &why));
    EXPECT_TRUE(crystal.faces.empty());
    EXPECT_DOUBLE_EQ(crystal.size, 0.5); // the axes keep the crystal's scale
    EXPECT_FALSE(why.isEmpty());
}

// One drawing: lattice axes turned by G and of length s/2, one edge per outline side, one polygon per face,
// laboratory axes and beams fixed, Q turned by R alone and a quarter of the size long.
TEST(SampleScene, DrawingHoldsWhatIsShown)
{
    const Cube cube;
    samplescene::Crystal crystal;
    ASSERT_TRUE(samplescene::crystalFromPlanes(cube.shape.planes, cube.shape.viewMatrix, cube.instrument.trans, cube.UB,
                                               cube.B, crystal));
    Matrix3d direct, reciprocal;
    ASSERT_TRUE(ubcalc::latticeBases((ubcalc::Cell() << 4, 4, 4, 90, 90, 90).finished(), direct, reciprocal));
    const Matrix3d R = ubcalc::goniometer(cube.instrument, 30, 20, -50);
    const Matrix3d G = R * cube.instrument.trans * cube.UB * cube.B.inverse();
    samplescene::Beams beams;
    beams.Q = Vector3d(0, 0, 1);
    beams.c1 = Vector3d(0, -0.5, 0);
    beams.k1 = Vector3d(0, 1, 0);

    struct Case
    {
        samplescene::Show show;
        size_t arrows, rods, polygons;
    };
    const Case cases[] = {
        {{true, true, false, true, true}, 3 + 3 + 1, 24 + 1, 6},
        {{false, false, true, false, true}, 3 + 1, 1, 6},
        {{false, false, false, false, false}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const samplescene::Drawing d = samplescene::draw(crystal, direct, reciprocal, G, R, c.show, beams);
        EXPECT_DOUBLE_EQ(d.cellEdge, 2.5 * 0.5);
        EXPECT_EQ(d.arrows.size(), c.arrows);
        EXPECT_EQ(d.rods.size(), c.rods);
        EXPECT_EQ(d.polygons.size(), c.polygons);
        for (const samplescene::Arrow& a : d.arrows) {
            if (a.name == "a " || a.name == "c* ") {
                const Vector3d axis = G * (a.name == "a " ? direct.col(0) : reciprocal.col(2));
                EXPECT_TRUE(a.vector.isApprox(0.25 * axis.normalized(), 1e-12)) << a.name.toStdString();
            }
            if (a.name == "Q") {
                EXPECT_TRUE(a.vector.isApprox(0.125 * R * beams.Q, 1e-12));
            }
            if (a.name == "x") {
                EXPECT_TRUE(a.vector.isApprox(Vector3d(0.75, 0, 0), 1e-12));
            }
        }
    }
    // an edge rod joins two corners of the turned cube: its ends lie at distance sqrt(3)/2 from the centre
    const samplescene::Drawing d = samplescene::draw(crystal, direct, reciprocal, G, R, samplescene::Show(), beams);
    for (size_t i = 0; i + 1 < d.rods.size(); ++i) {
        EXPECT_NEAR((d.rods[i].centre + 0.5 * d.rods[i].axis).norm(), std::sqrt(0.75), 1e-9);
        EXPECT_NEAR(d.rods[i].axis.norm(), 1.0, 1e-9);
    }
    // no orientation: no crystal, the laboratory frame and the beams remain
    const samplescene::Drawing unset = samplescene::draw(crystal, direct, reciprocal, Matrix3d::Zero(), R,
                                                         samplescene::Show(), beams);
    EXPECT_EQ(unset.arrows.size(), 3u + 1u);
    EXPECT_EQ(unset.rods.size(), 1u);
    EXPECT_TRUE(unset.polygons.empty());
}

// The frames of one reflection: the turning steps by geometry, then the setting, then the beams.
TEST(SampleScene, AnimationFramesStepEachCircle)
{
    const Vector3d kf = RotZ(40.0) * Vector3d(0, 1, 0);
    const Instrument fourCircle = preset("custom", "4 circle"); // senses +1
    const Instrument normalBeam = preset("Q8", "normal beam");  // senses -1
    const Instrument tilt = preset("Q42", "minimum tilt");
    const struct
    {
        const Instrument* in;
        Vector4d angles;
        bool animate;
        size_t frames;
    } cases[] = {
        // phi 0 -1 -2 -3, phi; chi 0, chi; omega 0 .. 12; the setting; 11 + 11 beams
        {&fourCircle, {40, 12.5, 0, -3.2}, true, 4 + 1 + 1 + 1 + 13 + 1 + 22},
        {&normalBeam, {40, 12.5, 7, -3.2}, true, 13 + 1 + 22}, // omega alone
        {&fourCircle, {40, 12.5, 0, -3.2}, false, 2},
        {&tilt, {40, 0.4, 92.0, 0.3}, true, 1 + 1 + 3 + 1 + 1 + 1 + 22}, // chi - 90 = 2: steps 0 1 2
    };
    for (const auto& c : cases) {
        std::vector<samplescene::Frame> frames;
        ASSERT_TRUE(samplescene::reflectionFrames(*c.in, c.angles, kf, 0.5, c.animate, frames));
        ASSERT_EQ(frames.size(), c.frames) << c.in->scattGeom.toStdString();
        const double om = c.angles(1), ph = c.angles(3);
        const Matrix3d setting = settingRotation(*c.in, om, c.angles(2), ph);
        const size_t last = frames.size() - 1;
        const size_t settingFrame = c.animate ? last - 22 : 0;
        EXPECT_TRUE(frames[settingFrame].R.isApprox(setting, 1e-12));
        EXPECT_TRUE(frames[last].R.isApprox(setting, 1e-12));
        for (const samplescene::Frame& f : frames)
            EXPECT_TRUE((f.R * f.beams.Q).isApprox(f.R * setting.transpose() * (kf - Vector3d(0, 1, 0)).normalized(), 1e-12));
        // the crystal alone while it turns; at the end both beams, the scattered one ending at 2 s kf
        EXPECT_EQ(frames[settingFrame].beams.k1.norm(), 0.0);
        EXPECT_TRUE((frames[last].beams.c2 + 0.5 * frames[last].beams.k2).isApprox(1.0 * kf, 1e-12));
        EXPECT_TRUE(frames[last].beams.k1.isApprox(Vector3d(0, 1.0, 0), 1e-12));
        if (c.in == &fourCircle && c.animate) {
            const double phiSteps[] = {0, -1, -2, -3, -3.2};
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(frames[size_t(i)].R.isApprox(RotZ(-phiSteps[i]), 1e-12)) << i;
            EXPECT_TRUE(frames[7].R.isApprox(RotZ(0.0) * RotZ(3.2), 1e-12)); // omega step 0
            EXPECT_TRUE(frames[19].R.isApprox(RotZ(-12.0) * RotZ(3.2), 1e-12));
            EXPECT_NEAR(frames[last - 21].beams.k1.norm(), 0.0, 1e-15); // the incident beam starts at length 0
            EXPECT_NEAR(frames[last - 11].beams.k1.norm(), 1.0, 1e-12);
        }
        if (c.in == &normalBeam) {
            for (const samplescene::Frame& f : frames)
                EXPECT_NEAR(f.R(2, 2), 1.0, 1e-12); // only turns about the vertical
        }
        if (c.in == &tilt) {
            // the cradle at rest, then the upper tilt 0 .. 0.3 about x, the lower 0 .. 2 about y, omega
            const Matrix3d cradle = tilt.trans * RotY(90.0) * tilt.trans.transpose();
            EXPECT_TRUE(frames[0].R.isApprox(cradle, 1e-12));
            EXPECT_TRUE(frames[1].R.isApprox(RotX(-tilt.phisense * 0.3) * cradle, 1e-12));
            EXPECT_TRUE(frames[5].R.isApprox(RotY(-tilt.chisense * 2.0) * RotX(-tilt.phisense * 0.3) * cradle, 1e-12));
        }
    }
    std::vector<samplescene::Frame> frames;
    EXPECT_FALSE(samplescene::reflectionFrames(fourCircle, Vector4d(0, std::nan(""), 0, 0), kf, 0.5, true, frames));
    EXPECT_FALSE(samplescene::reflectionFrames(fourCircle, Vector4d(0, 0, 0, 0), Vector3d(0, 1, 0), 0.5, true, frames));
    EXPECT_FALSE(samplescene::reflectionFrames(fourCircle, Vector4d(40, 1e300, 0, 0), kf, 0.5, true, frames));
    EXPECT_TRUE(frames.empty());
}

// At the setting angles the reflection record computes, the crystal is turned so that the reflection's
// scattering vector T UB h points along k_f - k_i: the view shows the diffracting setting.
TEST(SampleScene, SettingDiffractsTheReflection)
{
    const Matrix3d B = [] {
        Hklobs r(1, 0, 0);
        r.set_lattice(5.1, 6.3, 7.7, 82, 97, 111);
        return r.B;
    }();
    const Matrix3d UB = RotZ(37.0) * RotX(-21.0) * RotY(12.0) * B;
    // the calculator's azimuth too, on a left-side instrument with clockwise circles
    Instrument left = preset("custom", "4 circle");
    left.LR = -1;
    const struct
    {
        const char* label;
        Instrument in;
        double psi;
    } rigs[] = {{"custom 4 circle", preset("custom", "4 circle"), 0},
                {"Q71 4 circle", preset("Q71", "4 circle"), 0},
                {"Q58 4 circle", preset("Q58", "4 circle"), 0},
                {"Q71 4 circle, psi 30", preset("Q71", "4 circle"), 30},
                {"left 4 circle, psi -40", left, -40},
                {"Q8 normal beam", preset("Q8", "normal beam"), 0},
                {"custom normal beam", preset("custom", "normal beam"), 0}};
    const Vector3d indices[] = {{1, 0, 0}, {0, 2, 1}, {-1, 1, 2}, {2, -1, 1}};
    for (const auto& rig : rigs)
        for (const Vector3d& h : indices) {
            Hklobs r(h.x(), h.y(), h.z());
            r.instrument = rig.in;
            r.lambda = 1.2;
            r.UB = UB;
            r.psi = rig.psi;
            const Eigen::VectorXd a = r.hkl0();
            ASSERT_FALSE(a.isZero(0.0)) << rig.label;
            std::vector<samplescene::Frame> frames;
            ASSERT_TRUE(samplescene::reflectionFrames(rig.in, a.head<4>(), r.scatteredBeam, 1.0, false, frames))
                << rig.label;
            const Vector3d q = frames[0].R * rig.in.trans * UB * h;
            EXPECT_TRUE(q.normalized().isApprox((r.scatteredBeam - Vector3d(0, 1, 0)).normalized(), 1e-6))
                << rig.label << " (" << h.transpose() << "): " << q.normalized().transpose() << " vs "
                << (r.scatteredBeam - Vector3d(0, 1, 0)).normalized().transpose();
        }
}

// The last frame of the animation shows the reflection in diffraction: the setting turns T UB h, the
// scattering vector at all angles zero, onto k_f - k_i of the scattered beam drawn, for each geometry the
// orientation window animates.
TEST(SampleScene, LastFrameShowsTheReflectionDiffracting)
{
    const Matrix3d UB = Random(Vector3d(1, -2, 0.7), 33.0) / 4.05;
    const double lambda = 1.1;
    const struct
    {
        const char* name;
        const char* geometry;
    } rigs[] = {{"Q42", "minimum tilt"}, {"Q42", "4 circle"}, {"Q8", "normal beam"}, {"custom", "4 circle"}};
    for (const auto& rig : rigs) {
        const Instrument in = preset(rig.name, rig.geometry);
        for (const Vector3d& h : {Vector3d(1, 1, 1), Vector3d(2, 0, 0), Vector3d(0, 2, 2), Vector3d(1, -3, 1)}) {
            Hklobs r(h.x(), h.y(), h.z());
            r.instrument = in;
            r.lambda = lambda;
            r.UB = UB;
            const Eigen::VectorXd a = r.hkl0();
            ASSERT_FALSE(a.isZero(0.0)) << rig.geometry << " " << h.transpose();
            std::vector<samplescene::Frame> frames;
            ASSERT_TRUE(samplescene::reflectionFrames(in, Vector4d(a(0), a(1), a(2), a(3)), r.scatteredBeam, 0.5,
                                                      true, frames));
            const Vector3d q = frames.back().R * in.trans * UB * h;
            const Vector3d d = (r.scatteredBeam - Vector3d(0, 1, 0)) / lambda;
            EXPECT_LT((q - d).norm(), 1e-9) << rig.name << " " << rig.geometry << " " << h.transpose();
        }
    }
}
