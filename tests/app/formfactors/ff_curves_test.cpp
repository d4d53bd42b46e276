// The form-factor calculations without windows, checked against closed forms of the physics: <j0>(0) = 1 for
// the tabulated ions, the Fourier transform of a Slater density, a dipole term purely imaginary.
#include "app/formfactors/element_lists.h"
#include "app/formfactors/ff_curves.h"
#include "formfactor_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Checks the form-factor curves on their grid of 101 points, then the text tables made from them,
// the writing of files and the element lists. For a model curve, atomOf turns indices into an atom
// reference, formFactorsAlong evaluates a Multipoles model for that atom along a direction, and
// modelCurves turns the complex values into curves to be drawn. The atom reference may be used
// only after atomOf has succeeded, and the tests call buildCs once the coefficients of a model are
// set and before it is evaluated.
constexpr double pi = 3.141592653589793, bohr = 0.529177249;

// A model in which each of the coefficients passed in is zero, so that a test sets just the term
// it studies and nothing else contributes to the result.
Multipoles zeroModel()
{
    return Multipoles(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                      Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(),
                      Multipoles::Vector6d::Zero(), Multipoles::Vector6d::Zero());
}

// A cubic cell with one magnetic iron ion at the origin. With withCell false the site is added but
// the magnetic cell stays empty, the state that atomOf has to refuse.
struct Phase
{
    MagMode phase;
    // Points at the phase member of this same object; in a copy it would still point at the
    // original's phase, so the tests use the object in place.
    std::vector<MagMode*> list{&phase};
    explicit Phase(bool withCell = true)
    {
        fffixture::cubicCell(phase, 4.0);
        fffixture::addMagneticSite(phase, fffixture::ionAtom("MFE3", Eigen::Vector3d::Zero()), withCell);
    }
};
} // namespace

TEST(FormFactorCurves, GridHas101PointsFromZeroToOne)
{
    const std::vector<double> s = ffcurves::grid();
    ASSERT_EQ(s.size(), 101u);
    EXPECT_EQ(s.front(), 0.0);
    // The step is 0.01, so an index is a hundred times s: point 37 lies at 0.37.
    EXPECT_DOUBLE_EQ(s[37], 0.37);
    EXPECT_DOUBLE_EQ(s.back(), 1.0);
}

TEST(FormFactorCurves, TabulatedJ0IsOneAtZeroAndHigherOrdersVanish)
{
    // <j0>(0) = 1 (the moment is the integral of the density); <jl>(0) = 0 for l > 0 (s^2 factor).
    for (const char* key : {"MFE3", "MFE2", "MCO2", "MNI2", "MMN2", "MCU2", "MCE2", "MGD3"}) {
        const Element& e = ElementTables::_table.at(key);
        // The coefficients are a fit to calculated values, so the curve meets 1 at zero only to
        // within the tolerance. The order-2 curve below is exactly 0 there, because it is
        // multiplied by s^2.
        EXPECT_NEAR(ffcurves::jlCurve(e.magneticFormFactor, false).front(), 1.0, 0.01) << key;
        EXPECT_EQ(ffcurves::jlCurve(e.j2Coefficients, true).front(), 0.0) << key;
        const std::vector<double> j0 = ffcurves::jlCurve(e.magneticFormFactor, false);
        EXPECT_LT(j0[50], j0[0]) << key; // falls off with s
    }
}

TEST(FormFactorCurves, DipoleApproximationAddsTheWeightedJ2)
{
    // f = <j0> + (2 - g)/g <j2>: g = 2 (spin only) leaves <j0>; g = 1 adds <j2> once.
    const Element& e = ElementTables::_table.at("MCO2");
    const std::vector<double> j0 = ffcurves::jlCurve(e.magneticFormFactor, false),
                              j2 = ffcurves::jlCurve(e.j2Coefficients, true);
    // The weights (2 - g) / g come out as 0, 1 and 1/3.
    for (double g : {2.0, 1.0, 1.5}) {
        // The three weights belong to the higher orders. Only the first is set, so <j2> alone is
        // added to <j0>.
        const std::vector<double> f = ffcurves::radialSum(e, {(2 - g) / g, 0, 0});
        for (int i = 0; i < ffcurves::gridPoints; ++i)
            EXPECT_NEAR(f[std::size_t(i)], j0[std::size_t(i)] + (2 - g) / g * j2[std::size_t(i)], 1e-12);
    }
}

