/*
 * Turns the results of an irrep analysis into display texts and small tables: complex numbers,
 * product notes, basis vectors, characters and the symmetry report. Abbreviations work in two
 * passes: registerAbbreviation collects values, then abbreviated searches finished text for them,
 * which relies on complexText and signedForm writing the same digits and spacing. symmetryReport
 * joins the local helpers' output in reading order as pieces flagged true for HTML and false for
 * plain text, after measuring the column width with the caller's function. The analysis is read
 * and not changed, and the tables kept between calls are constant.
 */
#include "irreps_calc.h"

#include <QChar>
#include <algorithm>
#include <cmath>

#include "symmetry/spacegroupsymbols.h"

namespace irrepscalc {

namespace {

constexpr double kPi = 3.141592653589793;
const QChar kGamma(0x0393);
const QChar kPiChar(0x03C0);

bool near(double a, double b, double tol) { return std::fabs(a - b) < tol; }

double rounded(double x, double step) { return std::round(x / step) * step; }

// "%4.3f %s %4.3fi": the form the abbreviations are looked up by.
QString signedForm(double re, const char* sign, double im)
{
    // The sign of im is dropped, so the caller passes it as text. The layout has to equal that of
    // complexText, or abbreviated finds nothing: 0.5 - 0.866i reads "0.500 - 0.866i" in both.
    return QString::asprintf("%4.3f %s %4.3fi", re, sign, std::fabs(im));
}

// A fraction of a turn as a fraction text, or as a number where no simple fraction fits.
QString turnText(double t)
{
    // A "0" stands for zero and for values without a simple fraction; both are then written as
    // numbers, 0.12345 as 0.123.
    const QString f = Symmetry_operator::writeFraction(t, false);
    return f == QLatin1String("0") ? QString::number(rounded(t, 1e-3), 'g', 6) : f;
}

QString replaceUnsigned(QString text, const QString& what, const QString& by)
{
    // A match right after a minus sign belongs to another value: "0.500 + 0.866i" also occurs
    // inside "-0.500 + 0.866i", and replacing it there would turn -a* into -a.
    int from = 0;
    for (int p; (p = text.indexOf(what, from)) >= 0; from = p + 1) {
        if (p > 0 && text[p - 1] == QLatin1Char('-')) continue;
        text.replace(p, what.size(), by);
    }
    return text;
}

bool isRotoinversion(const QString& s)
{
    // The rotation sense is part of the symbol, and "-1" is not in the list, so a plain inversion
    // gets no extra point text.
    static const QStringList kinds{"-3+", "-3-", "-4+", "-4-", "-6+", "-6-"};
    return kinds.contains(s);
}

} // namespace

QString complexText(Complex z)
{
    // Parts up to 0.001 count as zero and magnitudes within 0.001 of 1 lose their decimals: 1 + i
    // gives " 1 + i", -i gives "-i", 0.5 - 0.866i gives "0.500 - 0.866i". Once a real part is
    // written, the sign stands apart and the imaginary part follows as a magnitude.
    const double a = z.real(), b = z.imag();
    QString s;
    const bool real = std::fabs(a) > 0.001;
    if (real)
        s = near(std::fabs(a), 1, 0.001) ? QString::asprintf("%2.0f ", a) : QString::asprintf("%4.3f ", a);
    else if (std::fabs(b) < 0.001)
        s = QString::asprintf("%2.0f ", std::fabs(a));
    if (std::fabs(b) > 0.001) {
        if (real) s += b > 0.001 ? "+ " : "- ";
        if (near(std::fabs(b), 1, 0.001))
            s += real ? "i" : (b > 0 ? "i" : "-i");
        else
            s += QString::asprintf("%4.3fi", real ? std::fabs(b) : b);
    }
    return s;
}

const QStringList& abbreviationNames()
{
    // 51 names: 25 single letters, without i because it is the imaginary unit, then aa to az. The
    // order matters, since registerAbbreviation and the orbit suffixes both pick names by index.
    static const QStringList names = [] {
        QStringList n;
        for (char c = 'a'; c <= 'z'; ++c)
            if (c != 'i') n << QString(QChar(c));
        for (char c = 'a'; c <= 'z'; ++c)
            n << QStringLiteral("a") + QChar(c);
        return n;
    }();
    return names;
}

bool isPlainValue(Complex z)
{
    // These are the values complexText writes without decimals, so a letter would save nothing.
    const Complex i(0, 1);
    for (Complex v : {Complex(1), Complex(-1), i, -i, Complex(0)})
        if (std::abs(z - v) <= 0.001) return true;
    return false;
}

void registerAbbreviation(Abbreviations& names, Complex z)
{
    if (isPlainValue(z)) return;
    // Rounding to a grid of 1e-6 lets the exact comparisons below recognise values that differ by
    // calculation noise.
    const Complex r(rounded(z.real(), 1e-6), rounded(z.imag(), 1e-6));
    for (const Complex& v : names)
        if (v == r || v == -r || v == std::conj(r) || v == -std::conj(r)) return;
    // One name serves v, -v and both conjugates. The map's size is the index of the next free
    // name, which holds as long as entries are added here and not removed. When the names run out,
    // further values stay numbers.
    if (names.size() >= abbreviationNames().size()) return;
    names.insert(abbreviationNames()[names.size()], r);
}

QString abbreviated(QString text, const Abbreviations& names)
{
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        // For a = 0.5 + 0.866i the four passes turn "0.500 + 0.866i" into a, "-0.500 - 0.866i"
        // into -a, "0.500 - 0.866i" into a* and "-0.500 + 0.866i" into -a*.
        const Complex v = it.value();
        const char* s = v.imag() > 0 ? "+" : "-";
        const char* t = v.imag() > 0 ? "-" : "+";
        text = replaceUnsigned(text, signedForm(v.real(), s, v.imag()), it.key());
        text = replaceUnsigned(text, signedForm(-v.real(), t, v.imag()), "-" + it.key());
        text = replaceUnsigned(text, signedForm(v.real(), t, v.imag()), it.key() + "*");
        text = replaceUnsigned(text, signedForm(-v.real(), s, v.imag()), "-" + it.key() + "*");
    }
    return text;
}

