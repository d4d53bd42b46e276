/*
 * Turns the text of raw counting runs into flipping-ratio records with their polarization.
 * readRawRun finds its way by marker lines, each searched from a point at or after the one before,
 * and hands the count block to countsFrom, which adds the values into 24 sums. From these calc_pol
 * derives polarization, flipping ratio and their uncertainties. readRawRuns gathers several runs
 * into one set, and rawRunSums returns just the sums through the same reading.
 */
#include "rawrun_io.h"

#include "symmetry/rotmats.h"

#include <Eigen/Dense>
#include <QDateTime>

#include <cmath>

namespace datasets {

// V must hold 24 values in the order countsFrom builds, and var the variances at the same indices,
// of which 18 to 23 are used. V(8), V(9), M1, M2, Tb, Tp, I2 and U1 + U2 stand in denominators and
// must not be zero.
void calcPolVariances(const Eigen::VectorXd& V, const Eigen::VectorXd& var, double& P, double& dP, double& R,
                      double& dR)
{
    const double B1 = V(0) + V(12), B2 = V(1) + V(13);
    const double M1 = V(2) + V(14), M2 = V(3) + V(15), Mb = M1 + M2;
    const double Tb = V(4) + V(5) + V(16) + V(17);
    const double Mp = V(8) + V(9), Tp = V(10) + V(11);
    const double U1 = V(6) * Mp / (V(8) * Tp) - B1 * Mb / (M1 * Tb);
    const double U2 = V(7) * Mp / (V(9) * Tp) - B2 * Mb / (M2 * Tb);
    const double I1 = V(22) * Mp / (V(8) * Tp) - (V(18) + V(19)) * Mb / (M1 * Tb);
    const double I2 = V(23) * Mp / (V(9) * Tp) - (V(20) + V(21)) * Mb / (M2 * Tb);
    P = (I1 - I2) / (U1 + U2);
    R = I1 / I2;
    // Just the counts in columns 18 to 23 contribute to the errors; the totals used for scaling
    // are treated as exact.
    const double v22 = var(22), v23 = var(23), b1 = var(18) + var(19), b2 = var(20) + var(21);
    const double L = (std::pow(Mp / V(8), 2) * v22 + R * R * std::pow(Mp / V(9), 2) * v23) / (Tp * Tp) +
                     (std::pow(Mb / M1, 2) * b1 + R * R * std::pow(Mb / M2, 2) * b2) / (Tb * Tb);
    dR = std::sqrt(L) / U2;
    dP = 2 / std::pow(U1 + U2, 2) *
         std::sqrt(U2 * U2 * (v22 * std::pow(Mp / (V(8) * Tp), 2) + b1 * std::pow(Mb / (M1 * Tb), 2)) +
                   U1 * U1 * (v23 * std::pow(Mp / (V(9) * Tp), 2) + b2 * std::pow(Mb / (M2 * Tb), 2)));
}

// For plain counts the variance equals the count itself, as in Poisson statistics, so the sums
// serve as both arguments.
void calc_pol(const Eigen::VectorXd& counts, double& P, double& dP, double& R, double& dR)
{
    calcPolVariances(counts, counts, P, dP, R, dR);
}

namespace {

// A line too short gives a shorter piece and so compares unequal; no length test is needed.
bool startsAt(const QString& line, int pos, const QString& text)
{
    return line.mid(pos, text.size()) == text;
}

// The numbers of a line in order (other words are passed over); false on a number that is not finite,
// which passed over would shift the values after it into its place.
bool numbersOf(const QString& line, std::vector<double>& v)
{
    v.clear();
    for (const QString& w : words(line)) {
        double x;
        if (number(w, x)) v.push_back(x);
        if (nonFinite(w)) return false;
    }
    return true;
}

bool firstInteger(const QString& line, int& v)
{
    const QStringList w = words(line);
    return !w.isEmpty() && integer(w[0], v);
}

// What countsFrom found. When check is not 21 the outcome is still ok but sums is empty, so check
// has to be tested before sums is used.
struct Counts
{
    Outcome outcome;
    int n = 0;
    int check = 0;
    Eigen::VectorXd sums;
};

// From the descriptor line on: cycles, values per point, the counts block after `namesLine` and its sums.
Counts countsFrom(const Lines& all, int descriptor, int namesLine)
{
    Counts out;
    const int c0 = descriptor + 1;
    if (c0 >= all.size()) {
        out.outcome = refuse(descriptor + 1, QStringLiteral("the file ends after the descriptor line"));
        return out;
    }
    // The first integer is the number of cycles and the third the check value; the second must be
    // present but is not used.
    const QStringList cw = words(all[c0]);
    int unused = 0;
    if (cw.size() < 3 || !integer(cw[0], out.n) || !integer(cw[1], unused) || !integer(cw[2], out.check)) {
        out.outcome = refuse(c0 + 1, QStringLiteral("the counts line needs three integers"));
        return out;
    }
    // Not an error: the run is to be skipped, and the rest of the block is not read.
    if (out.check != 21) {
        out.outcome.ok = true;
        return out;
    }
    const int flags = c0 + 2;
    if (flags + 1 >= all.size()) {
        out.outcome = refuse(c0 + 1, QStringLiteral("the file ends after the counts line"));
        return out;
    }
    const QStringList fw = words(all[flags]);
    int c = 0;
    // Ten flags are required, but just the last six matter: each nonzero one adds a value to every
    // point. The integer on the next line can add one more, so c runs from 0 to 7.
    for (int i = 0; i < 10; ++i) {
        int f;
        if (i >= fw.size() || !integer(fw[i], f)) {
            out.outcome = refuse(flags + 1, QStringLiteral("the flag line needs ten integers"));
            return out;
        }
        if (i >= 4 && f != 0) ++c;
    }
    int extra;
    if (!firstInteger(all[flags + 1], extra)) {
        out.outcome = refuse(flags + 2, QStringLiteral("the line after the flags needs an integer"));
        return out;
    }
    if (extra != 0) ++c;
    // The data header: the first "FFF" line after the parameter block.
    int header = -1;
    for (int i = namesLine; i < all.size() && header < 0; ++i)
        if (all[i].startsWith(QLatin1String("FFF"))) header = i;
    if (header < 0 || header + 1 >= all.size()) {
        out.outcome = refuse(0, QStringLiteral("the file holds no data header"));
        return out;
    }
    int N;
    if (!firstInteger(all[header + 1], N) || N < 0) {
        out.outcome = refuse(header + 2, QStringLiteral("the number of data values is not a count"));
        return out;
    }
    // A point has six basic values plus the c extra ones, and each cycle has three points. With
    // one extra value, two cycles need 2 * 3 * 7 = 42 values. The factor 3L keeps a large cycle
    // count from overflowing an int where long is wider.
    const int width = 6 + c;
    const long points = N / width;
    if (out.n < 1 || points != 3L * out.n) {
        out.outcome = refuse(c0 + 1, QStringLiteral("%1 cycles need %2 points; the data block holds %3")
                                         .arg(out.n)
                                         .arg(3L * out.n)
                                         .arg(points));
        return out;
    }
    // The values are read before anything is sized by the counts.
    std::vector<double> values;
    // N comes from the file, so the advance reservation is capped at about a million values; the
    // vector grows further if the data is really there.
    values.reserve(static_cast<size_t>(std::min<long>(N, 1L << 20)));
    int i = header + 2;
    // Words after the N-th value on the last line are not stored, yet they must still be numbers.
    for (; i < all.size() && static_cast<int>(values.size()) < N; ++i)
        for (const QString& w : words(all[i])) {
            double x;
            if (!number(w, x)) {
                out.outcome = refuse(i + 1, QStringLiteral("data value \"%1\" is not a number").arg(w));
                return out;
            }
            if (static_cast<int>(values.size()) < N) values.push_back(x);
        }
    if (static_cast<int>(values.size()) < N) {
        // After the loop i equals the number, counted from 1, of the last line read.
        out.outcome = refuse(
            i, QStringLiteral("the data block ends after %1 of its %2 values").arg(values.size()).arg(N));
        return out;
    }
    Eigen::VectorXd sums = Eigen::VectorXd::Zero(24);
    // Points cycle through three groups of six columns, starting at 0, 6 and 12. Point 4 belongs
    // to the second group, so its third value goes to sums(8). The extra values at the end of a
    // point are stepped over.
    for (long p = 0; p < points; ++p) {
        const int column = 6 * static_cast<int>(p % 3);
        for (int j = 0; j < 6; ++j)
            sums(column + j) += values[static_cast<size_t>(p * width + j)];
    }
    // Columns 18-23 repeat 0, 12, 1, 13, 6, 7 in every row, so their sums do as well.
    sums(18) = sums(0);
    sums(19) = sums(12);
    sums(20) = sums(1);
    sums(21) = sums(13);
    sums(22) = sums(6);
    sums(23) = sums(7);
    out.sums = sums;
    out.outcome.ok = true;
    return out;
}

// The names are compared exactly and do not depend on the system's language. 0 means no match,
// which readRawRun refuses.
int month(const QString& m)
{
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (m == QLatin1String(names[i])) return i + 1;
    return 0;
}

} // namespace

// `sums` is written on success alone, and `why` may be null. A skipped run is a failure here,
// although readRawRun reports it as ok, because it has no sums.
bool rawRunSums(const QByteArray& bytes, Eigen::VectorXd& sums, QString* why)
{
    // The same reading as the load, so that the correction sums exactly the counts the load summed.
    const RawRunRead run = readRawRun(bytes, QString());
    if (!run.outcome.ok || run.skipped) {
        if (why)
            *why = run.skipped ? QStringLiteral("the check value of the counts line is not 21")
                               : run.outcome.message;
        return false;
    }
    sums = run.sums;
    return true;
}

RawRunRead readRawRun(const QByteArray& bytes, const QString& path)
{
    RawRunRead out;
    const Lines all(bytes);
    // The size test guards all[1]; an integer must be the first word there.
    if (all.size() < 2 || !firstInteger(all[1], out.record.numor)) {
        out.outcome = refuse(2, QStringLiteral("the second line needs the run number"));
        return out;
    }
    int instrument = -1;
    for (int i = 1; i < all.size() && instrument < 0; ++i)
        if (all[i].startsWith(QLatin1String("Q8"))) instrument = i;
    if (instrument < 0) {
        out.outcome = refuse(0, QStringLiteral("the file holds no instrument line"));
        return out;
    }
    {
        const QString& line = all[instrument];
        // The date sits in columns 15-23 and the time in columns 25-32. The sizes are checked
        // below, since mid returns less on a short line.
        const QString d = line.mid(14, 9), t = line.mid(24, 8);
        bool okd = false, okm = false, oky = false, okh = false, okmin = false, oks = false;
        const int day = d.mid(0, 2).toInt(&okd), mon = month(d.mid(3, 3)), year = d.mid(7, 2).toInt(&oky);
        const int hh = t.mid(0, 2).toInt(&okh), mm = t.mid(3, 2).toInt(&okmin), ss = t.mid(6, 2).toInt(&oks);
        okm = mon > 0;
        // Two-digit years are taken as 2000 to 2099, so 21 is 2021. Impossible dates such as 31
        // February are caught by isValid.
        const QDate date(2000 + year, mon, day);
        const QTime time(hh, mm, ss);
        if (d.size() != 9 || t.size() != 8 || !okd || !okm || !oky || !okh || !okmin || !oks ||
            !date.isValid() || !time.isValid()) {
            out.outcome =
                refuse(instrument + 1,
                       QStringLiteral("date and time \"%1 %2\" are not dd-Mon-yy hh:mm:ss").arg(d, t));
            return out;
        }
        // The file gives no time zone, so the clock time is read as local time of the machine.
        out.record.measured =
            static_cast<std::time_t>(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
    }
    int descriptor = -1;
    for (int i = instrument; i < all.size() && descriptor < 0; ++i)
        if (startsAt(all[i], 1, QStringLiteral("icdesc7"))) descriptor = i;
    if (descriptor < 0) {
        out.outcome = refuse(0, QStringLiteral("the file holds no descriptor line"));
        return out;
    }
    int names = -1;
    for (int i = descriptor + 4; i < all.size() && names < 0; ++i)
        if (all[i].startsWith(QLatin1String("       Temp-s.pt"))) names = i;
    // The temperature row is ten lines after the names line, so the block is complete only if that
    // index exists.
    if (names < 0 || names + 10 >= all.size()) {
        out.outcome = refuse(0, QStringLiteral("the file holds no complete parameter block"));
        return out;
    }
    std::vector<double> hkl, a, b, temp;
    // Rows are found by their distance from the names line: 1 for the indices, 2 and 6 for the two
    // angles, 10 for the temperature. numbersOf passes over words, so it does not promise a count;
    // the size tests below make the later indexing valid.
    for (const auto& [offset, values] : {std::pair{1, &hkl}, {2, &a}, {6, &b}, {10, &temp}})
        if (!numbersOf(all[names + offset], *values))
            return out.outcome = refuse(names + offset + 1, QStringLiteral("a value is not a finite number")),
                   out;
    if (hkl.size() < 3)
        return out.outcome = refuse(names + 2, QStringLiteral("the indices need three numbers")), out;
    if (a.size() < 2)
        return out.outcome = refuse(names + 3, QStringLiteral("the angle A needs two numbers")), out;
    if (b.size() < 3)
        return out.outcome = refuse(names + 7, QStringLiteral("the angle B needs three numbers")), out;
    if (temp.size() < 3)
        return out.outcome = refuse(names + 11, QStringLiteral("the temperature needs three numbers")), out;
    const Counts c = countsFrom(all, descriptor, names + 10);
    if (!c.outcome.ok) {
        out.outcome = c.outcome;
        return out;
    }
    // The outcome is ok, but the record holds no indices, polarization or path, so callers must
    // look at `skipped` first.
    if (c.check != 21) {
        out.skipped = true;
        out.outcome.ok = true;
        return out;
    }
    Rawdata& r = out.record;
    // Indices are rounded to three decimals, so 0.33333 becomes 0.333.
    r.h = std::round(1000 * hkl[0]) / 1000;
    r.k = std::round(1000 * hkl[1]) / 1000;
    r.l = std::round(1000 * hkl[2]) / 1000;
    r.temperature = temp[2];
    // Angles beyond a right angle are mirrored back into -90 to 90: 100 becomes 80 and -100
    // becomes -80.
    double B = b[2];
    if (B > 90)
        B = 180 - B;
    else if (B < -90)
        B = -180 - B;
    const double deg = M_PI / 180.0;
    // The tilt is corrected for half the angle a[1]; psi is in degrees. With B = 30 and a[1] = 60
    // the ratio is 0.5774 / 0.8660 = 0.6667 and psi about 33.7. With a[1] = 0 psi is B itself.
    const double psi = std::atan(std::tan(B * deg) / std::cos(a[1] / 2 * deg)) / deg;
    // The z axis turned by psi about x serves as both the incoming and the outgoing direction.
    const Eigen::Vector3d w = RotX(psi) * Eigen::Vector3d(0, 0, 1);
    r.Pin = r.Pout = w;
    calc_pol(c.sums, r.pol, r.dpol, r.R, r.dR);
    r.path = path;
    out.sums = c.sums;
    out.outcome.ok = true;
    return out;
}

// One unreadable run refuses the whole load and clears the records gathered so far, so a partial
// set is not returned. Runs with another check value are listed by name and left out.
RawRunsRead readRawRuns(const std::vector<std::pair<QString, QByteArray>>& files, const SetValues& set)
{
    RawRunsRead out;
    for (const auto& f : files) {
        const RawRunRead run = readRawRun(f.second, f.first);
        if (!run.outcome.ok) {
            out.outcome = refuse(0, loadMessage(f.first, run.outcome));
            out.outcome.line = run.outcome.line;
            out.records.clear();
            return out;
        }
        if (run.skipped) {
            out.skippedFiles << f.first;
            continue;
        }
        out.records.push_back(run.record);
        const QString text = hklText(run.record);
        // Each reflection is listed once, in the order of its first run, and two runs match when
        // their index text is the same.
        if (!out.reflections.contains(text)) out.reflections << text;
    }
    // An empty file list ends here as well.
    if (out.records.empty()) {
        out.outcome = refuse(0, QStringLiteral("No run could be used: every check value differs from 21."));
        return out;
    }
    // Applied after the loop so that the records of the set share the same values.
    applySetValues(out.records, set);
    out.outcome.ok = true;
    return out;
}

} // namespace datasets
