/*
 * Turns reflection list text into records and writes the intensity form back. readInt moves one
 * line index through title, format, comment lines and header, then takes the intensity or the
 * flipping-ratio branch; a fault returns at once with the line it was found on, and the records
 * reach the result only after the last line has passed. writeInt goes the other way: it tests the
 * set first, builds the text next and assigns the output last, so a refusal leaves the caller's
 * bytes alone. The decimals helpers sit between the two, choosing digits so that what is written
 * reads back as a usable number.
 */
#include "int_io.h"

#include "fli_io.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace datasets {

namespace {

// A line of nothing but white space counts as blank. Such lines are skipped among the records, but
// not between the header lines, where position decides the meaning.
bool blank(const QString& line)
{
    return words(line).isEmpty();
}

// A null phase has no arms, so readInt then accepts a vector count of 0 at most and writeInt
// accepts just the number 0.
int starArms(const MagMode* phase)
{
    return phase ? static_cast<int>(phase->propagationVectorStar.size()) : 0;
}

// The caller must have checked that w holds from + 3 words, as the index is not tested here. A
// failure can leave the row partly filled, so the matrix may not be used after false.
bool matrixRow(const QStringList& w, int from, Eigen::Matrix3d& m, int row)
{
    for (int c = 0; c < 3; ++c)
        if (!number(w[from + c], m(row, c))) return false;
    return true;
}

} // namespace

