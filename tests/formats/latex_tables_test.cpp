// The LaTeX tables: the texts of a known phase (magnetite, two iron sites), fitted values with their
// uncertainties, the group tables of a small representation analysis, the refusals, and (when pdflatex
// with revtex is installed) that a pasted table compiles.
#include "formats/cif_import.h"
#include "formats/latex_tables.h"
#include "latex_fixture.h"
#include "model/magmode.h"
#include "tables/magneticspacegroups.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <complex>

using latex_fixture::magnetite;
using latex_fixture::smallAnalysis;

namespace {

// The tests build a magnetite phase, optionally add a small representation analysis or a made-up
// fit, ask latextables for a table and compare the text with one assembled here. The head, lattice
// and tail helpers hold the parts that stay the same between extinction models, so a test spells
// out the rows it is about. fitOf gives each parameter a value that reveals its index, which turns
// a wrong offset into a visibly wrong number. Later tests run pdflatex on the tables where it is
// installed and read phases from CIF text to check the caption. Lines are joined with a carriage
// return throughout, so expected texts must use CR and not a newline.
const QString CR = QStringLiteral("\r");

// Everything above the first atom row. The caption carries the formula with subscripts in math
// mode and the group without its origin-choice suffix; the five centred columns are the label,
// three coordinates and B.
QString nuclearHead()
{
    return "\\begin{table}" + CR +
           "\\caption{Structural parameters of Fe$_{3}$O$_{4}$ within space group \\textit{Fd-3m} refined with "
           "\\textsc{Quorvex}.}" +
           CR + "\\label{nuc_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{ccccc}" + CR +
           "Atoms   &  $x$   &  $y$  &  $z$  &  $B$ (\\AA$^2$)  \\\\ \\hline" + CR;
}

// The rows between the last atom and the extinction values. They end with the extinction heading,
// so a test appends the rows of one model and then tail(), which also proves that nothing else
// stands between them.
QString lattice()
{
    return "\\multicolumn{5}{c}{Lattice parameters} \\\\ " + CR +
           "\\multicolumn{5}{c}{$a$ = 8.394 \\AA \\quad $b$ = 8.394 \\AA \\quad $c$ = 8.394 \\AA} \\\\ " + CR +
           "\\multicolumn{5}{c}{Extinction parameters} \\\\ " + CR;
}

// Closes the environments in the reverse order of their opening. The magnetic and group tables end
// the same way, so their tests share it.
QString tail() { return "\\end{tabular}" + CR + "\\end{ruledtabular}" + CR + "\\end{table}" + CR; }

// A fit of n parameters: entry i has the value 0.1 + i / 1000, refined with the uncertainty 0.0003.
latextables::FitTexts fitOf(int n, bool nuclear)
{
    ErrorPos e;
    e.values.resize(n);
    e.errors.resize(n);
    // A parameter must be flagged as refined for its uncertainty to count, so all n are.
    e.refined = Eigen::VectorXi::Ones(n);
    for (int i = 0; i < n; ++i) {
        e.values(i) = 0.1 + i / 1000.0;
        e.errors(i) = 0.0003;
    }
    // Runs once the values and errors are in place and before the texts are made from them. Entry
    // 0 then reads 0.1000(3) and entry 17 reads 0.1170(3): the uncertainty stands in units of the
    // last digit shown.
    e.caldec();
    latextables::FitTexts f;
    f.texts = e.makeQStrings(3);
    // One data set puts two parameters between the sites and the extinction, which the index sums
    // in the tests below count on.
    f.dataSets = 1;
    f.refineNuclear = nuclear;
    return f;
}

// A newline anywhere, or a last line without its carriage return, fails here even where a test
// compares only fragments of the table.
void expectOnlyCarriageReturns(const QString& t)
{
    EXPECT_FALSE(t.contains(QLatin1Char('\n')));
    EXPECT_TRUE(t.endsWith(CR));
}

} // namespace

