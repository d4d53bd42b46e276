/*
 * Reads the reflections of four file formats, told apart by suffix, into one common form and then
 * into raw records. The first pass parses line by line, or block by block for .bra, and stops at
 * the first malformed entry. The second pass repairs or drops values the fit could not weigh and
 * counts what it changed, so that the report can tell the user. Records reach the result only if
 * at least one is left.
 */
#include "integration_io.h"

#include <cmath>

namespace datasets {

namespace {

bool blank(const QString& line)
{
    return words(line).isEmpty();
}

// A fixed-column number; a range beyond the end of the line is empty and no number.
bool columns(const QString& line, int from, int width, double& v)
{
    return number(line.mid(from, width).trimmed(), v);
}

// An uncertainty may be written "nan": such reflections are counted and dropped.
bool sigma(const QString& word, double& v)
{
    // The NaN is kept as a marker through parsing, so that the second pass can count the
    // reflection before dropping it.
    if (word.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0) {
        v = std::nan("");
        return true;
    }
    return number(word, v);
}

bool columnsSigma(const QString& line, int from, int width, double& v)
{
    return sigma(line.mid(from, width).trimmed(), v);
}

bool columnsInt(const QString& line, int from, int width, int& v)
{
    return integer(line.mid(from, width).trimmed(), v);
}

// One parsed reflection before the repairs. The extra values are filled from .bra blocks alone, in
// the order omega, chi, phi, 2theta, gamma, nu, and stay 0 for the other formats.
struct Reflection
{
    double h = 0, k = 0, l = 0, I = 0, s = 0;
    double extra[6] = {0, 0, 0, 0, 0, 0};
};

// Reads `count` successive words into `to`, which must have room for them. The last one is taken
// as an uncertainty and may therefore be "nan"; the others may not.
bool freeNumbers(const QStringList& w, int from, int count, double* to)
{
    if (w.size() < from + count) return false;
    for (int i = 0; i < count - 1; ++i)
        if (!number(w[from + i], to[i])) return false;
    return sigma(w[from + count - 1], to[count - 1]);
}

} // namespace

IntegrationRead readIntegration(const QByteArray& bytes, const QString& path)
{
    IntegrationRead out;
    // Without a dot lastIndexOf gives -1 and the whole path becomes the suffix, so a file named
    // just "col" would match. The separate test for a dot below prevents that.
    const QString suffix = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    const bool col = suffix == QLatin1String("col"), fsq = suffix == QLatin1String("fsq"),
               sf = suffix == QLatin1String("sf"), bra = suffix == QLatin1String("bra");
    if (!path.contains(QLatin1Char('.')) || !(col || fsq || sf || bra)) {
        out.outcome = refuse(
            0,
            QStringLiteral("Integration files end in .col, .fsq, .sf or .bra; \"%1\" does not.").arg(path));
        return out;
    }
    const Lines all(bytes);
    // The first line decides for the whole file: a point in column 10 lies inside the h field of
    // columns 7-12 and marks the fixed layout. Otherwise the words are split at blanks.
    const bool fixedCol =
        col && !all.isEmpty() && all.first().size() > 9 && all.first().at(9) == QLatin1Char('.');
    std::vector<Reflection> found;
    // These two carry the number of the .fsq reflection just read, as long as its continuation
    // line may still follow.
    int lastNumber = 0;
    bool lastNumberSet = false;
    for (int i = 0; i < all.size(); ++i) {
        const QString& line = all[i];
        // A blank line ends the wait for a continuation, so the same number after it starts a new
        // reflection.
        if (blank(line)) {
            lastNumberSet = false;
            continue;
        }
        // Taken before a .bra block moves i to its last line, so that a negative sigma is reported
        // at the line where the block begins.
        const int recordLine = i + 1;
        Reflection r;
        bool ok = false;
        QString need;
        if (fixedCol) {
            // Both are read as integers here, so an uncertainty of "nan" is refused in this layout
            // instead of being dropped.
            int I = 0, s = 0;
            ok = columns(line, 6, 6, r.h) && columns(line, 12, 6, r.k) && columns(line, 18, 6, r.l) &&
                 columnsInt(line, 24, 8, I) && columnsInt(line, 32, 4, s);
            r.I = I;
            r.s = s;
            need = QStringLiteral("h, k, l in columns 7-24, I and sigma as integers in columns 25-36");
        } else if (col) {
            const QStringList w = words(line);
            int n;
            double v[5];
            // The leading integer has to be there but is not kept.
            ok = w.size() >= 6 && integer(w[0], n) && freeNumbers(w, 1, 5, v);
            if (ok) r = Reflection{v[0], v[1], v[2], v[3], v[4], {0, 0, 0, 0, 0, 0}};
            need = QStringLiteral("a number, h, k, l, I and sigma");
        } else if (fsq) {
            int n;
            ok = columnsInt(line, 0, 6, n);
            // A line repeating the number of the reflection before is passed over. Clearing the
            // flag lets this happen once per reflection: four lines numbered 5 give two
            // reflections.
            if (ok && lastNumberSet && n == lastNumber) {
                lastNumberSet = false; // the continuation line of the reflection before
                continue;
            }
            ok = ok && columns(line, 6, 7, r.h) && columns(line, 13, 7, r.k) && columns(line, 20, 7, r.l) &&
                 columns(line, 27, 10, r.I) && columnsSigma(line, 37, 10, r.s);
            lastNumber = n;
            lastNumberSet = ok;
            need = QStringLiteral("a number in columns 1-6, h, k, l, I and sigma in columns 7-47");
        } else if (sf) {
            if (line.trimmed().startsWith(QLatin1Char('#'))) continue;
            double v[5];
            // An F of 0 gives the uncertainty 0, which the second pass replaces by 1; a "nan"
            // stays NaN through the product and leads to a drop.
            ok = freeNumbers(words(line), 0, 5, v);
            // sigma(F^2) = 2 |F| sigma(F): a negative F keeps a positive uncertainty.
            if (ok) r = Reflection{v[0], v[1], v[2], v[3] * v[3], 2 * std::fabs(v[3]) * v[4], {0, 0, 0, 0, 0, 0}};
            need = QStringLiteral("h, k, l, F and sigma(F)");
        } else {
            const QStringList w = words(line);
            int n;
            double v[5];
            ok = w.size() >= 6 && integer(w[0], n) && freeNumbers(w, 1, 5, v);
            if (!ok) {
                out.outcome =
                    refuse(i + 1, QStringLiteral("a block begins with a number, h, k, l, I and sigma"));
                return out;
            }
            r = Reflection{v[0], v[1], v[2], v[3], v[4], {0, 0, 0, 0, 0, 0}};
            // A block is this line and the six after it, so the last index needed is i + 6.
            if (i + 6 >= all.size()) {
                out.outcome = refuse(i + 1, QStringLiteral("the block of seven lines ends early"));
                return out;
            }
            // Word j + 2 of the line lands in a[j]; the leading integer is checked and dropped.
            const QStringList w2 = words(all[i + 1]);
            double a[9];
            bool numbers = w2.size() == 10 && integer(w2[0], n);
            for (int j = 0; numbers && j < 9; ++j)
                numbers = number(w2[1 + j], a[j]);
            if (!numbers) {
                out.outcome = refuse(
                    i + 2, QStringLiteral("the second line of a block holds an integer and nine numbers"));
                return out;
            }
            // Words 4, 6, 7, 8, 9, 10: omega, chi, phi, 2theta, gamma, nu.
            r.extra[0] = a[2];
            r.extra[1] = a[4];
            r.extra[2] = a[5];
            r.extra[3] = a[6];
            r.extra[4] = a[7];
            r.extra[5] = a[8];
            // Jumps to the last line of the block, and the loop's own step then reaches the next
            // one. Lines three to seven are not examined.
            i += 6;
            ok = true;
        }
        if (!ok) {
            out.outcome = refuse(i + 1, QStringLiteral("a reflection needs ") + need);
            return out;
        }
        // A NaN sigma is let through on purpose, as it is counted and dropped below; a NaN
        // intensity has no such treatment.
        if (std::isnan(r.I) || std::isinf(r.I) || std::isinf(r.s)) {
            out.outcome = refuse(i + 1, QStringLiteral("the intensity or its uncertainty is not finite"));
            return out;
        }
        // The fit weighs a reflection by 1/sigma²: a negative sigma is no uncertainty, and is not taken
        // for the 0 that is set to 1 below.
        if (r.s < 0) {
            out.outcome = refuse(recordLine, QStringLiteral("the uncertainty is negative"));
            return out;
        }
        found.push_back(r);
    }
    Dataset records;
    for (Reflection& r : found) {
        // The squares from .sf files cannot be negative. The count is taken before sigma is looked
        // at, so a reflection with a "nan" sigma can appear in both counts.
        if (r.I < 0 && !sf) {
            ++out.negative;
            r.I = 0;
        }
        // A NaN compares false here and so reaches the second branch. The limit also catches tiny
        // positive values, whose weight 1/sigma² would swamp the fit.
        if (r.s < 1e-10) {
            ++out.zeroSigma;
            r.s = 1;
        } else if (std::isnan(r.s)) {
            ++out.nanSigma;
            continue;
        }
        Rawdata d;
        d.h = r.h;
        d.k = r.k;
        d.l = r.l;
        d.I = r.I;
        d.dI = r.s;
        if (bra) {
            d.omega = r.extra[0];
            d.chi = r.extra[1];
            d.phi = r.extra[2];
            d.twoTheta = r.extra[3];
            d.gamma = r.extra[4];
            d.nu = r.extra[5];
        }
        d.path = path;
        records.push_back(d);
    }
    if (out.negative)
        out.report += QStringLiteral("%1 negative intensities were set to 0\n").arg(out.negative);
    if (out.zeroSigma)
        out.report += QStringLiteral("%1 zero-valued sigmas were set to 1\n").arg(out.zeroSigma);
    if (out.nanSigma)
        out.report += QStringLiteral("%1 reflections were ignored because of NaN sigmas").arg(out.nanSigma);
    // The counts and the report stay filled in this case too, and show why nothing was left.
    if (records.empty()) {
        out.outcome = refuse(0, QStringLiteral("The file holds no usable reflection."));
        return out;
    }
    out.records = std::move(records);
    out.outcome.ok = true;
    return out;
}

} // namespace datasets