QStringList legendLines(const Abbreviations& names)
{
    QStringList lines;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        const Complex v = it.value();
        // v = |v| exp(-2 pi i t)
        double t = rounded(-std::atan2(v.imag(), v.real()) / (2 * kPi), 1e-6);
        // Brings the turn into 0 to 1. For v = 0.5 + 0.866i the angle is 1/6 turn, so t = -1/6
        // becomes 5/6. Because t is rounded first, a tiny negative value ends as 0 and not just
        // below 1.
        if (t < 0) t += 1;
        const double m = rounded(std::abs(v), 1e-6);
        // Modulus 1 is left blank, and 1/2 and its square root are written as such; other moduli
        // get three decimals.
        QString modulus;
        if (near(m, 1, 1e-6))
            modulus = " ";
        else if (near(m, 0.7071067811865476, 1e-6))
            modulus = QString(QChar(0x221A)) + "1/2 ";
        else if (near(m, 0.5, 1e-6))
            modulus = "1/2 ";
        else
            modulus = QString::asprintf("%4.3f ", m);
        lines << it.key() + " = " + modulus + "exp(-2" + kPiChar + "i " + turnText(t) + ") = " +
                     signedForm(v.real(), v.imag() > 0 ? "+" : "-", v.imag()) + "\n";
    }
    return lines;
}

QString operationDescription(const Symmetry_operator& op)
{
    QString s = op.shortSymbol;
    // The letters a, b and c already name the glide's translation, so its text would say the same
    // twice.
    static const QStringList glides{"a", "b", "c"};
    if (op.intrinsicTranslation.norm() > 1e-6 && !glides.contains(op.shortSymbol))
        s += op.intrinsicTranslationText;
    s += " " + op.location;
    if (isRotoinversion(op.shortSymbol)) s += "; " + op.locationPointText;
    return s;
}

