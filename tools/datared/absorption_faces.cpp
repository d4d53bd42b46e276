#include "absorption_faces.h"

#include "model/absorption_grid.h"

namespace datared {

Eigen::MatrixXd gaussLegendreRule(int n)
{
    return absorption::gaussLegendreTable(n);
}

bool prepareGrid(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Matrix3d& M, int n1, int n2,
                 int n3, FaceGrid& grid, QString* why)
{
    absorption::Grid g;
    if (!absorption::prepareGrid(faces, S, M, n1, n2, n3, g, why)) return false;
    FaceGrid f;
    f.points = std::move(g.points);
    f.weights = std::move(g.weights);
    f.ranges = std::move(g.scales);
    f.volume = g.volume / g.jacobian;
    f.extent = g.extent;
    grid = std::move(f);
    return true;
}

FaceTransmission transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const FaceGrid& grid,
                              const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu)
{
    FaceTransmission out;
    const double tIn = absorption::pathToSurface(faces, S, Eigen::Vector3d::Zero(), uIn, &out.faceIn);
    const double tOut = absorption::pathToSurface(faces, S, Eigen::Vector3d::Zero(), uOut, &out.faceOut);
    if (tIn >= 0) out.entry = tIn * uIn.normalized();
    if (tOut >= 0) out.exit = tOut * uOut.normalized();
    // The fractional volume is the volume in units of the Jacobian: the weights need only be in proportion.
    absorption::Paths p;
    if (!absorption::transmission(faces, S, absorption::GridLists{grid.points, grid.weights, grid.ranges, 1.0, grid.volume},
                                  uIn, uOut, mu, p, nullptr))
        return out;
    out.A = p.transmission;
    // The absorption-weighted mean path, split as the plain mean paths are.
    const double plain = p.meanIn + p.meanOut;
    if (plain > 0) {
        out.pathIn = p.weightedPath * p.meanIn / plain;
        out.pathOut = p.weightedPath * p.meanOut / plain;
    }
    return out;
}

} // namespace datared
