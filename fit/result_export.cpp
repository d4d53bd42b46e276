/*
 * Writes one history entry as fixed-width text, with the sections chosen from the entry's mode
 * string. Flipping ratios and intensities come from the stored value lists, while the calculated
 * polarimetry elements are worked out again on a copy of the stored observation. A running offset
 * links a polarisation record to its observation, because the observations lie in one flat list
 * across the sets. Powder rows come from the joined reflections of the patterns passed in.
 */
#include "result_export.h"

#include "fit/datasets/rawdata.h"
#include "fit/fit_run_rawruns.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "model/parameterstate.h"
#include "model/powderpattern.h"
#include "result_tables.h"

#include <QString>

#include <cstdarg>
#include <limits>

namespace resulttables {

namespace {

// The arguments must match the format as in printf: %s takes a UTF-8 `const char*`, which is why
// callers pass constData() of a QByteArray.
QByteArray line(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

QByteArray line(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const QString s = QString::vasprintf(format, ap);
    va_end(ap);
    return s.toUtf8();
}

double valueOf(const ParameterState::SetLists& lists, int set, int row)
{
    // Missing values read as 0. Only the upper bounds are tested, so set and row must not be
    // negative; the callers count both from 0.
    return set < lists.size() && row < lists[set].size() ? lists[set][row] : 0.0;
}

// The path of a set's first record, its trailing blanks cut.
QByteArray setFile(const QVector<Rawdata*>& set)
{
    // An empty set or a null first record gives an empty name, and the section header is still
    // written.
    if (set.isEmpty() || !set.front()) return QByteArray();
    QString path = set.front()->path;
    while (!path.isEmpty() && path.back().isSpace())
        path.chop(1);
    return path.toUtf8();
}

// The comparison is exact: (0, 0, -1) passes, (0, 0, 0.999) does not.
bool unitAxis(const Eigen::Vector3d& v)
{
    for (int i = 0; i < 3; ++i)
        for (double s : {1.0, -1.0})
            if (v == s * Eigen::Vector3d::Unit(i)) return true;
    return false;
}

// The calculated element of observation `index` for its own directions, on the entry's phase copies.
bool calculated(const ParameterState& E, int index, double& value)
{
    if (index < 0 || std::size_t(index) >= E.observations.size()) return false;
    // Working on a copy lets the phase pointers be changed while the stored observation stays as
    // it is.
    hkl H = E.observations[std::size_t(index)];
    if (E.phases.empty() || H.phases.size() != E.phases.size()) return false;
    for (std::size_t i = 0; i < E.phases.size(); ++i)
        H.phases[i] = &E.phases[i];
    H.writable.clear(); // the entry's copies are read, never regenerated
    H.calcFn();
    H.calcFm();
    // A reflection that scatters nothing has no polarisation (0/0): no calculated value.
    const hkl::PolarElement element{H.Pin, H.Pout, H.polarisation};
    double intensity = 0;
    H.calcPolar(&element, 1, &value, &intensity);
    return intensity > H.noScatteringBelow();
}

void polarimetryRows(const ParameterState& E, int set, int offset, QByteArray& out)
{
    const QVector<Rawdata*>& records = E.polDataSets[set];
    for (int r = 0; r < records.size(); ++r) {
        const Rawdata* raw = records[r];
        const int index = offset + r;
        // A skipped record still uses up its index: with offset 5, record 2 belongs to observation
        // 7 even if record 1 is null.
        if (!raw || index >= int(E.observations.size())) continue;
        const hkl& e = E.observations[std::size_t(index)];
        QByteArray pin = "?", pout = "?";
        double cal = std::numeric_limits<double>::quiet_NaN();
        // Directions off the axes have no label and no calculated element: the record is written with
        // "?" and nan rather than left out.
        const bool defined = !E.fromListFiles || (!e.Pin.isZero(0.0) && unitAxis(e.Pout));
        if (E.fromListFiles && defined) {
            pin = axisText(e.Pin).toUtf8();
            pout = axisText(e.Pout).toUtf8();
        } else if (!E.fromListFiles) {
            // Without list files both directions get the same label, the angle rounded to whole
            // degrees, such as yz90.
            pin = pout = "yz" + QString::asprintf("%.0f", fitrun::angleFromVertical(raw->Pout)).toUtf8();
        }
        // calculated() may already have written to cal when it returns false, so nan is set again.
        if (defined && !calculated(E, index, cal)) cal = std::numeric_limits<double>::quiet_NaN();
        out += line("%7.3f%7.3f%7.3f%6s%6s%10.6f%10.6f%10.6f%6.3f\n", raw->h, raw->k, raw->l, pin.constData(),
                    pout.constData(), cal, raw->pol, raw->dpol, e.polarisation);
    }
}

} // namespace

QByteArray exportText(const ParameterState& E, const std::vector<const PowderPattern*>& patterns)
{
    const QString& mode = E.mode;
    QByteArray out;
    const bool fr = mode == QLatin1String("FRs");
    const bool polarimetry = mode.contains(QLatin1String("fli")) || mode == QLatin1String("both");
    // The mode "both" writes the polarimetry and the intensity sections; "FRs" writes flipping
    // ratio columns in place of the polarimetry ones.
    if (polarimetry || fr) {
        int offset = 0;
        for (int d = 0; d < E.polDataSets.size(); ++d) {
            const QVector<Rawdata*>& set = E.polDataSets[d];
            if (fr) {
                out += line("// Flipping ratio data: %s\n", setFile(set).constData());
                out += line("%7s%7s%7s%10s%10s%10s\n", "h", "k", "l", "Rcal", "Robs", "dRobs");
                for (int i = 0; i < set.size(); ++i)
                    if (set[i])
                        out += line("%7.3f%7.3f%7.3f%10.4f%10.4f%10.4f\n", set[i]->h, set[i]->k, set[i]->l,
                                    valueOf(E.calculatedValues, d, i), valueOf(E.observedValues, d, i),
                                    valueOf(E.observedErrors, d, i));
            } else {
                out += line("// Polarimetry data: %s\n", setFile(set).constData());
                out += line("%7s%7s%7s%6s%6s%10s%10s%10s%6s\n", "h", "k", "l", "Pi", "Pf", "cal", "obs", "dobs",
                            "3He");
                polarimetryRows(E, d, offset, out);
            }
            // Null records count too, since the observation index follows the position in the set:
            // after sets of 3 and 5 records the next one starts at 8.
            offset += set.size();
            out += '\n';
        }
    }
    if (mode.contains(QLatin1String("int")) || mode.contains(QLatin1String("Int")) || mode == QLatin1String("both")) {
        for (int d = 0; d < E.intDataSets.size(); ++d) {
            const QVector<Rawdata*>& set = E.intDataSets[d];
            out += line("// Integrated intensity data: %s\n", setFile(set).constData());
            out += line("%7s%7s%7s%10s%10s%10s\n", "h", "k", "l", "Ical", "Iobs", "dIobs");
            for (int i = 0; i < set.size(); ++i)
                if (set[i])
                    out += line("%7.3f%7.3f%7.3f%10.2f%10.2f%10.2f\n", set[i]->h, set[i]->k, set[i]->l,
                                valueOf(E.calculatedValues, d, i), valueOf(E.observedValues, d, i),
                                valueOf(E.observedErrors, d, i));
        }
        out += '\n';
    }
    if (mode.contains(QLatin1String("powder")) || mode.contains(QLatin1String("Powder")))
        for (const PowderPattern* p : patterns) {
            if (!p) continue;
            for (std::size_t n = 0; n < p->joinedReflections.size(); ++n) {
                out += line("// Powder data: %s, phase %i\n", p->file.toUtf8().constData(), int(n) + 1);
                out += line("%7s%7s%7s%4s%8s%7s%8s%7s%10s%10s%10s%10s%10s\n", "h", "k", "l", "m", "2th", "D2th",
                            "dval", "FWHM", "Ical", "Iobs", "dIobs", "F2nuc", "F2mag");
                for (const PowderPattern::Reflection& r : p->joinedReflections[n]) {
                    Eigen::Vector3d h(r.h, r.k, r.l);
                    // Type 0 prints the indices minus r.q and type 2 plus r.q: h = 1 with a q
                    // component of 0.25 gives 0.750 and 1.250. Other types print unshifted.
                    if (r.type == 0) h -= r.q;
                    if (r.type == 2) h += r.q;
                    // Adding 0.0 turns a negative zero into 0, which would otherwise print as
                    // -0.000.
                    out += line("%7.3f%7.3f%7.3f%4i%8.3f%7.3f%8.4f%7.3f%10.2f%10.2f%10.2f%10.3f%10.3f\n", h(0) + 0.0,
                                h(1) + 0.0, h(2) + 0.0, r.multiplicity, r.position, r.shift, r.d, r.fwhm,
                                powderIcal(r), r.Iobs, r.sigmaIobs, r.F2nuclear, r.F2magnetic);
                }
            }
        }
    return out;
}

QString exportWaitsFor(int fits)
{
    // Zero or a negative count returns the text; an empty QString means that the export can go
    // ahead.
    return fits > 0 ? QString() : QStringLiteral("needs the results of a fit: run Fit first");
}

} // namespace resulttables
