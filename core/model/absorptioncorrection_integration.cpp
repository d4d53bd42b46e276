/*
 * Averages the absorption of a beam over the crystal by numerical integration. prepareIntSamples()
 * has to run first, once planes and viewMatrix are set, and again after the planes change, because
 * the transmissions read the grid it stored. For one reflection getAstarSpecial() calls
 * meanPath(), which takes both beam directions from beamDirections() and passes them on with the
 * planes and the grid. Beams, planes and grid points share the planes' frame, so the frame matrix
 * handed over is the identity.
 */
#include "absorptioncorrection.h"

#include "absorption_grid.h"
#include "hklobs.h"
#include "symmetry/rotmats.h"

// The measured record is a plain header-only value type of the data sets.
#include "rawdata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The grid's frame as absorption::prepareGrid takes it: the planes' frame itself (S = 1), and as M the
// reciprocal axes there. a*·L with L = V·X is (Vᵀ a*)·X, so M = Vᵀ·T·UB; without a usable orientation the
// planes' own axes.
Eigen::Matrix3d gridAxes(const AbsorptionCorrection& a)
{
    if (a.instrument == nullptr || a.orientationMatrix == nullptr || a.orientationMatrix->isZero(0.0))
        return Eigen::Matrix3d::Identity();
    // A view matrix built from two different axes is a rotation with determinant 1; the zero
    // matrix of a new record ends here.
    if (!(std::abs(a.viewMatrix.determinant()) > 1e-12)) return Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d M = a.viewMatrix.transpose() * a.instrument->trans * *a.orientationMatrix;
    // The determinant scales as the inverse cell volume, of order 1e-6 for a cubic cell of 100 Å,
    // so the bound has to lie far below that.
    if (!M.allFinite() || !(std::abs(M.determinant()) > 1e-300)) return Eigen::Matrix3d::Identity();
    return M;
}

absorption::GridLists gridOf(const AbsorptionCorrection& a)
{
    return {a.gridPoints, a.gridWeights, a.gridScales, a.gridJacobian, a.gridVolume};
}

} // namespace

Eigen::MatrixXd AbsorptionCorrection::getCoeffs(int n)
{
    return absorption::gaussLegendreTable(n);
}

bool AbsorptionCorrection::prepareIntSamples(QString* why)
{
    // Emptied before anything can fail: after a false return meanPath() finds no points and
    // reports the missing grid.
    gridPoints.clear();
    gridWeights.clear();
    gridScales.clear();
    gridVolume = 0.0;
    gridJacobian = 0.0;

    // Largest absolute coordinate of a vertex, not a radius: (1, -3, 2) counts as 3. The small
    // start value keeps the extent above zero without planes.
    double ext = 1e-5;
    const bool view = std::abs(viewMatrix.determinant()) > 1e-12;
    for (const Plane& f : planes)
        for (const Eigen::Vector3d& v : f.vertices)
            ext = std::max(ext, (view ? Eigen::Vector3d(viewMatrix * v) : v).cwiseAbs().maxCoeff());
    maxExtent = ext;

    if (!rawData.empty() && rawData.front() != nullptr) helperReflection.lambda = rawData.front()->wavelength;
    if (instrument != nullptr) helperReflection.instrument = *instrument;
    helperReflection.psi = 0.0;
    if (orientationMatrix != nullptr) helperReflection.UB = *orientationMatrix;

    absorption::Grid g;
    if (!absorption::prepareGrid(planes, Eigen::Matrix3d::Identity(), gridAxes(*this), nx, ny, nz, g, why))
        return false;
    gridPoints = std::move(g.points);
    gridWeights = std::move(g.weights);
    gridScales = std::move(g.scales);
    gridJacobian = g.jacobian;
    gridVolume = g.volume;
    return true;
}

