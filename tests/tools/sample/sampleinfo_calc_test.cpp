// The sample summary's texts: numbers against hand computation (cell volumes, reciprocal lengths, mu),
// the formats of the lines, the grouping of atoms into rows, the box of typed dimensions and the fit
// report's opening lines.
#include "tools/sample/sampleinfo_calc.h"
#include "tools/sample/sample_report.h"

#include "model/absorptioncorrection.h"
#include "model/errorpos.h"
#include "model/atominfo.h"
#include "model/magmode.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace sampleinfo;

namespace {

// QString compares code points without normalising them, so the expected texts need the angstrom
// sign U+212B itself; the look-alike letter U+00C5 would not match.
const QString A = QString(QChar(0x212B)), deg = QString(QChar(0x00B0));

AtomInfo* atom(const char* label, int site, Eigen::Vector3d at, Eigen::Vector3cd moment = Eigen::Vector3cd::Zero())
{
    auto* a = new AtomInfo(label, at, 0, 0, 1, 0);
    a->siteIndex = site;
    a->moment = moment;
    return a;
}

// Flattens the headers into one list, so that a single comparison checks the number of rows, their
// order and their texts.
QStringList headers(const AtomRows& t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.header(r);
    return out;
}

// Reads as many cells as the table has columns, so a missing or extra column also fails the
// comparison.
QStringList row(const AtomRows& t, int r)
{
    QStringList out;
    for (int c = 0; c < t.columns.size(); ++c)
        out << t.text(r, c);
    return out;
}

} // namespace

TEST(SampleInfoTexts, NumbersAndComplexComponents)
{
    EXPECT_EQ(number(10.0), "10");
    // Six significant digits, with no padding: 10.0 above stays "10".
    EXPECT_EQ(number(1.0 / 3.0), "0.333333");
    EXPECT_EQ(rounded(12.3456), "12.35");
    // 0.125 is exact in binary, so this is a true tie. Ties go away from zero, in both signs;
    // rounding half to even would give 0.12.
    EXPECT_EQ(rounded(0.125), "0.13");
    EXPECT_EQ(rounded(-0.125), "-0.13");
    // A part as small as 0.0004 is dropped, and its sign and the "i" go with it; when both parts
    // vanish a single "0" remains. A negative imaginary part turns the joining sign into a minus
    // instead of printing "+ -0.5i".
    const struct
    {
        std::complex<double> v;
        const char* text;
    } cases[] = {{{1, 0.5}, "1 + 0.5i"}, {{1, -0.5}, "1 - 0.5i"}, {{0, -0.5}, "-0.5i"},
                 {{0.0004, 0}, "0"},     {{2, 0.0004}, "2"},      {{0.0004, 0.25}, "0.25i"}};
    for (const auto& c : cases)
        EXPECT_EQ(complexText(c.v), c.text) << c.text;
}

TEST(SampleInfoTexts, LatticeLinesOfAHexagonalCell)
{
    Eigen::Matrix<double, 6, 1> cell;
    // Order of the entries: a, b, c in angstrom, then alpha, beta, gamma in degrees.
    cell << 5.4, 5.4, 10.0, 90, 90, 120;
    const LatticeTexts t = latticeTexts(cell);
    EXPECT_EQ(t.abc, "a = 5.4 " + A + "   b = 5.4 " + A + "   c = 10 " + A);
    EXPECT_EQ(t.angles, QString::fromUtf8("α = 90") + deg + QString::fromUtf8("   β = 90") + deg +
                            QString::fromUtf8("   γ = 120") + deg);
    // V = a^2 c sin 120 degrees; a* = 2 / (a sqrt 3), c* = 1/c, gamma* = 60 degrees.
    const double V = 5.4 * 5.4 * 10.0 * std::sqrt(3.0) / 2.0;
    // The expected value goes through number() as well, so both sides are cut to the same digits
    // and the comparison of texts does not depend on the last bits of V.
    EXPECT_EQ(t.volume, "V = " + number(V) + " " + A + "<sup>3</sup>");
    EXPECT_TRUE(t.abcStar.startsWith("a<sup>*</sup> = " + number(2.0 / (5.4 * std::sqrt(3.0))) + " " + A)) << t.abcStar.toStdString();
    EXPECT_TRUE(t.abcStar.contains("c<sup>*</sup> = 0.1 " + A)) << t.abcStar.toStdString();
    EXPECT_TRUE(t.anglesStar.endsWith(QString::fromUtf8("γ<sup>*</sup> = 60") + deg)) << t.anglesStar.toStdString();
    EXPECT_EQ(t.volumeStar, "V<sup>*</sup> = " + number(1.0 / V) + " " + A + "<sup>-3</sup>");
}

