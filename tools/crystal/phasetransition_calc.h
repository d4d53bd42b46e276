#pragma once

#include "model/instrument.h"
#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class MagMode;

// What the phase-transition plotter computes, without widgets: for chosen reflections, one value of each
// of two quantities per phase of the model, each phase taken alone (as one state of a sample going through
// a transition), and the ranges and normalisation of the curves.
namespace phasetransition {

// The quantities of the two selectors: "I", "Inuc", "Imag", "FR" and the nine elements "Pxx" ... "Pzz";
// None is the empty entry of the second selector.
struct Quantity
{
    enum Kind { None, I, Inuc, Imag, FR, P } kind = None;
    int in = 0, out = 0; // P: incident and analysis axes, 0 = x, 1 = y, 2 = z
    bool isPolarisation() const { return kind == P; }
};
// The thirteen texts in selector order.
const QStringList& quantityNames();
// The quantity a selector text names; the empty or an unknown text gives None.
Quantity quantityOf(const QString& text);

// One reflection row: indices, satellite (0: H - k, 1: H, 2: H + k) and the vertical axis it was made with.
struct Row
{
    double h = 0, k = 0, l = 0;
    int type = 1;
};

// What the values depend on beside the phases: radiation, incident polarisation P0, analysis efficiency,
// wavelength, orientation matrix (all zero when unset), the vertical sample axis of the main window and
// the instrument (geometry, senses, axis transformation).
struct Conditions
{
    QString radiation = QStringLiteral("neutron");
    double p0 = 1.0, analysisEfficiency = 1.0, wavelength = 1.0;
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Eigen::Vector3d verticalSampleAxis = Eigen::Vector3d(0, 0, 1);
    Instrument instrument;
};

// What the values wait for before they can be computed, empty when nothing: a positive wavelength (every
// value reads sin(theta)/lambda, and the vertical axis off normal beam the setting angles). The model
// allows none (0).
QString missingCondition(const Conditions& conditions);

// The vertical direction of the sample, in index coordinates, while reflection q (indices) is measured:
// the stored vertical sample axis in normal beam without orientation matrix, else the instrument's
// vertical turned into the crystal by the matrix and, off normal beam, by the setting angles of q
// (normalised; not finite without an orientation matrix).
Eigen::Vector3d verticalAxis(const Conditions& conditions, const Eigen::Vector3d& q);

// values[r][j]: the quantity for row r in phase j alone. A flipping ratio whose intensities are both 0 is
// 1; one with only I- at 0 is infinite (drawn as a gap), and so is a polarisation element of a reflection
// that scatters nothing or whose scattering vector lies along the vertical axis (not a number).
struct Values
{
    std::vector<std::vector<double>> first, second; // second empty per row when its quantity is None
};
// Every phase's volume fraction is set to 1 for its own values and 0 for the others while this runs, and
// restored on every path before it returns. Under conditions that miss something (missingCondition) every
// row is empty: nothing is computed.
Values calculate(PhaseView phases, const std::vector<Row>& rows, const Quantity& first,
                 const Quantity& second, const Conditions& conditions);

// (value - min) / (max - min) over the finite values; equal values have no scale: all become gaps (NaN).
std::vector<double> normalised(const std::vector<double>& values);
// Whether a value is drawn (finite); other points are gaps and stay out of the ranges.
inline bool drawn(double v) { return v == v && v - v == 0; }
// The axis range of the drawn values with 10 % margin; a zero-width range (one value, all equal or all
// zero) is widened to a non-empty one, and no drawn value at all gives (0, 1).
std::pair<double, double> valueRange(const std::vector<std::vector<double>>& curves);
// The x range with 5 % margin, widened the same way (one phase).
std::pair<double, double> xRange(const std::vector<double>& x);

} // namespace phasetransition