TEST(LatexTables, NuclearTableOfMagnetiteWithoutFit)
{
    auto p = magnetite();
    const QString t = latextables::nuclearTable(*p, latextables::FitTexts{});
    // The comparison is exact, blanks included. The row of the last atom ends with \hline in place
    // of a plain line end, which rules off the atoms from the lattice rows.
    const QString expected = nuclearHead() + "Fe1    &  0.125  &  0.125  &  0.125  &  0.3  \\\\ " + CR +
                             "Fe2    &  0.5  &  0.5  &  0.5  &  0.4  \\\\ " + CR +
                             "O    &  0.2548  &  0.2548  &  0.2548  &  0.5  \\\\ \\hline " + CR + lattice() +
                             "\\multicolumn{5}{c}{Domain radius ($\\mu$m) = 1.5\\quad Mosaic parameter $g$ (rad$^{-1}$) = 0.002} \\\\ " +
                             CR + tail();
    EXPECT_EQ(t, expected);
    expectOnlyCarriageReturns(t);
}

TEST(LatexTables, FittedValuesCarryUncertaintiesAndEndsOfTheListArePlain)
{
    auto p = magnetite();
    // Three sites of 5 parameters, two data-set parameters: the extinction starts at 17.
    const QString t = latextables::nuclearTable(*p, fitOf(18, true));
    // A site takes five entries and its row shows the first four, x, y, z and B. Fe1 therefore
    // reads entries 0 to 3, and O, the third site, starts at 2 * 5 = 10 and reads 0.1100 to
    // 0.1130.
    EXPECT_TRUE(t.contains("Fe1    &  0.1000(3)  &  0.1010(3)  &  0.1020(3)  &  0.1030(3)  \\\\ " + CR));
    EXPECT_TRUE(t.contains("O    &  0.1100(3)  &  0.1110(3)  &  0.1120(3)  &  0.1130(3)  \\\\ \\hline " + CR));
    // the mosaic spread (entry 18) lies past the end of the list: its plain value
    EXPECT_TRUE(t.contains("Domain radius ($\\mu$m) = 0.1170(3)\\quad Mosaic parameter $g$ (rad$^{-1}$) = 0.002} \\\\ " + CR));
    // without refineNuclear the nuclear table stays plain, the magnetic table is fitted
    EXPECT_EQ(latextables::nuclearTable(*p, fitOf(18, false)), latextables::nuclearTable(*p, {}));
    // The magnetic part starts after nuclearCount entries, here 3, so Fe1 shows entries 3 to 8.
    // Fe2 starts at 10 because a magnetic site takes seven entries, of which six are printed.
    latextables::FitTexts three = fitOf(20, false);
    three.nuclearCount = 3;
    p->nuclearParameterCount = 26; // the phase's own count, changed since the fit, is not what the list holds
    const QString m = latextables::magneticTable(*p, three);
    EXPECT_TRUE(m.contains("Fe1    &  0.1030(3)  &  0.1040(3)  &  0.1050(3)  &  0.1060(3)  &  0.1070(3)  &  "
                           "0.1080(3)  \\\\ " + CR));
    // site 2 holds entries 10..15 and the list ends at 19: all six fitted
    EXPECT_TRUE(m.contains("Fe2    &  0.1100(3)"));
}

TEST(LatexTables, AnAnisotropicSiteAdvancesTheCountByTen)
{
    auto p = magnetite();
    // An anisotropic site has no single refined B, so its row keeps the plain 0.3 beside three
    // fitted coordinates. Its ten entries push Fe2 to entry 10, where an isotropic first site
    // would leave it at 5.
    p->sites[0]->aniso = true;
    const QString t = latextables::nuclearTable(*p, fitOf(30, true));
    EXPECT_TRUE(t.contains("Fe1    &  0.1000(3)  &  0.1010(3)  &  0.1020(3)  &  0.3  \\\\ " + CR));
    EXPECT_TRUE(t.contains("Fe2    &  0.1100(3)"));
    // E = 10 + 5 + 5 + 2
    EXPECT_TRUE(t.contains("Domain radius ($\\mu$m) = 0.1220(3)\\quad Mosaic parameter $g$ (rad$^{-1}$) = 0.1230(3)} \\\\ "));
}

