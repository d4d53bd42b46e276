// The texts and tables the irreducible-representations window shows, checked against the numbers they
// stand for and against group theory: texts read back to their values, abbreviations and legends decode
// to the matrix elements, products in the multiplication table compose the operations, characters are
// orthogonal.

#include "tools/irreps/irreps_calc.h"

#include "irreps_test_phases.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using irrepscalc::Complex;
using V = Eigen::Vector3d;

namespace {

const double kPi = 3.141592653589793;

// "1/4" gives 0.25 and "0.25" gives the same. Text that is no number reads as 0 instead of
// failing, so only the comparison in the calling test can notice it.
double fraction(const QString& s)
{
    const int slash = s.indexOf('/');
    return slash < 0 ? s.toDouble() : s.left(slash).toDouble() / s.mid(slash + 1).toDouble();
}

// Reads back a text written by complexText: "a", "a + bi", "a - bi", "bi", "i", "-i".
Complex readComplex(QString s)
{
    s = s.trimmed();
    // The spaces around the sign tell a sum from a lone signed number. "0.5 - i" leaves the third
    // capture empty, which means a coefficient of 1, so it reads as 0.5 - 1i.
    const QRegularExpression both(R"(^(-?[0-9.]+) ([+-]) ([0-9.]*)i$)");
    if (const auto m = both.match(s); m.hasMatch()) {
        const double im = m.captured(3).isEmpty() ? 1 : m.captured(3).toDouble();
        return {m.captured(1).toDouble(), m.captured(2) == "-" ? -im : im};
    }
    // A text with an imaginary part alone: what is left before the "i" is empty for 1, a bare "-"
    // for -1, and otherwise the number itself, as in "-0.866i".
    if (s.endsWith('i')) {
        const QString im = s.chopped(1);
        return {0, im.isEmpty() ? 1 : im == "-" ? -1 : im.toDouble()};
    }
    return {s.toDouble(), 0};
}

// A cell token with abbreviations: "a", "-a", "a*", "-a*", or a plain number.
Complex readToken(const QString& token, const irrepscalc::Abbreviations& names)
{
    QString t = token.trimmed();
    // The minus is split off only when a known name follows, with its star ignored for the lookup.
    // "-0.5" and "-i" therefore keep their sign for readComplex.
    const bool negative = t.startsWith('-') && names.contains(t.mid(1).remove('*'));
    if (negative) t = t.mid(1);
    const bool conjugate = t.endsWith('*');
    if (conjugate) t.chop(1);
    // The untouched token is passed on, not the shortened t, so nothing cut off above is lost for
    // a plain number.
    if (!names.contains(t)) return readComplex(token);
    // Conjugation comes first, then the sign. With a = 0.5 + 0.866i, "-a*" goes to 0.5 - 0.866i
    // and ends as -0.5 + 0.866i.
    Complex v = names.value(t);
    if (conjugate) v = std::conj(v);
    return negative ? -v : v;
}

// The elements of a cell text, row by row.
std::vector<Complex> readCell(const QString& text, const irrepscalc::Abbreviations& names)
{
    // Elements are split at three spaces because a single element such as "0.5 + 0.866i" holds
    // single ones. Wider padding leaves empty parts, which are skipped, or stray blanks, which
    // readToken trims. The result is row-major, the order in which the tests walk the matrices.
    std::vector<Complex> out;
    for (const QString& row : text.split('\n'))
        for (const QString& token : row.split("   ", Qt::SkipEmptyParts))
            out.push_back(readToken(token, names));
    return out;
}

Irreps analyse(const MagMode& p)
{
    return Irreps(p.spaceGroup, p.centringLetter, p.operators, p.propagationVector, p.sites, p.cellAtoms,
                  p.magneticSites, Eigen::Vector3d(p.a, p.b, p.c));
}

struct GroupCase
{
    const char* symbol;
    V k;
};
// Two tests run over all of these, so a new entry must be analysed without errors and give a
// little group closed under multiplication. Zero and non-zero k are mixed, and Pnma stands here
// with both.
const GroupCase kGroups[] = {
    {"Pnma", V(0, 0, 0)},       {"Pnma", V(0.5, 0, 0)},     {"P4/mmm", V(0.5, 0.5, 0)},
    {"P63/mmc", V(0, 0, 0.5)},  {"P6", V(0, 0, 0)},         {"Fd-3m_OC2", V(0, 0, 1)},
    {"Pm-3m", V(0.5, 0.5, 0.5)}, {"P2/m", V(0, 0.3, 0)},    {"P4mm", V(0, 0, 0)},
};

} // namespace