QString matrixText(const Eigen::MatrixXcd& m)
{
    QStringList rows;
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
        QStringList cells;
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            cells << complexText(m(r, c));
        rows << cells.join("   ");
    }
    return rows.join("\n");
}

QString productSymbol(const Irreps& ir, int r, int c)
{
    // "?" stands for a cell outside the table and for an entry that is no index into the little
    // group, such as -1.
    const int n = int(ir.littleGroup.size());
    if (r < 0 || c < 0 || r >= ir.multiplicationTable.rows() || c >= ir.multiplicationTable.cols())
        return "?";
    const int k = ir.multiplicationTable(r, c);
    return k >= 0 && k < n ? ir.littleGroup[std::size_t(k)].symbol : QStringLiteral("?");
}

QString defaultProductNote(const Irreps& ir)
{
    QString note = "Note: Element g<sub>k</sub> in row i and column j is the product of g<sub>i</sub>*g<sub>j</sub>";
    // For k = 0 the phase factor is 1 and is left out of the rule.
    if (ir.propagationVector.norm() > 1e-6) note += QString("*exp(2") + kPiChar + "i<b>kr</b>)";
    return note;
}

QString productNote(const Irreps& ir, int r, int c)
{
    const int n = int(ir.littleGroup.size());
    // Without a valid cell the general rule is shown. The bounds tested are those of the little
    // group, so the multiplication table must have at least as many rows and columns.
    if (r < 0 || c < 0 || r >= n || c >= n) return defaultProductNote(ir);
    const int k = ir.multiplicationTable(r, c);
    const QString gi = ir.littleGroup[std::size_t(r)].symbolHtml, gj = ir.littleGroup[std::size_t(c)].symbolHtml;
    const QString gk = k >= 0 && k < n ? ir.littleGroup[std::size_t(k)].symbolHtml : QStringLiteral("?");
    // A negative k has no product element, so getPhase is not asked for it.
    if (ir.propagationVector.norm() < 1e-6 || k < 0) return "Note: " + gi + " * " + gj + " = " + gk;
    const Complex p = ir.getPhase(r, c, k);
    const Complex i(0, 1);
    QString f;
    if (std::abs(p - 1.0) < 1e-6)
        f.clear();
    else if (std::abs(p + 1.0) < 1e-6)
        f = " * (-1)";
    else if (std::abs(p - i) < 1e-6)
        f = " * i";
    else if (std::abs(p + i) < 1e-6)
        f = " * (-i)";
    else {
        // The exponent is positive here, unlike in legendLines. A phase of exp(2 pi i / 3) gives t
        // = 0.333333, and -i/4 turns would be handled above or shifted into 0 to 1 by the next
        // step.
        double t = rounded(std::atan2(p.imag(), p.real()) / (2 * kPi), 1e-6);
        if (t < 0) t += 1;
        f = QString(" * exp(2") + kPiChar + "i " + turnText(t) + ")";
    }
    return "Note: " + gi + " * " + gj + f + " = " + gk;
}

QString errorNote(const Irreps& ir)
{
    return ir.analysisErrors.isEmpty() ? QString() : ir.analysisErrors.join("<br>");
}

QString positionLabel(const Eigen::Vector3d& x)
{
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const double c = x(i);
        // writeFraction may answer "0" for a coordinate that is not zero; the next line then
        // writes the number, so 0 appears just for values within 1e-6 of it.
        QString s = std::fabs(c) <= 1e-6 ? QStringLiteral("0") : Symmetry_operator::writeFraction(c, false);
        if (s == QLatin1String("0") && std::fabs(c) > 1e-6) s = QString::number(c, 'g', 6);
        parts << s;
    }
    return "(" + parts.join(" ") + ")";
}