TEST(FormFactorCurves, XrayNormalisedByItsValueAtZero)
{
    const Element& e = ElementTables::_table.at("FE");
    const std::vector<double> raw = ffcurves::xrayCurve(e.xrayFormFactor),
                              n = ffcurves::normalisedXrayCurve(e.xrayFormFactor);
    EXPECT_NEAR(raw.front(), 26.0, 0.1); // Z electrons at s = 0
    EXPECT_DOUBLE_EQ(n.front(), 1.0);
    // The whole curve is divided by the value at its first point, so point 40 (s = 0.4) must be
    // the raw value over raw[0].
    EXPECT_NEAR(n[40], raw[40] / raw[0], 1e-12);
    // No coefficients: no scale, zeros rather than 0/0.
    for (double v : ffcurves::normalisedXrayCurve(Element::Coefficients9::Zero()))
        EXPECT_EQ(v, 0.0);
}

// A built-in record wins over a user record with the same key, unless its scattering length is
// zero, in which case it counts as absent. The user record carries 1.5, so the 0.945 returned for
// FE can only be the built-in value. An unknown key gives a default record and no failure.
TEST(FormFactorCurves, LookupFallsBackToUserRecordsOnlyForAbsentKeys)
{
    std::map<std::string, Element> user;
    Element mine;
    mine.scatteringLength = {1.5, 0};
    mine.magneticFormFactor << 1, 2, 0, 0, 0, 0, 0;
    user["AC"] = mine;
    user["FE"] = mine;
    EXPECT_DOUBLE_EQ(ffcurves::lookup("AC", user).scatteringLength.real(), 1.5); // built-in AC has length 0
    EXPECT_NEAR(ffcurves::lookup("FE", user).scatteringLength.real(), 0.945, 1e-9); // built-in wins
    EXPECT_EQ(ffcurves::lookup("NOSUCH", user).atomicNumber, 0.0);
}

TEST(FormFactorCurves, SlaterMonopoleFollowsItsFourierTransform)
{
    // Density r^0 e^(-zeta r), normalised: <j0>(k) = (zeta^2 / (zeta^2 + k^2))^2, k = 4 pi s a0.
    Phase p;
    ffcurves::AtomRef at;
    QString why;
    ASSERT_TRUE(ffcurves::atomOf(p.list, 0, 0, 0, &at, &why)) << why.toStdString();
    Multipoles m = zeroModel();
    m.expansionType = QStringLiteral("multipole expansion");
    m.monopoles[0] = 1.0;
    const double zeta = 3.5;
    m.Z[0] = zeta;
    // Must follow the assignments above, so that what it builds takes in the monopole and its
    // exponent.
    m.buildCs();
    const Multipoles stored = p.phase.magneticCellAtoms[0][0]->multipoles;
    // A monopole is spherical, so the three directions must give the same curve, and one expected
    // value serves them all.
    for (const Eigen::Vector3i& dir :
         {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(1, 1, 1), Eigen::Vector3i(0, -2, 1)}) {
        std::vector<std::complex<double>> f;
        ASSERT_TRUE(ffcurves::formFactorsAlong(p.list, at, m, dir, 1.0, m.expansionType, &f, &why))
            << why.toStdString();
        ASSERT_EQ(f.size(), 101u);
        // The second argument asks for scaling to the value at s = 0, and type 0 is the modulus.
        // Scaling works here because a monopole does not vanish at zero.
        const ffcurves::ModelCurves c = ffcurves::modelCurves(f, true, 0);
        EXPECT_TRUE(c.scaled);
        for (int i = 0; i < 101; i += 10) {
            // The factor bohr turns reciprocal angstroms into atomic units, the unit of zeta. At s
            // = 0.5, k is about 3.325 and k^2 about 11.06; with zeta^2 = 12.25 the ratio is 0.526
            // and its square about 0.276.
            const double k = 4 * pi * ffcurves::gridS(i) * bohr;
            const double expected = std::pow(zeta * zeta / (zeta * zeta + k * k), 2);
            EXPECT_NEAR(c.y1[std::size_t(i)], expected, 1e-9) << i;
            EXPECT_NEAR(f[std::size_t(i)].imag(), 0.0, 1e-12);
        }
    }
    // The stored model is back in place.
    EXPECT_EQ(p.phase.magneticCellAtoms[0][0]->multipoles->expansionType, stored.expansionType);
    // The calculation takes a model of its own, so the type and the monopoles of the atom's stored
    // model are compared to show that evaluating it three times left nothing behind.
    EXPECT_EQ(p.phase.magneticCellAtoms[0][0]->multipoles->monopoles, stored.monopoles);
}

