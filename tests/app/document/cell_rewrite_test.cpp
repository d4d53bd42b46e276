// Site rows of a phase rewritten in P1 or as a supercell, and the undoing of a setting: positions against
// the orbits cctbx gives (data/make_p1_reference.py), moments and cells against closed forms; the commands'
// records committed, against the orbits and moments of the group's operations written out.
#include "app/document/cell_rewrite.h"
#include "pnma_cell.h"
#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "tests/fixture_path.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <iterator>

using namespace cellrewrite;

namespace {

// One site with the positions its symmetry generates. The orbit is filled from the reference file
// and left empty where a test builds its own sites; setUp does not read it.
struct OrbitSite
{
    std::string label;
    Eigen::Vector3d position;
    std::vector<Eigen::Vector3d> orbit;
};
// One reference crystal: the group symbol, the cell as a, b, c, alpha, beta, gamma in the order
// setCell takes them, and the sites in file order. That order matters, as the index of a site
// later identifies its rows.
struct Structure
{
    QString symbol;
    double cell[6];
    std::vector<OrbitSite> sites;
};

// Reads the reference line by line, with the first word deciding: "structure" opens a crystal,
// "site" opens a site of the latest crystal, and a line of three numbers adds a position to the
// latest site. The file must keep this order, because back() needs an element to return.
std::vector<Structure> readReference()
{
    QFile f(fixturePath(QStringLiteral("app/document/data/p1_reference.txt")));
    std::vector<Structure> out;
    // An unreadable file gives an empty list, so a caller has to assert on the size or its loop
    // would pass without checking anything.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An "end" line closes nothing here; the next "structure" or "site" line simply starts a
        // new entry.
        if (w.isEmpty() || w[0].startsWith(QLatin1Char('#')) || w[0] == QLatin1String("end")) continue;
        if (w[0] == QLatin1String("structure")) {
            Structure s;
            s.symbol = w[1];
            // Words 2 to 7 of the line are the cell, after the keyword and the symbol. The symbol
            // must be free of spaces, since the line is split at them.
            for (int i = 0; i < 6; ++i)
                s.cell[i] = w[2 + i].toDouble();
            out.push_back(s);
        } else if (w[0] == QLatin1String("site")) {
            out.back().sites.push_back({w[1].toStdString(), {w[2].toDouble(), w[3].toDouble(), w[4].toDouble()}, {}});
        } else {
            out.back().sites.back().orbit.emplace_back(w[0].toDouble(), w[1].toDouble(), w[2].toDouble());
        }
    }
    return out;
}

// Distance in fractional units, not in lengths, between two positions taken modulo whole cells.
double periodicDistance(const Eigen::Vector3d& x, const Eigen::Vector3d& y)
{
    Eigen::Vector3d d = x - y;
    // Subtracting the nearest integer picks the closest periodic image: 0.98 against 0.01 differs
    // by 0.97, which becomes -0.03.
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm();
}

void setCell(MagMode& p, double a, double b, double c, double alpha, double beta, double gamma)
{
    p.setCell(a, b, c, alpha, beta, gamma);
}

// A phase of the symbol with its sites, one colour per site, and its generated cell.
void setUp(MagMode& phase, const QString& symbol, const double* cell, const std::vector<OrbitSite>& sites)
{
    SpaceGroupSymbols symbols;
    // A fresh table object learns of the symbol only through this call, so it must come before the
    // operators are copied below. A failed ASSERT leaves this helper alone; the calling test goes
    // on.
    ASSERT_FALSE(symbols.getGenerators(symbol).isEmpty()) << symbol.toStdString();
    phase.spaceGroup = symbol;
    phase.operators.assign(symbols.operators.begin(), symbols.operators.end());
    setCell(phase, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    phase.setCenteringLabel();
    for (std::size_t i = 0; i < sites.size(); ++i) {
        // Most properties depend on the index, so a row can be traced to its site. Site 1, for
        // example, has occupancy 0.6, is the one not shown, has red 10, atom size 6 and spin scale
        // 1.0.
        phase.sites.push_back(new AtomInfo(sites[i].label, sites[i].position, 1.0, 0.0, 0.5 + 0.1 * double(i), 0.3));
        phase.sites.back()->siteIndex = int(i);
        phase.plotControls.show.push_back(i != 1);
        phase.plotControls.colors.emplace_back(10 * int(i), 20, 200);
        phase.plotControls.atomScale.push_back(5 + int(i));
        phase.plotControls.spinScale.push_back(0.5 * double(i + 1));
    }
    // Generation comes last, once group, cell and sites are in place; the tests read the resulting
    // cellAtoms.
    phase.rebuildCell = true;
    phase.gencell();
}

// A P1 phase of the given atoms (label, position) in an orthogonal cell.
void setUpP1(MagMode& phase, double a, double b, double c,
             const std::vector<std::pair<std::string, Eigen::Vector3d>>& atoms)
{
    const double cell[6] = {a, b, c, 90, 90, 90};
    std::vector<OrbitSite> sites;
    // The orbit stays empty: in P1 a site has no copies within the cell.
    for (const auto& [label, x] : atoms)
        sites.push_back({label, x, {}});
    setUp(phase, QStringLiteral("P1"), cell, sites);
}

} // namespace