TEST(SampleInfoTexts, SpaceGroupSettings)
{
    // The setting is read from the suffix after the symbol. An underscore can also belong to the
    // symbol itself: "P2_1/c_x" loses only "_x" and keeps "2_1". A suffix without a text of its
    // own is dropped silently.
    const struct
    {
        const char* symbol;
        const char* line;
    } cases[] = {{"Pnma", "Space group: Pnma"},
                 {"P4/nmm_OC2", "Space group: P4/nmm (Origin choice 2)"},
                 {"R-3_RH1", "Space group: R-3 (Rhombohedral axes)"},
                 {"R-3_RH2", "Space group: R-3 (Hexagonal axes)"},
                 {"P2_1/c_x", "Space group: P2_1/c"}};
    for (const auto& c : cases) {
        MagMode p;
        p.spaceGroup = c.symbol;
        EXPECT_EQ(spaceGroupLine(p), c.line) << c.symbol;
    }
    // With useMSG set the symbol is printed as it stands; the same "R-3_RH1" was translated to
    // "Rhombohedral axes" above.
    MagMode magnetic;
    magnetic.spaceGroup = "R-3_RH1";
    magnetic.useMSG = true;
    EXPECT_EQ(spaceGroupLine(magnetic), "Space group: R-3_RH1");
}

TEST(SampleInfoTexts, AtomRowsGroupedBySite)
{
    MagMode p;
    for (int i = 0; i < 4; ++i)
        p.cellAtoms.push_back(atom("Fe", 0, Eigen::Vector3d(0.5, 0.25, 1.0 / 3.0)));
    for (int i = 0; i < 2; ++i)
        p.cellAtoms.push_back(atom("O", 1, Eigen::Vector3d(0, 0.75, 0.123456)));
    const AtomRows t = atomTable(p);
    EXPECT_EQ(t.columns, QStringList({"Atom", "Wyckoff site", "x", "y", "z"}));
    // A header is the site number, a dot and the atom's place within the site. The second count
    // restarts at 1 when the site changes, so the fifth atom is 2.1.
    EXPECT_EQ(headers(t), QStringList({"1.1", "1.2", "1.3", "1.4", "2.1", "2.2"}));
    // mid(2) skips the name and the Wyckoff site. Simple values such as 0.25 appear as fractions,
    // but 1/3 is written as a decimal with five places.
    EXPECT_EQ(row(t, 0).mid(2), QStringList({"1/2", "1/4", "0.33333"}));
    EXPECT_EQ(row(t, 4).mid(2), QStringList({"0", "3/4", "0.12346"}));
}

// The rows keep what they show: the window goes on showing them after its phase is gone.
TEST(SampleInfoTexts, AtomRowsOutliveTheirPhase)
{
    // Declared outside the block so that the phase is destroyed before the rows are read; rows
    // that pointed into its atoms would dangle here.
    AtomRows t;
    {
        MagMode p;
        p.cellAtoms.push_back(atom("Fe", 0, Eigen::Vector3d(0.5, 0.25, 0)));
        p.cellAtoms.push_back(atom("Fe", 0, Eigen::Vector3d(0, 0.75, 0.5)));
        p.cellAtoms.back()->wyckoffSymbol = QStringLiteral("2a");
        p.cellAtoms.push_back(atom("O", 1, Eigen::Vector3d(0.125, 0, 0)));
        t = atomTable(p);
    }
    EXPECT_EQ(headers(t), QStringList({"1.1", "1.2", "2.1"}));
    EXPECT_EQ(row(t, 0), QStringList({"Fe", "", "1/2", "1/4", "0"}));
    // The Wyckoff symbol is taken atom by atom: only the second Fe was given one, and its
    // neighbour on the same site stays blank.
    EXPECT_EQ(row(t, 1), QStringList({"Fe", "2a", "0", "3/4", "1/2"}));
    EXPECT_EQ(row(t, 2), QStringList({"O", "", "1/8", "0", "0"}));
}