TEST(IrrepsCalc, ComplexTextsReadBackToTheirValues)
{
    // The -0.0001 is there for the sign check below: it is small enough to be written as zero, and
    // a careless rounding would keep its minus.
    const Complex values[] = {{1, 0},    {-1, 0},     {0, 1},       {0, -1},   {0, 0},   {-0.0001, 0},
                              {0.5, 0.866}, {-1, 1},  {0, -0.866},  {0.25, -0.75}, {-0.707, 0.707}, {3.5, 0}};
    for (const Complex& z : values) {
        const QString text = irrepscalc::complexText(z);
        // The limit lies just above half a unit of the third decimal. Two decimals would not do:
        // 0.87 for 0.866 is already off by 0.004.
        EXPECT_LT(std::abs(readComplex(text) - z), 0.0006) << text.toStdString();
        // The space after the zero matters, since "-0.866i" is a proper text and must not trip the
        // check.
        EXPECT_FALSE(text.contains("-0 ")) << "zero written with a sign";
    }
}

TEST(IrrepsCalc, AbbreviatedCellsAndLegendsDecodeToTheMatrixElements)
{
    for (const GroupCase& g : kGroups) {
        SCOPED_TRACE(g.symbol);
        const auto p = irreps_phases::phase(g.symbol, g.k, {{"Fe", irreps_phases::general, true}});
        const Irreps ir = analyse(*p);
        // Stops here on a failed analysis, because with no matrices the loops below would pass
        // without having compared anything.
        ASSERT_TRUE(ir.analysisErrors.isEmpty());
        irrepscalc::Abbreviations names;
        // The matrices of all irreps are registered before the first text is abbreviated, so cells
        // and legends are decoded with one finished set of names. The index i runs row by row: in
        // a 2 x 2 matrix, i = 2 is row 1, column 0.
        for (const auto& rep : ir.irrepMatrices)
            for (const auto& m : rep)
                for (Eigen::Index i = 0; i < m.size(); ++i)
                    irrepscalc::registerAbbreviation(names, m(i / m.cols(), i % m.cols()));
        for (const auto& rep : ir.irrepMatrices) {
            for (const auto& m : rep) {
                const std::vector<Complex> cell =
                    readCell(irrepscalc::abbreviated(irrepscalc::matrixText(m), names), names);
                // Has to be an assertion that stops the test, as the loop after it indexes the
                // cell by the matrix size.
                ASSERT_EQ(Eigen::Index(cell.size()), m.size());
                for (Eigen::Index i = 0; i < m.size(); ++i)
                    EXPECT_LT(std::abs(cell[std::size_t(i)] - m(i / m.cols(), i % m.cols())), 0.001);
            }
        }
        // name = modulus exp(-2 pi i t) = value
        const QRegularExpression line(QString(R"(^(\w+) = (\S*) ?exp\(-2%1i (\S+)\) = (.+)\n$)").arg(QChar(0x03C0)));
        for (const QString& l : irrepscalc::legendLines(names)) {
            const auto m = line.match(l);
            ASSERT_TRUE(m.hasMatch()) << l.toStdString();
            const Complex v = names.value(m.captured(1));
            QString modulus = m.captured(2);
            // A root sign covers the whole fraction after it: "√3/4" is read as the root of 0.75,
            // about 0.866, not as the root of 3 divided by 4.
            const double r = modulus.isEmpty()                       ? 1.0
                             : modulus.startsWith(QChar(0x221A))     ? std::sqrt(fraction(modulus.mid(1)))
                                                                     : fraction(modulus);
            // The exponential and the written value are each compared with the stored number, so
            // an error in one cannot hide behind the other.
            EXPECT_LT(std::abs(std::polar(r, -2 * kPi * fraction(m.captured(3))) - v), 0.001) << l.toStdString();
            EXPECT_LT(std::abs(readComplex(m.captured(4)) - v), 0.001);
        }
    }
}