QString siteTabName(int site, int orbit, int orbitCount)
{
    // Both indices are 0-based: site 1, orbit 1 of 2 reads "Site 2b". A single orbit gets no
    // letter, nor does one beyond the list of names.
    QString name = QString("Site %1").arg(site + 1);
    if (orbitCount > 1 && orbit >= 0 && orbit < abbreviationNames().size()) name += abbreviationNames()[orbit];
    return name;
}

DisplayMode displayModeOf(const QString& text)
{
    // The texts must match those of the selector letter for letter; anything else gives None, for
    // which basisVectorText returns an empty string.
    if (text == QLatin1String("normalized")) return DisplayMode::Normalized;
    if (text == QLatin1String("normalized (abbreviations)")) return DisplayMode::Abbreviated;
    if (text == QLatin1String("smallest component = 1")) return DisplayMode::SmallestOne;
    return DisplayMode::None;
}

int basisVectorRows(const Irreps& ir, int irrep, int orbit)
{
    if (irrep < 0 || std::size_t(irrep) >= ir.irrepMatrices.size() || ir.irrepMatrices[std::size_t(irrep)].empty())
        return 0;
    if (irrep >= ir.irrepMultiplicities.rows() || orbit < 0 || orbit >= ir.irrepMultiplicities.cols()) return 0;
    // Copies of the irrep times its dimension, taken from its first matrix: multiplicity 2 of a
    // two-dimensional irrep gives 4 rows.
    return ir.irrepMultiplicities(irrep, orbit) * int(ir.irrepMatrices[std::size_t(irrep)][0].rows());
}

double smallestComponent(const std::vector<std::vector<Eigen::Vector3cd>>& atoms, std::size_t v)
{
    // Parts up to 1e-6 count as zero and are passed over, so the result can serve as a divisor. If
    // nothing larger is found, or no atom has a vector v, the starting value 1e6 is returned.
    double m = 1e6;
    for (const auto& list : atoms) {
        if (v >= list.size()) continue;
        for (int c = 0; c < 3; ++c) {
            const double re = std::fabs(list[v](c).real()), im = std::fabs(list[v](c).imag());
            if (re < m && re > 1e-6)
                m = re;
            else if (im < m && im > 1e-6)
                m = im;
        }
    }
    return m;
}

QString basisVectorText(const Eigen::Vector3cd& vector, DisplayMode mode, double smallest,
                        const Abbreviations& names)
{
    // smallest matters in SmallestOne mode alone, and names in Abbreviated mode alone.
    // Abbreviation comes last because it searches the finished text.
    if (mode == DisplayMode::None) return QString();
    QStringList lines;
    for (int c = 0; c < 3; ++c)
        lines << complexText(mode == DisplayMode::SmallestOne ? vector(c) / smallest : vector(c));
    const QString plain = lines.join("\n");
    return mode == DisplayMode::Abbreviated ? abbreviated(plain, names) : plain;
}

QString transferMenuText(const QList<int>& rows)
{
    // The rows are 0-based and the labels 1-based: rows 0 and 2 give labels 1 and 3. An empty
    // selection gives an empty text.
    if (rows.size() > 2) return kTooManyIrreps;
    if (rows.size() == 2)
        return "Use " + QString(kGamma) + QString::number(rows[0] + 1) + " + " + kGamma +
               QString::number(rows[1] + 1);
    if (rows.size() == 1) return "Use " + QString(kGamma) + QString::number(rows[0] + 1);
    return QString();
}

Eigen::MatrixXcd characterTable(const Irreps& ir)
{
    const int n = int(ir.littleGroup.size());
    // Rows are irreps and columns little-group operations; an irrep with fewer matrices than
    // operations keeps zeros in the remaining columns.
    Eigen::MatrixXcd chi = Eigen::MatrixXcd::Zero(Eigen::Index(ir.irrepMatrices.size()), n);
    for (std::size_t r = 0; r < ir.irrepMatrices.size(); ++r)
        for (int g = 0; g < n && std::size_t(g) < ir.irrepMatrices[r].size(); ++g)
            chi(Eigen::Index(r), g) = ir.irrepMatrices[r][std::size_t(g)].trace();
    return chi;
}

