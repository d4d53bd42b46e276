#include "absorptioncorrection.h"

#include "symmetry/rotmats.h"

#include <cmath>
#include <limits>

namespace {

// Whole degrees toward zero; values that are no angle at all give 0 instead of an undefined conversion.
int truncatedAngle(double value)
{
    if (!std::isfinite(value) || std::abs(value) > 1e9) return 0;
    return static_cast<int>(value);
}

} // namespace

double AbsorptionCorrection::calculateVolume() const
{
    // Pyramids from the origin to each face, of height n . x = -constant along the outward normal. The
    // signed sum is the volume wherever the origin lies; summing absolute heights is right only for a
    // crystal around the origin (one with a face whose outward normal points back at the origin,
    // x >= 1 say, came out too large).
    double sum = 0.0;
    for (const Plane& p : planes)
        sum -= p.calculateArea() * p.constant;
    return sum / 3.0;
}

bool AbsorptionCorrection::viewMatrixFromAxes(const QString& right, const QString& up, int chiSense,
                                              Eigen::Matrix3d& result, double chi)
{
    Eigen::Vector3d r, u;
    if (!Instrument::axisVector(right, r) || !Instrument::axisVector(up, u)) return false;
    u = -u; // the up axis enters with its sign reversed
    const Eigen::Vector3d w = r.cross(u);
    if (w.norm() < 0.5) // both texts name the same axis: no frame
        return false;
    Eigen::Matrix3d B;
    B.row(0) = r.transpose();
    B.row(1) = u.transpose();
    B.row(2) = w.transpose();
    const Eigen::Matrix3d R = RotY(-chi * chiSense);
    result = R.inverse() * B;
    return true;
}

void AbsorptionCorrection::setViewMatrix()
{
    if (instrument == nullptr) return;
    Eigen::Matrix3d view;
    if (viewMatrixFromAxes(frameRight, frameUp, instrument->chisense, view, frameChi)) viewMatrix = view;
}

void AbsorptionCorrection::calculatePlanes()
{
    if (instrument == nullptr) {
        planes.clear();
        return;
    }
    calculatePlanes(instrument->trans, instrument->chisense);
}

void AbsorptionCorrection::calculatePlanes(const Eigen::Matrix3d& axisTransformation, int chiSense)
{
    Eigen::Matrix3d view;
    if (viewMatrixFromAxes(frameRight, frameUp, chiSense, view, frameChi)) viewMatrix = view;
    planes.clear();
    if (faces.rows() == 0 || faces.cols() < 4 || orientationMatrix == nullptr) return;
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(viewMatrix);
    if (!lu.isInvertible()) return;
    const Eigen::Matrix3d toPlanes = lu.inverse() * axisTransformation * (*orientationMatrix);

    std::vector<Plane> candidates;
    std::vector<int> rows;
    for (Eigen::Index i = 0; i < faces.rows(); ++i) {
        const Eigen::Vector3d hkl(faces(i, 0), faces(i, 1), faces(i, 2));
        const Eigen::Vector3d n = toPlanes * hkl;
        const double len = n.norm();
        if (!(len > 1e-12) || !std::isfinite(len) || !std::isfinite(faces(i, 3))) continue;
        Plane p(n / len, faces(i, 3));
        p.frameAngle = faces.cols() >= 5 ? truncatedAngle(faces(i, 4)) : 0;
        p.hkl = hkl;
        candidates.push_back(p);
        rows.push_back(int(i));
    }
    planes = boundingPlanes(candidates);
    for (Plane& p : planes)
        p.index = rows[p.index];
}

std::vector<Plane> AbsorptionCorrection::boundingPlanes(std::vector<Plane> list)
{
    const size_t n = list.size();
    size_t independent = 0;
    for (size_t i = 0; i < n; ++i) {
        bool parallelToLater = false;
        for (size_t j = i + 1; j < n && !parallelToLater; ++j)
            parallelToLater = list[i].planesAreParallel(list[j]);
        if (!parallelToLater) ++independent;
    }
    if (n <= 2 || independent <= 2) return {};

    for (size_t i = 0; i < n; ++i) {
        Plane& plane = list[i];
        plane.index = int(i);
        plane.points.clear();
        for (size_t j = 0; j < n; ++j) {
            for (size_t k = 0; k < n; ++k) {
                if (j == i || k == i || j == k) continue;
                const Eigen::Vector3d p = plane.triplePoint(list[j], list[k]);
                if (p.isZero(0.0) || !p.allFinite()) continue;
                bool inside = true;
                for (const Plane& f : list)
                    if (!(f.normal.dot(p - f.point1) <= 0.001)) {
                        inside = false;
                        break;
                    }
                if (!inside) continue;
                bool known = false;
                for (const Eigen::Vector3d& q : plane.points)
                    if ((q - p).norm() < 0.001) {
                        known = true;
                        break;
                    }
                if (!known) plane.points.push_back(p);
            }
        }
        if (plane.points.size() >= 3)
            plane.orderVertices();
        else
            plane.vertices.clear(); // an outline from an earlier computation no longer applies
    }
    std::vector<Plane> result;
    for (Plane& p : list)
        if (p.vertices.size() >= 3) result.push_back(std::move(p));
    return result;
}