// Looks up each reference position among the rows by label and periodic distance, so neither the
// order of the rows nor the cell an atom was placed in matters. The display settings must come
// along from the source site.
TEST(CellRewrite, P1RowsAreTheOrbitsOfTheSites)
{
    const std::vector<Structure> structures = readReference();
    // Guards the loop below, which an empty list would skip without a failure.
    ASSERT_EQ(structures.size(), 2u) << "reference file missing or damaged";
    for (const Structure& s : structures) {
        SCOPED_TRACE(s.symbol.toStdString());
        MagMode phase;
        setUp(phase, s.symbol, s.cell, s.sites);
        std::vector<SiteRow> rows;
        QString why;
        ASSERT_TRUE(p1Rows(phase, {}, Representation::Cartesian, rows, &why)) << why.toStdString();
        // Both reference structures are expected to fill their cell with 24 atoms.
        ASSERT_EQ(rows.size(), 24u);
        for (std::size_t i = 0; i < s.sites.size(); ++i) {
            const OrbitSite& ref = s.sites[i];
            for (const Eigen::Vector3d& expected : ref.orbit) {
                // Counted rather than stopped at the first hit, so that a position given twice
                // fails as well as one left out.
                int found = 0;
                for (const SiteRow& r : rows)
                    if (r.label == ref.label && periodicDistance(r.position, expected) < 1e-6) {
                        ++found;
                        EXPECT_EQ(r.sourceSite, int(i));
                        EXPECT_EQ(r.colour, RgbaColor(10 * int(i), 20, 200));
                        // Follows setUp, which hides site 1 and shows the others.
                        EXPECT_EQ(r.plot, i != 1);
                        EXPECT_EQ(r.atomSize, 5 + int(i));
                        EXPECT_DOUBLE_EQ(r.spinSize, 0.5 * double(i + 1));
                        EXPECT_DOUBLE_EQ(r.occupancy, 0.5 + 0.1 * double(i));
                        EXPECT_DOUBLE_EQ(r.B, 0.3);
                    }
                EXPECT_EQ(found, 1) << ref.label << " " << expected.transpose();
            }
        }
    }
}

TEST(CellRewrite, P1SpinsComeFromTheMagneticAtomAtTheSamePlace)
{
    MagMode phase;
    // Two atoms share a label, so the label alone cannot tell which moment belongs to which row;
    // the position has to decide.
    setUpP1(phase, 4, 5, 6, {{"MFE3", {0, 0, 0}}, {"MFE3", {0.5, 0.5, 0.5}}, {"O", {0.5, 0, 0}}});
    ASSERT_EQ(phase.cellAtoms.size(), 3u);
    // Magnetic atoms of the first domain: the first cell atom's with a complex moment, the second one
    // with another label (so no match) and the oxygen not at all.
    phase.appliedField = Eigen::Vector3d(0, 3, 4);
    auto* m0 = new AtomInfo("MFE3", {0, 0, 0}, 1, 0, 1, 0);
    // The moment is (i, 0, 2). Its real part (0, 0, 2) fills the first three spin values and its
    // imaginary part (1, 0, 0) the next three, which is the Cartesian row expected below.
    m0->moment = Eigen::Vector3cd(std::complex<double>(0, 1), 0, std::complex<double>(2, 0));
    // A symmetric tensor with distinct entries, filled row by row. Read as xx, yy, zz, xy, xz, yz
    // it gives 1, 2, 3, 4, 5, 6, so a swapped component would show. The seventh value is the
    // length of the applied field (0, 3, 4), which is 5.
    m0->localChi.edit() << 1, 4, 5, 4, 2, 6, 5, 6, 3;
    auto* m1 = new AtomInfo("MCO2", {0.5, 0.5, 0.5}, 1, 0, 1, 0);
    phase.magneticCellAtoms = {{m0, m1}};

    // One representation with the seven spin values it must give for the first atom. In the first
    // two the seventh value is a phase, here 0; in the susceptibility row it is the field
    // strength.
    struct Case
    {
        Representation r;
        std::array<double, 7> spin;
    } cases[] = {
        {Representation::Cartesian, {0, 0, 2, 1, 0, 0, 0}},
        // Orthogonal axes: (m, arccos(z/m), atan2(y, x)); the azimuth is 0 on the pole.
        {Representation::Spherical, {2, 0, 0, 1, 90, 0, 0}},
        {Representation::Susceptibility, {1, 2, 3, 4, 5, 6, 5}},
    };
    for (const Case& c : cases) {
        std::vector<SiteRow> rows;
        // The reason pointer may be null when the caller does not want the text.
        ASSERT_TRUE(p1Rows(phase, {}, c.r, rows, nullptr));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_TRUE(rows[0].magnetic);
        // Asserted before the values are compared, since they mean something only for a row whose
        // spin was found.
        ASSERT_TRUE(rows[0].spinKnown);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(rows[0].spin[std::size_t(i)], c.spin[std::size_t(i)], 1e-9) << i;
        EXPECT_TRUE(rows[1].magnetic);
        // Magnetic, but with no matching moment: the row says that its spin is unknown rather than
        // passing zeros off as a result.
        EXPECT_FALSE(rows[1].spinKnown);
        EXPECT_FALSE(rows[2].magnetic);
    }
}