TEST(LatexTables, ExtinctionModels)
{
    auto p = magnetite();
    // With this switch off the domain radius and mosaic row gives way to the model named by
    // shelXtype.
    p->useBeckerCoppens = false;
    p->shelXtype = QStringLiteral("anisotropic");
    // The tensor is stored in the order 11, 22, 33, 12, 23, 13. Six different values show that
    // each one lands beside its own label.
    p->extinctionTensor << 1, 2, 3, 4, 5, 6;
    QString t = latextables::nuclearTable(*p, {});
    EXPECT_TRUE(t.contains(lattice() + "\\multicolumn{5}{c}{$x_{11}$ = 1\\quad $x_{22}$ = 2 \\quad $x_{33}$ = 3} \\\\ " +
                           CR + "\\multicolumn{5}{c}{$x_{12}$ = 4\\quad $x_{23}$ = 5 \\quad $x_{13}$ = 6} \\\\ " + CR +
                           tail()));
    // the isotropic model writes its one parameter, from the first extinction entry after a fit
    p->shelXtype = QStringLiteral("isotropic");
    p->extinctionX = 0.25;
    t = latextables::nuclearTable(*p, {});
    EXPECT_TRUE(t.endsWith(lattice() + "\\multicolumn{5}{c}{$x$ = 0.25} \\\\ " + CR + tail()));
    // The fitted x is entry 3 * 5 + 2 = 17, hence 0.1170(3). The list runs on to entry 24, so the
    // value comes from the index and not from being last.
    t = latextables::nuclearTable(*p, fitOf(25, true));
    EXPECT_TRUE(t.endsWith(lattice() + "\\multicolumn{5}{c}{$x$ = 0.1170(3)} \\\\ " + CR + tail()));
}

TEST(LatexTables, MagneticTableOfMagnetite)
{
    auto p = magnetite();
    // Rows appear for the two iron sites alone, with the three real components before the three
    // imaginary ones. The 0.5 of Fe2 in the fourth column is thus the imaginary part along a.
    const QString t = latextables::magneticTable(*p, {});
    const QString expected =
        "\\begin{table}" + CR +
        "\\caption{Magnetic structure parameters of Fe$_{3}$O$_{4}$ refined with \\textsc{Quorvex}. All values are "
        "given in Bohr Magnetons ($\\mu_{\\rm B}$).}" +
        CR + "\\label{mag_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{ccccccc}" + CR +
        "Atoms   &  $\\operatorname{Re}(\\mu_a)$    &  $\\operatorname{Re}(\\mu_b)$  &  $\\operatorname{Re}(\\mu_c)$  &  "
        "$\\operatorname{Im}(\\mu_a)$  &  $\\operatorname{Im}(\\mu_b)$  &  $\\operatorname{Im}(\\mu_c)$  \\\\ \\hline" +
        CR + "Fe1    &  0  &  0  &  4.2  &  0  &  0  &  0  \\\\ " + CR +
        "Fe2    &  0  &  0  &  -3.9  &  0.5  &  0  &  0  \\\\ \\hline " + CR + tail();
    EXPECT_EQ(t, expected);
    // The same six columns then stand for basis-vector coefficients, so the headings change from
    // moment components to C_1 to C_6.
    p->useBasisVectors = true;
    EXPECT_TRUE(latextables::magneticTable(*p, {}).contains(
        "Atoms   &  $C_1$    &  $C_2$  &  $C_3$  &  $C_4$  &  $C_5$  &  $C_6$  \\\\ \\hline" + CR));
}

TEST(LatexTables, SymbolsAndLabelsAreEscaped)
{
    // The suffix for origin choice or rhombohedral axes is dropped and the capital M of a mirror
    // becomes small, while the underscore of a screw axis stays and is escaped for LaTeX.
    const struct
    {
        const char* symbol;
        const char* text;
    } cases[] = {{"FD-3M_OC2", "Fd-3m"}, {"R-3m_RH1", "R-3m"}, {"Pnma", "Pnma"}, {"P4_2/mnm", "P4\\_2/mnm"}};
    for (const auto& c : cases)
        EXPECT_EQ(latextables::groupText(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.text)) << c.symbol;
    // The empty braces after the three named commands end the command name; without them the
    // letter that follows would be read as part of it. The backslashes and braces put in by one
    // replacement must not be escaped again by another.
    EXPECT_EQ(latextables::escape("a_b&c%d$e#f{g}h~i^j\\"),
              QStringLiteral("a\\_b\\&c\\%d\\$e\\#f\\{g\\}h\\textasciitilde{}i\\textasciicircum{}j\\textbackslash{}"));
}

