#pragma once

#include "model/instrument.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <array>
#include <set>
#include <vector>

class MagMode;

// What the reflection-list generator computes, without widgets: every reflection of index, Q and angle
// ranges, with the satellites of the current phase's propagation vectors, that passes the structure-factor,
// polarisation and flipping-ratio ranges. Calling order: fill Model from the main window and Limits from the form,
// then generate() (or test() for one candidate with a Generation), then headerLines() for the exports.
namespace reflist {

// A closed range; a value that is not a number is in no range.
struct Range
{
    double min = 0, max = 0;
    bool contains(double v) const { return v >= min && v <= max; }
};

// What the form asks for. Angle ranges in degrees, Q in inverse angstrom (with 2 pi).
struct Limits
{
    int hmin = -3, hmax = 3, kmin = -3, kmax = 3, lmin = -3, lmax = 3;
    Range Q{0, 100}, sintl{0, 2}, alpha{0, 180};
    // The first angle (2 theta or gamma), omega, chi (or the lower tilt), phi (or the upper tilt), nu.
    Range th{-360, 360}, om{-360, 360}, ch{-360, 360}, ph{-360, 360}, nu{-360, 360};
    bool accessible = false, includeNuclear = true, includeMagnetic = true, considerScale = false;
    Range Fn{0, 100}, Qm{0, 100};
    // Row: incident direction x, y, z; column: analysed direction.
    std::array<std::array<Range, 3>, 3> P, Pabs;
    Range R{0, 99.99}, Rasy{0, 99.99};
    Limits();
};

// The model side, read from the main window when the list is made.
struct Model
{
    std::vector<const MagMode*> phases; // all of them; never empty
    int current = 0;              // whose propagation vectors and cell give the indices
    double wavelength = 0;        // angstrom
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero(); // all zero: not set
    Eigen::Vector3d verticalSampleAxis = Eigen::Vector3d(0, 0, 1); // used when UB is not set
    Eigen::Vector3d directVerticalAxis = Eigen::Vector3d(0, 0, 1); // unit, direct lattice: the field
    QString radiation = QStringLiteral("neutron");
    double p0 = 1.0, cellEfficiency = 1.0;
    bool ignoreOtherPhases = true;
    Instrument instrument; // the preferences' one; its limits are replaced by the form's

    bool ubSet() const { return !UB.isZero(0); }
    // The polarisation columns exist with an orientation matrix or in the normal-beam geometry.
    bool polarisationShown() const;
    // The angle columns exist when the form asks for accessible reflections and UB is set.
    bool anglesShown(const Limits& limits) const;
};

// One listed reflection: the integer main reflection H, its satellite (0: H - k, 1: H, 2: H + k) of
// propagation vector kIndex, Q (inverse angstrom, with 2 pi), sin(theta)/lambda, alpha (degrees, between
// Q and the vertical), the setting angles (0 when not asked for), F_N, Q_M, P (row: incident direction)
// and the flipping ratio. A reflection that scatters nothing, and every reflection of X-rays, has no P
// element and no R: NaN, listed as no number and passed by the P and R ranges, which have no value to test.
struct Row
{
    int h = 0, k = 0, l = 0, type = 1, kIndex = 0;
    double Q = 0, sintl = 0, alpha = 0, Fn = 0, Qm = 0, R = 1;
    Eigen::Vector4d angles = Eigen::Vector4d::Zero();
    Eigen::Matrix3d P = Eigen::Matrix3d::Zero();
};

// One candidate: main reflection H, propagation vector number kIndex of the current phase, sign -1, 0, +1.
struct Candidate
{
    int h = 0, k = 0, l = 0, kIndex = 0, sign = 0;
};

// What a candidate came to: a row, or the reason it is not listed.
struct Verdict
{
    bool listed = false;
    Row row;
    QString reason;
};

// The state of one generation: the instrument with the form's limits, the derived flags and the register of
// listed indices (a candidate whose indices were listed before is a duplicate). Built once per list.
class Generation
{
public:
    Generation(const Model& setup, const Limits& limits);
    // Tests candidate c; a listed one enters the register.
    Verdict test(const Candidate& c);
    const Instrument& limitInstrument() const { return instrument; }

private:
    const Model& setup;
    const Limits& limits;
    Instrument instrument;
    bool angles = false;
    double scale = 1.0;
    Eigen::VectorXd extinction;
    bool firstPhaseMagnetic = false;
    std::set<std::array<double, 3>> listed;
};

// Progress and cancel of a long generation, like the fit's monitor: told now and then how many main
// reflections of how many are done; a true stopRequested() ends the generation with what it has.
class Monitor
{
public:
    virtual ~Monitor() = default;
    virtual void progress(long long done, long long total) = 0;
    virtual bool stopRequested() = 0;
};

struct Result
{
    std::vector<Row> rows;
    bool cancelled = false;
};

// Every candidate in order: h, then k, then l ascending; within each H the current phase's propagation
// vectors in list order; within each the signs -1, 0, +1. A zero propagation vector gives H only.
Result generate(const Model& setup, const Limits& limits, Monitor* monitor = nullptr);

// The lines written at the top of the exports, each ending with a line feed; the polarisation block (one
// entry of six lines, found by "Pxx") only when the polarisation columns are shown.
QStringList headerLines(const Model& setup, const Limits& limits);

// The largest index along each axis the wavelength reaches: floor(2 d(100) / lambda) and likewise for
// (010) and (001), from a cell (a, b, c in angstrom, angles in degrees).
Eigen::Vector3i largestIndices(double a, double b, double c, double alpha, double beta, double gamma,
                               double wavelength);

} // namespace reflist