IntRead readInt(const QByteArray& bytes, const QString& path, bool flippingRatios, const QString& source,
                double weight, bool pureMagnetic, const MainValues& main)
{
    IntRead out;
    const Lines all(bytes);
    int i = 2; // lines 1 and 2: title and format
    while (i < all.size() && all[i].startsWith(QLatin1Char('!')))
        ++i;
    // This also catches a file of fewer than three lines, since i starts at 2 whatever the size.
    if (i >= all.size()) {
        out.outcome = refuse(0, QStringLiteral("The file ends before its header line."));
        return out;
    }
    const int headerLine = i + 1;
    const QStringList header = words(all[i]);
    ++i;
    double lambda = 0;
    Dataset records;
    if (!flippingRatios) {
        double type = 0;
        // The size test comes first because the words are indexed right after it. The wavelength
        // test is written as a negation so that a NaN would fail it too.
        if (header.size() < 2 || !number(header[0], lambda) || !number(header[1], type) || !(lambda > 0)) {
            out.outcome =
                refuse(headerLine, QStringLiteral("the header needs a positive wavelength and a data type"));
            return out;
        }
        const bool amplitudes = std::trunc(type) == 1.0; // truncated as an integer would be
        bool kColumn = false;
        int n = 0;
        // A "!" in the line after the header announces propagation vectors and thereby a fourth
        // column in each record. Without it n and the record codes stay 0, and this line is
        // already the first record.
        if (i < all.size() && all[i].contains(QLatin1Char('!'))) {
            const QStringList w = words(all[i]);
            if (w.isEmpty() || !integer(w[0], n)) {
                out.outcome =
                    refuse(i + 1, QStringLiteral("the count of propagation vectors is not an integer"));
                return out;
            }
            // Each arm of the star stands for the two vectors k and -k, so a star of three arms
            // allows up to six.
            if (n < 0 || n > 2 * starArms(main.firstPhase)) {
                out.outcome =
                    refuse(i + 1, QStringLiteral("Data not compatible with star of propagation vector!"));
                return out;
            }
            ++i;
            // The components are checked and then dropped; x is just a place to parse into. The
            // loop has to advance i past the n lines so that the records start at the right place,
            // and running off the end gives an empty word list, which is refused.
            for (int v = 0; v < n; ++v, ++i) {
                const QStringList vw = i < all.size() ? words(all[i]) : QStringList();
                double x;
                if (vw.size() < 4 || !number(vw[1], x) || !number(vw[2], x) || !number(vw[3], x)) {
                    out.outcome = refuse(
                        i + 1, QStringLiteral("propagation vector %1 needs a number and three components")
                                   .arg(v + 1));
                    return out;
                }
            }
            kColumn = true;
        }
        // Intensity and sigma are the last two needed words: indices 3 and 4 without the vector
        // number, 4 and 5 with it. Words after them are ignored, such as the trailing columns
        // writeInt adds.
        const int need = kColumn ? 6 : 5;
        for (; i < all.size(); ++i) {
            if (blank(all[i])) continue;
            const QStringList w = words(all[i]);
            Rawdata r;
            int h, k, l, code = 0;
            double I, s;
            const bool ok = w.size() >= need && integer(w[0], h) && integer(w[1], k) && integer(w[2], l) &&
                            (!kColumn || integer(w[3], code)) && number(w[need - 2], I) &&
                            number(w[need - 1], s);
            if (!ok) {
                out.outcome = refuse(
                    i + 1, kColumn ? QStringLiteral(
                                         "a record needs h k l, the propagation-vector number, I and sigma")
                                   : QStringLiteral("a record needs h k l, I and sigma"));
                return out;
            }
            // -1 passes here because it marks a reflection off the star, handled next; 0 is a
            // reflection without a propagation vector.
            if (code < -1 || code > n) {
                out.outcome =
                    refuse(i + 1, QStringLiteral("propagation-vector number %1 is beyond the %2 of the file")
                                      .arg(code)
                                      .arg(n));
                return out;
            }
            // Dropped before its uncertainty is judged, so a record off the star cannot make the
            // file fail for a zero sigma. The flag later selects the message if nothing else is
            // left.
            if (code == -1) {
                out.starMismatch = true;
                continue;
            }
            // The fit divides by the uncertainty: a record without a positive one cannot take part.
            if (!(s > 0)) {
                out.outcome = refuse(i + 1, QStringLiteral("the uncertainty %1 of the %2 is not positive")
                                                .arg(w[need - 1], amplitudes ? QStringLiteral("amplitude")
                                                                             : QStringLiteral("intensity")));
                return out;
            }
            // Squaring would give sigma 2 * 0 * s = 0, which breaks the rule of a positive
            // uncertainty tested just above.
            if (amplitudes && I == 0) {
                out.outcome =
                    refuse(i + 1, QStringLiteral("the amplitude 0 gives its intensity no uncertainty"));
                return out;
            }
            if (amplitudes) {
                s = 2 * std::fabs(I) * s; // sigma(F^2) = 2 |F| sigma(F)
                I = I * I;
                // A finite amplitude can overflow here: 1e200 squared is infinite in a double.
                if (!std::isfinite(I) || !std::isfinite(s)) {
                    out.outcome =
                        refuse(i + 1, QStringLiteral("the amplitude %1 is too large to square").arg(w[need - 2]));
                    return out;
                }
            }
            r.h = h;
            r.k = k;
            r.l = l;
            r.I = I;
            r.dI = s;
            r.kCode = code;
            records.push_back(r);
        }
        // Values shared by the whole set are filled in once the lines have been accepted. An empty
        // source marks a load by the user, which ignores the weight and magnetic arguments.
        for (Rawdata& r : records) {
            r.wavelength = lambda;
            r.path = path;
            r.source = source.isEmpty() ? main.source : source;
            r.weight = source.isEmpty() ? 1.0 : weight;
            r.purelyMagnetic = source.isEmpty() ? false : pureMagnetic;
        }
    } else {
        double p = 0, ubFlag = 0, strf = 0;
        // Words 1, 4, 6 and 8 must be numbers; the others merely have to be present so that the
        // positions hold.
        if (header.size() < 8 || !number(header[0], lambda) || !number(header[3], p) ||
            !number(header[5], ubFlag) || !number(header[7], strf) || !(lambda > 0)) {
            out.outcome =
                refuse(headerLine, QStringLiteral("the header needs eight fields: wavelength, itypd, ipow, "
                                                  "Polarp, Polarm, UB_mat, Ext, read_strf"));
            return out;
        }
        Eigen::Matrix3d U = Eigen::Matrix3d::Zero();
        int ubLine = 0;
        // The flag is truncated like the data type above, so 1.0 to just below 2 announces a
        // matrix. It may stand on one line of nine numbers or on three lines of three, and i moves
        // past whichever form was found.
        if (std::trunc(ubFlag) == 1.0) {
            ubLine = i + 1;
            const QStringList w = i < all.size() ? words(all[i]) : QStringList();
            bool ok = false;
            if (w.size() == 9) {
                ok = matrixRow(w, 0, U, 0) && matrixRow(w, 3, U, 1) && matrixRow(w, 6, U, 2);
                ++i;
            } else if (w.size() == 3 && i + 2 < all.size()) {
                // The bound i + 2 < all.size() in the condition above is what allows these two
                // lines to be indexed.
                const QStringList w2 = words(all[i + 1]), w3 = words(all[i + 2]);
                ok = w2.size() == 3 && w3.size() == 3 && matrixRow(w, 0, U, 0) && matrixRow(w2, 0, U, 1) &&
                     matrixRow(w3, 0, U, 2);
                i += 3;
            }
            if (!ok) {
                out.outcome = refuse(ubLine, QStringLiteral("the orientation matrix needs nine numbers"));
                return out;
            }
        }
        Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
        Eigen::Vector3d axis = main.verticalSampleAxis;
        QString why;
        // The file's own matrix comes first, then the main window's, and without either the main
        // window's vertical axis is kept. A matrix counts as absent when its elements are exactly
        // zero, the tolerance being 0. The main window's matrix serves just to find the axis: UB
        // stays zero in the records then.
        if (!U.isZero(0)) {
            UB = U;
            if (!verticalAxisFromUB(main.axisTransform, U, axis, &why)) {
                out.outcome = refuse(ubLine, why);
                return out;
            }
        } else if (!main.orientationMatrix.isZero(0) &&
                   !verticalAxisFromUB(main.axisTransform, main.orientationMatrix, axis, &why)) {
            // The fault lies in the main window's matrix, not in the file, so no line is named.
            out.outcome = refuse(0, QStringLiteral("Main window: ") + why);
            return out;
        }
        for (; i < all.size(); ++i) {
            if (blank(all[i])) continue;
            const QStringList w = words(all[i]);
            int h, k, l;
            Rawdata r;
            if (w.size() < 5 || !integer(w[0], h) || !integer(w[1], k) || !integer(w[2], l) ||
                !number(w[3], r.R) || !number(w[4], r.dR)) {
                out.outcome = refuse(i + 1, QStringLiteral("a record needs h k l, R and sigma(R)"));
                return out;
            }
            if (!(r.dR > 0)) {
                out.outcome = refuse(
                    i + 1, QStringLiteral("the uncertainty %1 of the flipping ratio is not positive").arg(w[4]));
                return out;
            }
            r.h = h;
            r.k = k;
            r.l = l;
            r.wavelength = lambda;
            r.polarization = p;
            // The efficiency takes its sign from the polarization in the header.
            r.cellEfficiency = sign(p) * main.cellEfficiency;
            r.source = QStringLiteral("neutron");
            // The source argument serves here to tell a load by the user, with weight 1, from a
            // restored set with its stored weight.
            r.weight = source.isEmpty() ? 1.0 : weight;
            r.purelyMagnetic = pureMagnetic;
            r.timeDependentEfficiency = true;
            r.UBmatrix = UB;
            r.verticalAxis = axis;
            r.path = path;
            records.push_back(r);
        }
    }
    // Reached when the header was good but nothing but blank lines or records off the star
    // followed.
    if (records.empty()) {
        out.outcome =
            refuse(0, out.starMismatch
                          ? QStringLiteral("No reflection of the file lies on the propagation-vector star.")
                          : QStringLiteral("The file holds no record."));
        return out;
    }
    out.records = std::move(records);
    out.outcome.ok = true;
    return out;
}