TEST(SampleInfoTexts, SpinRowsStartAtTheirSite)
{
    MagMode p;
    // The outer index is the domain, the inner one the atom.
    p.magneticCellAtoms.resize(1);
    const Eigen::Vector3cd m(std::complex<double>(1, 0.5), std::complex<double>(1, -0.5), std::complex<double>(0, -0.5));
    p.magneticCellAtoms[0] = {atom("Mn", 2, Eigen::Vector3d(0.1, 0, 0), m), atom("Mn", 2, Eigen::Vector3d(0.6, 0, 0), m),
                              atom("Co", 5, Eigen::Vector3d(0, 0, 0.5))};
    const AtomRows t = spinTable(p, 0);
    // The first number is the first atom's site index plus one, 2 + 1 = 3. A new site then adds
    // one, so the Co atom with site index 5 gets 4, not 6.
    EXPECT_EQ(headers(t), QStringList({"3.1", "3.2", "4.1"}));
    // After the name and position come the real parts of the moment (1, 1, 0), then the same three
    // components as complex texts.
    EXPECT_EQ(row(t, 0), QStringList({"Mn", "0.1", "0", "0", "1", "1", "0", "1 + 0.5i", "1 - 0.5i", "-0.5i"}));
    // Positions stay decimal in this table: 0.5 here, where atomTable writes 1/2.
    EXPECT_EQ(row(t, 2), QStringList({"Co", "0", "0", "0.5", "0", "0", "0", "0", "0", "0"}));
    // A domain the phase does not hold gives the headers and no rows.
    const AtomRows none = spinTable(p, 3);
    EXPECT_EQ(none.columns.size(), 10);
    EXPECT_EQ(none.rowCount(), 0);
}

TEST(SampleInfoTexts, AbsorptionLine)
{
    // 150 barn (1e-24 cm^2 each) per 300 cubic angstrom (1e-24 cm^3 each): 0.5 per cm, 0.05 per mm.
    EXPECT_EQ(absorptionLine(1.5, 150, 300), QString::fromUtf8("Linear absorption coefficient for λ=1.5 ") + A +
                                                  QString::fromUtf8(": μ = 0.05 mm<sup>-1</sup>"));
    EXPECT_EQ(propagationLine(Eigen::Vector3d(0.5, 0, 0.25)), "Propagation vector: q = (0.5 0 0.25)");
    // A model given no wavelength (0) has no coefficient: the line says what it needs.
    EXPECT_EQ(absorptionLine(0, 150, 300),
              "Linear absorption coefficient: no wavelength given");
}

TEST(SampleInfoTexts, TypedDimensions)
{
    // Blanks or tabs must separate the numbers, and an "x" counts as a separator only when it
    // stands alone. Numbers that parse are still refused unless positive and finite; NaN needs its
    // own case because every ordering comparison with it is false.
    const struct
    {
        const char* text;
        bool ok;
    } cases[] = {{"5 x 5 x 5", true}, {"5 5 5", true},   {" 2\t3  4 ", true}, {"5x5x5", false},
                 {"1 2 3 4", false},  {"1 2", false},    {"0 1 1", false},    {"-1 2 2", false},
                 {"inf 1 1", false},  {"nan 1 1", false}};
    for (const auto& c : cases) {
        Eigen::Vector3d d;
        QString why;
        EXPECT_EQ(readDimensions(c.text, d, &why), c.ok) << c.text;
        // The reason is filled exactly when the text is refused; `why` is new in each round, so no
        // earlier message can leak in.
        EXPECT_EQ(why.isEmpty(), c.ok) << c.text;
    }
    Eigen::Vector3d d;
    // An ASSERT, since a default-constructed Vector3d is uninitialised and must not be compared
    // after a failed read. The reason pointer may be null.
    ASSERT_TRUE(readDimensions("5 x 5 x 5", d, nullptr));
    EXPECT_EQ(d, Eigen::Vector3d(5, 5, 5));
    QString why;
    readDimensions("5x5x5", d, &why);
    EXPECT_EQ(why, "Please enter 3 dimensions!");
}

