#pragma once

#include <QString>

// The ranges of the preferences a sample file carries as well as the settings store: the store, the
// settings window's boxes and the sample-file reader take them from here, so a value the window cannot
// show is refused alike wherever it was read. A value outside its range gives the default, with a note.
namespace settingranges {

struct Range
{
    double lo, hi;
    constexpr bool holds(double x) const { return x >= lo && x <= hi; }
};

constexpr Range polarisation{-1, 1}; // p0, its sign the flipper's
constexpr Range cellEfficiency{0, 1};
constexpr Range convergence{0, 99.99}; // the fit's convergence factor
constexpr Range iterations{0, 1000};   // the fit's iteration limit
constexpr Range profileRange{0, 50};   // powder peaks, in widths
constexpr Range labelScale{0.01, 10};  // the 3-D view's axes and legend
constexpr Range labelFontSize{1, 99};
constexpr Range labelOffset{-100, 100}; // pixels

// The main window's boxes of a file's instrument and cell values hold these, and the sample-file reader
// refuses a value beyond them: a box never shows a file's value cut to its limit.
constexpr Range wavelength{0, 1000};      // angstrom; 0: none given. Cold neutrons reach some 30.
constexpr Range verticalAxis{-1000, 1000}; // components of a direction
constexpr Range cellLength{0, 1000};      // angstrom: beyond the largest cells neutrons are used on
constexpr Range cellAngle{0, 180};        // degrees
constexpr Range propagation{-100, 100};   // components of k, reciprocal-lattice units
constexpr Range axisOffset{-180, 180};    // degrees, the instrument window's offsets of the axes
constexpr Range axisLimit{-180, 180};     // and its limits of the axes, but chi's, which reach a second turn
constexpr Range chiLowerLimit{-360, 180};
constexpr Range chiUpperLimit{-180, 360};
// The extinction window's boxes: the tensor's elements (and the isotropic x), and the domain radius and
// the mosaic spread of the Becker-Coppens model.
constexpr Range extinctionElement{-99.99, 99.99};
constexpr Range extinctionDomain{0, 99.99};
// The scale window's and the fit window's boxes of a phase's scale factor and lambda/2 ratio.
constexpr Range phaseScale{0, 1e8};
constexpr Range lambdaHalfRatio{0, 10};

// The site and spin tables' cells hold these, and every reader of a phase refuses a value beyond them: a
// cell would show it cut and an Apply write the cut value into the model.
constexpr Range siteCoordinate{-1, 1};   // fractional
constexpr Range siteB{-99.999, 999.999}; // angstrom^2: B of disordered atoms in published files reaches tens
constexpr Range siteOccupancy{0, 9.9};
// An anisotropic site's betas (B11 .. B23), the fit window's beta boxes: the betas of any B of the range
// above (B/4 times the reciprocal metric) lie within them for every cell whose edges exceed 1.6 A.
constexpr Range siteBeta{-99, 99.99};
constexpr Range atomSize{0, 999}; // the 3-D view's sphere scale of a site
constexpr Range spinSize{0, 100}; // and its arrow scale
// Bohr magnetons; also a spherical moment's modulus (from 0) and a local susceptibility tensor's elements.
constexpr Range momentComponent{-99.99, 99.99};
constexpr Range appliedField{0, 99.99}; // the size of the field of a local susceptibility
constexpr Range momentAngle{-180, 180}; // degrees, a spherical moment's angles
constexpr Range momentPhase{-10, 10};   // the phase of a site's moment, in turns

// The basis-vector window's and the form-factor window's boxes; the sample-file reader refuses a value
// beyond them, as it does for the site table's.
constexpr Range basisVectorCoefficient{-10, 10};
constexpr Range multipoleCoefficient{-10, 10}; // also the orbital coefficients and the radial weights
constexpr Range radialPower{0, 99};             // n of a Slater-type radial function
constexpr Range radialExponent{0, 99.99};       // its Z
constexpr Range localTheta{-180, 180};          // degrees, the local frame's angles
constexpr Range localPhi{-360, 360};            // phi and chi
constexpr Range orbitalPhase{-180, 180};        // degrees

// The fit window's boxes of a powder pattern's refined values; the sample-file reader refuses a value
// beyond them. A pattern's cell, q-vector and wavelength start as the phase's and the instrument's, so
// their boxes hold the ranges above. Peak widths and offsets of time-of-flight patterns (microseconds)
// take the wider ranges.
constexpr Range patternProfile{-99.99999, 99.99999}; // U, V, W, IG, X, Y and their magnetic differences
constexpr Range patternProfileTof{-9999.999, 9999.999};
constexpr Range patternMixing{-1, 2};       // eta, and its magnetic difference
// The Pearson VII exponent m in eta's place: its profile is normalisable for m > 0.5 (the refinement refuses
// m <= 0.5) and tends to the Gaussian as m grows; the lower end stays the mixing box's, so files written
// before open.
constexpr Range pearsonExponent{-1, 100};
constexpr Range patternTerm{-99.99, 99.99}; // Bov, S, asymmetry, S/L, D/L, preferred orientation, extinction
constexpr Range patternAbsorption{-100, 100};   // the time-of-flight absorption terms
constexpr Range patternOffset{-99.999, 99.999}; // the zero shift and the cos and sin terms, degrees
constexpr Range patternOffsetTof{-999999.999, 999999.999}; // the zero, D1 and D2
constexpr Range patternScale{0, 1e7};
constexpr Range patternBackground{-1e12, 1e12}; // counts of background points, coefficients, radii

// "`what` = `value` lies outside lo to hi; the default d is used".
QString outsideNote(const QString& what, const QString& value, const Range& range, double byDefault);
// "`what` = `value` is no whole (finite) number; the default d is used".
QString noNumberNote(const QString& what, const QString& value, bool whole, double byDefault);

// "`what` = `value` is not one of `kind`; the default `byDefault` is used".
QString unknownNote(const QString& what, const QString& value, const QString& kind, const QString& byDefault);

} // namespace settingranges
