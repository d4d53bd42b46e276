#pragma once

#include "model/fitresults.h"
#include "model/powderpattern.h"

#include <Eigen/Dense>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The propagation-vector search without widgets: start vectors on a grid for chosen symmetries of q, each
// scored by how well the picked satellites match the nearest calculated magnetic reflections; the best are
// refined by least squares against the satellite positions, matching the satellites again after every
// refinement until the matches stop changing; failed and duplicate refinements are dropped.
//
// Calling order: prepare (a working copy of the pattern), countStartVectors (to refuse or warn before any
// work), run.
namespace qvecsearch {

// The symmetry types of q, in the order of the satellites window's boxes.
enum class Symmetry { A00, B0, C00, AA0, AAA, AB0, A0C, BC0, AAC, ABC };
QString symmetryLabel(Symmetry s); // "(a 0 0)" ...

// One start vector: q with its ties applied, which components are refined, the tie ("", "aa0", "aaa").
struct StartVector
{
    QString label, type;
    Eigen::Vector3d q = Eigen::Vector3d::Zero();
    Eigen::Vector3i flags = Eigen::Vector3i::Zero();
    double score = 0;
    std::vector<int> reflectionIndices; // matched reflection of each satellite, in the phase's list
};
// q from the refined values, the held ones and the flags, with the tie applied.
Eigen::Vector3d assemble(const Eigen::VectorXd& free, const Eigen::VectorXd& held, const Eigen::Vector3i& flags,
                         const QString& type);

// The largest component of q a lattice centring allows; false for a letter outside P A B C I F R.
bool boundsFor(const QString& centring, Eigen::Vector3d* maximum);

// The grid: for each symmetry the first varying component runs 0, s, 2s, ... up to its maximum, further
// ones −max ... +max, each value i·s so that ½ and 0 are met exactly.
struct Grid
{
    std::vector<Symmetry> symmetries;
    Eigen::Vector3d steps{0.05, 0.05, 0.05};
    Eigen::Vector3d maximum{0.5, 0.5, 0.5};
};
// How many start vectors the grid makes, without making them.
long long countStartVectors(const Grid& g);
// Calls `visit` with every start vector in order until it returns false.
void forEachStartVector(const Grid& g, const std::function<bool(const StartVector&)>& visit);

struct SatelliteGeometry;

// A private copy of a pattern holding only the magnetic reflections of one phase, its x range cut to the
// satellites ± 5 % of the full range, with the satellites' positions (ascending) and what placing the
// satellites of any q needs (the cell's reciprocal metric, the parent reflections made once).
struct Search
{
    std::unique_ptr<PowderPattern> pattern;
    int phase = 0;
    std::vector<double> observed;
    std::shared_ptr<SatelliteGeometry> geometry;
};
// False, with the reason, when the phase has no satellite, a satellite lies outside the measured range or
// the pattern has no data.
bool prepare(const PowderPattern& source, int phase, Search* out, QString* why = nullptr);

// The position of a reflection on the measured axis with the pattern's zero and offset terms.
double calculatedPosition(const PowderPattern& p, const PowderPattern::Reflection& r);

// One satellite H ± q of the phase as its magnetic reflection list holds it: the parent indices, the type
// (2 for H + q, 0 for H − q), the position on the measured axis with the zero and offset terms, and d.
struct Satellite
{
    int h = 0, k = 0, l = 0;
    int type = 2;
    double position = 0, d = 0;
};
// The satellites the working copy's magnetic reflection list would hold at q, in the list's order and on
// its range (one of each pair ±(H + q)), placed straight from the reciprocal metric of the pattern's cell
// without building reflection objects: what scoring and refinement use.
std::vector<Satellite> satellitesAt(Search& s, const Eigen::Vector3d& q);

// Scores one start vector against the satellites of its q: false when the phase then has no reflection.
bool score(Search& s, StartVector& v);

// Refines a scored start vector: least squares on the matched reflections, then the satellites matched
// again at the refined q and refined again, until the matches stop changing (at most `rounds` fits). A
// satellite takes its new nearest reflection only when that lowers its squared residual by more than four
// times the noise of the fit (estimated from the median squared residual); the result is the last fit,
// made at fixed matches.
fitresults refine(Search& s, const StartVector& v, int rounds = 10);

struct Outcome
{
    std::vector<fitresults> results; // ascending chi-square
    std::vector<StartVector> starts;  // the start vector of each result
    long long scored = 0;
};
// The whole search: score every start vector keeping the `keep` best (0 keeps all), refine them, drop
// results that are not finite, have as many refined components as satellites, or repeat one with the same
// flags within 0.001. `progress(done, total)` is asked after each start vector and refinement; false
// stops that stage. False, with the reason, when nothing is left.
bool run(Search& s, const Grid& g, int keep, Outcome* out, QString* why = nullptr,
         const std::function<bool(long long, long long)>& progress = {});

} // namespace qvecsearch