namespace {

// Decimals for seven significant figures, cut to what the field can hold and raised to `least`. In
// a field of 12, 123.456 has exponent 2 and wants 6 - 2 = 4, with room for 12 - 1 - 3 - 1 = 7, so
// it gets 4. For 12345678 the wish is -1, and a `least` of 2 decides. As `least` wins over the
// room, a very large value widens the field instead of losing decimals.
int decimalsOf(double value, int width, int least)
{
    // The logarithm of zero or of a non-finite value gives no usable exponent, so these are
    // treated as having one integer digit.
    const double a = std::fabs(value);
    const int exponent = a > 0 && std::isfinite(a) ? int(std::floor(std::log10(a))) : 0;
    const int wanted = 6 - exponent;
    // The blank before it, a sign, the integer digits and the point.
    const int room = width - 1 - (std::signbit(value) ? 1 : 0) - (exponent >= 0 ? exponent + 1 : 1) - 1;
    return std::max(least, std::min(wanted, room));
}

} // namespace

int recordDecimals(double value, int width, int least)
{
    const int d = decimalsOf(value, width, least);
    // Rounded up to the next power of ten (9.9999996 as 10.000000): the decimals of what is read back, so
    // that writing it again gives the same line.
    const double back = QString::asprintf("%.*f", d, value).toDouble();
    // In a field of 12, 9.9999996 first gets 6 decimals; its read-back value 10 wants 5, so the
    // field holds 10.00000, and 10 written again gives the same text.
    return std::min(d, decimalsOf(back, width, least));
}

// The printf format is assembled for each value: 123.456 with width 12 and least 2 gives "%12.4f".
QString recordField(double value, int width, int least)
{
    char format[32];
    std::snprintf(format, sizeof format, "%%%d.%df", width, recordDecimals(value, width, least));
    return field(format, value);
}

QString propagationField(double value)
{
    // A typed k of 1/3 must not come back as 0.3333: the satellites are placed by it.
    char format[32];
    // The shortest form that restores the double wins: 0.5 stops at 0.5000, while 1/3 goes on to
    // 16 decimals.
    for (int d = 4; d <= 17; ++d) {
        std::snprintf(format, sizeof format, "%%10.%df", d);
        const QString f = field(format, value);
        if (f.toDouble() == value) return f;
    }
    // Reached by values too small for 17 fixed decimals, such as 1e-20. Seventeen significant
    // digits restore a finite double exactly.
    return field("%.17g", value);
}