// ---- the report of the "Symmetry" tab

QString spaceGroupHeading(const QString& symbol, const QString& settingText)
{
    const QString t = settingText.isEmpty() ? QString() : " " + settingText;
    const int bar = symbol.lastIndexOf('_');
    if (bar < 0) return symbol + t;
    // The two letters after the last underscore tell the kind of setting and the final character
    // its number: "X_OC2" becomes "X (Origin choice 2)", with the setting text, if given, before
    // the bracket.
    const QString base = symbol.left(bar), suffix = symbol.mid(bar + 1, 2);
    const QChar last = symbol.isEmpty() ? QChar() : symbol.back();
    if (suffix == QLatin1String("OC")) return base + QString("%1 (Origin choice %2)").arg(t, QString(last));
    if (suffix == QLatin1String("RH") && last == '1') return base + QString("%1 (Rhombohedral axes)").arg(t);
    if (suffix == QLatin1String("RH") && last == '2') return base + QString("%1 (Hexagonal axes)").arg(t);
    return base;
}

QString operatorsHeading(const QString& symbol, int count, const QString& settingText)
{
    // Listed operations go by the file's symbol or "N listed operations", or by a key whose group they are not.
    SpaceGroupSymbols table;
    // The symbol's operations are loaded to compare their number with count; the operations
    // themselves are not compared.
    table.getGenerators(symbol);
    if (int(table.operators.size()) == count)
        return QString::number(count) + " operators in space group " + spaceGroupHeading(symbol, settingText);
    return QString::number(count) + " operators as listed for the phase (no space group of the table)";
}

