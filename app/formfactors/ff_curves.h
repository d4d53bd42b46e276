#pragma once

#include "model/multipoles.h"
#include "model/phase_view.h"
#include "tables/elementtables.h"

#include <map>
#include <Eigen/Core>
#include <QMap>
#include <QString>
#include <complex>
#include <string>
#include <vector>

class MagMode;

// What the form-factor windows compute, without widgets: the analytic approximations on the common grid of
// sin(theta)/lambda, the element lookup through the built-in and the user-defined tables, the model's form
// factors along a reciprocal-lattice direction, the curves drawn from them and the text tables written.
namespace ffcurves {

constexpr int gridPoints = 101; // s = i/100, i = 0..100, in inverse angstrom

double gridS(int i);
std::vector<double> grid();

// A e^(-a s^2) + B e^(-b s^2) + C e^(-c s^2) + D (the <jl> approximation; callers multiply l > 0 by s^2).
double jl(const Element::Coefficients7& c, double s);
// a1 e^(-b1 s^2) + ... + a4 e^(-b4 s^2) + c (the X-ray form factor, in electrons).
double xray(const Element::Coefficients9& c, double s);
std::vector<double> jlCurve(const Element::Coefficients7& c, bool timesS2);
std::vector<double> xrayCurve(const Element::Coefficients9& c);
// The X-ray curve divided by its value at s = 0; all zeros when that value is zero (nothing to scale by).
std::vector<double> normalisedXrayCurve(const Element::Coefficients9& c);

// A record counts as present when its scattering length is not exactly 0 + 0i.
bool present(const Element& e);
// Norm of the <j0> coefficients above 0.001: the record has a magnetic form factor.
bool magnetic(const Element& e);
// The built-in record of the key, or the user-defined one when the built-in table lacks it (or holds it
// with a zero scattering length); the empty record when neither has it.
Element lookup(const std::string& key, const std::map<std::string, Element>& user);

// <j0> + w2 s^2 <j2> + w4 s^2 <j4> + w6 s^2 <j6> (the dipole approximation for w2 = (2 - g)/g).
std::vector<double> radialSum(const Element& e, const Eigen::Vector3d& weights);

// Where the model of one listed magnetic site is evaluated: phase p, domain d and the first magnetic-cell
// atom of the site listed at `listed` (0 for the first site, else magneticCellAtomEnd of the one before).
struct AtomRef
{
    int phase = 0, domain = 0, atom = 0;
};
// The reference, checked against the phase's magnetic sites and magneticCellAtoms[d]; false (and why) when
// the phase has not generated that atom (e.g. before the model was applied).
bool atomOf(PhaseView phases, int p, int d, int listed, AtomRef* out, QString* why);

// The 101 form factors along (H, K, L) of the edited model, evaluated as a reflection does for that atom:
// the model is put in place of the atom's own for the call and the stored one put back. Refuses a zero
// direction. `expansion` is the model text the reflection evaluates.
bool formFactorsAlong(PhaseView phases, const AtomRef& at, const Multipoles& model,
                      const Eigen::Vector3i& hkl, double wavelength, const QString& expansion,
                      std::vector<std::complex<double>>* out, QString* why);

// The two model curves by plot type (0 amplitude, 1 real, 2 imaginary, 3 real and imaginary). A multipole
// model is scaled by its value at s = 0 (|f0| for the amplitude, Re f0 otherwise); when that is zero the
// curves are left unscaled and `scaled` says so. Orbital curves are never scaled.
struct ModelCurves
{
    std::vector<double> y1, y2;
    bool scaled = true;
};
ModelCurves modelCurves(const std::vector<std::complex<double>>& f, bool multipole, int plotType);

// The graph names of the model curves by model ("MP" or "Orb") and plot type.
QString curveName(const QString& model, int plotType, bool second);

// The text table of the model window: the comment line, the header and 101 rows (fixed-width columns).
// expansion 0: <j0>; 1: <j0> and the sum of radial integrals (c1); 2 and 3: <j0>, Re, Im and the modulus.
QString modelTable(int expansion, const QString& label, const QString& xLabel, const std::vector<double>& c0,
                   const std::vector<double>& c1, const std::vector<double>& re,
                   const std::vector<double>& im);

// The browser's table: s, then for each pair the raw X-ray and the magnetic values.
QString browserTable(const QString& xLabel, const QStringList& names,
                     const std::vector<std::vector<double>>& xrays,
                     const std::vector<std::vector<double>>& magnetics);

// Writes the text (UTF-8) to the file named as chosen, through a temporary file that replaces it only when
// complete; false and why otherwise.
bool writeText(const QString& fileName, const QString& text, QString* why);

// The edited coefficients divided by 10 times their norm (the weighted-sum surface); false when all are zero.
bool scaleForSum(Multipoles& model);

} // namespace ffcurves
