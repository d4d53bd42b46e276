// The vertical (field) direction of a run's polarisation records and the incident polarisation of its
// flipping ratios, from the record's orientation matrix and the instrument's geometry. Shared with the
// main window's reflection calculator and its direct-lattice vertical axis.
#include "fit_run.h"

#include "model/hklobs.h"
#include "model/magmode.h"
#include "model/setting_vertical.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <cmath>

namespace fitrun {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Fit_window", text);
}

bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

bool isSet(const Eigen::Matrix3d& M)
{
    return !(M.array() == 0.0).all();
}

// Finite and well away from singular, so that a solve can be trusted.
bool invertible(const Eigen::Matrix3d& M)
{
    if (!M.allFinite() || M.isZero(0.0)) return false;
    return std::abs(M.determinant()) > 1e-12 * std::pow(M.norm(), 3);
}

bool isSense(int s)
{
    return s == 1 || s == -1;
}

// The instrument with its derived members in step with its fields (the stored settings need not be).
Instrument inStep(const Instrument& in)
{
    Instrument out(in);
    out.setZeros();
    out.setLimits();
    out.setTrans();
    return out;
}

const MagMode* currentOf(const std::vector<MagMode*>& phases, int current)
{
    if (current >= 0 && current < int(phases.size()) && phases[std::size_t(current)])
        return phases[std::size_t(current)];
    return phases.empty() ? nullptr : phases.front();
}

} // namespace

Instrument normalBeamInstrument()
{
    Instrument in;
    in.scattGeom = QStringLiteral("normal beam");
    in.x = QStringLiteral("+x");
    in.y = QStringLiteral("+y");
    in.z = QStringLiteral("+z");
    in.LR = in.thetasense = in.omegasense = in.chisense = in.phisense = 1;
    in.setTrans();
    return in;
}

bool labVertical(const Eigen::Matrix3d& M, Eigen::Vector3d& v)
{
    if (!invertible(M)) return false;
    const Eigen::Vector3d w = M.inverse() * Eigen::Vector3d::UnitZ();
    if (!w.allFinite() || w.norm() < 1e-12) return false;
    v = w.normalized();
    return true;
}

bool verticalFromSetting(const Eigen::Matrix3d& TUB, const Instrument& instrument, double chi, double phi,
                         Eigen::Vector3d* v, QString* why)
{
    if (!invertible(TUB)) return fail(why, QObject::tr("The orientation matrix cannot be inverted."));
    if (!verticalAtSetting(TUB, instrument, chi, phi, v)) return fail(why, QObject::tr("The vertical axis is zero."));
    return true;
}

bool recordVertical(const Rawdata& r, const Instrument& instrument, const Eigen::Vector3d& fallback,
                    Eigen::Vector3d& v, QString* why)
{
    const bool normalBeam = instrument.scattGeom == QLatin1String("normal beam");
    if (!isSet(r.UBmatrix)) {
        // Without a matrix no setting can be computed in any geometry: the record's own axis, else the
        // main window's vertical sample axis, as in normal beam.
        v = !r.verticalAxis.isZero(0.0) ? r.verticalAxis : fallback;
        if (!v.allFinite() || v.norm() < 1e-12)
            return fail(why, tr("it has no vertical axis and the vertical sample axis is (0 0 0)"));
        return true;
    }
    const Instrument in = inStep(instrument);
    if (!in.hasValidAxes())
        return fail(why, tr("the instrument's axes \"%1\", \"%2\", \"%3\" name no axis frame")
                             .arg(instrument.x, instrument.y, instrument.z));
    const Eigen::Matrix3d TUB = in.trans * r.UBmatrix;
    if (normalBeam) {
        if (!labVertical(TUB, v)) return fail(why, tr("its orientation matrix cannot be inverted"));
        return true;
    }
    static const QStringList settable = {QStringLiteral("4 circle"), QStringLiteral("Cryocradle"),
                                         QStringLiteral("minimum tilt")};
    if (!settable.contains(in.scattGeom))
        return fail(why, tr("its setting angles cannot be computed in \"%1\" geometry (an unknown geometry)")
                             .arg(in.scattGeom));
    if (!(r.wavelength > 0) || !std::isfinite(r.wavelength)) return fail(why, tr("it has no wavelength"));
    // The senses are multiplied in: one that is neither +1 nor -1 would silently drop its circle.
    if (!isSense(in.chisense) || !isSense(in.phisense))
        return fail(why, tr("the instrument's chi and phi senses must be CW or CCW"));
    Hklobs setting(r.h, r.k, r.l);
    setting.UB = r.UBmatrix;
    setting.lambda = r.wavelength;
    setting.instrument = in;
    const Eigen::VectorXd a = setting.hkl0();
    if (a.size() < 4 || !a.allFinite() || a.isZero(0.0))
        return fail(why, tr("its setting angles cannot be computed in \"%1\" geometry (out of reach at %2 Å)")
                             .arg(in.scattGeom)
                             .arg(r.wavelength));
    if (!verticalFromSetting(TUB, in, a(2), a(3), &v, nullptr))
        return fail(why, tr("its orientation matrix cannot be inverted"));
    return true;
}