namespace {

// Index in the full group at which a centring set begins, and the HTML written ahead of it.
struct SetStart
{
    int at;
    QString header;
};

// Where the centring sets of the full group begin, with the header written before each.
std::vector<SetStart> centringSets(const QString& letter, const QString& symbol, int n)
{
    // Relies on the full group being stored as equal consecutive blocks in this order. For F and n
    // = 192 the sets start at 0, 48, 96 and 144. An R symbol ending in H1, like a letter not
    // listed, is one set from 0 with an empty heading.
    auto h = [](const char* t) { return QString("<p><i>(%1)+ set</i></p><br>").arg(t); };
    if (letter == "A") return {{0, h("0 0 0")}, {n / 2, h("0 1/2 1/2")}};
    if (letter == "B") return {{0, h("0 0 0")}, {n / 2, h("1/2 0 1/2")}};
    if (letter == "C") return {{0, h("0 0 0")}, {n / 2, h("1/2 1/2 0")}};
    if (letter == "I") return {{0, h("0 0 0")}, {n / 2, h("1/2 1/2 1/2")}};
    if (letter == "F")
        return {{0, h("0 0 0")}, {n / 4, h("0 1/2 1/2")}, {n / 2, h("1/2 0 1/2")}, {3 * n / 4, h("1/2 1/2 0")}};
    if (letter == "R" && !symbol.endsWith("H1"))
        return {{0, h("0 0 0")}, {n / 3, h("2/3 1/3 1/3")}, {2 * n / 3, h("1/3 2/3 2/3")}};
    return {{0, "<p></p><br>"}};
}

QString operationLine(const Symmetry_operator& op, int number, int width,
                      const std::function<int(const QString&)>& measure)
{
    // Pads with spaces up to the measured width so that the tab lands in the same column. The loop
    // ends because a space adds to the width; a measure that gave spaces no width would keep it
    // running.
    QString head = "(" + QString::number(number) + ")  " + op.triplet;
    while (measure(head) < width)
        head += ' ';
    return head + "\t" + operationDescription(op) + "\n";
}

QString atomLine(const QString& name, int k, const AtomInfo& a)
{
    // The label is joined outside the arg template, so a percent sign in it cannot be taken for a
    // place marker.
    return "(" + name + "." + QString::number(k) + ") " + QString::fromStdString(a.label) +
           QString(" (%1 %2 %3)<br>").arg(a.position(0)).arg(a.position(1)).arg(a.position(2));
}

QString atomicPositions(const Irreps& ir)
{
    QString h = "<p><b>Atomic positions:</b><br><br>";
    const int magneticCount = int(ir.magneticSites.size());
    // One flag per site: a search of the magnetic and contained lists per site is quadratic in big models.
    const auto flags = [&ir](const auto& rows) {
        // Indices outside the site list are ignored, so the flags can be read for any site without
        // a further test.
        std::vector<char> f(ir.sites.size(), 0);
        for (int r : rows)
            if (r >= 0 && std::size_t(r) < f.size()) f[std::size_t(r)] = 1;
        return f;
    };
    const std::vector<char> magnetic = flags(ir.magneticSites), contained = flags(ir.containedSites.values());
    // s is the first cell atom of the current site and c the number of magnetic sites met so far.
    int s = 0, c = 0;
    for (int i = 0; i < int(ir.sites.size()); ++i) {
        const AtomInfo* site = ir.sites[std::size_t(i)];
        if (!site) continue;
        if (!magnetic[std::size_t(i)]) {
            // A site's atoms begin where the previous site's end, so non-magnetic sites must move
            // s on too. With ends at 4 and 8, the second site owns atoms 4 to 7, numbered 1 to 4.
            s = site->cellAtomEnd;
            continue;
        }
        if (contained[std::size_t(i)]) {
            if (c == magneticCount - 1) h += "<br>";
            h += QString("<i>Site %1 skipped (contained above)</i><br>").arg(c + 1);
        } else {
            h += QString("<i>Site %1</i><br><br>").arg(c + 1);
        }
        const int end = std::min(site->cellAtomEnd, int(ir.cellAtoms.size()));
        for (int j = s; j < end; ++j)
            if (ir.cellAtoms[std::size_t(j)]) h += atomLine(QString::number(c + 1), j - s + 1, *ir.cellAtoms[std::size_t(j)]);
        // max keeps s from moving back when the end was cut to the size of the atom list.
        s = std::max(s, end);
        if (c < magneticCount - 1) h += "<br>";
        ++c;
    }
    return h + "</p>";
}

QString primitiveCellAtoms(const Irreps& ir)
{
    QString h = "<p><b>Atoms within primitive unit cell:</b><br><br>";
    // o counts the contained sites skipped so far and corrects the site number. b is the column of
    // the site's first orbit in orbits and irrepMultiplicities: for sites with 1 and 2 orbits it
    // is 0, then 1, so the last orbit uses column 2.
    int o = 0, b = 0;
    for (int i = 0; i < int(ir.orbitOperators.size()); ++i) {
        const int n = int(ir.orbitOperators[std::size_t(i)].size());
        for (int j = 0; j < n; ++j) {
            QString m = QString::number(o + i + 1);
            if (n == 1) {
                h += "<i>Site " + m + "</i><br><br>";
            } else {
                if (j < abbreviationNames().size()) m += abbreviationNames()[j];
                if (j == 0)
                    h += QString("Site %1 split into %2 orbits<br><br>").arg(o + i + 1).arg(n) + "<i>Site " + m +
                         ":</i><br><br>";
                else
                    h += "<i>Site " + m + " (related by " + ir.orbitOperators[std::size_t(i)][std::size_t(j)].symbol +
                         " lost in the transition):</i><br><br>";
            }
            if (std::size_t(b + j) < ir.orbits.size()) {
                const auto& atoms = ir.orbits[std::size_t(b + j)];
                for (std::size_t k = 0; k < atoms.size(); ++k)
                    h += atomLine(m, int(k) + 1, atoms[k]);
            }
            h += "<br><i>Decomposition of the magnetic representation:</i><br><br>" + QString(kGamma) + " = ";
            // Irreps with multiplicity 0 are left out, so the plus sign depends on an earlier term
            // having been written: 1, 0, 2 gives one term for irrep 1, a plus, and one for irrep
            // 3.
            bool first = true;
            for (int r = 0; r < ir.irrepMultiplicities.rows(); ++r) {
                if (b + j >= ir.irrepMultiplicities.cols()) break;
                const int mult = ir.irrepMultiplicities(r, b + j);
                if (mult == 0) continue;
                if (!first) h += " + ";
                first = false;
                h += QString::number(mult) + kGamma + "<sub>" + QString::number(r + 1) + "</sub>";
            }
            h += "<br><br><br>";
        }
        // Moves past this site's orbits after the inner loop, which still needs the old offset.
        b += n;
        if (ir.containedSites.contains(i)) {
            // The skipped site follows the current one, whose number is i + o + 1, hence + 2; o
            // then shifts the numbers after it.
            h += "<i>Site " + QString::number(i + o + 2) + " skipped (contained above) </i><br><br>";
            ++o;
        }
        h += "<br>";
    }
    return h + "<br></p>";
}

} // namespace