TEST(LatexTables, ComplexNumbers)
{
    using cd = std::complex<double>;
    // Whole parts are written without decimals and others with three. A whole real part that is
    // not negative has a blank where the minus would stand, a zero part is left out beside a
    // nonzero one, a unit imaginary part is a bare i, and negative zero shows no sign.
    const struct
    {
        cd z;
        const char* text;
    } cases[] = {{cd(1, 0), " 1 "},     {cd(-1, 0), "-1 "},        {cd(0.5, 0), "0.500 "}, {cd(-0.0, 0), " 0 "},
                 {cd(0, 1), "i"},       {cd(0, -1), "-i"},         {cd(0, -0.5), "-0.500i"},
                 {cd(1, 1), " 1 + i"},  {cd(0.5, -0.25), "0.500 - 0.250i"}};
    for (const auto& c : cases)
        EXPECT_EQ(latextables::complexText(c.z), QString::fromLatin1(c.text)) << c.z;
}

namespace {

QString latex(const Symmetry_operator& g)
{
    // getLatexOperator rewrites its argument in place, so it works on a copy and the phase keeps
    // its own symbol.
    QString s = g.symbol;
    Symmetry_operator::getLatexOperator(s);
    return s;
}

} // namespace

TEST(LatexTables, GroupTablesOfASmallAnalysis)
{
    auto p = magnetite();
    // Set because the captions of all three group tables quote the propagation vector.
    p->propagationVector = Eigen::Vector3d(0, 0, 1);
    smallAnalysis(*p);
    const QString e = latex(p->irreps.littleGroup[0]), two = latex(p->irreps.littleGroup[1]);
    const QString tailQ = " for space group \\textit{Fd-3m} and propagation vector $\\mathbf{q}$ = (0 0 1).}" + CR;
    const QString header = "      &  $" + e + "$    &  $" + two + "$  ";

    QString t, why;
    ASSERT_TRUE(latextables::multiplicationTable(*p, &t, &why)) << why.toStdString();
    // The product of the twofold axis with itself is the identity, so the last cell of the second
    // row is e again. The column format c|cc grows with the order of the group.
    EXPECT_EQ(t, "\\begin{table}" + CR + "\\caption{Multiplication table of Fe$_{3}$O$_{4}$" + tailQ + "\\label{mult_table}" +
                     CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{c|cc}" + CR + header + " \\\\ \\hline" + CR +
                     "$" + e + "$  &  $" + e + "$  &  $" + two + "$\\\\ " + CR + "$" + two + "$  &  $" + two + "$  &  $" +
                     e + "$\\\\ " + CR + tail());

    // The second representation gives -1 for the twofold axis. Rows are separated by an extra
    // empty line, which the last row does not have.
    ASSERT_TRUE(latextables::irrepsTable(*p, &t, &why));
    EXPECT_EQ(t, "\\begin{table}" + CR + "\\caption{Irreducible representations of Fe$_{3}$O$_{4}$" + tailQ +
                     "\\label{irrep_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{c|cc}" + CR + header +
                     " \\\\ \\hline \\\\ " + CR + "$\\Gamma_{1}$ & $ 1 $  & $ 1 $ \\\\ \\\\ " + CR +
                     "$\\Gamma_{2}$ & $ 1 $  & $-1 $ \\\\ " + CR + tail());

    // every count written in the basis-vector caption, names in text order
    ASSERT_TRUE(latextables::basisVectorTable(*p, 1, 0, &t, &why));
    // The indices count from 0, so (1, 0) asks for the second representation on the first site,
    // printed as Gamma_2 and Fe1. It occurs twice, giving two vector columns; coordinates are
    // shown as fractions, and both vectors change sign on the second atom.
    EXPECT_EQ(t, "\\begin{table}" + CR +
                     "\\caption{Basis vectors $\\psi_{n}$ of the irreducible representation $\\Gamma_{2}$ for site Fe1 of "
                     "Fe$_{3}$O$_{4}$" +
                     tailQ + "\\label{bv_table}" + CR + "\\begin{ruledtabular}" + CR + "\\begin{tabular}{cccc}" + CR +
                     "Atom  &  Position   &  $\\psi_{1}$    &  $\\psi_{2}$   \\\\ \\hline \\\\ " + CR +
                     "1  &  $\\begin{pmatrix} 1/4 \\\\ 1/4 \\\\ 1/2 \\end{pmatrix}$ &  $\\begin{pmatrix}  1  \\\\  0  \\\\  0  "
                     "\\end{pmatrix}$&  $\\begin{pmatrix}  0  \\\\  1  \\\\  0  \\end{pmatrix}$\\\\ \\\\ " +
                     CR + "2  &  $\\begin{pmatrix} 3/4 \\\\ 3/4 \\\\ 1/2 \\end{pmatrix}$ &  $\\begin{pmatrix} -1  \\\\  0  \\\\  0  "
                     "\\end{pmatrix}$&  $\\begin{pmatrix}  0  \\\\ -1  \\\\  0  \\end{pmatrix}$\\\\ " +
                     CR + tail());
    expectOnlyCarriageReturns(t);
    // Index 2 is one past the two representations, and the next call asks for a second site where
    // the analysis holds one. Both must be refused rather than read out of range.
    EXPECT_FALSE(latextables::basisVectorTable(*p, 2, 0, &t, &why));
    EXPECT_FALSE(latextables::basisVectorTable(*p, 0, 1, &t, &why));
}

