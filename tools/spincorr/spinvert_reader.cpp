/*
 * Parses the text of a spin file into a Configuration, one keyword line at a time. The overload
 * for bytes wraps them in a buffer and hands over to the one for a device, which does the work.
 * Header lines fill a local Configuration, and each SPIN line is then checked against the box and
 * sites gathered so far, so CELL must precede BOX, and BOX and the SITE lines must precede the
 * spins. The result receives that Configuration only at the very end, so a refused file yields a
 * message with its line number and no half-filled configuration.
 */
#include "spinvert_reader.h"

#include "model/regularfile.h"

#include <QBuffer>
#include <QList>
#include <chrono>
#include <cmath>

namespace spincorr {

namespace {

// The largest supercell a file may describe: more cells than any file could list spins for.
constexpr long long kMaxCells = 100000000;

// The keyword is words[0], so the number called field i in the messages is words[i]. A blank line
// has no words.
struct Line
{
    int number = 0;
    QList<QByteArray> words;
};

// The caller must have checked that word i exists. The text "nan" or "inf" converts without error,
// hence the extra finite test. v is overwritten even when the result is false.
bool realField(const Line& l, int i, double& v)
{
    bool ok = false;
    v = l.words[i].toDouble(&ok);
    return ok && std::isfinite(v);
}

bool intField(const Line& l, int i, long long& v)
{
    bool ok = false;
    v = l.words[i].toLongLong(&ok);
    return ok;
}

} // namespace

SpinFileRead readSpinFile(const QByteArray& bytes, const std::vector<PhaseAtom>& atoms, const Configuration& previous,
                          SpinCorrMonitor* monitor)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readSpinFile(buffer, atoms, previous, monitor);
}

