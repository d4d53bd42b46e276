/*
 * Turns a phase's structure and its representation analysis into complete LaTeX table
 * environments, returned as text. The nuclear and magnetic tables take each number from the fit's
 * ready-made texts when there is a fit, and from the phase otherwise, so their index arithmetic
 * must follow the layout of the fit's parameter list. The other three tables need a finished
 * analysis: they check it first, return false with a reason in *why, and assign *text only once
 * the whole table is built. Small helpers shared by the tables write rows, captions, operation
 * symbols and numbers, and one common ending closes the environments that each table opens in the
 * same order.
 */
#include "latex_tables.h"

#include "cif_export.h"

#include "app/document/phase_edit.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <QObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace latextables {

namespace {

// Line end used throughout the tables: a lone carriage return, so code that splits the result on
// LF sees a single line.
const QString CR = QStringLiteral("\r");

QString num(double v) { return QString::number(v); }

// Closes the environments from the innermost outwards, so a table has to open table, then
// ruledtabular, then tabular.
QString closing()
{
    return "\\end{tabular}" + CR + "\\end{ruledtabular}" + CR + "\\end{table}" + CR;
}

// A row: label, the values joined by ampersands, two backslashes; the last row of a body carries \hline.
QString row(const QString& label, const QStringList& values, bool last)
{
    // Only the label is escaped. The values go in as they stand, so they may carry LaTeX of their
    // own, but a special character in them is not protected.
    QString r = escape(label);
    for (int i = 0; i < values.size(); ++i)
        r += (i == 0 ? QStringLiteral("    &  ") : QStringLiteral("  &  ")) + values[i];
    r += QStringLiteral("  \\\\ ");
    return r + (last ? "\\hline " + CR : CR);
}

// A key without a label gives an empty string, so the row is still written, with a blank first
// cell.
QString labelOf(const QMap<int, QString>& labels, int key) { return labels.value(key); }

// The operation's geometric symbol in LaTeX.
QString operatorLabel(const Symmetry_operator& g)
{
    // The conversion rewrites the string it is given, so it works on a copy and the operation
    // keeps its plain symbol.
    QString s = g.symbol;
    Symmetry_operator::getLatexOperator(s);
    return s;
}

// The brace after the closing parenthesis ends the \caption{ opened by the caller, so this has to
// be the last part of a caption.
QString captionTail(const MagMode& phase)
{
    const Eigen::Vector3d& q = phase.propagationVector;
    return " for space group \\textit{" + groupText(phase.spaceGroup) + "} and propagation vector $\\mathbf{q}$ = (" +
           num(q.x()) + " " + num(q.y()) + " " + num(q.z()) + ").}" + CR;
}

QString formula(const MagMode& phase)
{
    // Only the formula, handed back through f, is wanted here; the labels that the call returns
    // are dropped.
    QString f;
    phase.getStoichiometry(QStringLiteral("nuc"), f, QStringLiteral("latex"));
    return f;
}

// Formula of the basis-vector caption: names in ascending text order, every count written.
QString sortedFormula(const MagMode& phase)
{
    // The map keeps the names sorted. Names are brought to one capital followed by small letters
    // before counting, so FE and Fe add to the same entry.
    std::map<QString, int> counts;
    for (const AtomInfo* atom : phase.cellAtoms) {
        if (!atom) continue;
        const QString name = QString::fromStdString(atom->name);
        ++counts[name.left(1) + name.mid(1).toLower()];
    }
    // With two or more names the counts are divided by their greatest common divisor: 4 Fe and 6 O
    // take the divisor from 0 to 4 to 2 and give Fe 2, O 3. A single name keeps its full count, as
    // dividing it by itself would always leave 1.
    int divisor = 1;
    if (counts.size() >= 2) {
        divisor = 0;
        for (const auto& c : counts)
            divisor = std::gcd(divisor, c.second);
    }
    QString f;
    for (const auto& c : counts)
        f += c.first + "$_{" + QString::number(c.second / divisor) + "}$";
    return f;
}

// Starts with a blank cell above the row labels and leaves the row open: the caller adds the line
// end and the rule.
QString headerOfOperations(const std::vector<Symmetry_operator>& group)
{
    QString h = QStringLiteral("    ");
    for (const Symmetry_operator& g : group)
        h += "  &  $" + operatorLabel(g) + "$  ";
    return h;
}

// One column for the row label, a vertical rule, then n centred columns: n = 3 gives {c|ccc}.
QString tabularOfOperations(int n) { return "\\begin{tabular}{c|" + QString(n, QLatin1Char('c')) + "}" + CR; }

QString coordinateText(double v)
{
    // Values this close to zero are settled here, so that a "0" coming back from writeFraction
    // below can only mean that a nonzero value got no fraction; it is then written as a decimal.
    if (std::abs(v) <= 1e-6) return QStringLiteral("0");
    const QString f = Symmetry_operator::writeFraction(v, false);
    return f == QLatin1String("0") ? num(v) : f;
}

// Both the matrices and the little group must be there, because the tables take their columns from
// the group and their contents from the analysis. *why is written only on failure and may be null.
bool hasAnalysis(const MagMode& phase, QString* why)
{
    if (!phase.irreps.irrepMatrices.empty() && !phase.irreps.littleGroup.empty()) return true;
    if (why) *why = QObject::tr("The phase holds no representation analysis (no irreducible representation).");
    return false;
}

} // namespace

