/*
 * Computes how much of a beam a crystal bounded by planes lets through. For single beam
 * directions, prepareGrid builds a grid that transmission then uses with the same faces and S. For
 * a list of reflections, facedTransmissions works on its own copy of the absorption record, which
 * prepares its samples once and is then asked for each reflection in turn.
 */
#include "absorption_faces.h"

#include "model/absorption_grid.h"

#include <cmath>

namespace datared {

Eigen::MatrixXd gaussLegendreRule(int n)
{
    return absorption::gaussLegendreTable(n);
}

bool prepareGrid(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Matrix3d& M, int n1, int n2,
                 int n3, FaceGrid& grid, QString* why)
{
    // Built in locals and moved out at the end, so a refusal leaves the caller's grid as it was.
    absorption::Grid g;
    if (!absorption::prepareGrid(faces, S, M, n1, n2, n3, g, why)) return false;
    FaceGrid f;
    f.points = std::move(g.points);
    f.weights = std::move(g.weights);
    f.ranges = std::move(g.scales);
    // The Jacobian is divided out here because transmission() passes 1.0 in its place; the two
    // must change together.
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
    // A negative distance means no exit point was found, and the point keeps its initial value.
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
    // With mean paths 1 in and 3 out and a weighted path of 2, the parts are 0.5 and 1.5, which
    // add up to 2 again. A zero sum would divide by zero.
    if (plain > 0) {
        out.pathIn = p.weightedPath * p.meanIn / plain;
        out.pathOut = p.weightedPath * p.meanOut / plain;
    }
    return out;
}

FacedRun facedTransmissions(AbsorptionCorrection crystal, Instrument instrument, const Eigen::Matrix3d& UB,
                            double lambda, double mu, const std::vector<Rawdata>& records,
                            const std::function<bool(int)>& step)
{
    FacedRun run;
    if (UB.isZero(0.0)) {
        run.message = QStringLiteral("UB matrix not set!");
        return run;
    }
    if (crystal.planes.empty() || crystal.viewMatrix.isZero(0.0)) {
        run.message = QStringLiteral("Please set crystal faces first!");
        return run;
    }
    // The copy reads this window's instrument and matrix, never the model's pointers.
    crystal.instrument = &instrument;
    crystal.orientationMatrix = &UB;
    crystal.rawData.clear();
    if (!crystal.prepareIntSamples(&run.message)) return run;
    run.transmission.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Asked before each reflection with its index; returning false ends the run, and the
        // values found so far stay in the result without ok being set here.
        if (step && !step(int(i))) {
            run.cancelled = true;
            run.message = QStringLiteral("Cancelled.");
            return run;
        }
        // A copy, so that the run's wavelength replaces the record's own without touching the
        // caller's data.
        Rawdata r = records[i];
        r.wavelength = lambda;
        const AbsorptionCorrection::MeanPath p = crystal.meanPath(r, mu);
        const QString hkl = QStringLiteral("Reflection (%1 %2 %3): ")
                                .arg(QString::number(r.h), QString::number(r.k), QString::number(r.l));
        if (!p.ok) {
            run.message = hkl + p.message;
            return run;
        }
        // A crystal that lets nothing through leaves no intensity to scale back.
        if (!(p.transmission > 0.0) || !std::isfinite(p.transmission)) {
            run.message = hkl + QStringLiteral("the crystal transmits nothing at mu = %1 /mm.").arg(mu);
            return run;
        }
        // Any failure ends the run, so entry i always belongs to record i.
        run.transmission.push_back(p.transmission);
    }
    run.ok = true;
    // Both pointers lead to this call's arguments and would dangle in the returned record, so they
    // are cleared before the move.
    crystal.instrument = nullptr;
    crystal.orientationMatrix = nullptr;
    run.crystal = std::move(crystal);
    return run;
}

} // namespace datared