double AbsorptionCorrection::transmission(const Eigen::Vector3d& reversedIncident,
                                          const Eigen::Vector3d& diffracted, double mu,
                                          double* meanPath) const
{
    absorption::Paths p;
    if (!absorption::transmission(planes, Eigen::Matrix3d::Identity(), gridOf(*this), reversedIncident, diffracted,
                                  mu, p, nullptr))
        return 0.0;
    if (meanPath != nullptr) *meanPath = p.meanPath;
    return p.transmission;
}

bool AbsorptionCorrection::beamDirections(const Rawdata& record, Eigen::Vector3d& reversedIncident,
                                          Eigen::Vector3d& diffracted) const
{
    if (instrument == nullptr) return false;
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(viewMatrix);
    if (!lu.isInvertible()) return false;
    const Instrument& in = *instrument;

    Eigen::Matrix3d R;
    Eigen::Vector3d kOut;
    // A gamma of exactly 0 marks a record without measured angles. In the product phi acts on the
    // crystal first, then chi, then omega.
    if (record.gamma != 0.0) {
        R = RotZ(-record.omega * in.omegasense) * RotY(-record.chi * in.chisense) *
            RotZ(-record.phi * in.phisense);
        kOut = RotZ(-record.gamma * in.thetasense) * RotX(-record.nu * in.nusense) * Eigen::Vector3d(0, 1, 0);
    } else {
        if (orientationMatrix == nullptr || orientationMatrix->isZero(0.0) || !(record.wavelength > 0.0))
            return false;
        Hklobs h(record.h, record.k, record.l);
        h.psi = record.psi;
        h.lambda = record.wavelength;
        h.UB = *orientationMatrix;
        h.instrument = in;
        // The beam is read from h only after this call. A first element of 0 is taken as no
        // setting; the next three are the angles for settingRotation().
        const Eigen::VectorXd a = h.hkl0();
        if (a.size() < 4 || a(0) == 0.0 || !a.allFinite()) return false;
        R = settingRotation(in, a(1), a(2), a(3));
        kOut = h.scatteredBeam;
    }
    // The transpose undoes the crystal's setting, then the inverse view matrix leads from the
    // instrument frame to the planes' frame.
    const Eigen::Matrix3d toPlanes = lu.inverse() * R.transpose(); // R is a rotation
    reversedIncident = toPlanes * Eigen::Vector3d(0, -1, 0);       // the beam travels along +y
    diffracted = toPlanes * kOut;
    // Rotations keep a unit beam at length 1, so 0.5 separates it from a zero vector.
    return reversedIncident.allFinite() && diffracted.allFinite() && diffracted.norm() > 0.5;
}

AbsorptionCorrection::MeanPath AbsorptionCorrection::meanPath(const Rawdata& record, double mu) const
{
    MeanPath r;
    if (gridPoints.empty() || !(gridVolume > 0.0)) {
        r.message = QStringLiteral("The crystal has no integration grid.");
        return r;
    }
    Eigen::Vector3d uIn, uOut;
    if (!beamDirections(record, uIn, uOut)) {
        r.message = QStringLiteral("The beams of reflection (%1 %2 %3) cannot be found for this instrument and "
                                   "orientation matrix.")
                        .arg(record.h)
                        .arg(record.k)
                        .arg(record.l);
        return r;
    }
    absorption::Paths p;
    // On failure the reason is already in r.message and ok is still false.
    if (!absorption::transmission(planes, Eigen::Matrix3d::Identity(), gridOf(*this), uIn, uOut, mu, p, &r.message))
        return r;
    r.ok = true;
    r.transmission = p.transmission;
    r.Tbar = p.meanPath;
    return r;
}

double AbsorptionCorrection::getAstarSpecial(int i, double mu)
{
    if (i < 0 || std::size_t(i) >= rawData.size() || rawData[std::size_t(i)] == nullptr) return 0.0;
    Rawdata& record = *rawData[std::size_t(i)];
    const MeanPath r = meanPath(record, mu);
    if (!r.ok) return 0.0;
    // For mu above 0 the returned value follows from this path: mu = 0.1 and Tbar = 2 mm give
    // exp(-0.2), about 0.82.
    record.Tbar = r.Tbar;
    return r.transmission;
}
