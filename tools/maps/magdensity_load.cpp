/*
 * Turns the bytes of a measured data file into MeasuredRecord entries, choosing the reader by the
 * file name's suffix. Flipping ratios from .int and .fli files pass through ratios(), while .msf
 * lists are copied as signed structure factors. ok is set only after the records are in; other
 * outcomes return with a message instead.
 */
#include "magdensity_load.h"

#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "magdensity_files.h"

#include <QFileInfo>
#include <QObject>

namespace magdensity {

namespace {

// The readers' messages name their line already ("line 1: ..."); one without it gets it here.
QString reason(const Outcome& o)
{
    const QString at = QStringLiteral("line %1:").arg(o.line);
    return o.line > 0 && !o.message.startsWith(at) ? QObject::tr("line %1: %2").arg(o.line).arg(o.message) : o.message;
}

void ratios(const Dataset& set, bool integerShift, MeasuredLoad& out)
{
    for (const Rawdata& r : set) {
        MeasuredRecord m;
        m.h = r.h;
        m.k = r.k;
        m.l = r.l;
        m.value = r.R;
        m.sigma = r.dR;
        // A polarisation of zero counts as not given and becomes 1.0, the record's own default; a
        // negative one is kept.
        m.polarisation = r.polarization != 0 ? r.polarization : 1.0;
        m.integerShift = integerShift;
        out.records.push_back(m);
    }
    out.ok = true;
}

} // namespace

MeasuredLoad readMeasured(const QString& path, const QByteArray& bytes, double wavelength,
                          const Eigen::Vector3d& verticalAxis, const Eigen::Matrix3d& orientation,
                          const MagMode* phase)
{
    MeasuredLoad out;
    // Lower case, so "DATA.INT" is read like "data.int". The content is not examined to choose the
    // reader.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("int")) {
        MainValues main;
        main.wavelength = wavelength;
        main.verticalSampleAxis = verticalAxis;
        main.orientationMatrix = orientation;
        // The one phase given serves as both the current and the first phase.
        main.currentPhase = phase;
        main.firstPhase = phase;
        const IntRead r = datasets::readInt(bytes, path, true, QString(), 1.0, false, main);
        if (!r.outcome.ok) {
            out.message = reason(r.outcome);
            return out;
        }
        ratios(r.records, true, out);
    } else if (suffix == QLatin1String("fli")) {
        SetValues set;
        set.wavelength = wavelength;
        set.UB = orientation;
        set.verticalAxis = verticalAxis;
        const FliRead r = datasets::readFli(bytes, path, set, phase);
        if (!r.outcome.ok) {
            out.message = reason(r.outcome);
            return out;
        }
        // A successful read is not enough, since readFli also reports which kind of data it found,
        // and only FR rows can be used as ratios.
        if (r.variant != QLatin1String("FR")) {
            out.message = QObject::tr("The file holds polarimetry, not flipping ratios.");
            return out;
        }
        ratios(r.records, false, out);
    } else if (suffix == QLatin1String("msf")) {
        const magdensityfiles::FactorRead r = magdensityfiles::readFactors(bytes);
        if (!r.ok) {
            out.message = r.message;
            return out;
        }
        for (const magdensityfiles::FactorRecord& f : r.records) {
            MeasuredRecord m;
            m.h = f.h;
            m.k = f.k;
            m.l = f.l;
            m.value = f.value;
            m.sigma = f.sigma;
            // Marks value and sigma as F_M and its uncertainty; the polarisation keeps its
            // default.
            m.flippingRatio = false;
            out.records.push_back(m);
        }
        out.ok = true;
    } else if (suffix == QLatin1String("sf") || suffix == QLatin1String("mng")) {
        // These lists share the .msf record layout and would parse without complaint, so the
        // suffix alone tells them apart.
        out.message = QObject::tr("A .%1 list holds %2, not magnetic structure factors: load a .msf list.")
                          .arg(suffix, suffix == QLatin1String("sf") ? QObject::tr("nuclear structure factors")
                                                                      : QObject::tr("ratios F_M/F_N"));
    } else {
        out.message = QObject::tr("Flipping ratios (.int, .fli) or magnetic structure factors (.msf) are read; "
                                  "\"%1\" is neither.")
                          .arg(QFileInfo(path).fileName());
    }
    return out;
}

} // namespace magdensity