SpinFileRead readSpinFile(QIODevice& in, const std::vector<PhaseAtom>& atoms, const Configuration& previous,
                          SpinCorrMonitor* monitor, qint64 limit)
{
    SpinFileRead out;
    Configuration c;
    // The scale and form factor start from the previous configuration, so a file without SCALE or
    // FORM_FACTOR_J0 lines keeps the values in use.
    c.scale = previous.scale;
    c.formFactorJ0 = previous.formFactorJ0;
    bool haveCell = false, haveBox = false;
    auto refuse = [&out](int line, const QString& text) {
        out.ok = false;
        out.message = QStringLiteral("line %1: %2").arg(line).arg(text);
        return out;
    };

    // Line by line: a file refused at its first spin too many is not read past it.
    int n = 0;
    bool inSpins = false;
    auto last = std::chrono::steady_clock::now();
    for (; !in.atEnd(); ++n) {
        // At most one byte past the longest line: a longer one is refused before it is split into fields.
        const QByteArray text = in.readLine(kMaxLineBytes + 2);
        if (in.pos() > limit)
            return refuse(n + 1, QStringLiteral("the file is larger than %1, the limit for a spin file")
                                     .arg(regularfile::limitText(limit)));
        // The newline at the end shows that a line was read whole, so one of exactly kMaxLineBytes
        // characters still passes although its newline makes the text longer.
        if (text.size() > kMaxLineBytes && !text.endsWith('\n'))
            return refuse(n + 1, QStringLiteral("the line is longer than %1 bytes; the lines of a spin file "
                                                "hold a keyword and a few numbers")
                                     .arg(kMaxLineBytes));
        Line l;
        l.number = n + 1;
        l.words = text.simplified().split(' ');
        // Splitting an empty text gives one empty word; clearing it gives a blank line an empty
        // key, which matches no keyword.
        if (l.words.size() == 1 && l.words[0].isEmpty()) l.words.clear();
        const QByteArray key = l.words.isEmpty() ? QByteArray() : l.words[0];
        // The spins form one unbroken block: the first other line after it, even a blank one, ends
        // the reading. No later CELL, BOX or SITE can therefore change what the spins were checked
        // against.
        if (inSpins && key != "SPIN") break;
        // Counts the fields after the keyword; surplus fields are ignored.
        auto needs = [&](int fields) { return l.words.size() >= fields + 1; };
        auto missing = [&](int fields) {
            return refuse(l.number, QStringLiteral("%1 needs %2 numbers").arg(QString::fromLatin1(key)).arg(fields));
        };
        if (key == "CELL") {
            if (!needs(6)) return missing(6);
            for (int i = 0; i < 6; ++i)
                if (!realField(l, i + 1, c.cell[std::size_t(i)]))
                    return refuse(l.number, QStringLiteral("field %1 of CELL is no number").arg(i + 1));
            if (!cellAxes(c.cell, c.axes)) return refuse(l.number, QStringLiteral("the CELL is not a real cell"));
            haveCell = true;
        } else if (key == "BOX") {
            if (!haveCell) return refuse(l.number, QStringLiteral("BOX comes before the CELL line"));
            if (!needs(3)) return missing(3);
            long long v[3];
            for (int i = 0; i < 3; ++i) {
                if (!intField(l, i + 1, v[i]))
                    return refuse(l.number, QStringLiteral("field %1 of BOX is no whole number").arg(i + 1));
                if (v[i] < 1 || v[i] > kMaxCells)
                    return refuse(l.number, QStringLiteral("field %1 of BOX is not between 1 and %2").arg(i + 1).arg(kMaxCells));
            }
            // The product is taken in double because three sides of up to 100000000 could reach
            // 1e24, beyond the range of long long.
            if (double(v[0]) * double(v[1]) * double(v[2]) > double(kMaxCells))
                return refuse(l.number, QStringLiteral("BOX holds more than %1 cells").arg(kMaxCells));
            c.nx = int(v[0]);
            c.ny = int(v[1]);
            c.nz = int(v[2]);
            haveBox = true;
        } else if (key == "FORM_FACTOR_J0") {
            if (!needs(7)) return missing(7);
            for (int i = 0; i < 7; ++i)
                if (!realField(l, i + 1, c.formFactorJ0[std::size_t(i)]))
                    return refuse(l.number, QStringLiteral("field %1 of FORM_FACTOR_J0 is no number").arg(i + 1));
        } else if (key == "SITE") {
            if (!needs(3)) return missing(3);
            Eigen::Vector3d p;
            for (int i = 0; i < 3; ++i)
                if (!realField(l, i + 1, p(i)))
                    return refuse(l.number, QStringLiteral("field %1 of SITE is no number").arg(i + 1));
            // Sites are numbered from 1 in the order of their lines, which is how SPIN lines refer
            // to them.
            const int site = int(c.sitePositions.size()) + 1;
            // The first phase atom within 0.01 in fractional coordinates lends the site its index
            // and its exact position, so a rounded 0.333 becomes the atom's 0.33333. Coordinates
            // are not wrapped: 0.999 does not match 0. A site without a match keeps the file's
            // position.
            for (const PhaseAtom& a : atoms)
                if ((a.position - p).norm() < 0.01) {
                    c.phaseSiteOf[site] = a.siteIndex;
                    p = a.position;
                    break;
                }
            c.sitePositions.push_back(p);
        } else if (key == "SCALE") {
            if (!needs(1)) return missing(1);
            if (!realField(l, 1, c.scale)) return refuse(l.number, QStringLiteral("the SCALE is no number"));
        } else if (key == "SPIN") {
            if (!inSpins) {
                if (!haveBox) return refuse(l.number, QStringLiteral("SPIN comes before the BOX line"));
                inSpins = true;
                // A BOX of 2 2 3 with 4 SITE lines gives 48. More spins than this are refused
                // below, while fewer are accepted, and the caller can compare the two counts.
                out.expectedSpins = (long long)c.nx * c.ny * c.nz * (long long)c.sitePositions.size();
                if (monitor) monitor->begin(QStringLiteral("Reading spins..."), out.expectedSpins);
            }
            if (!needs(7)) return missing(7);
            long long idx[4];
            for (int i = 0; i < 4; ++i)
                if (!intField(l, i + 1, idx[i]))
                    return refuse(l.number, QStringLiteral("field %1 of SPIN is no whole number").arg(i + 1));
            if (idx[0] < 1 || idx[0] > (long long)c.sitePositions.size())
                return refuse(l.number, QStringLiteral("site %1 is not among the %2 SITE lines")
                                            .arg(idx[0])
                                            .arg(c.sitePositions.size()));
            // Cell indices may be zero, negative or beyond the box.
            for (int i = 1; i < 4; ++i)
                if (std::llabs(idx[i]) > kMaxCells)
                    return refuse(l.number, QStringLiteral("field %1 of SPIN names a cell far outside the box").arg(i + 1));
            // More spins than the box and sites hold is no configuration of them; refused at the first
            // one over, before the rest of the file is read and summed over.
            if ((long long)c.spins.size() >= out.expectedSpins)
                return refuse(l.number, QStringLiteral("the file holds more spins than the %1 its BOX and %2 SITE lines give")
                                            .arg(out.expectedSpins)
                                            .arg(c.sitePositions.size()));
            Site s;
            for (int i = 0; i < 3; ++i)
                if (!realField(l, i + 5, s.spin(i)))
                    return refuse(l.number, QStringLiteral("field %1 of SPIN is no number").arg(i + 5));
            s.site = int(idx[0]);
            s.cellIndex = Eigen::Vector3i(int(idx[1]), int(idx[2]), int(idx[3]));
            s.sitePosition = c.sitePositions[std::size_t(s.site - 1)];
            // In fractional coordinates: a site at 0.5 0 0 in cell 1 0 2 lies at 1.5 0 2.
            s.position = s.sitePosition + s.cellIndex.cast<double>();
            s.cartesian = c.axes * s.position;
            // 0 marks a site that matched no atom of the phase.
            s.phaseSite = c.phaseSiteOf.value(s.site, 0);
            c.spins.push_back(s);
            const auto now = std::chrono::steady_clock::now();
            // The monitor is called at most once per pace interval, not for each spin.
            if (monitor && now - last >= monitor->pace()) {
                last = now;
                if (monitor->advance((long long)c.spins.size())) {
                    // Cancelling leaves the loop but not the function: the spins read so far are
                    // still converted and returned with ok set, so a caller has to look at
                    // cancelled as well.
                    out.cancelled = true;
                    break;
                }
            }
        }
    }
    // A file with both lines but no spins passes and gives an empty spin list.
    if (!haveCell || !haveBox) {
        out.message = haveCell ? QStringLiteral("The file has no BOX line.") : QStringLiteral("The file has no CELL line.");
        return out;
    }
    // The file's components are along the unit vectors of the cell axes; the sums use Cartesian spins.
    const Eigen::Matrix3d frame = c.axisFrame();
    for (Site& s : c.spins) s.cartesianSpin = frame * s.spin;
    if (monitor) monitor->end();
    out.ok = true;
    out.configuration = std::move(c);
    return out;
}

} // namespace spincorr