TEST(IrrepsCalc, PlainValuesAreNeverAbbreviatedAndNamesStopAfterTheLast)
{
    irrepscalc::Abbreviations names;
    for (const Complex z : {Complex(1), Complex(-1), Complex(0, 1), Complex(0, -1), Complex(0)})
        irrepscalc::registerAbbreviation(names, z);
    // 0, 1, -1, i and -i are as short as a name would be and take none.
    EXPECT_TRUE(names.isEmpty());
    // Its negative and both conjugates share the name of 0.5 + 0.866i.
    for (const Complex z : {Complex(0.5, 0.866), Complex(-0.5, -0.866), Complex(0.5, -0.866), Complex(-0.5, 0.866)})
        irrepscalc::registerAbbreviation(names, z);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.firstKey(), "a");

    const QStringList& all = irrepscalc::abbreviationNames();
    ASSERT_EQ(all.size(), 51);
    // "i" as a name could not be told from the imaginary unit when a cell is read back.
    EXPECT_FALSE(all.contains("i"));
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 51);
    // Seventy different moduli, 0.30 to 0.99, at one angle. One name is already taken, so the
    // first fifty values use up the rest and the last twenty get none.
    for (int n = 0; n < 70; ++n)
        irrepscalc::registerAbbreviation(names, std::polar(0.3 + 0.01 * n, 0.1));
    EXPECT_EQ(names.size(), 51);
    // A value past the last name keeps its number.
    const Complex late = std::polar(0.3 + 0.01 * 69, 0.1);
    const QString text = irrepscalc::complexText(late);
    EXPECT_EQ(irrepscalc::abbreviated(text, names), text);
}

TEST(IrrepsCalc, ProductsComposeTheOperationsAndCharactersAreOrthogonal)
{
    for (const GroupCase& g : kGroups) {
        SCOPED_TRACE(g.symbol);
        const auto p = irreps_phases::phase(g.symbol, g.k, {{"Fe", irreps_phases::general, true}});
        const Irreps ir = analyse(*p);
        const int n = int(ir.littleGroup.size());
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // The row's operation acts after the column's, so the order of the factors matters
                // in groups that do not commute. Only the rotation parts are compared below.
                const Eigen::Matrix3d R = ir.littleGroup[r].rotation * ir.littleGroup[c].rotation;
                const QString symbol = irrepscalc::productSymbol(ir, r, c);
                const int k = ir.multiplicationTable(r, c);
                // The table holds -1 where no element matches, and k is used as an index right
                // after this.
                ASSERT_GE(k, 0);
                EXPECT_EQ(symbol, ir.littleGroup[k].symbol);
                EXPECT_LT((ir.littleGroup[k].rotation - R).norm(), 1e-9);
            }
        // Orthogonality of the characters, and the dimensions' squares summing to the group order.
        const Eigen::MatrixXcd chi = irrepscalc::characterTable(ir);
        // Rows of chi are irreps and columns are operations. Dividing by the number of operations
        // gives each irrep norm 1 with itself and 0 with the others.
        const Eigen::MatrixXcd gram = chi * chi.adjoint() / double(n);
        EXPECT_LT((gram - Eigen::MatrixXcd::Identity(chi.rows(), chi.rows())).norm(), 1e-6);
        // Column 0 has to be the identity, whose character is the dimension. std::norm is already
        // the squared modulus, so a dimension of 2 adds 4. For P4mm at k = 0 the sum is 1 + 1 + 1
        // + 1 + 4 = 8.
        double squares = 0;
        for (Eigen::Index r = 0; r < chi.rows(); ++r)
            squares += std::norm(chi(r, 0));
        EXPECT_NEAR(squares, n, 1e-9);
        // Each orbit's magnetic representation: three moment components per atom.
        for (int o = 0; o < int(ir.orbits.size()); ++o) {
            // Each irrep counts with its multiplicity times its dimension, the latter read from
            // the matrix of the first operation. An orbit of 8 atoms must come to 24.
            int dims = 0;
            for (int r = 0; r < int(ir.irrepMatrices.size()); ++r)
                dims += ir.irrepMultiplicities(r, o) * int(ir.irrepMatrices[r][0].rows());
            EXPECT_EQ(dims, 3 * int(ir.orbits[o].size()));
        }
    }
}