// Works character by character in one pass, so the backslashes and braces it adds are not escaped
// again. Fe_1 becomes Fe\_1, and a backslash becomes \textbackslash{} with its braces intact.
QString escape(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\textbackslash{}"); break;
        case '~': out += QStringLiteral("\\textasciitilde{}"); break;
        case '^': out += QStringLiteral("\\textasciicircum{}"); break;
        case '_': case '&': case '%': case '$': case '#': case '{': case '}':
            out += QLatin1Char('\\');
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

QString groupText(const QString& symbol)
{
    // Drops a trailing _OC1, _OC2, _RH1 or _RH2 in either case, then leaves only the first letter
    // as written and puts the rest in small letters: FD-3M_OC2 becomes Fd-3m. The suffix has to go
    // before escaping, which would put a backslash in front of its underscore.
    QString s = symbol.trimmed();
    static const QRegularExpression suffix(QStringLiteral("_(OC|RH)[12]$"), QRegularExpression::CaseInsensitiveOption);
    s.remove(suffix);
    if (s.isEmpty()) return s;
    return escape(s.left(1) + s.mid(1).toLower());
}

QString complexText(std::complex<double> z)
{
    const double re = z.real(), im = z.imag(), tol = 0.001;
    QString s;
    // The real part is left out only when it is negligible and the imaginary part is not. So 0 is
    // still written as 0, 0.5i as 0.500i, and 0.5-i as "0.500 - i".
    const bool writeReal = std::abs(re) > tol || std::abs(im) < tol;
    if (writeReal) {
        if (std::abs(std::abs(re) - 1.0) < tol)
            s = QString::asprintf("%2.0f ", re);
        else if (std::abs(re) > tol)
            s = QString::asprintf("%4.3f ", re);
        else
            s = QString::asprintf("%2.0f ", std::abs(re)); // no sign on a negative zero
    }
    if (std::abs(im) > tol) {
        // After a real part the sign stands apart as an operator, so the number below is written
        // as a magnitude; without a real part the sign stays with the number. A magnitude of 1 is
        // written as a bare i.
        if (writeReal) s += im > tol ? QStringLiteral("+ ") : QStringLiteral("- ");
        if (std::abs(std::abs(im) - 1.0) < tol)
            s += !writeReal && im < 0 ? QStringLiteral("-i") : QStringLiteral("i");
        else
            s += QString::asprintf("%4.3fi", writeReal ? std::abs(im) : im);
    }
    return s;
}

QString FitTexts::at(int p, double plain) const
{
    // An index outside the fit's texts falls back to the phase's own value, so a short list gives
    // plain numbers instead of an error.
    if (p >= 0 && p < texts.size()) return texts[p];
    return num(plain);
}

QString nuclearTable(const MagMode& phase, const FitTexts& fit)
{
    QString f;
    const QMap<int, QString> labels = phase.getStoichiometry(QStringLiteral("nuc"), f, QStringLiteral("latex"));
    QString t = "\\begin{table}" + CR;
    // The nuclear structure's own group: a magnetic group's symbol names the magnetic structure, and the
    // symbol beside listed operations is not theirs.
    const bool symbolIsTheGroup = !phase.useMSG && !phase.useMSSG && !phaseedit::holdsListedOperations(phase);
    // When no group key is found, the caption leaves out the whole space group phrase.
    const QString key = symbolIsTheGroup ? phase.spaceGroup : cif::nuclearGroupKey(phase);
    const QString within = key.isEmpty() ? QString() : " within space group \\textit{" + groupText(key) + "}";
    t += "\\caption{Structural parameters of " + f + within + " refined with \\textsc{Quorvex}.}" + CR;
    t += "\\label{nuc_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{ccccc}" + CR;
    t += "Atoms   &  $x$   &  $y$  &  $z$  &  $B$ (\\AA$^2$)  \\\\ \\hline" + CR;

    const bool fitted = fit.refineNuclear && fit.present();
    const int S = fit.phaseStart;
    // Offset of the current site's first parameter in the fit list, counted from S. After the loop
    // it is the number of parameters taken by all sites, which places the extinction parameters.
    int k = 0;
    // A row not yet filled in has no site (and no fit parameters): it is left out.
    int last = static_cast<int>(phase.sites.size()) - 1;
    // Empty entries at the end are cut off first, so that i == last falls on a row that is really
    // written and the closing \hline is not lost.
    while (last >= 0 && !phase.sites[static_cast<size_t>(last)])
        --last;
    for (int i = 0; i <= last; ++i) {
        const AtomInfo* site = phase.sites[static_cast<size_t>(i)];
        // A gap in the middle is skipped without moving k, while i still counts it, because the
        // labels are looked up by site index.
        if (!site) continue;
        const Eigen::Vector3d x = site->position;
        const double B = site->B;
        QStringList v;
        if (!fitted) {
            v << num(x.x()) << num(x.y()) << num(x.z()) << num(B);
        } else if (site->aniso) {
            // B comes from the site here, not from the fit texts: the fourth parameter is read as
            // B only for an isotropic site.
            v << fit.at(S + k, x.x()) << fit.at(S + k + 1, x.y()) << fit.at(S + k + 2, x.z()) << num(B);
            // The step must match the number of fit parameters per site, here 10 against 5 for an
            // isotropic one. With an isotropic site followed by an anisotropic one, the second
            // starts at S + 5 and a third at S + 15; a wrong step would shift every later value.
            k += 10;
        } else {
            v << fit.at(S + k, x.x()) << fit.at(S + k + 1, x.y()) << fit.at(S + k + 2, x.z()) << fit.at(S + k + 3, B);
            k += 5;
        }
        t += row(labelOf(labels, i), v, i == last);
    }

    t += "\\multicolumn{5}{c}{Lattice parameters} \\\\ " + CR;
    t += "\\multicolumn{5}{c}{$a$ = " + num(phase.a) + " \\AA \\quad " + "$b$ = " + num(phase.b) + " \\AA \\quad " +
         "$c$ = " + num(phase.c) + " \\AA} \\\\ " + CR;
    t += "\\multicolumn{5}{c}{Extinction parameters} \\\\ " + CR;

    // The extinction parameters follow those of all sites and two more per data set: with S = 0, k
    // = 15 and one data set they start at 17.
    const int E = S + k + 2 * fit.dataSets;
    const auto value = [&](int offset, double plain) { return fitted ? fit.at(E + offset, plain) : num(plain); };
    // This model is tested first, so shelXtype matters only when it is off.
    if (phase.useBeckerCoppens) {
        t += "\\multicolumn{5}{c}{Domain radius ($\\mu$m) = " + value(0, phase.domainRadius) + "\\quad " +
             "Mosaic parameter $g$ (rad$^{-1}$) = " + value(1, phase.mosaicSpread) + "} \\\\ " + CR;
    } else if (phase.shelXtype == QLatin1String("anisotropic")) {
        // The tensor and the fit texts share the order 11, 22, 33, 12, 23, 13, so index 4 is the
        // 23 component and index 5 the 13 component.
        const auto& x = phase.extinctionTensor;
        t += "\\multicolumn{5}{c}{$x_{11}$ = " + value(0, x(0)) + "\\quad " + "$x_{22}$ = " + value(1, x(1)) +
             " \\quad " + "$x_{33}$ = " + value(2, x(2)) + "} \\\\ " + CR;
        t += "\\multicolumn{5}{c}{$x_{12}$ = " + value(3, x(3)) + "\\quad " + "$x_{23}$ = " + value(4, x(4)) +
             " \\quad " + "$x_{13}$ = " + value(5, x(5)) + "} \\\\ " + CR;
    } else {
        // the isotropic model has one parameter
        t += "\\multicolumn{5}{c}{$x$ = " + value(0, phase.extinctionX) + "} \\\\ " + CR;
    }
    return t + closing();
}

QString magneticTable(const MagMode& phase, const FitTexts& fit)
{
    QString f;
    const QMap<int, QString> labels = phase.getStoichiometry(QStringLiteral("mag"), f, QStringLiteral("latex"));
    QString t = "\\begin{table}" + CR;
    t += "\\caption{Magnetic structure parameters of " + f +
         " refined with \\textsc{Quorvex}. All values are given in Bohr Magnetons ($\\mu_{\\rm B}$).}" + CR;
    t += "\\label{mag_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{ccccccc}" + CR;
    // Only the headings differ between the two descriptions; the same six numbers fill the columns
    // in both.
    if (phase.useBasisVectors)
        t += "Atoms   &  $C_1$    &  $C_2$  &  $C_3$  &  $C_4$  &  $C_5$  &  $C_6$  \\\\ \\hline" + CR;
    else
        t += "Atoms   &  $\\operatorname{Re}(\\mu_a)$    &  $\\operatorname{Re}(\\mu_b)$  &  "
             "$\\operatorname{Re}(\\mu_c)$  &  $\\operatorname{Im}(\\mu_a)$  &  $\\operatorname{Im}(\\mu_b)$  &  "
             "$\\operatorname{Im}(\\mu_c)$  \\\\ \\hline" +
             CR;
    const int n = static_cast<int>(phase.magneticSites.size());
    // The magnetic parameters stand after all nuclear ones of the phase.
    const int start = fit.phaseStart + fit.nuclearCount;
    for (int m = 0; m < n; ++m) {
        // The entry is an index into phase.sites, whereas m is the position in the magnetic list,
        // by which labels and fit parameters are found. An index out of range leaves the plain
        // values at zero but keeps the row.
        const int index = phase.magneticSites[static_cast<size_t>(m)];
        const AtomInfo* site =
            index >= 0 && static_cast<size_t>(index) < phase.sites.size() ? phase.sites[static_cast<size_t>(index)] : nullptr;
        double p[6] = {0, 0, 0, 0, 0, 0};
        if (site)
            for (int j = 0; j < 3; ++j) {
                p[j] = site->momentReal(j);
                p[j + 3] = site->momentImag(j);
            }
        QStringList v;
        // Each magnetic site takes seven places in the fit list, of which the first six are shown:
        // the second site (m = 1) reads start + 7 to start + 12.
        for (int j = 0; j < 6; ++j)
            v << (fit.present() ? fit.at(start + 7 * m + j, p[j]) : num(p[j]));
        t += row(labelOf(labels, m), v, m == n - 1);
    }
    return t + closing();
}

int irrepCount(const MagMode& phase) { return static_cast<int>(phase.irreps.irrepMatrices.size()); }
// The operators are grouped by site, so the outer size is the number of sites; basisVectorTable
// uses the inner sizes to find a site's orbit.
int analysisSiteCount(const MagMode& phase) { return static_cast<int>(phase.irreps.orbitOperators.size()); }

bool multiplicationTable(const MagMode& phase, QString* text, QString* why)
{
    if (!hasAnalysis(phase, why)) return false;
    const Irreps& ir = phase.irreps;
    const auto& G = ir.littleGroup;
    const int n = static_cast<int>(G.size());
    // Checked before any cell is read, as the loops below index n rows and n columns; a larger
    // table is accepted.
    if (ir.multiplicationTable.rows() < n || ir.multiplicationTable.cols() < n) {
        if (why) *why = QObject::tr("The multiplication table of the little group is incomplete.");
        return false;
    }
    QString t = "\\begin{table}" + CR + "\\caption{Multiplication table of " + formula(phase) + captionTail(phase);
    t += "\\label{mult_table}" + CR + "\\begin{ruledtabular}" + CR + tabularOfOperations(n);
    t += headerOfOperations(G) + " \\\\ \\hline" + CR;
    for (int i = 0; i < n; ++i) {
        t += "$" + operatorLabel(G[static_cast<size_t>(i)]) + "$";
        for (int j = 0; j < n; ++j) {
            // The cell holds the index in G of the product for row i and column j. An index
            // outside the group is shown as a question mark instead of being used to read G.
            const int k = ir.multiplicationTable(i, j);
            t += "  &  $" + (k >= 0 && k < n ? operatorLabel(G[static_cast<size_t>(k)]) : QStringLiteral("?")) + "$";
        }
        t += "\\\\ " + CR;
    }
    *text = t + closing();
    return true;
}

bool irrepsTable(const MagMode& phase, QString* text, QString* why)
{
    if (!hasAnalysis(phase, why)) return false;
    const Irreps& ir = phase.irreps;
    const auto& G = ir.littleGroup;
    const int n = static_cast<int>(G.size());
    QString t = "\\begin{table}" + CR + "\\caption{Irreducible representations of " + formula(phase) +
                captionTail(phase);
    t += "\\label{irrep_table}" + CR + "\\begin{ruledtabular}" + CR + tabularOfOperations(n);
    t += headerOfOperations(G) + " \\\\ \\hline \\\\ " + CR;
    const int count = static_cast<int>(ir.irrepMatrices.size());
    for (int k = 0; k < count; ++k) {
        t += "$\\Gamma_{" + QString::number(k + 1) + "}$";
        // Writes one cell per matrix, so the matrices must stand in the order of the little
        // group's operations for them to match the header.
        for (const Eigen::MatrixXcd& m : ir.irrepMatrices[static_cast<size_t>(k)]) {
            if (m.rows() > 1) {
                t += QStringLiteral(" &  $\\begin{pmatrix} ");
                for (int r = 0; r < m.rows(); ++r)
                    for (int c = 0; c < m.cols(); ++c)
                        t += complexText(m(r, c)) + (c == m.cols() - 1 ? QStringLiteral(" \\\\ ") : QStringLiteral(" & "));
                t += QStringLiteral("\\end{pmatrix}$  ");
            } else if (m.size() == 1) {
                t += " & $" + complexText(m(0, 0)) + "$ ";
            }
        }
        t += (k == count - 1 ? QStringLiteral("\\\\ ") : QStringLiteral("\\\\ \\\\ ")) + CR;
    }
    *text = t + closing();
    return true;
}

// irrep and site count from 0, while messages and captions show them from 1. Both are checked
// before they are used as indices.
bool basisVectorTable(const MagMode& phase, int irrep, int site, QString* text, QString* why)
{
    if (!hasAnalysis(phase, why)) return false;
    const Irreps& ir = phase.irreps;
    if (irrep < 0 || irrep >= irrepCount(phase)) {
        if (why) *why = QObject::tr("Irrep %1 does not exist.").arg(irrep + 1);
        return false;
    }
    // At least one site is assumed, so site 0 passes even when no operators are stored per site;
    // the orbit check below then decides.
    const int sites = std::max(analysisSiteCount(phase), 1);
    if (site < 0 || site >= sites) {
        if (why) *why = QObject::tr("Site %1 does not exist.").arg(site + 1);
        return false;
    }
    // The orbits of all sites lie in one list, so a site's first orbit comes after those of the
    // sites before it: with 2 and 1 orbits for the first two sites, site 2 starts at orbit 3. The
    // table is built from that orbit.
    int o = 0;
    for (int s = 0; s < site; ++s)
        o += static_cast<int>(ir.orbitOperators[static_cast<size_t>(s)].size());
    if (o >= static_cast<int>(ir.orbits.size())) {
        if (why) *why = QObject::tr("The analysis holds no orbit for site %1.").arg(site + 1);
        return false;
    }
    const auto& matrices = ir.irrepMatrices[static_cast<size_t>(irrep)];
    const int dimension = matrices.empty() ? 0 : static_cast<int>(matrices.front().rows());
    const int multiplicity = irrep < ir.irrepMultiplicities.rows() && o < ir.irrepMultiplicities.cols()
                                 ? ir.irrepMultiplicities(irrep, o)
                                 : 0;
    // One column per basis vector: an irrep of dimension 2 that occurs twice gives four. When the
    // multiplicity is not available N is 0 and only the atom and position columns are left.
    const int N = multiplicity * dimension;

    QString f;
    const QMap<int, QString> labels = phase.getStoichiometry(QStringLiteral("mag"), f, QStringLiteral("latex"));
    QString t = "\\begin{table}" + CR;
    // The label is looked up by the site's position in the analysis, and the caption is closed by
    // captionTail.
    t += "\\caption{Basis vectors $\\psi_{n}$ of the irreducible representation $\\Gamma_{" + QString::number(irrep + 1) +
         "}$ for site " + escape(labels.value(site)) + " of " + sortedFormula(phase) + captionTail(phase);
    t += "\\label{bv_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{cc" + QString(N, QLatin1Char('c')) +
         "}" + CR;
    t += QStringLiteral("Atom  &  Position ");
    for (int b = 1; b <= N; ++b)
        t += "  &  $\\psi_{" + QString::number(b) + "}$  ";
    t += " \\\\ \\hline \\\\ " + CR;

    const auto& atoms = ir.orbits[static_cast<size_t>(o)];
    // The vectors may be missing for this irrep or orbit; the atoms and positions are then written
    // without them.
    const bool haveVectors = static_cast<size_t>(irrep) < ir.basisVectors.size() &&
                             static_cast<size_t>(o) < ir.basisVectors[static_cast<size_t>(irrep)].size();
    for (size_t j = 0; j < atoms.size(); ++j) {
        const Eigen::Vector3d& x = atoms[j].position;
        t += QString::number(j + 1) + "  &  $\\begin{pmatrix} " + coordinateText(x.x()) + " \\\\ " +
             coordinateText(x.y()) + " \\\\ " + coordinateText(x.z()) + " \\end{pmatrix}$ ";
        if (haveVectors && j < ir.basisVectors[static_cast<size_t>(irrep)][static_cast<size_t>(o)].size()) {
            const auto& vectors = ir.basisVectors[static_cast<size_t>(irrep)][static_cast<size_t>(o)][j];
            // Bounded by N as well as by the stored count, so a row cannot have more vector cells
            // than the header has columns.
            for (int b = 0; b < N && b < static_cast<int>(vectors.size()); ++b) {
                const Eigen::Vector3cd& v = vectors[static_cast<size_t>(b)];
                t += "&  $\\begin{pmatrix} " + complexText(v.x()) + " \\\\ " + complexText(v.y()) + " \\\\ " +
                     complexText(v.z()) + " \\end{pmatrix}$";
            }
        }
        // Every row but the last ends with an additional empty row, which keeps the tall column
        // vectors apart.
        t += (j + 1 == atoms.size() ? QStringLiteral("\\\\ ") : QStringLiteral("\\\\ \\\\ ")) + CR;
    }
    *text = t + closing();
    return true;
}

} // namespace latextables