Outcome writeInt(const Dataset& set, const MagMode* firstPhase, QByteArray& out)
{
    if (set.empty()) return refuse(0, QStringLiteral("The data set holds no record."));
    // One record with a vector number switches the whole file to the form with that column; the
    // others then carry 0 in it.
    bool withK = false;
    for (const Rawdata& r : set)
        withK = withK || r.kCode != 0;
    const int arms = starArms(firstPhase);
    const int n = 2 * arms;
    // This also guarantees that the star has at least one arm when withK is true, as a nonzero
    // number passes only if n is above 0.
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i].kCode < 0 || set[i].kCode > n)
            return refuse(
                0, QStringLiteral("Record %1: propagation-vector number %2 is not one of the %3 of the star.")
                       .arg(i + 1)
                       .arg(set[i].kCode)
                       .arg(n));
    // The records keep at least two decimals (four with propagation vectors), and seven significant
    // figures as the field allows: an uncertainty that would be written as 0 could not be read back.
    const int width = withK ? 14 : 12, least = withK ? 4 : 2;
    for (size_t i = 0; i < set.size(); ++i)
        if (!std::isfinite(set[i].I))
            return refuse(
                0, QStringLiteral("Record %1: the intensity %2 is not a finite number.").arg(i + 1).arg(set[i].I));
    // The test uses the very number of decimals recordField will choose. An uncertainty of 1e-12
    // in a field of 12 has room for 9 decimals and would appear as zero.
    for (size_t i = 0; i < set.size(); ++i)
        if (const int decimals = recordDecimals(set[i].dI, width, least); !readsBackPositive(set[i].dI, decimals))
            return refuseUnwritableUncertainty(i + 1, set[i].dI, decimals, QStringLiteral("intensity"));
    // The header has one wavelength, so the first record speaks for the set.
    const double lambda = set.front().wavelength;
    // The header keeps four decimals: a shorter wavelength would be written as 0, which no reader accepts.
    if (!(lambda >= 0.00005 && lambda < 1e4))
        return refuse(0, QStringLiteral("The wavelength %1 Å does not fit the header's field.").arg(lambda));
    QString text = QStringLiteral("TITLE   Quorvex merged data file\n");
    if (!withK) {
        text += QStringLiteral("(3i5,2F12.2,i5)\n");
        // The 0 after the wavelength is the data type: readInt squares amplitudes for type 1 and
        // takes these values as intensities.
        text += field("%8.4f", lambda) + field("%4i", 0) + field("%4i", 0) + QLatin1Char('\n');
        for (const Rawdata& r : set)
            text += field("%5i", makeInt(r.h)) + field("%5i", makeInt(r.k)) + field("%5i", makeInt(r.l)) +
                    recordField(r.I, width, least) + recordField(r.dI, width, least) + field("%5i", 1) + QLatin1Char('\n');
    } else {
        text += QStringLiteral("(3i4,i5,2F14.4,i5,4f8.2)\n");
        text += field("%9.5f", lambda) + field("%4i", 0) + field("%4i", 0) + QLatin1Char('\n');
        // The "!" must stay in this line, since readInt recognizes the vector block by it.
        text += QStringLiteral("     %1  ! Number of Propagation vectors (star_k)\n").arg(n);
        // Arm j gets the numbers 2j + 1 for k and 2j + 2 for -k, so the second arm has 3 and 4.
        // The records' kCode refers to this numbering. A null firstPhase has zero arms and is not
        // dereferenced.
        for (int j = 0; j < arms; ++j) {
            const Eigen::Vector3d& k = firstPhase->propagationVectorStar[static_cast<size_t>(j)];
            text += field("%4i", 2 * j + 1) + propagationField(k.x()) + propagationField(k.y()) +
                    propagationField(k.z()) + QLatin1Char('\n');
            text += field("%4i", 2 * j + 2) + propagationField(-k.x()) + propagationField(-k.y()) +
                    propagationField(-k.z()) + QLatin1Char('\n');
        }
        for (const Rawdata& r : set)
            text += field("%4i", makeInt(r.h)) + field("%4i", makeInt(r.k)) + field("%4i", makeInt(r.l)) +
                    field("%5i", r.kCode) + recordField(r.I, width, least) + recordField(r.dI, width, least) + field("%5i", 1) +
                    field("%8.2f", 0.0) + field("%8.2f", 0.0) + field("%8.2f", 0.0) + field("%8.2f", 0.0) +
                    QLatin1Char('\n');
    }
    out = text.toUtf8();
    Outcome o;
    o.ok = true;
    return o;
}

} // namespace datasets