TEST(SampleInfoTexts, BoxModelVolumeAndFaces)
{
    // A 2 x 3 x 4 mm block of a cubic 5 angstrom cell: UB = B = diag(1/5), so the faces (100) ... stand
    // at the half thicknesses and the block's volume is 24 mm^3.
    Instrument instrument;
    instrument.x = "+x";
    instrument.y = "+y";
    instrument.z = "+z";
    instrument.chisense = 1;
    instrument.setTrans();
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 5.0;
    AbsorptionCorrection crystal;
    crystal.instrument = &instrument;
    // The crystal keeps plain pointers to the instrument and to UB, so both must outlive it; they
    // are declared first and therefore destroyed last.
    crystal.orientationMatrix = &UB;
    crystal.frameRight = "+x";
    crystal.frameUp = "-y";
    crystal.faces = boxFaces(Eigen::Vector3d(2, 3, 4));
    EXPECT_EQ(crystal.faces.rows(), 6);
    // A row is h, k, l, the distance from the centre and a fifth entry, 0 here. The distance is
    // half the edge: 2/2 = 1 in this row, 4/2 = 2 in row 5 and 3/2 = 1.5 for (010) below.
    EXPECT_EQ(crystal.faces.row(1), (Eigen::Matrix<double, 1, 5>() << -1, 0, 0, 1, 0).finished());
    EXPECT_EQ(crystal.faces.row(5), (Eigen::Matrix<double, 1, 5>() << 0, 0, -1, 2, 0).finished());
    crystal.calculatePlanes();
    ASSERT_EQ(crystal.planes.size(), 6u);
    EXPECT_EQ(planesLine(crystal), "Crystal defined by 6 planes,  V = 24 mm<sup>3</sup>");
    const Table t = faceTable(crystal);
    EXPECT_EQ(t.columns, QStringList({"h", "k", "l", "d"}));
    EXPECT_EQ(t.cells[2], QStringList({"0", "1", "0", "1.5"}));
    // Three faces bound no crystal: N counts the rows, V is 0.
    crystal.faces = crystal.faces.topRows(3).eval();
    // The planes are derived from the faces and must be recalculated after the faces change. The
    // remaining rows, (100), (-100) and (010), close the block along x only.
    crystal.calculatePlanes();
    EXPECT_EQ(planesLine(crystal), "Crystal defined by 3 planes,  V = 0 mm<sup>3</sup>");
}

// The report's opening lines, from a fit summary made by hand.
TEST(SampleReport, ConvergenceAndRFactors)
{
    ErrorPos fit;
    fit.iterations = 1;
    fit.chiSquare = 3.14159;
    fit.reducedChiSquare = 1.005;
    fit.Rf = {4.5};
    const QString one = samplereport::fitSummary(fit, {});
    EXPECT_TRUE(one.startsWith("<br><b>Fit converged after 1 iteration</b><br>")) << one.toStdString();
    // Values are padded to six characters with two decimals, hence the extra blanks before 3.14
    // and none before 100.00 further down.
    EXPECT_TRUE(one.contains(QString::fromUtf8("χ<sup>2</sup>  =   3.14<br>"))) << one.toStdString();
    EXPECT_TRUE(one.contains("R<sub>F</sub>(Int) =   4.50<br>")) << one.toStdString();
    fit.iterations = 2;
    // A single R factor is labelled "Int"; several are numbered from one, so the third becomes
    // "Int3".
    fit.Rf = {4.5, 12.25, 100.0};
    const QString three = samplereport::fitSummary(fit, {});
    EXPECT_TRUE(three.contains("after 2 iterations"));
    EXPECT_TRUE(three.contains("R<sub>F</sub>(Int3) = 100.00<br>")) << three.toStdString();

    // Two patterns, the second with two phases of which the first adds magnetic intensity only.
    fit.Rf.clear();
    // The outer list runs over patterns, the inner one over the phases of that pattern.
    fit.RfPowder = {{5.0}, {6.0, 7.0}};
    fit.RfmagPowder = {{8.0}, {9.0, 10.0}};
    // Each pattern holds its nuclear flags, then its magnetic flags, one per phase. In the second
    // pattern they suppress 6.0 and 10.0, which are stored but must not be printed.
    const std::vector<samplereport::PatternContributions> patterns = {{{true}, {true}}, {{false, true}, {true, false}}};
    const QString powder = samplereport::fitSummary(fit, patterns);
    const QString nb = "&nbsp;&nbsp;";
    // With one phase in the pattern the labels carry no phase tag; with two, as below, each gets
    // (ph1) or (ph2).
    EXPECT_TRUE(powder.contains("Pattern 1: R<sub>F</sub> =   5.00" + nb + "R<sub>F,mag</sub> =   8.00<br>")) << powder.toStdString();
    EXPECT_TRUE(powder.contains("Pattern 2: " + nb + "R<sub>F,mag</sub>(ph1) =   9.00" + nb + "R<sub>F</sub>(ph2) =   7.00<br>"))
        << powder.toStdString();
    // R factors of a pattern the model does not hold: a note, nothing read beyond the patterns.
    const QString short_ = samplereport::fitSummary(fit, {patterns[0]});
    // The fit holds R factors for two patterns but only one was passed in.
    EXPECT_TRUE(short_.contains("more powder patterns than the model holds")) << short_.toStdString();
}
