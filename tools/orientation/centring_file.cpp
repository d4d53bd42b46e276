/*
 * Parses the bytes of a centring file line by line into a local list of peaks and hands that list
 * over only once every line has passed. The first bad line ends the run through `fail`, which
 * stores the reason and returns false, so a caller gets either the whole file or keeps its old
 * peaks.
 */
#include "centring_file.h"

#include <QList>

#include <cmath>

namespace centringfile {

bool read(const QByteArray& bytes, int anglesPerPeak, std::vector<Peak>& peaks, QString* why)
{
    const auto fail = [&](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (anglesPerPeak < 3 || anglesPerPeak > 4) return fail(QStringLiteral("A peak has three or four angles."));
    // Seven fields for three angles, eight for four; the test of anglesPerPeak above keeps this
    // within v[8].
    const int needed = 4 + anglesPerPeak;
    std::vector<Peak> out;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QList<QByteArray> fields = lines[n].simplified().split(' ');
        // Splitting an empty line still yields one empty field, which the count below would
        // refuse.
        if (lines[n].trimmed().isEmpty()) continue;
        if (fields.size() < needed)
            return fail(QStringLiteral("line %1: %2 numbers where a reflection needs %3 (h, k, l, one unused "
                                       "value and %4 angles).")
                            .arg(n + 1)
                            .arg(fields.size())
                            .arg(needed)
                            .arg(anglesPerPeak));
        double v[8];
        for (int i = 0; i < needed; ++i) {
            bool ok = false;
            v[i] = fields[i].toDouble(&ok);
            if (!ok || !std::isfinite(v[i]))
                return fail(QStringLiteral("line %1: field %2 (\"%3\") is no number.")
                                .arg(n + 1)
                                .arg(i + 1)
                                .arg(QString::fromLatin1(fields[i].left(20))));
        }
        if (int(out.size()) == kMaxPeaks)
            return fail(QStringLiteral("line %1: the file holds more than %2 reflections.").arg(n + 1).arg(kMaxPeaks));
        Peak p;
        p.hkl << v[0], v[1], v[2];
        // v[3] is skipped; with three angles the fourth stays 0.
        for (int k = 0; k < anglesPerPeak; ++k)
            p.angles(k) = v[4 + k];
        out.push_back(p);
    }
    if (out.empty()) return fail(QStringLiteral("The file holds no reflection."));
    peaks = std::move(out);
    if (why) why->clear();
    return true;
}

} // namespace centringfile