TEST(FormFactorCurves, DipoleTermIsImaginaryAndCannotBeNormalised)
{
    Phase p;
    ffcurves::AtomRef at;
    ASSERT_TRUE(ffcurves::atomOf(p.list, 0, 0, 0, &at, nullptr));
    Multipoles m = zeroModel();
    m.expansionType = QStringLiteral("multipole expansion");
    m.dipoles[1] = 1.0; // C10
    m.n[2] = 2;
    m.Z[2] = 4.0;
    m.buildCs();
    std::vector<std::complex<double>> f;
    ASSERT_TRUE(ffcurves::formFactorsAlong(p.list, at, m, {0, 0, 1}, 1.0, m.expansionType, &f, nullptr));
    EXPECT_EQ(std::abs(f.front()), 0.0); // i^1 j1(0) = 0
    // The real part being zero would also hold for a curve that is zero throughout, so the
    // imaginary part is first shown to be present.
    EXPECT_GT(std::fabs(f[30].imag()), 1e-3);
    EXPECT_NEAR(f[30].real(), 0.0, 1e-12);
    // f(0) = 0: the curves are shown unscaled instead of divided by zero.
    for (int type = 0; type < 4; ++type) {
        const ffcurves::ModelCurves c = ffcurves::modelCurves(f, true, type);
        EXPECT_FALSE(c.scaled);
        for (double v : c.y1)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(FormFactorCurves, RefusesZeroDirectionAndAtomsTheCellDoesNotHold)
{
    Phase p;
    ffcurves::AtomRef at;
    QString why;
    // A valid reference is needed first, so that the refusal below is due to the direction alone.
    // The three indices after the list are phase, domain and magnetic site, and each of them is
    // put out of range in turn further down.
    ASSERT_TRUE(ffcurves::atomOf(p.list, 0, 0, 0, &at, &why));
    std::vector<std::complex<double>> f;
    EXPECT_FALSE(ffcurves::formFactorsAlong(p.list, at, zeroModel(), {0, 0, 0}, 1.0,
                                            QStringLiteral("multipole expansion"), &f, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("0 0 0")));
    EXPECT_FALSE(ffcurves::atomOf(p.list, 0, 3, 0, &at, &why)); // no such domain
    EXPECT_FALSE(ffcurves::atomOf(p.list, 0, 0, 1, &at, &why)); // no second magnetic site
    EXPECT_FALSE(ffcurves::atomOf(p.list, 2, 0, 0, &at, &why)); // no such phase
    // Here the indices are all in range; it is the empty magnetic cell that must be refused, and
    // the message has to tell the user to apply the sites.
    Phase bare(false);                                          // sites not applied yet: empty magnetic cell
    EXPECT_FALSE(ffcurves::atomOf(bare.list, 0, 0, 0, &at, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("apply")));
    // A second site whose end index lies past the cell list.
    fffixture::addMagneticSite(p.phase, fffixture::ionAtom("MCO2", {0.5, 0.5, 0.5}), false);
    p.phase.sites[0]->magneticCellAtomEnd = 5;
    EXPECT_FALSE(ffcurves::atomOf(p.list, 0, 0, 1, &at, &why));
}

// Types 0, 1 and 2 name the modulus, the real and the imaginary part. Type 3 with the last
// argument true also names the imaginary part.
TEST(FormFactorCurves, CurveNames)
{
    EXPECT_EQ(ffcurves::curveName(QStringLiteral("MP"), 0, false), QStringLiteral("|MP|"));
    EXPECT_EQ(ffcurves::curveName(QStringLiteral("Orb"), 1, false), QStringLiteral("Re(Orb)"));
    EXPECT_EQ(ffcurves::curveName(QStringLiteral("MP"), 2, false), QStringLiteral("Im(MP)"));
    EXPECT_EQ(ffcurves::curveName(QStringLiteral("MP"), 3, true), QStringLiteral("Im(MP)"));
}

TEST(FormFactorCurves, ModelTablesHaveTheFixedColumns)
{
    // Chosen so that the modulus comes out exactly: 0.6^2 + 0.8^2 = 1. It is not passed in, so the
    // last column of the model tables must be computed from the two parts.
    const std::vector<double> c0(101, 1.0), c1(101, 0.5), re(101, 0.6), im(101, 0.8);
    struct Case
    {
        int expansion;
        QString header;
        QString firstRow;
    };
    // The first column is 17 characters wide, the length of its heading, and each further column
    // is 15 with its text set to the right. Expansion 0 has one curve and 1 adds the higher order;
    // 2 and 3 have the same layout and differ only in the name MP or Orb.
    const Case cases[] = {
        {0,
         QStringLiteral("%1%2").arg(QStringLiteral("sin(theta)/lambda"),
                                    QStringLiteral("MFE3 j0").rightJustified(15)),
         QStringLiteral("          0.00000        1.00000")},
        {1,
         QStringLiteral("sin(theta)/lambda") + QStringLiteral("MFE3 j0").rightJustified(15) +
             QStringLiteral("MFE3 jn").rightJustified(15),
         QStringLiteral("          0.00000        1.00000        0.50000")},
        {2,
         QStringLiteral("sin(theta)/lambda") + QStringLiteral("MFE3").rightJustified(15) +
             QStringLiteral("Re(MP)").rightJustified(15) + QStringLiteral("Im(MP)").rightJustified(15) +
             QStringLiteral("|MP|").rightJustified(15),
         QStringLiteral("          0.00000        1.00000        0.60000        0.80000        1.00000")},
        {3,
         QStringLiteral("sin(theta)/lambda") + QStringLiteral("MFE3").rightJustified(15) +
             QStringLiteral("Re(Orb)").rightJustified(15) + QStringLiteral("Im(Orb)").rightJustified(15) +
             QStringLiteral("|Orb|").rightJustified(15),
         QStringLiteral("          0.00000        1.00000        0.60000        0.80000        1.00000")}};
    for (const Case& c : cases) {
        const QStringList lines = ffcurves::modelTable(c.expansion, QStringLiteral("MFE3"),
                                                       QStringLiteral("sin(theta)/lambda"), c0, c1, re, im)
                                      .split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 104)
            << c.expansion; // comment, header, 101 rows, empty after the last newline
        EXPECT_EQ(lines[0], QStringLiteral("// Quorvex magnetic form factors"));
        EXPECT_EQ(lines[1], c.header) << c.expansion;
        EXPECT_EQ(lines[2], c.firstRow) << c.expansion;
        EXPECT_TRUE(lines[102].startsWith(QStringLiteral("          1.00000"))) << c.expansion;
        EXPECT_TRUE(lines[103].isEmpty());
    }
}

TEST(FormFactorCurves, TextLandsAtTheNameAsChosenAndFailuresAreReported)
{
    QTemporaryDir dir;
    // Letters from several scripts in one name: a detour through a narrow local encoding would
    // change some of them, and the file would not be found under the name asked for below.
    const QString name = dir.filePath(QStringLiteral("Formfaktor_Ørsted_ß_日本.dat"));
    QString why;
    ASSERT_TRUE(ffcurves::writeText(name, QStringLiteral("abc\n"), &why)) << why.toStdString();
    QFile f(name);
    // Opened without text mode, so the bytes are compared as they lie on disk, with no translation
    // of line ends.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("abc\n"));
    // The folder does not exist and is not created for the caller; the write fails, and the
    // message must name the path.
    EXPECT_FALSE(
        ffcurves::writeText(dir.filePath(QStringLiteral("missing/x.dat")), QStringLiteral("abc"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("missing")));
}

TEST(FormFactorCurves, WeightedSumScaleRefusesAllZeroCoefficients)
{
    Multipoles m = zeroModel();
    // With all coefficients zero there is no sum to scale by, so the call must report failure
    // rather than divide by zero.
    EXPECT_FALSE(ffcurves::scaleForSum(m));
    m.quadrupoles[2] = 3;
    m.monopoles[0] = 4;
    ASSERT_TRUE(ffcurves::scaleForSum(m));
    // The divisor 50 is twice the sum of the squares, 2 * (4^2 + 3^2). The quadrupole is read back
    // through Cs without a call of buildCs here, so scaleForSum has to bring Cs up to date itself.
    EXPECT_DOUBLE_EQ(m.monopoles[0], 4.0 / 50);
    EXPECT_DOUBLE_EQ(m.Cs(2, 2), 3.0 / 50);
}

TEST(ElementLists, OrdersBeginAsTheTablesSay)
{
    std::map<std::string, Element> user;
    // A default record with no scattering length. It must still be listed, after the built-in keys
    // in all three orders, which makes each list one longer than the table.
    user["MYMN"] = Element();
    const QStringList byName = elementlists::keys(elementlists::Order::ElementName, user);
    const QStringList expectName = {"AC",  "AC3", "AG",  "107AG", "109AG", "AG1",
                                    "AG2", "AL",  "AL3", "AM",    "MAM2"};
    EXPECT_EQ(byName.mid(0, expectName.size()), expectName);
    const QStringList byZ = elementlists::keys(elementlists::Order::AtomicNumber, user);
    const QStringList expectZ = {"H", "1H", "D", "2H", "3H", "HE", "3HE", "4HE", "LI"};
    EXPECT_EQ(byZ.mid(0, expectZ.size()), expectZ);
    const QStringList alpha = elementlists::keys(elementlists::Order::Alphabetic, user);
    EXPECT_EQ(alpha.mid(0, 3), QStringList({"100MO", "102PD", "104PD"}));
    for (const QStringList* l : {&byName, &byZ, &alpha}) {
        EXPECT_EQ(l->back(), QStringLiteral("MYMN"));
        EXPECT_EQ(l->size(), int(ElementTables::_table.size()) + 1);
    }
}

TEST(ElementLists, SymbolsKeysAndColours)
{
    // Spaces are removed and letters raised to upper case, but a tab is kept, as the next line
    // shows.
    EXPECT_EQ(elementlists::normalisedSymbol(QStringLiteral(" my mn")), "MYMN");
    EXPECT_EQ(elementlists::normalisedSymbol(QStringLiteral("a\tb")), "A\tB");
    std::map<std::string, Element> user;
    EXPECT_FALSE(elementlists::keyFree("FE", user));
    EXPECT_FALSE(elementlists::keyFree("MCO2", user));
    // The same rule as in the lookup test above: a built-in record with zero scattering length
    // does not occupy its key, so a user may take it.
    EXPECT_TRUE(elementlists::keyFree("AC", user)); // zero scattering length: absent
    EXPECT_TRUE(elementlists::keyFree("MYMN", user));
    Element held;
    // User records follow this rule too: MYMN becomes taken once its length is not zero, while
    // MYZERO, present with a default record, stays free.
    held.scatteringLength = {0.1, 0};
    user["MYMN"] = held;
    user["MYZERO"] = Element();
    EXPECT_FALSE(elementlists::keyFree("MYMN", user));
    EXPECT_TRUE(elementlists::keyFree("MYZERO", user));
    // Past the eight colours the index wraps.
    EXPECT_EQ(elementlists::curveColour(0), QColor(255, 0, 0));
    EXPECT_EQ(elementlists::curveColour(7), QColor(125, 125, 125));
    EXPECT_EQ(elementlists::curveColour(8), QColor(255, 0, 0));
    // 17 is two rounds of eight plus 1, so this is the second colour.
    EXPECT_EQ(elementlists::curveColour(17), QColor(0, 0, 255));
}