TEST(IrrepsCalc, UnmatchedProductIsShownAsQuestionMarkWithTheReason)
{
    // A fourfold rotation without its square is no group: 4+ * 4+ matches no element.
    const std::vector<Symmetry_operator> ops{Symmetry_operator(),
                                             Symmetry_operator(QStringList{"-y", "x", "z"}, "xyz")};
    const Irreps ir("P4", "P", ops, V::Zero(), {}, {}, {});
    // Applying (-y, x, z) twice gives (-x, -y, z), which is not among the two operations.
    ASSERT_EQ(ir.multiplicationTable(1, 1), -1);
    EXPECT_EQ(irrepscalc::productSymbol(ir, 1, 1), "?");
    EXPECT_EQ(irrepscalc::productSymbol(ir, 0, 0), ir.littleGroup[0].symbol);
    // Row 5 lies outside a group of two elements and must give the same mark instead of being
    // looked up.
    EXPECT_EQ(irrepscalc::productSymbol(ir, 5, 0), "?");
    EXPECT_TRUE(irrepscalc::productNote(ir, 1, 1).endsWith("= ?"));
    EXPECT_EQ(irrepscalc::errorNote(ir), ir.analysisErrors.join("<br>"));
    // Needed beside the comparison above, which two empty texts would also satisfy.
    EXPECT_FALSE(irrepscalc::errorNote(ir).isEmpty());
}

TEST(IrrepsCalc, SmallestComponentBecomesOne)
{
    const std::vector<std::vector<Eigen::Vector3cd>> atoms{
        {Eigen::Vector3cd(Complex(0.25, 0), Complex(0, 0.5), Complex(0, 0))},
        {Eigen::Vector3cd(Complex(-0.75, 0), Complex(0, 0), Complex(0.5, 0))}};
    // The minimum is taken over both atoms and passes over zero components: 0.25 from the first
    // atom wins over 0.5 and 0.75.
    const double m = irrepscalc::smallestComponent(atoms, 0);
    EXPECT_DOUBLE_EQ(m, 0.25);
    for (const auto& atom : atoms) {
        const QStringList lines = irrepscalc::basisVectorText(atom[0], irrepscalc::DisplayMode::SmallestOne, m, {}).split('\n');
        ASSERT_EQ(lines.size(), 3);
        // Multiplying by m undoes the scaling: -0.75 is shown as -3, and -3 * 0.25 gives it back.
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(std::abs(readComplex(lines[c]) * m - atom[0](c)), 1e-3);
    }
    EXPECT_TRUE(irrepscalc::basisVectorText(atoms[0][0], irrepscalc::DisplayMode::None, m, {}).isEmpty());
    // With no non-zero component the result is a large number, not 0, so dividing by it stays
    // defined.
    EXPECT_EQ(irrepscalc::smallestComponent({{Eigen::Vector3cd::Zero()}}, 0), 1e6);
}

