/*
 * Works out how one reflection sits on the instrument and how its beams cross the crystal.
 * reflectionGeometry() fills its result step by step: first the target angles, stored or computed,
 * then the orientation, then the beam paths and the transmission; `ok` is set last, so an early
 * return leaves it false with a message. animationFrames() later rebuilds the motion from that
 * result alone. Both take the axes from axesOf() and the chi offset from chiZero(), so the last
 * animated pose is built from the same arguments as R.
 */
#include "reflection_geometry.h"

#include "absorption_faces.h"

#include "model/hklobs.h"
#include "symmetry/rotmats.h"

#include <QChar>

#include <cmath>

namespace datared {

namespace {

// Sample rotation of the three axes (degrees) with their senses.
Instrument axesOf(const ReflectionGeometry& g)
{
    Instrument in = g.axes;
    in.omegasense = g.senses[0];
    in.chisense = g.senses[1];
    in.phisense = g.senses[2];
    if (g.omegaOnly) in.scattGeom = QStringLiteral("normal beam");
    return in;
}

// The lower tilt of the tilt cradle is at rest at 90.
double chiZero(const Instrument& in)
{
    // This offset is taken off a computed chi and added back before each rotation, so the
    // animation can start its steps at 0: a lower tilt of 95 is stored as 5 and turned as 90 + 5.
    return in.scattGeom == QLatin1String("minimum tilt") ? 90.0 : 0.0;
}

} // namespace

QString roundedText(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    const double r = std::round(v * f) / f;
    // A value such as -0.004 at two decimals rounds to -0, which compares equal to 0 and is
    // replaced. The 'g' format drops trailing zeros, and its six digits can cut decimals: 1234.567
    // gives 1234.57.
    return QString::number(r == 0 ? 0.0 : r, 'g', 6);
}

QString anglesText(bool measured, const QString& geometry, const std::vector<double>& angles)
{
    const QString gamma(QChar(0x03B3)), omega(QChar(0x03C9)), chi(QChar(0x03C7)), phi(QChar(0x03C6)),
        nu(QChar(0x03BD)), tth = QStringLiteral("2") + QChar(0x03B8);
    QStringList names;
    if (measured)
        names = QStringList{gamma, omega, chi, phi, nu};
    else if (geometry == QLatin1String("normal beam"))
        names = QStringList{gamma, omega, nu};
    else if (geometry == QLatin1String("minimum tilt"))
        names = QStringList{tth, omega, QStringLiteral("gl"), QStringLiteral("gu")};
    else
        names = QStringList{tth, omega, chi, phi};
    QStringList parts;
    // The shorter list sets the length: a computed normal-beam setting passes four angles but has
    // three names, so the fourth is not shown.
    for (int i = 0; i < names.size() && std::size_t(i) < angles.size(); ++i)
        parts << names[i] + QStringLiteral(" = ") + roundedText(angles[std::size_t(i)], 2);
    return parts.join(QStringLiteral(", "));
}

std::vector<double> stepAngles(double target)
{
    std::vector<double> steps;
    const double s = target < 0 ? -1.0 : 1.0;
    // A whole-number target is pushed twice, 2 giving 0, 1, 2, 2, and so yields two equal frames.
    for (int x = 0; x <= std::fabs(target); ++x)
        steps.push_back(s * x);
    steps.push_back(target);
    return steps;
}

std::vector<Eigen::Matrix3d> animationFrames(const ReflectionGeometry& g)
{
    std::vector<Eigen::Matrix3d> frames;
    const Instrument in = axesOf(g);
    if (g.omegaOnly) {
        for (double w : stepAngles(g.omega))
            frames.push_back(settingRotation(in, w, 0.0, 0.0) * g.V);
        return frames;
    }
    const double zero = chiZero(in);
    // Each loop holds the axes already moved at their targets and the others at rest. The first
    // pose of a loop therefore repeats the last one of the loop before, and the motion has no
    // jump.
    for (double p : stepAngles(g.phi))
        frames.push_back(settingRotation(in, 0.0, zero, p) * g.V);
    for (double c : stepAngles(g.chi))
        frames.push_back(settingRotation(in, 0.0, zero + c, g.phi) * g.V);
    for (double w : stepAngles(g.omega))
        frames.push_back(settingRotation(in, w, zero + g.chi, g.phi) * g.V);
    return frames;
}

ReflectionGeometry reflectionGeometry(AbsorptionCorrection crystal, Instrument instrument,
                                      const Eigen::Matrix3d& UB, double lambda, double mu, Rawdata record)
{
    ReflectionGeometry g;
    const QString hkl = QStringLiteral("Reflection (%1 %2 %3): ")
                            .arg(QString::number(record.h), QString::number(record.k), QString::number(record.l));
    // Written as !(x > 0) so that NaN is refused too; the Jacobian is a divisor further down.
    if (crystal.gridPoints.empty() || !(crystal.gridVolume > 0.0) || !(crystal.gridJacobian > 0.0)) {
        g.message = QStringLiteral("The crystal has no integration grid.");
        return g;
    }
    // The copy reads these, never the model's pointers.
    crystal.instrument = &instrument;
    crystal.orientationMatrix = &UB;
    record.wavelength = lambda;
    g.V = crystal.viewMatrix;
    g.senses = Eigen::Vector3i(instrument.omegasense, instrument.chisense, instrument.phisense);
    g.axes = instrument;

    std::vector<double> angles;
    // A gamma of exactly 0 marks a record without stored angles; its omega, chi and phi are then
    // ignored.
    g.measured = record.gamma != 0.0;
    if (g.measured) {
        g.omega = record.omega, g.chi = record.chi, g.phi = record.phi;
        g.axes.scattGeom = QStringLiteral("4 circle"); // stored angles are always omega, chi, phi
        angles = {record.gamma, record.omega, record.chi, record.phi, record.nu};
        // The straight beam +y is turned by nu first and by gamma second, as the rightmost matrix
        // acts first.
        g.kf = RotZ(-instrument.thetasense * record.gamma) * RotX(-instrument.nusense * record.nu) *
               Eigen::Vector3d(0, 1, 0);
    } else {
        if (UB.isZero(0.0)) {
            g.message = QStringLiteral("UB matrix not set!");
            return g;
        }
        Hklobs h(record.h, record.k, record.l);
        h.psi = record.psi;
        h.lambda = lambda;
        h.UB = UB;
        h.instrument = instrument;
        const Eigen::VectorXd a = h.hkl0();
        // The size is tested first because a(0) needs at least one element.
        if (a.size() < 4 || a(0) == 0.0 || !a.allFinite()) {
            g.message = hkl + QStringLiteral("it cannot be set on this instrument.");
            return g;
        }
        angles = {a(0), a(1), a(2), a(3)};
        g.omega = a(1);
        if (instrument.scattGeom == QLatin1String("normal beam")) {
            g.omegaOnly = true;
        } else {
            g.chi = a(2) - chiZero(instrument);
            g.phi = a(3);
        }
        g.kf = h.scatteredBeam;
    }
    g.anglesText = anglesText(g.measured, instrument.scattGeom, angles);
    // Needs the final g.axes, senses and omegaOnly, so it comes after both branches.
    const Instrument axes = axesOf(g);
    g.R = settingRotation(axes, g.omega, chiZero(axes) + g.chi, g.phi) * g.V;

    Eigen::Vector3d uIn, uOut;
    if (!crystal.beamDirections(record, uIn, uOut)) {
        g.message = hkl + QStringLiteral("its beams cannot be found for this instrument and orientation matrix.");
        return g;
    }
    // The run's own transmission and path split, on the run's grid.
    FaceGrid grid;
    grid.points = crystal.gridPoints;
    grid.weights = crystal.gridWeights;
    grid.ranges = crystal.gridScales;
    grid.volume = crystal.gridVolume / crystal.gridJacobian;
    grid.extent = crystal.maxExtent;
    // The identity fits because planes, grid and beam directions share one frame; R then takes the
    // entry and exit points to the laboratory.
    const FaceTransmission t = transmission(crystal.planes, Eigen::Matrix3d::Identity(), grid, uIn, uOut, mu);
    g.transmission = t.A;
    g.pathIn = t.pathIn;
    g.pathOut = t.pathOut;
    g.faceIn = t.faceIn;
    g.faceOut = t.faceOut;
    g.entry = g.R * t.entry;
    g.exit = g.R * t.exit;
    g.ok = true;
    return g;
}

} // namespace datared