TEST(CellRewrite, P1IsRefusedForAnEmptyCell)
{
    MagMode phase;
    // Starts with two rows, so that an output touched by the refused call would show in the size.
    std::vector<SiteRow> rows(2);
    QString why;
    EXPECT_FALSE(p1Rows(phase, {}, Representation::Cartesian, rows, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(rows.size(), 2u);
}

TEST(CellRewrite, MultiplesAreReadAsTyped)
{
    // A text and the multiples it must give. With fewer than three numbers the last one is not
    // taken: "3" gives 1, 1, 1 and "2 x 3" gives 2, 1, 1, with 1 for what is missing. A zero,
    // 100001 or a number too long for an integer refuses the whole text.
    struct Case
    {
        const char* text;
        bool ok;
        int na, nb, nc;
    } cases[] = {
        {"2 x 2 x 1", true, 2, 2, 1}, {"2x2x2", true, 2, 2, 2},   {"3", true, 1, 1, 1},
        {"2 x 3", true, 2, 1, 1},     {"10 x 1 x 12", true, 10, 1, 12},
        {"0 x 1 x 1", false, 0, 0, 0}, {"1 x 1 x 0", false, 0, 0, 0}, {"100001 x 1 x 1", false, 0, 0, 0},
        {"99999999999999999999999 x 1 x 1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 7 occurs in no case, so it shows whether a refused text wrote to the result.
        Multiples m{7, 7, 7};
        QString why;
        EXPECT_EQ(parseMultiples(QString::fromLatin1(c.text), m, &why), c.ok);
        if (c.ok) {
            EXPECT_EQ(m.na, c.na);
            EXPECT_EQ(m.nb, c.nb);
            EXPECT_EQ(m.nc, c.nc);
        } else {
            EXPECT_FALSE(why.isEmpty());
            EXPECT_EQ(m.na, 7); // unchanged
        }
    }
}

TEST(CellRewrite, SupercellRowsAreTranslatedCopies)
{
    MagMode phase;
    // The two atoms differ in label and position, so the order of atoms within one copy can be
    // checked too.
    setUpP1(phase, 4, 4, 6, {{"NI", {0.5, 0, 0}}, {"O", {0, 0, 0.5}}});
    std::vector<SiteRow> rows;
    ASSERT_TRUE(supercellRows(phase, {}, {2, 2, 1}, rows, nullptr));
    ASSERT_EQ(rows.size(), 8u);
    // i, then k, then l (innermost of the three), then the atoms.
    const Eigen::Vector3d expected[8] = {{0.25, 0, 0},   {0, 0, 0.5},   {0.25, 0.5, 0},   {0, 0.5, 0.5},
                                         {0.75, 0, 0}, {0.5, 0, 0.5}, {0.75, 0.5, 0}, {0.5, 0.5, 0.5}};
    // Even rows are NI and odd rows O. Row 4 is NI of the copy i = 1, k = 0, l = 0: its x is (1 +
    // 0.5) / 2 = 0.75.
    for (int j = 0; j < 8; ++j) {
        EXPECT_LT((rows[std::size_t(j)].position - expected[j]).norm(), 1e-12) << j;
        EXPECT_EQ(rows[std::size_t(j)].label, j % 2 ? "O" : "NI");
        EXPECT_EQ(rows[std::size_t(j)].sourceSite, j % 2);
    }
    // A longer cell has shorter reciprocal axes, so each component grows by its multiple: 0.5 * 2
    // = 1, 0.25 * 2 = 0.5, 0.3 * 1 = 0.3. The result is not folded back, as the 1 shows. The
    // products are exact, which allows the comparison with ==.
    EXPECT_EQ(scaledPropagationVector({0.5, 0.25, 0.3}, {2, 2, 1}), Eigen::Vector3d(1, 0.5, 0.3));
}

TEST(CellRewrite, SupercellSpinsFollowTheRepresentation)
{
    MagMode phase;
    setUpP1(phase, 4, 4, 6, {{"MFE3", {0, 0, 0}}});
    // The generated cell atom is edited, not the site, so the rows must take their spins from
    // cellAtoms.
    AtomInfo& atom = *phase.cellAtoms[0];
    atom.momentReal = Eigen::Vector3d(0, 3, 0);
    atom.momentImag = Eigen::Vector3d(1, 0, 0);
    atom.phase = 0.25;
    atom.localChi.edit() << 1, 4, 5, 4, 2, 6, 5, 6, 3;
    phase.appliedField = Eigen::Vector3d(2, 0, 0);
    // The flags to set and the spin values to expect. The real part (0, 3, 0) is 3, 90, 90 in
    // spherical form and the imaginary part (1, 0, 0) is 1, 90, 0; the seventh value is the phase
    // 0.25, or with susceptibilities the field strength 2.
    struct Case
    {
        bool spherical, susceptibility;
        std::array<double, 7> spin;
    } cases[] = {
        {false, false, {0, 3, 0, 1, 0, 0, 0.25}},
        {true, false, {3, 90, 90, 1, 90, 0, 0.25}},
        {false, true, {1, 2, 3, 4, 5, 6, 2}},
    };
    for (const Case& c : cases) {
        // Here the flags of the phase choose the representation, whereas p1Rows takes it as an
        // argument.
        phase.sphericalCoordinates = c.spherical;
        phase.localSusceptibility = c.susceptibility;
        std::vector<SiteRow> rows;
        ASSERT_TRUE(supercellRows(phase, {}, {1, 1, 2}, rows, nullptr));
        ASSERT_EQ(rows.size(), 2u);
        // Both copies carry the same spin; the translation along c adds no phase to it.
        for (const SiteRow& r : rows) {
            ASSERT_TRUE(r.spinKnown);
            for (int i = 0; i < 7; ++i)
                EXPECT_NEAR(r.spin[std::size_t(i)], c.spin[std::size_t(i)], 1e-9) << i;
        }
    }
}

// Checks the limit on the number of rows from both sides, and that the count itself is made in 64
// bits.
TEST(CellRewrite, AtomCountsAreHeldToTheTable)
{
    const std::vector<Structure> structures = readReference();
    ASSERT_FALSE(structures.empty());
    MagMode phase;
    setUp(phase, structures[0].symbol, structures[0].cell, structures[0].sites);
    ASSERT_EQ(phase.cellAtoms.size(), 24u);
    std::vector<SiteRow> rows;
    QString why;
    // 24 * 17 * 17 * 17 = 117912 atoms; 24 * 9999^3 would overflow 32 bits many times over.
    EXPECT_FALSE(supercellRows(phase, {}, {17, 17, 17}, rows, &why));
    EXPECT_TRUE(why.contains(QLatin1String("117912"))) << why.toStdString();
    // The cast of the first factor makes the whole product 64 bit; it is about 2.4e13.
    EXPECT_EQ(supercellRowCount({9999, 9999, 9999}, 24), std::int64_t(9999) * 9999 * 9999 * 24);
    EXPECT_FALSE(supercellRows(phase, {}, {9999, 9999, 9999}, rows, &why));
    EXPECT_FALSE(supercellRows(phase, {}, {0, 1, 1}, rows, &why));
    // After three refusals there are still no rows, so a refused call leaves no partial result
    // behind.
    EXPECT_TRUE(rows.empty());
    // 24 * 4 * 4 * 4 = 1536, well within the limit.
    EXPECT_TRUE(supercellRows(phase, {}, {4, 4, 4}, rows, &why)); // 1536
    EXPECT_EQ(rows.size(), 1536u);
    // The limit is inclusive: 100000 rows pass and one more is refused.
    EXPECT_TRUE(checkRowCount(100000, nullptr)); // what the window holds
    EXPECT_FALSE(checkRowCount(100001, nullptr));
}

TEST(CellRewrite, ResettingASettingCarriesCellAndPositionsBack)
{
    // A tetragonal cell a' = a + b, b' = -a + b of a square lattice with a = 4, origin shifted by a/2.
    Eigen::Matrix3d P;
    // Eigen fills the matrix row by row, so the new axes are its columns: (1, 1, 0) and (-1, 1,
    // 0).
    P << 1, -1, 0, 1, 1, 0, 0, 0, 1;
    const Eigen::Vector3d shift(0.5, 0, 0);
    // P x is (0.25, 0.25, 0.1); with the shift of 0.5 along x it becomes (0.75, 0.25, 0.1).
    const Eigen::Vector3d typed(0.25, 0, 0.1);
    // The text of a choice and which of the two parts it converts; the two are independent of each
    // other.
    struct Case
    {
        const char* text;
        bool cellBack, positionsBack;
    } cases[] = {{"convert lattice", true, false},
                 {"convert atomic positions", false, true},
                 {"convert both", true, true},
                 {"convert none", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MagMode phase;
        // The new axes are diagonals of the square, hence the length 4 * sqrt(2).
        setUpP1(phase, 4 * std::sqrt(2.0), 4 * std::sqrt(2.0), 6, {{"NI", typed}});
        phase.sgTransformation = Symmetry_operator(P, shift, 1);
        const ResetMode mode = resetModeFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(mode.cell, c.cellBack);
        EXPECT_EQ(mode.positions, c.positionsBack);
        // Changes the cell of the phase in place but hands the sites back as copies, so the two
        // results are checked in different places.
        const std::vector<AtomInfo> sites = resetSetting(phase, mode);
        ASSERT_EQ(sites.size(), 1u);
        // x_standard = P x + p, brought into the cell.
        const Eigen::Vector3d back = c.positionsBack ? Eigen::Vector3d(0.75, 0.25, 0.1) : typed;
        EXPECT_LT((sites[0].position - back).norm(), 1e-9);
        EXPECT_NEAR(phase.a, c.cellBack ? 4.0 : 4 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(phase.b, c.cellBack ? 4.0 : 4 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(phase.c, 6.0, 1e-9);
        EXPECT_NEAR(phase.gamma, 90.0, 1e-9);
        // The transformation becomes the identity for each choice, even when nothing is converted.
        EXPECT_TRUE(phase.sgTransformation.rotation.isIdentity());
        EXPECT_TRUE(phase.sgTransformation.translation.isZero());
    }
}

// ---- the commands as edits of a phase, committed as the apply step commits

namespace {

using pnmacell::Atom;
using pnmacell::addOrbit;
using pnmacell::expectAtoms;

// Shared ground for the commands: the group tables, the surroundings and commit step of an edit,
// and a ready magnetic phase with the atoms it must contain. A test builds the phase, lets a
// command write a record, commits it and compares the cell with the expected atoms.
class CellCommands : public ::testing::Test
{
protected:
    // The two magnetic tables are built once for the suite and shared by its tests through static
    // pointers.
    static void SetUpTestSuite()
    {
        magnetic = new MagneticSpaceGroups();
        superSpace = new MagneticSuperSpaceGroups();
        // The superspace table keeps a pointer to the other one, which therefore has to outlive
        // it; the teardown deletes them in the reverse order.
        superSpace->magneticSpaceGroups = magnetic;
    }
    static void TearDownTestSuite()
    {
        delete superSpace;
        delete magnetic;
    }
    GroupTables tables() { return {symbols, *magnetic, *superSpace}; }
    phaseedit::Surroundings around() const
    {
        phaseedit::Surroundings a;
        // Only a pointer to the fixture's map is passed on, so the surroundings must not be used
        // beyond the test.
        a.elements = &elements;
        a.palette = {RgbaColor(1, 2, 3, 255)};
        return a;
    }
    phaseedit::CommitResult commit(MagMode& phase, const phaseedit::PhaseEdit& record)
    {
        return phaseedit::commit(phase, record, {&elements, magnetic});
    }

    static phaseedit::SiteRow row(const char* label, const Eigen::Vector3d& x)
    {
        phaseedit::SiteRow r;
        r.label = QString::fromLatin1(label);
        // The fixture's element map starts empty, so the row itself states that its label is
        // recognised.
        r.recognised = true;
        r.position = x;
        r.B = 0.4;
        r.colour = RgbaColor(200, 10, 10, 255);
        return r;
    }

    // A magnetic Pnma phase as the apply step leaves it: MMN3 on the general position 8d with `moment`
    // (Cartesian components), O on 4c; the operator table holds the group with det(R) R as moment parts.
    void makeMagneticPnma(MagMode& phase, const Eigen::Vector3d& moment)
    {
        // The group is read first, because the record taken next describes the phase as it stands.
        ASSERT_TRUE(readGroup(phase, QStringLiteral("Pnma"), tables()));
        phaseedit::PhaseEdit e = phaseedit::recordOf(phase, around());
        e.cell << 5.537, 7.7, 5.5, 90, 90, 90;
        e.sites = {row("MMN3", mn), row("O", oxygen)};
        // Eight operations give eight MMN3 on the general position; O on the mirror plane gets
        // four.
        e.operatorCount = 8;
        e.irrepCount = 1;
        // The operators already in the record are dropped, or the group written out below would be
        // added to them.
        e.operators.clear();
        for (const pnmacell::Operation& g : pnmacell::operations())
            e.operators.push_back({g.R, g.t, g.R, 0.0});
        // One spin row for the one magnetic site: the real moment, a zero imaginary part and a
        // zero phase.
        e.spins = {{moment[0], moment[1], moment[2], 0, 0, 0, 0}};
        // One row for each spin row and six columns, for the real and imaginary components, all
        // assigned to irrep 0.
        e.componentIrreps = Eigen::MatrixXi::Zero(1, 6);
        ASSERT_TRUE(phaseedit::check(e, true).isEmpty());
        ASSERT_TRUE(commit(phase, e).refused.isEmpty());
        // The expectation is built apart from the phase, from the group's operations written out,
        // and cleared first because a test may call this more than once.
        expected.clear();
        addOrbit(expected, "MMN3", mn, moment);
        addOrbit(expected, "O", oxygen, Eigen::Vector3d::Zero());
        // 8 MMN3 and 4 O.
        ASSERT_EQ(expected.size(), 12u);
        expectAtoms(expected, phase.cellAtoms, false);
        ASSERT_EQ(phase.magneticCellAtoms.size(), 1u);
        expectAtoms(magneticOf(expected), phase.magneticCellAtoms.front(), true);
    }
    static std::vector<Atom> magneticOf(const std::vector<Atom>& atoms) { return pnmacell::labelled(atoms, "MMN3"); }

    static MagneticSpaceGroups* magnetic;
    static MagneticSuperSpaceGroups* superSpace;
    SpaceGroupSymbols symbols;
    std::map<std::string, Element> elements;
    // mn has no special coordinate, so its orbit is full; oxygen has y = 1/4, which puts it on a
    // mirror plane of Pnma.
    const Eigen::Vector3d mn{0.1, 0.05, 0.3}, oxygen{0.49, 0.25, 0.07};
    std::vector<Atom> expected; // the cell of the last makeMagneticPnma
};
MagneticSpaceGroups* CellCommands::magnetic = nullptr;
MagneticSuperSpaceGroups* CellCommands::superSpace = nullptr;

} // namespace

// Every cell atom a site of P1, each magnetic one with its moment; 150 uB is beyond what a spin box of
// the panels holds (99.99) and is committed as it is.
TEST_F(CellCommands, P1KeepsEveryCellAtomAndMoment)
{
    // A fresh phase is built for each moment, as the conversion changes the phase it is given.
    for (const Eigen::Vector3d& moment : {Eigen::Vector3d(3, -1.5, 0.5), Eigen::Vector3d(150, 0, -2)}) {
        SCOPED_TRACE(moment.transpose());
        MagMode phase;
        makeMagneticPnma(phase, moment);
        // Both this and the flags below must be gone after the conversion, so they are set to
        // something it has to clear.
        phase.irreps.irrepMatrices.resize(1); // an analysis the conversion drops
        phase.useBasisVectors = phase.useIrrepsBasisVectors = true;
        phaseedit::PhaseEdit record;
        QString why;
        // The command works in two parts: it changes the group and drops the analysis in the phase
        // itself, and writes sites and spins to the record. The new cell appears only with the
        // commit.
        ASSERT_TRUE(p1Edit(phase, around(), tables(), record, &why)) << why.toStdString();
        EXPECT_EQ(phase.spaceGroup, QStringLiteral("P1"));
        EXPECT_EQ(phase.operators.size(), 1u);
        EXPECT_TRUE(phase.irreps.irrepMatrices.empty());
        EXPECT_FALSE(phase.useBasisVectors || phase.useIrrepsBasisVectors);
        EXPECT_EQ(record.groupSymbol, QStringLiteral("P1"));
        ASSERT_EQ(record.sites.size(), 12u);
        // Only the 8 MMN3 get a spin row, and componentIrreps must keep one row for each of them.
        ASSERT_EQ(record.spins.size(), 8u);
        ASSERT_EQ(record.componentIrreps.rows(), 8);
        EXPECT_EQ(record.sites[0].colour, RgbaColor(200, 10, 10, 255));
        // A record a command makes must pass the same check as one typed by hand, before it is
        // committed.
        ASSERT_TRUE(phaseedit::check(record, true).isEmpty());
        ASSERT_TRUE(commit(phase, record).refused.isEmpty());
        ASSERT_EQ(phase.sites.size(), 12u);
        expectAtoms(expected, phase.cellAtoms, false);
        expectAtoms(magneticOf(expected), phase.magneticCellAtoms.front(), true);
        // The sites are the cell atoms themselves, the magnetic ones with their moments as parameters.
        expectAtoms(expected, phase.sites, false);
        std::vector<AtomInfo*> magneticSites;
        // magneticSites holds indices into sites, which are resolved here to compare the atoms.
        for (int s : phase.magneticSites)
            magneticSites.push_back(phase.sites[std::size_t(s)]);
        expectAtoms(magneticOf(expected), magneticSites, true);
    }
}

// na x nb x nc copies of every cell atom of a P1 phase at ((i + x)/na, (k + y)/nb, (l + z)/nc), each with
// the moment of the atom it copies; the cell lengths times the multiples.
TEST_F(CellCommands, SupercellOfTheP1CellKeepsEveryAtomAndMoment)
{
    MagMode phase;
    makeMagneticPnma(phase, Eigen::Vector3d(150, -1, 2));
    phaseedit::PhaseEdit record;
    // The supercell starts from a phase already in P1, so this conversion is committed first.
    ASSERT_TRUE(p1Edit(phase, around(), tables(), record, nullptr));
    ASSERT_TRUE(commit(phase, record).refused.isEmpty());
    // The conversion keeps every atom and moment, so the Pnma expectation still describes the
    // cell.
    const std::vector<Atom> cell = expected;
    struct Case
    {
        Multiples m;
    } cases[] = {{{2, 2, 1}}, {{1, 1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m.na) + "x" + std::to_string(c.m.nb) + "x" + std::to_string(c.m.nc));
        // Each case enlarges its own copy; otherwise the second would start from the supercell of
        // the first.
        MagMode copy(phase);
        // Noted before the edit, because copy takes on the enlarged lengths.
        const double a = copy.a, b = copy.b, cc = copy.c;
        QString why;
        ASSERT_TRUE(supercellEdit(copy, around(), c.m, record, &why)) << why.toStdString();
        ASSERT_TRUE(commit(copy, record).refused.isEmpty());
        EXPECT_NEAR(copy.a, a * c.m.na, 1e-12);
        EXPECT_NEAR(copy.b, b * c.m.nb, 1e-12);
        EXPECT_NEAR(copy.c, cc * c.m.nc, 1e-12);
        const std::vector<Atom> copies = pnmacell::enlarged(cell, c.m.na, c.m.nb, c.m.nc);
        // 12 * 2 * 2 * 1 = 48 atoms for the first case and 12 * 1 * 1 * 3 = 36 for the second.
        ASSERT_EQ(copies.size(), 12u * std::size_t(c.m.na * c.m.nb * c.m.nc));
        expectAtoms(copies, copy.cellAtoms, false);
        expectAtoms(magneticOf(copies), copy.magneticCellAtoms.front(), true);
    }
}

// A refused command leaves the phase as it was.
TEST_F(CellCommands, RefusalsLeaveThePhase)
{
    MagMode empty;
    phaseedit::PhaseEdit record;
    QString why;
    EXPECT_FALSE(p1Edit(empty, around(), tables(), record, &why));
    EXPECT_TRUE(why.contains(QLatin1String("no atom"))) << why.toStdString();
    // The group would be P1 had the command begun its work before it looked for atoms.
    EXPECT_TRUE(empty.spaceGroup.isEmpty());
    why.clear();
    EXPECT_FALSE(supercellEdit(empty, around(), {2, 2, 1}, record, &why));
    EXPECT_FALSE(why.isEmpty());

    // Has a group and a setting to undo but no sites, so the missing atoms are the reason for the
    // refusal.
    MagMode unsited;
    Eigen::Matrix3d P;
    P << 1, -1, 0, 1, 1, 0, 0, 0, 1;
    unsited.sgTransformation = Symmetry_operator(P, Eigen::Vector3d(0.5, 0, 0), 1);
    ASSERT_TRUE(readGroup(unsited, QStringLiteral("P1"), tables()));
    // Cleared so that the text checked below must come from this call.
    why.clear();
    EXPECT_FALSE(resetEdit(unsited, around(), tables(), {true, true}, record, &why));
    EXPECT_TRUE(why.contains(QLatin1String("no atom"))) << why.toStdString();
    EXPECT_EQ(unsited.sgTransformation.rotation, P);
}

// The reset gives the sites in the standard setting and the group read again there, with the cell as
// the conversion left it.
TEST_F(CellCommands, ResetGivesTheStandardSettingsRecord)
{
    MagMode phase;
    setUpP1(phase, 4 * std::sqrt(2.0), 4 * std::sqrt(2.0), 6, {{"NI", {0.25, 0, 0.1}}});
    Eigen::Matrix3d P;
    P << 1, -1, 0, 1, 1, 0, 0, 0, 1;
    // The same setting as in the test of resetSetting, now taken through the record and the
    // commit.
    phase.sgTransformation = Symmetry_operator(P, Eigen::Vector3d(0.5, 0, 0), 1);
    ASSERT_TRUE(readGroup(phase, QStringLiteral("P1"), tables()));
    phaseedit::PhaseEdit record;
    QString why;
    // Moments given by a representation analysis's basis vectors hold in the setting they were found in.
    phase.useBasisVectors = phase.useIrrepsBasisVectors = true;
    // Each choice that converts something is refused while the basis vectors are in use.
    for (const ResetMode mode : {ResetMode{true, true}, ResetMode{true, false}, ResetMode{false, true}}) {
        why.clear();
        EXPECT_FALSE(resetEdit(phase, around(), tables(), mode, record, &why));
        // Positions alone into other axes are refused before the basis vectors are looked at.
        if (mode.cell && mode.positions) {
            EXPECT_TRUE(why.contains(QLatin1String("representation analysis"))) << why.toStdString();
        }
        // The setting is still in place, so the reset can be tried again once the flags are off.
        EXPECT_EQ(phase.sgTransformation.rotation, P);
    }
    // Nothing but the flags changes, so the success below shows that they caused the refusal.
    phase.useBasisVectors = phase.useIrrepsBasisVectors = false;
    ASSERT_TRUE(resetEdit(phase, around(), tables(), {true, true}, record, &why)) << why.toStdString();
    EXPECT_TRUE(phase.sgTransformation.rotation.isIdentity());
    EXPECT_EQ(phase.spaceGroup, QStringLiteral("P1"));
    // a and b shrink from 4 * sqrt(2) to 4, while c keeps its 6.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(record.cell[i], i < 2 ? 4.0 : 6.0, 1e-9) << i;
    ASSERT_EQ(record.sites.size(), 1u);
    // x_standard = P x + p, brought into the cell.
    EXPECT_LT((record.sites[0].position - Eigen::Vector3d(0.75, 0.25, 0.1)).norm(), 1e-9);
    // The record holds the converted site; the commit must then generate the cell atom at the same
    // place.
    ASSERT_TRUE(commit(phase, record).refused.isEmpty());
    ASSERT_EQ(phase.cellAtoms.size(), 1u);
    EXPECT_LT((phase.cellAtoms[0]->position - Eigen::Vector3d(0.75, 0.25, 0.1)).norm(), 1e-9);
    // Nor does a supercell carry them.
    phase.useBasisVectors = phase.useIrrepsBasisVectors = true;
    why.clear();
    EXPECT_FALSE(supercellEdit(phase, around(), {1, 2, 1}, record, &why));
    EXPECT_TRUE(why.contains(QLatin1String("representation analysis"))) << why.toStdString();
    // The refused 1 x 2 x 1 supercell would have made b equal to 8.
    EXPECT_NEAR(phase.b, 4.0, 1e-9);
}

// What a command takes from the panels: everything but the rows it replaces (and, for P1, the group).
TEST(CellRewrite, KeptPanelsTakeTheRowsFromTheStoredRecord)
{
    // The two records differ in the fields compared, so a kept value shows which record it came
    // from: two sites and one spin row on one side, three sites and no spins on the other.
    phaseedit::PhaseEdit panels, stored;
    panels.sites.resize(2);
    panels.spins = {{1, 2, 3, 0, 0, 0, 0}};
    panels.componentIrreps = Eigen::MatrixXi::Ones(1, 6);
    // An incomplete symbol marked as unknown, like one still being typed.
    panels.groupSymbol = QStringLiteral("Pnm");
    panels.groupKnown = false;
    panels.inBrillouinZone = true;
    panels.cell << 5, 6, 7, 90, 90, 90;
    panels.k = Eigen::Vector3d(0.5, 0, 0);
    stored.sites.resize(3);
    stored.groupSymbol = QStringLiteral("Pnma");
    stored.groupKnown = true;
    // false keeps the group of the panels, true takes the stored one, as the P1 command needs.
    for (bool group : {false, true}) {
        const phaseedit::PhaseEdit kept = keptPanels(panels, stored, group);
        EXPECT_EQ(kept.sites.size(), 3u);
        // The spins go with the sites: those of the panels belong to rows that are being replaced.
        EXPECT_TRUE(kept.spins.empty());
        EXPECT_EQ(kept.componentIrreps.rows(), 0);
        EXPECT_EQ(kept.cell, panels.cell);
        EXPECT_EQ(kept.k, panels.k);
        EXPECT_EQ(kept.groupSymbol, group ? stored.groupSymbol : panels.groupSymbol);
        // Unknown in the panels and known in the stored record, so the flag equals the choice of
        // group.
        EXPECT_EQ(kept.groupKnown, group);
        // Goes with the group: true comes from the panels, false from the stored record, where it
        // was not set.
        EXPECT_EQ(kept.inBrillouinZone, !group);
    }
}