TEST(IrrepsCalc, PositionLabelsReadBackToThePosition)
{
    // Covers thirds, a decimal that is no simple fraction, a negative coordinate and one that is
    // almost zero. The limit of 1e-5 asks for five decimals: 0.12346 for 0.123456 passes, 0.1235
    // does not.
    for (const V& x : {V(0, 0.5, 0.25), V(1.0 / 3, 2.0 / 3, 0.123456), V(-0.125, 1e-7, 0.87)}) {
        const QString label = irrepscalc::positionLabel(x);
        ASSERT_TRUE(label.startsWith('(') && label.endsWith(')'));
        const QStringList parts = label.mid(1, label.size() - 2).split(' ');
        ASSERT_EQ(parts.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(fraction(parts[i]), x(i), 1e-5) << label.toStdString();
    }
}

TEST(IrrepsCalc, MenuTextNamesTheChosenIrreps)
{
    const QString G(QChar(0x0393));
    // Rows count from 0 and the names from 1, so rows 0 and 2 become irreps 1 and 3. No row gives
    // an empty text, and three rows give the fixed message in place of a sum.
    const struct
    {
        QList<int> rows;
        QString text;
    } cases[] = {{{}, ""}, {{0}, "Use " + G + "1"}, {{0, 2}, "Use " + G + "1 + " + G + "3"},
                 {{0, 1, 2}, irrepscalc::kTooManyIrreps}};
    for (const auto& c : cases)
        EXPECT_EQ(irrepscalc::transferMenuText(c.rows), c.text);
}

TEST(IrrepsCalc, ReportHeadingAndSplitSites)
{
    EXPECT_EQ(irrepscalc::spaceGroupHeading("Fd-3m_OC2", ""), "Fd-3m (Origin choice 2)");
    EXPECT_EQ(irrepscalc::spaceGroupHeading("Fd-3m_OC2", "(a,b,c;1/2,0,0)"), "Fd-3m (a,b,c;1/2,0,0) (Origin choice 2)");
    EXPECT_EQ(irrepscalc::spaceGroupHeading("R-3m_RH1", ""), "R-3m (Rhombohedral axes)");
    EXPECT_EQ(irrepscalc::spaceGroupHeading("R-3m_RH2", ""), "R-3m (Hexagonal axes)");
    EXPECT_EQ(irrepscalc::spaceGroupHeading("Pnma", ""), "Pnma");

    const auto p = irreps_phases::splitting({{"Fe", irreps_phases::general, true}});
    const Irreps ir = analyse(*p);
    QString html;
    int operationLines = 0;
    // The function passed in measures a text as 7 units per character, so the report needs no font
    // here. Among the plain pieces, a tab marks the line of an operation.
    for (const auto& piece : irrepscalc::symmetryReport(ir, "", [](const QString& s) { return int(s.size()) * 7; })) {
        if (piece.html) html += piece.text;
        else if (piece.text.contains('\t')) ++operationLines;
    }
    // The report lists the operations twice over, once for the full group and once for the little
    // group.
    EXPECT_EQ(operationLines, int(ir.fullGroup.size() + ir.littleGroup.size()));
    EXPECT_TRUE(html.contains("Site 1 split into 2 orbits<br><br>"));
    EXPECT_TRUE(html.contains("<i>Site 1a:</i>"));
    EXPECT_TRUE(html.contains("<i>Site 1b (related by " + ir.orbitOperators[0][1].symbol + " lost in the transition)"));
}

TEST(IrrepsCalc, HeadingNamesTheTableGroupOrTheListedOperations)
{
    // The number must agree with the table's group for its name to be used: 8 for Pnma, and 48 * 4
    // = 192 for the F-centred Fd-3m.
    EXPECT_EQ(irrepscalc::operatorsHeading("Pnma", 8, ""), "8 operators in space group Pnma");
    EXPECT_EQ(irrepscalc::operatorsHeading("Fd-3m_OC2", 192, ""),
              "192 operators in space group Fd-3m (Origin choice 2)");
    // A group given by its listed operations goes by the file's symbol or "N listed operations", which the
    // table does not hold; a table symbol whose group has another number of operations is not their name.
    const struct
    {
        const char* symbol;
        int count;
        const char* heading;
    } cases[] = {{"16 listed operations", 16, "16 operators as listed for the phase (no space group of the table)"},
                 {"P 21 n b", 4, "4 operators as listed for the phase (no space group of the table)"},
                 {"P1", 128, "128 operators as listed for the phase (no space group of the table)"},
                 {"P1", 1, "1 operators in space group P1"}};
    for (const auto& c : cases)
        EXPECT_EQ(irrepscalc::operatorsHeading(c.symbol, c.count, ""), c.heading) << c.symbol;
}

TEST(IrrepsCalc, ReportSplitsCentredGroupsIntoSets)
{
    const auto p = irreps_phases::phase("I4/mmm", V(0, 0, 1), {{"Mn", V(0, 0, 0), true}});
    const Irreps ir = analyse(*p);
    ASSERT_EQ(ir.fullGroup.size(), 32u);
    std::vector<irrepscalc::ReportPiece> pieces =
        irrepscalc::symmetryReport(ir, "", [](const QString& s) { return int(s.size()) * 7; });
    // The heading, a line break, then "(0 0 0)+ set" before (1) and "(1/2 1/2 1/2)+ set" before the
    // seventeenth operation, which is numbered (1) again.
    ASSERT_GE(pieces.size(), 4u);
    EXPECT_EQ(pieces[1].text, "\n");
    EXPECT_EQ(pieces[2].text, "<p><i>(0 0 0)+ set</i></p><br>");
    int operation = 0;
    for (std::size_t i = 3; i < pieces.size() && operation < 17; ++i) {
        // Pieces of HTML are not counted. While the count stands at 16, the first set is complete,
        // so apart from line breaks only the heading of the second set may come before the next
        // operation.
        if (pieces[i].html) {
            if (operation == 16 && pieces[i].text != "<br>") {
                EXPECT_EQ(pieces[i].text, "<p><i>(1/2 1/2 1/2)+ set</i></p><br>");
            }
            continue;
        }
        ++operation;
        if (operation == 17) {
            EXPECT_TRUE(pieces[i].text.startsWith("(1)  ")) << pieces[i].text.toStdString();
        }
    }
    // Proves that the loop got as far as the seventeenth operation; a shorter report would
    // otherwise skip the check of its number unnoticed.
    EXPECT_EQ(operation, 17);
}