TEST(LatexTables, AnEmptyAnalysisIsRefused)
{
    auto p = magnetite();
    // The preset text shows that a refused call leaves the output alone, so a caller does not lose
    // what it held before.
    QString t = QStringLiteral("untouched"), why;
    EXPECT_FALSE(latextables::multiplicationTable(*p, &t, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(latextables::irrepsTable(*p, &t, &why));
    EXPECT_FALSE(latextables::basisVectorTable(*p, 0, 0, &t, &why));
    EXPECT_EQ(t, QStringLiteral("untouched"));
}

TEST(LatexCompile, TablesPastedIntoARevtexDocumentCompile)
{
    const QString pdflatex = QStandardPaths::findExecutable(QStringLiteral("pdflatex"));
    const QString kpsewhich = QStandardPaths::findExecutable(QStringLiteral("kpsewhich"));
    if (pdflatex.isEmpty() || kpsewhich.isEmpty()) GTEST_SKIP() << "pdflatex is not installed";
    QString revtex;
    for (const char* cls : {"revtex4-2", "revtex4-1"}) {
        QProcess k;
        // kpsewhich prints the path of a class it finds and nothing for one it does not, so empty
        // output counts as not installed. The newer class is tried first.
        k.start(kpsewhich, {QString::fromLatin1(cls) + ".cls"});
        k.waitForFinished();
        if (!k.readAllStandardOutput().trimmed().isEmpty()) {
            revtex = QString::fromLatin1(cls);
            break;
        }
    }
    if (revtex.isEmpty()) GTEST_SKIP() << "revtex is not installed";
    auto p = magnetite();
    p->propagationVector = Eigen::Vector3d(0, 0, 1);
    smallAnalysis(*p);
    QString mult, irreps, bv, why;
    ASSERT_TRUE(latextables::multiplicationTable(*p, &mult, &why));
    ASSERT_TRUE(latextables::irrepsTable(*p, &irreps, &why));
    ASSERT_TRUE(latextables::basisVectorTable(*p, 1, 0, &bv, &why));
    QTemporaryDir dir;
    QFile tex(dir.filePath(QStringLiteral("tables.tex")));
    ASSERT_TRUE(tex.open(QIODevice::WriteOnly));
    // The tables need amsmath for pmatrix and \operatorname. The document's own lines end in
    // carriage returns like the tables, as one pasted text would.
    tex.write(("\\documentclass{" + revtex + "}\r\\usepackage{amsmath}\r\\begin{document}\r").toUtf8());
    for (const QString& t : {latextables::nuclearTable(*p, fitOf(19, true)), latextables::magneticTable(*p, {}), mult, irreps, bv})
        tex.write(t.toUtf8());
    tex.write("\\end{document}\r");
    // Closing writes out what is still buffered, so pdflatex reads the whole document.
    tex.close();
    QProcess run;
    run.setWorkingDirectory(dir.path());
    // Without nonstopmode an error would leave pdflatex waiting for input; halt-on-error makes it
    // stop there with a nonzero exit code, which the last check relies on.
    run.start(pdflatex, {QStringLiteral("-interaction=nonstopmode"), QStringLiteral("-halt-on-error"),
                         QStringLiteral("tables.tex")});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
}

namespace {

std::unique_ptr<MagMode> phaseOfFile(const QByteArray& text)
{
    // The phase is built with a pointer to this table, so the table is static and outlives the
    // call. It is also set up once for all calls.
    static MagneticSpaceGroups groups;
    cif::Structure s;
    QString why;
    // The fatal gtest checks cannot be used in a function that returns a value, so failures are
    // recorded here and the callers assert on the returned phase.
    EXPECT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    cif::Tables tables;
    tables.magneticSpaceGroups = &groups;
    auto p = cif::buildPhase(s, tables, nullptr, &why);
    EXPECT_TRUE(p) << why.toStdString();
    return p;
}

// The caption fills one line of the table, so it runs from its command to the next carriage
// return.
QString captionOf(const QString& table)
{
    const int start = table.indexOf(QLatin1String("\\caption{"));
    return table.mid(start, table.indexOf(CR, start) - start);
}

} // namespace

// The nuclear table names the group of the nuclear structure: Pnma for LaMnO3 described by Pn'ma', and no
// group for one given by its own operations in a setting the table does not hold (named by their count).
TEST(LatexTables, TheNuclearCaptionNamesTheNuclearGroup)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/lamno3_pnma.mcif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto magnetic = phaseOfFile(f.readAll());
    // The magnetic group must really be in use; otherwise the caption would show Pnma without
    // testing how the nuclear group is derived from Pn'ma'.
    ASSERT_TRUE(magnetic && magnetic->useMSG);
    EXPECT_EQ(captionOf(latextables::nuclearTable(*magnetic, {})),
              QStringLiteral("\\caption{Structural parameters of LaMnO$_{3}$ within space group \\textit{Pnma} "
                             "refined with \\textsc{Quorvex}.}"));

    // An orthorhombic cell whose symmetry is given by operations alone, with no group symbol in
    // the text.
    QByteArray text = "data_x\n_cell_length_a 5.5\n_cell_length_b 7.7\n_cell_length_c 5.7\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n";
    for (const char* o : {"x,y,z", "-x+1/2,-y+1/2,z+1/2", "x+1/2,-y,-z", "-x,y+1/2,-z+1/2", "-x,-y,-z",
                          "x+1/2,y+1/2,-z+1/2", "-x+1/2,y,z", "x,-y+1/2,z+1/2"})
        text += QByteArray(o) + "\n";
    text += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\nLa1 La 0.25 0.12 0.31\n";
    auto listed = phaseOfFile(text);
    ASSERT_TRUE(listed);
    // Eight operations are listed, so this is the name the phase carries. It is no group symbol,
    // and the caption must leave out the whole phrase rather than print it.
    EXPECT_EQ(listed->spaceGroup, QStringLiteral("8 listed operations"));
    const QString caption = captionOf(latextables::nuclearTable(*listed, {}));
    EXPECT_FALSE(caption.contains(QLatin1String("space group"))) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QLatin1String(" refined with \\textsc{Quorvex}.}"))) << caption.toStdString();
}
