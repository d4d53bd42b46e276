// Mean beam paths of a run's intensity records through the first phase's crystal: every record of every
// set gets the mean path of the crystal's own integration, the phase keeps its values, a cancel stops.
#include "fit/fit_run.h"
#include "fit_run_data.h"
#include "model/absorptioncorrection.h"
#include "model/instrument.h"

#include <gtest/gtest.h>

namespace {

using Eigen::Vector3d;

// A box crystal of the given edges (mm) as bounding planes.
std::vector<Plane> box(double lx, double ly, double lz)
{
    std::vector<Plane> p;
    const double half[3] = {lx / 2, ly / 2, lz / 2};
    for (int axis = 0; axis < 3; ++axis)
        for (int s : {1, -1}) {
            Vector3d n = Vector3d::Zero();
            n(axis) = s;
            p.emplace_back(n, half[axis]);
        }
    return AbsorptionCorrection::boundingPlanes(p);
}

Instrument fourCircle()
{
    Instrument in("custom");
    in.scattGeom = "4 circle";
    in.x = "+x";
    in.y = "+y";
    in.z = "+z";
    in.LR = 1;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = 1;
    in.thmin = in.ommin = in.phmin = in.numin = in.chmin = -400;
    in.thmax = in.ommax = in.phmax = in.numax = in.chmax = 400;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

Rawdata record(int h, int k, int l)
{
    Rawdata r;
    r.h = h;
    r.k = k;
    r.l = l;
    r.wavelength = 1.2;
    return r;
}

} // namespace

TEST(FitRunBeamPaths, EveryRecordGetsItsMeanPath)
{
    Instrument in = fourCircle();
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() * 0.2;
    auto phase = fitrundata::ferromagnet(fitrundata::kStartMoment);
    AbsorptionCorrection& a = phase->absorption;
    a.instrument = &in;
    a.orientationMatrix = &UB;
    ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes("+x", "+y", in.chisense, a.viewMatrix));
    a.planes = box(0.5, 0.8, 1.1);
    a.nx = a.ny = a.nz = 6;
    std::vector<Dataset> sets = {{record(1, 0, 0), record(0, 1, 1)}, {record(1, 1, 1)}};
    EXPECT_TRUE(fitrun::needsBeamPaths(sets));
    const double absorptionBefore = phase->linearAbsorption;

    int calls = 0;
    ASSERT_TRUE(fitrun::computeBeamPaths(*phase, sets, [&](int, int, int) { return ++calls > 0; }));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(phase->linearAbsorption, absorptionBefore);
    EXPECT_FALSE(fitrun::needsBeamPaths(sets));

    // The same crystal integrated directly, with mu from the phase's cross sections (1/mm).
    auto reference = fitrundata::ferromagnet(fitrundata::kStartMoment);
    reference->calcMu(1.2);
    const double mu = reference->linearAbsorption / reference->volume / 10.0;
    AbsorptionCorrection direct(a);
    direct.prepareIntSamples();
    for (const Dataset& set : sets)
        for (const Rawdata& r : set) {
            Vector3d uIn, uOut;
            ASSERT_TRUE(direct.beamDirections(r, uIn, uOut));
            double path = 0;
            direct.transmission(uIn, uOut, mu, &path);
            EXPECT_GT(path, 0.2);
            EXPECT_NEAR(r.Tbar, path, 1e-12);
        }

    // A cancel at the first record stops: the caller's copies are dropped.
    std::vector<Dataset> fresh = {{record(1, 0, 0), record(0, 1, 1)}};
    EXPECT_FALSE(fitrun::computeBeamPaths(*phase, fresh, [](int, int, int) { return false; }));
    EXPECT_EQ(fresh[0][1].Tbar, 0.0);

    // A crystal that encloses nothing (three faces) gives no grid: refused with the reason, nothing set.
    a.planes.erase(a.planes.begin() + 3, a.planes.end());
    std::vector<Dataset> open = {{record(1, 0, 0)}};
    QString why;
    EXPECT_FALSE(fitrun::computeBeamPaths(*phase, open, [](int, int, int) { return true; }, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(open[0][0].Tbar, 0.0);
    EXPECT_EQ(phase->linearAbsorption, absorptionBefore);
}