std::vector<ReportPiece> symmetryReport(const Irreps& ir, const QString& settingText,
                                        const std::function<int(const QString&)>& width)
{
    std::vector<ReportPiece> out;
    const int n = int(ir.fullGroup.size());
    out.push_back({true, "<p><b>" + operatorsHeading(ir.spaceGroup, n, settingText) + ":</b></p>"});
    if (ir.centringLetter != QLatin1String("P")) out.push_back({false, "\n"});

    const std::vector<SetStart> sets = centringSets(ir.centringLetter, ir.spaceGroup, n);
    // Numbers restart at 1 in each set. For F with 192 operations, g = 50 lies in the set starting
    // at 48 and gets number 3.
    auto numberAt = [&](int g) {
        int start = 0;
        for (const SetStart& s : sets)
            if (g >= s.at) start = std::max(start, s.at);
        return g - start + 1;
    };
    // The width must be known before the first line is written. The measured text has to be built
    // like the head in operationLine, or the columns shift.
    int w = 0;
    for (int g = 0; g < n; ++g)
        w = std::max(w, width("(" + QString::number(numberAt(g)) + ")  " + ir.fullGroup[std::size_t(g)].triplet));
    // Tab stops fall near these widths in the usual fonts; a little more room keeps the columns apart.
    w += (w >= 151 && w <= 159) || (w >= 66 && w <= 74) ? 15 : 5;

    for (int g = 0; g < n; ++g) {
        // Coinciding starts (tiny groups): the first set in the list wins.
        const auto set = std::find_if(sets.begin(), sets.end(), [g](const SetStart& s) { return s.at == g; });
        if (set != sets.end()) {
            // The break separates a set from the one before, so the first set goes without it.
            if (g > 0) out.push_back({true, "<br>"});
            out.push_back({true, set->header});
        }
        out.push_back({false, operationLine(ir.fullGroup[std::size_t(g)], numberAt(g), w, width)});
    }
    out.push_back({false, "\n\n"});

    const Eigen::Vector3d k = ir.propagationVector;
    out.push_back({true, "<p><b>" + QString::number(ir.littleGroup.size()) +
                             QString(" operators in little group with q = (%1 %2 %3):</b></p><br>")
                                 .arg(Symmetry_operator::writeFraction(k(0), false),
                                      Symmetry_operator::writeFraction(k(1), false),
                                      Symmetry_operator::writeFraction(k(2), false))});
    // The little group is numbered straight through, without sets, and reuses w so that its
    // columns line up with those above.
    for (std::size_t g = 0; g < ir.littleGroup.size(); ++g)
        out.push_back({false, operationLine(ir.littleGroup[g], int(g) + 1, w, width)});
    out.push_back({false, "\n\n"});
    out.push_back({true, atomicPositions(ir) + primitiveCellAtoms(ir)});
    return out;
}

} // namespace irrepscalc