bool directVerticalAxis(const Eigen::Matrix3d& UB, const Eigen::Matrix3d& T, const Eigen::Vector3d& vertical,
                        const Eigen::Matrix3d& direct, const Eigen::Matrix3d& reciprocal, Eigen::Vector3d* d,
                        QString* why)
{
    Eigen::Vector3d r;
    if (!isSet(UB)) {
        if (!invertible(direct)) return fail(why, QObject::tr("The phase has no usable cell."));
        // Cartesian vertical from its reciprocal-lattice components, then its direct-lattice components.
        r = direct.inverse() * (reciprocal * vertical);
    } else {
        // The lab vertical z in reciprocal components is M^-1 z; with A^T B = 1 its direct components are M^T z.
        r = (T * UB).transpose() * Eigen::Vector3d::UnitZ();
    }
    if (!r.allFinite() || r.norm() < 1e-12)
        return fail(why, QObject::tr("The vertical axis (0 0 0) has no direction."));
    *d = r.normalized();
    return true;
}

Eigen::Vector3d directVerticalAxis(const Eigen::Matrix3d& UB, const Eigen::Matrix3d& T,
                                   const Eigen::Vector3d& vertical, const MagMode* phase)
{
    Eigen::Matrix3d A = Eigen::Matrix3d::Zero(), B = Eigen::Matrix3d::Zero();
    if (phase)
        for (int i = 0; i < 3; ++i) {
            A.col(i) = phase->realBasisVectors[std::size_t(i)];
            B.col(i) = phase->reciprocalBasisVectors[std::size_t(i)];
        }
    Eigen::Vector3d d = Eigen::Vector3d::Zero();
    directVerticalAxis(UB, T, vertical, A, B, &d, nullptr);
    return d;
}

bool flippingRatioBeam(const Rawdata& r, const Input& in, const std::vector<MagMode*>& phases,
                       FlippingRatioBeam& out, QString* why)
{
    const Instrument instrument = inStep(in.instrument);
    const MagMode* current = currentOf(phases, in.currentPhase);
    if (isSet(r.UBmatrix)) {
        // The record's own matrix gives the field whatever the geometry: no setting is needed.
        if (!instrument.hasValidAxes())
            return fail(why, tr("the instrument's axes \"%1\", \"%2\", \"%3\" name no axis frame")
                                 .arg(in.instrument.x, in.instrument.y, in.instrument.z));
        if (!labVertical(instrument.trans * r.UBmatrix, out.verticalAxis))
            return fail(why, tr("its orientation matrix cannot be inverted"));
        // A record that carries no polarisation of its own (0) takes the main window's.
        out.polarisation = r.polarization != 0.0 ? r.polarization : in.beamPolarisation;
        out.Pin = out.polarisation * directVerticalAxis(r.UBmatrix, instrument.trans, in.verticalAxis, current);
        return true;
    }
    if (!recordVertical(r, instrument, in.verticalAxis, out.verticalAxis, why)) return false;
    out.polarisation = in.beamPolarisation;
    // Zero when the main window's axis has no direction in the cell; the flipping ratio itself reads only
    // the vertical axis and the polarisation.
    out.Pin = out.polarisation * directVerticalAxis(in.orientationMatrix, instrument.trans, in.verticalAxis, current);
    return true;
}

} // namespace fitrun
