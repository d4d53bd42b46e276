/*
 * Turns a history entry or a powder pattern into tables of text cells with optional tool tips, and
 * holds the formatting and counting helpers that the tables share. The polarimetry, flipping ratio
 * and intensity tables find a record's observation at setOffset() plus its row, copy it, and point
 * the copy at the entry's phases with rebind() before calculating from it. In the last two, the
 * first record's observation fixes the twin and domain columns for the whole set. Null records
 * become empty rows, so that a row number stays a record number.
 */
#include "result_tables.h"

#include "fit/datasets/rawdata.h"
#include "fit/fit_run_rawruns.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "model/parameterstate.h"
#include "symmetry/rotmats.h"

#include <QChar>
#include <cmath>

namespace resulttables {

namespace {

const QString theta = QString(QChar(0x03B8));
const QString gammaL = QString(QChar(0x03B3));

// Zero gives 0, and so does NaN, for which both comparisons fail.
double signOf(double x)
{
    return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
}

// The stored reflection with its phase list pointing at the entry's own phase copies, which live as
// long as the entry; null when the lists do not match.
bool rebind(hkl& H, const ParameterState& E)
{
    // H must be a copy, since its phase list is overwritten. On false nothing in it has changed,
    // and the callers must not calculate with its phases; they leave the twin cells or the
    // calculated value empty.
    if (E.phases.empty() || H.phases.size() != E.phases.size()) return false;
    for (std::size_t i = 0; i < E.phases.size(); ++i)
        H.phases[i] = &E.phases[i];
    H.writable.clear(); // the entry's copies are read, never regenerated
    return true;
}

const hkl* observation(const ParameterState& E, int index)
{
    return index >= 0 && std::size_t(index) < E.observations.size() ? &E.observations[std::size_t(index)] : nullptr;
}

double valueAt(const ParameterState::SetLists& lists, int set, int row)
{
    if (set < 0 || set >= lists.size() || row < 0 || row >= lists[set].size()) return 0.0;
    return lists[set][row];
}

QString suffix(int t, int d, int nT, int nD)
{
    // Twin 2 and domain 3, with several of each, give " T2D3"; with a single domain it is " T2",
    // and with one of both the header gets no suffix.
    if (nT <= 1 && nD <= 1) return QString();
    QString s = QStringLiteral(" ");
    if (nT > 1) s += QStringLiteral("T%1").arg(t);
    if (nD > 1) s += QStringLiteral("D%1").arg(d);
    return s;
}

// The record's indices in twin t of the stored reflection's first phase.
Eigen::Vector3d twinIndices(const hkl& H, const Rawdata& raw, int t)
{
    const Eigen::Vector3d q = raw.hklVector();
    if (H.phases.empty() || !H.phases[0] || t < 0 || std::size_t(t) >= H.phases[0]->twins.size()) return q;
    return H.phases[0]->twins[std::size_t(t)].R * q;
}

QString qTip(const Eigen::Vector3d& q)
{
    return QStringLiteral("Q = (%1 %2 %3)").arg(general(q(0)), general(q(1)), general(q(2)));
}

Row firstColumns(const Rawdata& raw, const hkl* H)
{
    Row row = {{general(raw.h), {}}, {general(raw.k), {}}, {general(raw.l), {}}};
    // 2θ and d come from the first entry of their lists and read 0 without an observation.
    // intensityTable() takes cells 3 and 4 of this row, so the order of the five columns matters.
    const double th = H && H->thetas.size() > 0 ? H->thetas(0) : 0.0;
    const double d = H && H->dValues.size() > 0 ? H->dValues(0) : 0.0;
    row.push_back({rounded(2 * th, 2), {}});
    row.push_back({rounded(d, 3), {}});
    return row;
}

const QVector<Rawdata*>* setOf(const QVector<QVector<Rawdata*>>& sets, int set)
{
    return set >= 0 && set < sets.size() ? &sets[set] : nullptr;
}

} // namespace

QString general(double v)
{
    // Six significant digits: 0.25 stays 0.25, 1234567 becomes 1.23457e+06.
    return QString::number(v, 'g', 6);
}

QString rounded(double v, int decimals)
{
    // Infinity and NaN pass through as text, which a ratio with a zero denominator relies on.
    if (!std::isfinite(v)) return general(v);
    const double f = std::pow(10.0, decimals);
    // Adding 0.0 removes the sign of a negative zero: -0.00001 at 4 decimals shows 0. The six
    // digits of general() still apply, so 123456.789 at 2 decimals shows 123457.
    return general(std::round(v * f) / f + 0.0);
}

QString dataSetName(const QString& path)
{
    // lastIndexOf() gives -1 when there is no slash, and the + 1 then keeps the whole path.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    int end = name.size();
    while (end > 0 && name.at(end - 1).isSpace())
        --end;
    return name.left(end);
}

QString axisText(const Eigen::Vector3d& v)
{
    static const char* axes[3] = {"x", "y", "z"};
    // The first non-zero component decides: (0, -1, 0) gives -y, and (0.6, 0.8, 0) gives +x. A
    // zero vector gives an empty text.
    for (int i = 0; i < 3; ++i)
        if (v(i) != 0.0) return QLatin1String(v(i) > 0 ? "+" : "-") + QLatin1String(axes[i]);
    return QString();
}

QString qText(int kCode, int starSize)
{
    if (kCode == 0) return QString();
    // Odd codes are +q and even ones -q, two for each star member. With a star of 2, code 3 gives
    // +q2, code 4 gives -q2, and code 5 lies beyond the star and gives "?".
    if (kCode < 0 || (kCode - 1) / 2 >= starSize) return QStringLiteral("?");
    const int i = (kCode - 1) / 2;
    QString t = kCode % 2 == 1 ? QStringLiteral("+q") : QStringLiteral("-q");
    if (starSize > 1) t += QString::number(i + 1);
    return t;
}

bool isSatellite(const PowderPattern::Reflection& r)
{
    // Types 0 and 2 have their indices shifted by r.q in powderTable(); type 1 is shown as it
    // stands.
    return r.type != 1;
}

int twinCount(const hkl& H)
{
    return H.FN.empty() ? 0 : int(H.FN[0].size());
}

int domainCount(const hkl& H)
{
    const int nT = twinCount(H);
    if (nT == 0 || H.QMPerPhase.empty()) return 0;
    // The rows run over the domains of the first twin, then those of the next: 6 rows with 2 twins
    // mean 3 domains. Zero twins returned above, so the division is defined.
    return int(H.QMPerPhase[0].rows()) / nT;
}

int setOffset(const ParameterState& E, bool intensities, int set)
{
    int offset = 0;
    // The observations hold the polarisation sets first and the intensity sets after them. With
    // polarisation sets of 4 and 2 records and intensity sets of 5 and 3, intensity set 1 starts
    // at 6 + 5 = 11.
    if (intensities)
        for (const auto& s : E.polDataSets)
            offset += s.size();
    const QVector<QVector<Rawdata*>>& sets = intensities ? E.intDataSets : E.polDataSets;
    for (int i = 0; i < set && i < sets.size(); ++i)
        offset += sets[i].size();
    return offset;
}

double powderIcal(const PowderPattern::Reflection& r)
{
    // The export and powderTable() both take Ical from here, so the two agree.
    return r.F2 * r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity;
}

bool centrosymmetric(const MagMode& phase)
{
    const Eigen::Matrix3d M = -Eigen::Matrix3d::Identity();
    for (const Symmetry_operator& op : phase.operators) {
        const Eigen::Matrix3d& R = op.rotation;
        // Only the rotation part is compared, within a relative tolerance: the squared norm of M
        // is 3, so a squared difference of about 3e-12 still passes.
        if ((R - M).squaredNorm() <= 1e-12 * std::min(R.squaredNorm(), M.squaredNorm())) return true;
    }
    return false;
}

bool hasLambdaHalf(const MagMode& phase)
{
    for (double f : phase.lambdaHalf)
        if (f > 1e-6) return true;
    return false;
}

Table polarimetryTable(const ParameterState& E, int set)
{
    Table t;
    t.headers = QStringList{"h", "k", "l", "2" + theta, "d", "Pi", "Pf", "cal", "obs", "dobs", "3He"};
    const QVector<Rawdata*>* records = setOf(E.polDataSets, set);
    // An unknown set gives a table with headers and no rows.
    if (!records) return t;
    const int offset = setOffset(E, false, set);
    static const std::vector<Eigen::Vector3d> units = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                                       {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int r = 0; r < records->size(); ++r) {
        const Rawdata* raw = (*records)[r];
        const hkl* H = observation(E, offset + r);
        if (!raw) {
            t.rows.emplace_back();
            continue;
        }
        Row row = firstColumns(*raw, H);
        // `rest` tells whether the row goes on after d. For list files that takes an observation
        // with Pout exactly along an axis and a non-zero Pin; otherwise the row goes on in any
        // case, with an empty cal if nothing can be calculated.
        bool rest = !E.fromListFiles;
        if (E.fromListFiles && H) {
            bool unit = false;
            for (const auto& u : units)
                unit = unit || H->Pout == u;
            rest = unit && !H->Pin.isZero(0.0);
            if (rest) {
                row.push_back({axisText(H->Pin), {}});
                row.push_back({axisText(H->Pout), {}});
            }
        } else if (rest) {
            const double a = fitrun::angleFromVertical(raw->Pout);
            const QString yz = QStringLiteral("yz") + QString::asprintf("%.0f", a);
            row.push_back({yz, {}});
            row.push_back({yz, {}});
        }
        if (rest) {
            QString cal;
            if (H) {
                hkl copy = *H;
                if (rebind(copy, E)) {
                    copy.calcFn();
                    copy.calcFm();
                    // A reflection that scatters nothing has no polarisation (0/0): the cell stays empty.
                    const hkl::PolarElement element{copy.Pin, copy.Pout, copy.polarisation};
                    double value = 0, intensity = 0;
                    copy.calcPolar(&element, 1, &value, &intensity);
                    if (intensity > copy.noScatteringBelow()) cal = rounded(value, 4);
                }
            }
            row.push_back({cal, {}});
            row.push_back({general(raw->pol), {}});
            row.push_back({general(raw->dpol), {}});
            row.push_back({general(raw->cellEfficiency), {}});
        }
        t.rows.push_back(row);
    }
    return t;
}

Table flippingRatioTable(const ParameterState& E, int set, bool centro)
{
    Table t;
    t.headers = QStringList{"h", "k", "l", "2" + theta, "d", "Rcal", "Robs", "dRobs",
                            QStringLiteral("sin ") + QChar(0x03B1)};
    const QVector<Rawdata*>* records = setOf(E.polDataSets, set);
    const int offset = setOffset(E, false, set);
    const hkl* first = records && !records->isEmpty() ? observation(E, offset) : nullptr;
    // Without a first observation both counts are 0 and the set gets no twin or domain columns.
    const int nT = first ? twinCount(*first) : 0, nD = first ? domainCount(*first) : 0;
    for (int ti = 1; ti <= nT; ++ti)
        for (int di = 1; di <= nD; ++di) {
            const QString s = suffix(ti, di, nT, nD);
            // A twin and domain pair adds 10 columns with `centro` and 6 without, after 9 fixed
            // ones, and the cells below must be pushed in this same order. Two twins with one
            // domain and `centro` make 9 + 2·10 = 29.
            const QStringList group = centro ? QStringList{"Fncal", "Fmcal", "Fmobs", "dFmobs", gammaL + "cal",
                                                           gammaL + "obs", "d" + gammaL + "obs"}
                                             : QStringList{"Fncal", "Fmcal", gammaL + "cal"};
            for (const QString& g : group)
                t.headers << g + s;
            t.headers << "yp" << "ym" << "ypm";
        }
    if (!records) return t;
    for (int r = 0; r < records->size(); ++r) {
        const Rawdata* raw = (*records)[r];
        const hkl* stored = observation(E, offset + r);
        if (!raw) {
            t.rows.emplace_back();
            continue;
        }
        Row row = firstColumns(*raw, stored);
        const double Robs = valueAt(E.observedValues, set, r), dRobs = valueAt(E.observedErrors, set, r);
        row.push_back({rounded(valueAt(E.calculatedValues, set, r), 4), {}});
        row.push_back({general(Robs), {}});
        row.push_back({general(dRobs), {}});
        if (!stored) {
            t.rows.push_back(row);
            continue;
        }
        hkl H = *stored;
        const bool bound = rebind(H, E);
        double s = 0.0;
        // The angle is taken as degrees, hence the factor π/180. Without bound phases s stays 0.
        if (bound) s = std::sin(E.phases[0].calcQangle(raw->hklVector(), raw->verticalAxis) * M_PI / 180.0);
        row.push_back({rounded(s, 4), {}});
        // The run's own geometry of this record: its wavelength, polarisation and field direction.
        std::complex<double> FnObs;
        double gammaObs = 0, dFmObs = 0, FmObs = 0;
        if (centro && bound) {
            // One observed F_M is worked out per record, so the twin and domain pairs of a row
            // show the same Fmobs, dFmobs and γobs.
            FmObs = getSignedFm(makeInt(raw->h), makeInt(raw->k), makeInt(raw->l), Robs, dRobs, H.phases,
                                H.verticalAxis, H.wavelength, H.beamPolarisation, FnObs, gammaObs, dFmObs)
                        .real();
        }
        const int rowT = twinCount(H), rowD = domainCount(H);
        // F_M and Q_M are stored in cell-axis components: taken to Cartesian ones before any dot product
        // with the field (the two differ in oblique cells).
        const Eigen::Matrix3d frame = H.cellAxisFrame();
        for (int ti = 0; ti < nT; ++ti)
            for (int di = 0; di < nD; ++di) {
                if (ti >= rowT || di >= rowD || !bound) continue; // the record has fewer twins: empty cells
                const std::complex<double> Fn = H.FN[0][std::size_t(ti)];
                const Eigen::Vector3d Qt = twinIndices(H, *raw, ti);
                // The field as twin ti's own axes see it, a Cartesian unit vector.
                const Eigen::Vector3d v = (frame * H.getDirectVerticalAxis(0, ti)).normalized();
                // The step is the record's own domain count, not the column count nD: with 3
                // domains, ti = 1 and di = 2 give row 5.
                const int m = ti * rowD + di;
                std::complex<double> Fv = 0;
                if (!H.FMPerPhase.empty() && H.FMPerPhase[0].rows() > m)
                    for (int j = 0; j < 3; ++j)
                        Fv += H.FMPerPhase[0](m, j) * frame.col(j).dot(v);
                Eigen::Vector3cd M = Eigen::Vector3cd::Zero();
                if (!H.QMPerPhase.empty() && H.QMPerPhase[0].rows() > m)
                    M = frame.cast<std::complex<double>>() * H.QMPerPhase[0].row(m).transpose();
                // The modulus takes the sign of the real part: -3 + 4i gives -5.
                const double Fncal = signOf(Fn.real()) * std::abs(Fn);
                const double Fmcal = signOf(Fv.real()) * std::abs(Fv);
                const QString tip = nT > 1 ? qTip(Qt) : QString();
                row.push_back({rounded(Fncal, 4), tip});
                row.push_back({rounded(Fmcal, 4), tip});
                if (centro) {
                    row.push_back({rounded(FmObs, 4), tip});
                    row.push_back({rounded(dFmObs, 4), tip});
                }
                // A zero Fncal gives inf or nan here, which rounded() passes on as text.
                row.push_back({rounded(Fmcal / Fncal, 4), tip});
                if (centro) {
                    row.push_back({rounded(gammaObs, 4), tip});
                    row.push_back({rounded(dFmObs / std::abs(Fn), 4), tip});
                }
                std::complex<double> vM = 0;
                for (int k = 0; k < 3; ++k)
                    vM += v(k) * M(k);
                const double M2 = M.squaredNorm(), F2 = std::norm(Fn), p = H.beamPolarisation;
                // The interference term, added for yp and subtracted for ym. With Fn = 5, M of
                // length 1 along the field and p = 1 it is 10, so the two intensities are 26 + 10
                // = 36 and 26 - 10 = 16.
                const double cross = 2 * p * (Fn * std::conj(vM)).real();
                row.push_back({rounded(H.calcExtinctionCorrection(Qt, F2 + M2 + cross), 3), {}});
                row.push_back({rounded(H.calcExtinctionCorrection(Qt, F2 + M2 - cross), 3), {}});
                // s is the sine from above: at s = 1 this intensity is 0, at s = 0 it is the full
                // M2.
                row.push_back({rounded(H.calcExtinctionCorrection(Qt, M2 * (1 - s * s)), 3), {}});
            }
        t.rows.push_back(row);
    }
    return t;
}

Table intensityTable(const ParameterState& E, int set, bool lambdaHalf)
{
    Table t;
    t.headers = QStringList{"h", "k", "l", "q", "2" + theta, "d", "Ical", "Iobs", "dIobs"};
    const QVector<Rawdata*>* records = setOf(E.intDataSets, set);
    const int offset = setOffset(E, true, set);
    const hkl* first = records && !records->isEmpty() ? observation(E, offset) : nullptr;
    const int nT = first ? twinCount(*first) : 0, nD = first ? domainCount(*first) : 0;
    const MagMode* phase = E.phases.empty() ? nullptr : &E.phases[0];
    const bool magnetic = phase && !phase->magneticSites.empty();
    const int star = phase ? int(phase->propagationVectorStar.size()) : 0;
    // These header pairs must match the two cells pushed per twin below; domains do not split the
    // nuclear part.
    for (int ti = 1; ti <= nT; ++ti)
        t.headers << (nT == 1 ? QStringLiteral("F2nuc") : QStringLiteral("F2nuc T%1").arg(ti)) << "ynuc";
    if (magnetic)
        for (int ti = 1; ti <= nT; ++ti)
            for (int di = 1; di <= nD; ++di)
                t.headers << "F2mag" + suffix(ti, di, nT, nD) << "ymag";
    // The Tbar column when the set's first record has a beam path (no record: no column).
    const bool tbar = first && first->Tbar > 1e-6;
    if (tbar) t.headers << "Tbar";
    if (lambdaHalf) {
        t.headers << QString(QChar(0x03BB)) + "/2 nuc";
        if (magnetic) t.headers << QString(QChar(0x03BB)) + "/2 mag";
    }
    if (!records) return t;
    for (int r = 0; r < records->size(); ++r) {
        const Rawdata* raw = (*records)[r];
        const hkl* stored = observation(E, offset + r);
        if (!raw) {
            t.rows.emplace_back();
            continue;
        }
        Row row = {{general(raw->h), {}}, {general(raw->k), {}}, {general(raw->l), {}}, {qText(raw->kCode, star), {}}};
        Row tail = firstColumns(*raw, stored);
        // The q column stands between l and 2θ, so the first three of the shared cells are dropped
        // and cells 3 and 4 appended.
        row.push_back(tail[3]);
        row.push_back(tail[4]);
        row.push_back({rounded(valueAt(E.calculatedValues, set, r), 2), {}});
        row.push_back({general(valueAt(E.observedValues, set, r)), {}});
        row.push_back({general(valueAt(E.observedErrors, set, r)), {}});
        if (stored) {
            hkl H = *stored;
            const bool bound = rebind(H, E);
            const int rowT = twinCount(H), rowD = domainCount(H);
            for (int ti = 0; ti < nT; ++ti) {
                if (ti >= rowT || !bound) {
                    // Empty cells fill the place of a twin the record lacks, so that later columns
                    // stay under their headers.
                    row.push_back({});
                    row.push_back({});
                    continue;
                }
                const Eigen::Vector3d Qt = twinIndices(H, *raw, ti);
                // std::norm() is the squared modulus: 3 + 4i gives 25.
                const double F2 = std::norm(H.FN[0][std::size_t(ti)]);
                const QString tip = nT > 1 ? qTip(Qt) : QString();
                row.push_back({rounded(F2, 3), tip});
                row.push_back({rounded(H.calcExtinctionCorrection(Qt, F2), 3), {}});
            }
            if (magnetic)
                for (int ti = 0; ti < nT; ++ti)
                    for (int di = 0; di < nD; ++di) {
                        const int m = ti * rowD + di;
                        if (ti >= rowT || di >= rowD || !bound || H.QMPerPhase.empty() || H.QMPerPhase[0].rows() <= m) {
                            row.push_back({});
                            row.push_back({});
                            continue;
                        }
                        const Eigen::Vector3d Qt = twinIndices(H, *raw, ti);
                        const double F2 = H.QMPerPhase[0].row(m).squaredNorm();
                        const QString tip = nT > 1 ? qTip(Qt) : QString();
                        row.push_back({rounded(F2, 3), tip});
                        row.push_back({rounded(H.calcExtinctionCorrection(Qt, F2), 3), {}});
                    }
            // The first record decides on the column, and a later record then shows its own Tbar
            // even if that is 0.
            if (tbar) row.push_back({rounded(H.Tbar, 3), {}});
            if (lambdaHalf) {
                row.push_back({rounded(H.nuclearIntensityHalf, 2), {}});
                if (magnetic) row.push_back({rounded(H.magneticIntensityHalf, 2), {}});
            }
        }
        t.rows.push_back(row);
    }
    return t;
}

Table powderTable(const PowderPattern& P, int phase)
{
    Table t;
    const QString delta = QString(QChar(0x0394));
    const QString x = P.constantWavelength ? "2" + theta : QStringLiteral("TOF");
    t.headers = QStringList{"h", "k", "l", "m", x, delta + x, "d", "FWHM", "Ical", "Iobs", "dIobs", "F2nuc", "F2mag"};
    // `phase` counts from 0; outside the list the table has headers and no rows.
    if (phase < 0 || std::size_t(phase) >= P.joinedReflections.size()) return t;
    for (const PowderPattern::Reflection& r : P.joinedReflections[std::size_t(phase)]) {
        Eigen::Vector3d h(r.h, r.k, r.l);
        // Types 0 and 2 move the indices by minus and plus r.q: l = 2 with a q component of 0.5
        // shows 1.5 and 2.5.
        if (r.type == 0) h -= r.q;
        if (r.type == 2) h += r.q;
        t.rows.push_back({{general(h(0) + 0.0), {}},
                          {general(h(1) + 0.0), {}},
                          {general(h(2) + 0.0), {}},
                          {QString::number(r.multiplicity), {}},
                          {rounded(r.position, 2), {}},
                          {rounded(r.shift, 2), {}},
                          {rounded(r.d, 4), {}},
                          {rounded(r.fwhm, 2), {}},
                          {rounded(powderIcal(r), 2), {}},
                          {rounded(r.Iobs, 2), {}},
                          {rounded(r.sigmaIobs, 2), {}},
                          {rounded(r.F2nuclear, 2), {}},
                          {rounded(r.F2magnetic, 2), {}}});
    }
    return t;
}

} // namespace resulttables
