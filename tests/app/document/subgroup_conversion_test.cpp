// The maximal-subgroup menu entries and the conversion of a phase, checked against operations, cells and
// site orbits computed with cctbx (data/subgroup_reference.py).
#include "app/document/subgroup_conversion.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"
#include "tests/fixture_path.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <QTextStream>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks the conversion of a phase to a maximal subgroup in three ways: against stored reference
// cases, against fixed rows of symbols and texts, and against the parent group's own operations
// and interatomic distances. A test builds a phase with phaseOf, takes an entry from
// subgroups::entries, and hands the entry's index and text to subgroups::convert. That call
// changes the phase in place and returns the split sites, so each conversion meant to succeed gets
// a newly built phase, while the refusal test keeps one phase to show that nothing moved.
// Translations and positions are compared modulo lattice translations, because the choice of cell
// is no difference.
struct Case
{
    QString parent, type;
    int index = 0, number = 0, operations = 0, sites = 0;
    // Both hold a, b, c, alpha, beta, gamma in that order: cell is the parent's, newCell the one
    // expected after the conversion.
    double cell[6] = {}, newCell[6] = {};
    Eigen::Vector3d site;
    std::vector<Eigen::Matrix<double, 3, 4>> ops;
    std::vector<Eigen::Vector3d> atoms;
};

// Reads one record per line, the first word naming its kind. A "case" line opens a new Case and
// the lines after it fill cases.back(), so "case" has to come before its cell, site, op and atom
// lines. If the file does not open, the EXPECT only records the failure and the function goes on;
// the count asserted by the caller then stops the test.
std::vector<Case> referenceCases()
{
    QFile file(fixturePath(QStringLiteral("app/document/data/subgroup_reference.txt")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<Case> cases;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank lines, comments and "end" carry nothing to store: a case is closed simply by the
        // next "case" line.
        if (w.isEmpty() || w[0].startsWith(QLatin1Char('#')) || w[0] == QLatin1String("end")) continue;
        // Word 0 is the record's name, so the numbers of a record start at index 1.
        auto number = [&](int i) { return w[i].toDouble(); };
        if (w[0] == QLatin1String("case")) {
            Case c;
            c.parent = w[1];
            c.type = w[2];
            c.index = w[3].toInt();
            c.number = w[4].toInt();
            c.operations = w[5].toInt();
            c.sites = w[6].toInt();
            cases.push_back(c);
        } else if (w[0] == QLatin1String("cell")) {
            // Twelve numbers on one line: words 1 to 6 are the parent cell, words 7 to 12 the
            // converted one.
            for (int i = 0; i < 6; ++i) {
                cases.back().cell[i] = number(1 + i);
                cases.back().newCell[i] = number(7 + i);
            }
        } else if (w[0] == QLatin1String("site")) {
            cases.back().site = {number(1), number(2), number(3)};
        } else if (w[0] == QLatin1String("op")) {
            Eigen::Matrix<double, 3, 4> m;
            // The matrix is listed row by row with the translation as fourth column: i = 7 goes to
            // row 1, column 3, the y component of the translation.
            for (int i = 0; i < 12; ++i)
                m(i / 4, i % 4) = number(1 + i);
            cases.back().ops.push_back(m);
        } else if (w[0] == QLatin1String("atom")) {
            cases.back().atoms.push_back({number(1), number(2), number(3)});
        }
    }
    return cases;
}

// True when each component differs by a whole number, within 1e-5. For 0.999999 and 0 the
// difference rounds to 1 and leaves 1e-6, so they match; 0.25 and 0.75 leave 0.5 and do not.
// Rounding to the nearest integer, instead of cutting off, is what lets values just below 1 match
// those at 0.
bool sameModuloLattice(const Eigen::Vector3d& u, const Eigen::Vector3d& v)
{
    for (int i = 0; i < 3; ++i) {
        const double d = u[i] - v[i];
        if (std::abs(d - std::round(d)) > 1e-5) return false;
    }
    return true;
}

// Rotation entries must agree to 1e-9, while the translation may differ by whole cells. Nothing
// else the operator carries is compared.
bool sameOperation(const Symmetry_operator& op, const Eigen::Matrix<double, 3, 4>& m)
{
    return (op.rotation - m.leftCols<3>()).cwiseAbs().maxCoeff() < 1e-9 &&
           sameModuloLattice(op.translation, m.col(3));
}

// A phase as the entry leaves it: the parent group generated, cell and one iron site.
std::unique_ptr<MagMode> phaseOf(const QString& symbol, const double* cell, const Eigen::Vector3d& site)
{
    auto p = std::make_unique<MagMode>();
    SpaceGroupSymbols g;
    // This call is more than a check: it fills g.operators, which is copied below, so it must stay
    // ahead of that copy.
    EXPECT_FALSE(g.getGenerators(symbol).isEmpty()) << symbol.toStdString();
    p->spaceGroup = symbol;
    p->operators = g.operators;
    p->setCenteringLabel();
    p->setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    p->sites.push_back(new AtomInfo("Fe", site, 0.945, 0, 1, 0.4));
    // Each of these plot lists gets one entry, matching the single site added above.
    p->plotControls.show = {1};
    p->plotControls.colors = {RgbaColor()};
    p->plotControls.atomScale = {10};
    p->plotControls.spinScale = {1.0};
    return p;
}

// Converts each reference case and compares the operations, crystal system, split sites, their
// orbits and the cell. The ASSERTs stand before code that indexes or pairs up lists, since a mere
// EXPECT would let the test run on into a bad index.
TEST(SubgroupConversion, OperationsCellAndSplitSitesMatchTheReference)
{
    const std::vector<Case> cases = referenceCases();
    // Without a fixed count, an empty or shortened reference file would let the loop pass with
    // little or nothing tested.
    ASSERT_EQ(cases.size(), 10u);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.parent + QLatin1Char(' ') + c.type + QLatin1Char(' ') + QString::number(c.index))
                         .toStdString());
        auto p = phaseOf(c.parent, c.cell, c.site);
        const std::vector<subgroups::Entry> list = subgroups::entries(c.type, c.parent);
        ASSERT_LT(c.index, int(list.size()));
        EXPECT_EQ(list[std::size_t(c.index)].number, c.number);
        // The entry is named twice, by its index and by its text, and the two must belong
        // together; the refusal test below passes a mismatched pair.
        const subgroups::Result r = subgroups::convert(*p, c.type, c.index, list[std::size_t(c.index)].text);
        ASSERT_TRUE(r.ok) << r.message.toStdString();

        // The loop below only shows that the reference operations are present. The count is what
        // catches surplus ones.
        ASSERT_EQ(int(p->operators.size()), c.operations);
        for (const auto& m : c.ops) {
            const bool found = std::any_of(p->operators.begin(), p->operators.end(),
                                           [&](const Symmetry_operator& op) { return sameOperation(op, m); });
            EXPECT_TRUE(found) << m;
        }
        // The stored crystal system must agree with the one derived from the new symbol and the
        // setting's rotation, so a conversion cannot change the symbol and leave the old system
        // behind.
        EXPECT_EQ(SpaceGroupSymbols().getSystem(p->spaceGroup, p->sgTransformation.rotation), p->crystalSystem);

        // The result's sites and the phase's own list must both hold the same number of split
        // sites, because the orbits below are built from the result alone.
        ASSERT_EQ(int(r.sites.size()), c.sites);
        ASSERT_EQ(p->sites.size(), r.sites.size());
        for (const AtomInfo* s : p->sites)
            EXPECT_NE(s, nullptr);
        // The split sites' orbits under the subgroup are the parent's orbit, atom for atom.
        std::vector<Eigen::Vector3d> atoms;
        // Applies each subgroup operation to each split site and keeps a position only if no
        // earlier one equals it modulo the lattice. Images of a site on a symmetry element, and of
        // split sites that share an orbit, are thus counted once.
        for (const AtomInfo& s : r.sites) {
            EXPECT_EQ(s.label, "Fe");
            EXPECT_DOUBLE_EQ(s.B, 0.4);
            for (const Symmetry_operator& op : p->operators) {
                Eigen::Vector3d x = op * s.position;
                bringToCell(x);
                if (std::none_of(atoms.begin(), atoms.end(),
                                 [&](const Eigen::Vector3d& y) { return sameModuloLattice(x, y); }))
                    atoms.push_back(x);
            }
        }
        // With equal counts, finding each of the distinct reference atoms among the computed ones
        // makes the two sets the same; either check alone would miss extra or missing atoms.
        ASSERT_EQ(atoms.size(), c.atoms.size());
        for (const Eigen::Vector3d& x : c.atoms)
            EXPECT_TRUE(std::any_of(atoms.begin(), atoms.end(),
                                    [&](const Eigen::Vector3d& y) { return sameModuloLattice(x, y); }))
                << x.transpose();

        // Same order as in the reference record, so that index i means the same constant on both
        // sides.
        const double now[6] = {p->a, p->b, p->c, p->alpha, p->beta, p->gamma};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(now[i], c.newCell[i], 1e-6) << "cell constant " << i;
    }
}

// Checks which symbol a converted phase carries: not always the one in the subgroup table, as the
// table symbol may have to give way to the standard symbol of the same group number. The result
// and the phase must name the same one.
TEST(SubgroupConversion, SymbolOfTheEntry)
{
    struct Row
    {
        const char *parent, *type;
        int index;
        const char* symbol;
        int choice;
    };
    const Row rows[] = {
        {"Pnma", "I", 3, "P212121", -1},  // standard symbol of number 19
        {"Pnma", "I", 0, "Pna21", -1},    // table symbol Pn21a: the standard one of 33
        {"Pnma", "I", 4, "P1121/a", -1},  // a monoclinic setting the tables hold keeps its name
        {"P21/c", "I", 0, "Pc", -1},      // P1c1 is no key: the standard symbol of 7
        {"Fd-3m_OC2", "I", 0, "F-43m", -1},
        {"R-3m_RH2", "I", 3, "C2/m", -1},
    };
    // One right-angled cell serves all rows, the cubic and rhombohedral parents included, because
    // only the names are looked at here and not the metric.
    const double cell[6] = {5, 6, 7, 90, 90, 90};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parent);
        auto p = phaseOf(row.parent, cell, {0.1, 0.2, 0.3});
        const auto list = subgroups::entries(row.type, row.parent);
        const auto r = subgroups::convert(*p, row.type, row.index, list[std::size_t(row.index)].text);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.symbol, QLatin1String(row.symbol));
        EXPECT_EQ(p->spaceGroup, QLatin1String(row.symbol));
        EXPECT_EQ(r.choiceIndex, row.choice);
    }
}

// Fixes the wording of a menu entry and the way back from it. The table's symbol comes first, then
// any enlarged axis, then the group number in brackets, preceded by the standard symbol when that
// differs from the table's: Pmmn gets just 59, while P121/m1 gets P21/m and 11. With two
// transformations, as for Pmam, only the doubled axis a'=2a of the first shows up in the text.
TEST(SubgroupConversion, EntryTexts)
{
    struct Row
    {
        const char* type;
        int number;
        const char *table, *transformation, *text;
    };
    const Row rows[] = {
        {"I", 14, "P1121/n", "(a,b,c;0,0,0)", "P1121/n  (P21/c,  14)"},
        {"I", 59, "Pmmn", "(a,b,c;0,0,0)", "Pmmn  (59)"},
        {"IIb", 11, "P121/m1", "(a,2b,c;0,0,0)", "P121/m1  (b'=2b)  (P21/m,  11)"},
        {"IIb", 51, "Pmam", "(2a,b,c;0,0,0)(-a,c,b;0,0,0)", "Pmam  (a'=2a)  (Pmma,  51)"},
    };
    for (const Row& row : rows) {
        const QString text = subgroups::entryText(row.type, row.number, row.table, row.transformation);
        EXPECT_EQ(text, QLatin1String(row.text));
        // Parsing must return the table's symbol and not the standard one in the brackets: "Pmam
        // (a'=2a)  (Pmma,  51)" gives Pmam and 51.
        const subgroups::EntryName name = subgroups::parseEntryText(text);
        EXPECT_TRUE(name.ok);
        EXPECT_EQ(name.symbol, QLatin1String(row.table));
        EXPECT_EQ(name.number, row.number);
    }
    EXPECT_FALSE(subgroups::parseEntryText(QStringLiteral("convert to P1")).ok);
}

// Passes arguments that must be refused and checks after each that the phase has not been touched.
// All rows share one phase, so a change made by one refused call would also upset the rows after
// it.
TEST(SubgroupConversion, RefusalsLeaveThePhaseAsItWas)
{
    const double cell[6] = {5.6, 7.8, 5.5, 90, 90, 90};
    auto p = phaseOf(QStringLiteral("Pnma"), cell, {0.1, 0.2, 0.3});
    const auto list = subgroups::entries(QStringLiteral("I"), QStringLiteral("Pnma"));
    // Taken before the first call, as the number that must still hold after each refusal.
    const std::size_t ops = p->operators.size();
    auto unchanged = [&] {
        EXPECT_EQ(p->spaceGroup, QLatin1String("Pnma"));
        EXPECT_EQ(p->operators.size(), ops);
        EXPECT_EQ(p->sites.size(), 1u);
        EXPECT_TRUE(subgroups::isIdentitySetting(*p));
    };
    struct Row
    {
        const char* what;
        std::function<subgroups::Result()> run;
    };
    // The lambdas hold references to p and list and run only in the loop below. Rows with convert
    // go through the entry list: index 0 with the text of entry 3 must fail although both are
    // valid on their own. Rows with lower name the subgroup and transformation directly, which
    // reaches the table lookup and the parser with input that no listed entry would supply. In the
    // last row the first transformation is well formed, so the refusal must come before that first
    // step has altered the phase.
    const Row rows[] = {
        {"entry past the list", [&] { return subgroups::convert(*p, "I", int(list.size()), list[0].text); }},
        {"negative entry", [&] { return subgroups::convert(*p, "I", -1, list[0].text); }},
        {"entry of another list", [&] { return subgroups::convert(*p, "I", 0, list[3].text); }},
        {"text without number", [&] { return subgroups::convert(*p, "I", 0, "convert to P1"); }},
        {"unknown kind", [&] { return subgroups::convert(*p, "III", 0, list[0].text); }},
        {"subgroup the tables lack", [&] { return subgroups::lower(*p, "I", "Xyz", "(a,b,c;0,0,0)"); }},
        {"transformation that does not parse", [&] { return subgroups::lower(*p, "I", "P212121", "(a,b;0,0)"); }},
        {"second transformation that does not parse",
         [&] { return subgroups::lower(*p, "IIb", "Pmma", "(2a,b,c;0,0,0)(-a,c"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const subgroups::Result r = row.run();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.isEmpty());
        unchanged();
    }
    // The same entry is refused while the magnetic group is in force. The flag is cleared again so
    // that the refusals below cannot be due to it.
    p->useMSG = true;
    EXPECT_FALSE(subgroups::convert(*p, "I", 0, list[0].text).ok);
    p->useMSG = false;
    // Moments given by the basis vectors of a representation analysis belong to the group and cell they
    // were found for: a conversion would give every split copy moments they do not describe.
    p->useBasisVectors = p->useIrrepsBasisVectors = true;
    for (const char* kind : {"I", "IIa", "IIb", "IIc"}) {
        SCOPED_TRACE(kind);
        const auto offered = subgroups::entries(QLatin1String(kind), QStringLiteral("Pnma"));
        // A kind may offer nothing for this group, and offered[0] needs at least one entry.
        if (offered.empty()) continue;
        const subgroups::Result r = subgroups::convert(*p, kind, 0, offered[0].text);
        EXPECT_FALSE(r.ok);
        // There are several grounds for a refusal, so the message is checked to make sure that the
        // basis vectors were the reason.
        EXPECT_TRUE(r.message.contains(QStringLiteral("representation analysis"))) << r.message.toStdString();
        EXPECT_TRUE(p->useBasisVectors && p->useIrrepsBasisVectors);
        unchanged();
    }
}

// Follows which transformation isIdentitySetting looks at as the flags change. Without flags it is
// sgTransformation, with useMSG it is msgTransformation, and a newly made phase counts as being in
// the identity setting.
TEST(SubgroupConversion, IdentitySettingOfTheGroupInForce)
{
    MagMode p;
    EXPECT_TRUE(subgroups::isIdentitySetting(p));
    // The rotation is still the identity: an origin shift of a quarter along c is enough to leave
    // the identity setting.
    p.sgTransformation = Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 0.25), 1);
    EXPECT_FALSE(subgroups::isIdentitySetting(p));
    p.useMSG = true; // the magnetic group's setting decides now
    EXPECT_TRUE(subgroups::isIdentitySetting(p));
    // Doubles the first axis without a shift, the counterpart to the pure shift above.
    p.msgTransformation = Symmetry_operator(Eigen::Matrix3d(Eigen::Vector3d(2, 1, 1).asDiagonal()),
                                            Eigen::Vector3d::Zero(), 1);
    EXPECT_FALSE(subgroups::isIdentitySetting(p));
    p.useMSG = false;
    // Both transformations set above are still different from the identity, so the true result
    // shows that neither of them counts under useMSSG.
    p.useMSSG = true;
    EXPECT_TRUE(subgroups::isIdentitySetting(p));
}

// The distances, sorted, from one atom to every other within 7 A of the structure that `operations` make of
// `sites` in a cell: the same for any atom of a structure of one orbit, and for the structure in any cell.
std::vector<double> distancesAround(const double* cell, const std::vector<Eigen::Vector3d>& sites,
                                    const std::vector<Symmetry_operator>& operations)
{
    const double d2r = 3.141592653589793 / 180.0;
    const double ca = std::cos(cell[3] * d2r), cb = std::cos(cell[4] * d2r), cg = std::cos(cell[5] * d2r),
                 sg = std::sin(cell[5] * d2r);
    // The columns are the cell axes in Cartesian coordinates, so A times a fractional position
    // gives a position in the length unit of the cell. The first axis lies along x and the second
    // in the xy plane.
    Eigen::Matrix3d A;
    A.col(0) = Eigen::Vector3d(cell[0], 0, 0);
    A.col(1) = Eigen::Vector3d(cell[1] * cg, cell[1] * sg, 0);
    // Components of the unit vector along c. Its product with the a direction must be cos beta,
    // which gives cx; its product with the b direction must be cos alpha, so cb * cg + cy * sg =
    // ca, which is solved for cy. The z component then makes the length 1. With three right angles
    // the vector lies along z.
    const double cx = cb, cy = (ca - cb * cg) / sg;
    A.col(2) = cell[2] * Eigen::Vector3d(cx, cy, std::sqrt(1 - cx * cx - cy * cy));
    std::vector<Eigen::Vector3d> atoms;
    for (const Eigen::Vector3d& x : sites)
        for (const Symmetry_operator& op : operations) {
            Eigen::Vector3d y = op * x;
            // Moved into the cell first, so that the offsets of the loop below cover the
            // neighbours evenly on all sides.
            bringToCell(y);
            if (std::none_of(atoms.begin(), atoms.end(), [&](const Eigen::Vector3d& z) { return sameModuloLattice(y, z); }))
                atoms.push_back(y);
        }
    std::vector<double> d;
    // Three cells each way are enough for the right-angled cell of 5.5, 5.7 and 7.7 used below:
    // two atoms in a cell differ by less than one axis length, so at an offset of 3 they are still
    // more than 2 * 5.5 = 11 apart, beyond the limit of 7.
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            for (int k = -3; k <= 3; ++k)
                for (const Eigen::Vector3d& y : atoms) {
                    // Distances are taken from the first atom, so there must be at least one site
                    // and one operation.
                    const double r = (A * (y + Eigen::Vector3d(i, j, k) - atoms.front())).norm();
                    // The lower bound drops the atom's zero distance to itself.
                    if (r > 1e-6 && r < 7.0) d.push_back(r);
                }
    // Another cell lists the same neighbours in another order; sorted, the two lists can be
    // compared entry by entry.
    std::sort(d.begin(), d.end());
    return d;
}

// Every setting whose own symbol the subgroup tables do not list offers the subgroups of its standard
// setting; each conversion of the same cell (types I and IIa) leaves operations that are all operations of
// the group as set, a subgroup of it of index 2 or 3, and each of an enlarged cell leaves the structure of
// the group as set as it was (a general site: a symmetry of it is an operation of the group).
TEST(SubgroupConversion, EverySettingOffersItsStandardSettingsSubgroups)
{
    struct Setting
    {
        const char* symbol;
        // Number of the group, from which the symbol of its standard setting is looked up.
        int number;
    };
    const Setting settings[] = {
        {"P112", 3},      {"P1121", 4},    {"A121", 5},     {"I121", 5},     {"A112", 5},     {"B112", 5},
        {"I112", 5},      {"P11m", 6},     {"P1n1", 7},     {"P1a1", 7},     {"P11a", 7},     {"P11n", 7},
        {"P11b", 7},      {"A1m1", 8},     {"I1m1", 8},     {"A11m", 8},     {"B11m", 8},     {"I11m", 8},
        {"A1n1", 9},      {"I1a1", 9},     {"A11a", 9},     {"B11n", 9},     {"I11b", 9},     {"P112/m", 10},
        {"P1121/m", 11},  {"A12/m1", 12},  {"I12/m1", 12},  {"A112/m", 12},  {"B112/m", 12},  {"I112/m", 12},
        {"P12/n1", 13},   {"P12/a1", 13},  {"P112/a", 13},  {"P112/n", 13},  {"P112/b", 13},  {"P21/n", 14},
        {"P121/n1", 14},  {"P121/a1", 14}, {"P1121/a", 14}, {"P1121/n", 14}, {"P1121/b", 14}, {"A12/n1", 15},
        {"I12/a1", 15},   {"I2/c", 15},    {"A112/a", 15},  {"B112/n", 15},  {"I112/b", 15},  {"Pbn21", 33},
        {"Ibm2", 46},     {"Pcmn", 62},    {"Pnam", 62},    {"Pbnm", 62},    {"Bmab", 64},    {"Bmeb", 64},
    };
    // Right angles suit the monoclinic settings whichever axis is unique, and the orthorhombic
    // ones too. The three lengths differ, so a mix-up of axes changes the distances and is
    // noticed.
    const double cell[6] = {5.5, 5.7, 7.7, 90, 90, 90};
    const Eigen::Vector3d site(0.1234, 0.2345, 0.3456);
    for (const Setting& s : settings) {
        const QString symbol = QLatin1String(s.symbol);
        SCOPED_TRACE(s.symbol);
        auto p = phaseOf(symbol, cell, site);
        // A copy of the operations before any conversion, against which the results below are
        // measured.
        const std::vector<Symmetry_operator> group = p->operators;
        const QString standard = SpaceGroupSymbols::getSpgByNumber(s.number);
        int offered = 0;
        for (const subgroups::Kind& kind : subgroups::kinds()) {
            const QString type = QLatin1String(kind.type);
            const std::vector<subgroups::Entry> own = subgroups::entries(type, *p);
            const std::vector<subgroups::Entry> theirs = subgroups::entries(type, standard);
            ASSERT_EQ(own.size(), theirs.size()) << kind.type;
            // Same texts in the same order, so an index into one list is good for the other as
            // well.
            for (std::size_t i = 0; i < own.size(); ++i)
                EXPECT_EQ(own[i].text, theirs[i].text);
            offered += int(own.size());
            if (type != QLatin1String("I") && type != QLatin1String("IIa")) {
                // An enlarged cell: the conversion is made (its operations are in the new cell's axes).
                // The structure stays what it was: every atom has the environment it had.
                const std::vector<double> before = distancesAround(cell, {site}, group);
                for (std::size_t i = 0; i < own.size(); ++i) {
                    SCOPED_TRACE(own[i].text.toStdString());
                    auto q = phaseOf(symbol, cell, site);
                    const subgroups::Result r = subgroups::convert(*q, type, int(i), own[i].text);
                    ASSERT_TRUE(r.ok) << r.message.toStdString();
                    const double now[6] = {q->a, q->b, q->c, q->alpha, q->beta, q->gamma};
                    // Split positions, operators and cell constants must all be taken after the
                    // conversion, because they refer to the same new axes; mixing in the old cell
                    // would give false distances.
                    std::vector<Eigen::Vector3d> split;
                    for (const AtomInfo& a : r.sites)
                        split.push_back(a.position);
                    const std::vector<double> after = distancesAround(now, split, q->operators);
                    // Must hold before the loop below, which reads both lists with one index.
                    ASSERT_EQ(after.size(), before.size());
                    for (std::size_t n = 0; n < after.size(); ++n)
                        ASSERT_NEAR(after[n], before[n], 1e-6) << n;
                }
                continue;
            }
            for (std::size_t i = 0; i < own.size(); ++i) {
                SCOPED_TRACE(own[i].text.toStdString());
                auto q = phaseOf(symbol, cell, site);
                const subgroups::Result r = subgroups::convert(*q, type, int(i), own[i].text);
                ASSERT_TRUE(r.ok) << r.message.toStdString();
                for (const Symmetry_operator& op : q->operators) {
                    const bool inGroup = std::any_of(group.begin(), group.end(), [&](const Symmetry_operator& g) {
                        return (g.rotation - op.rotation).cwiseAbs().maxCoeff() < 1e-9 &&
                               sameModuloLattice(g.translation, op.translation);
                    });
                    EXPECT_TRUE(inGroup) << op.rotation << "\n" << op.translation.transpose();
                }
                // Of index 2 or 3 (translationengleiche) or 2 (a centring lost), never the whole group.
                std::vector<Symmetry_operator> distinct;
                // Operations that differ only by whole cells count once; repeats in the list would
                // otherwise spoil the index computed below.
                for (const Symmetry_operator& op : q->operators)
                    if (std::none_of(distinct.begin(), distinct.end(), [&](const Symmetry_operator& d) {
                            return (d.rotation - op.rotation).cwiseAbs().maxCoeff() < 1e-9 &&
                                   sameModuloLattice(d.translation, op.translation);
                        }))
                        distinct.push_back(op);
                std::size_t whole = 0;
                // Counts the distinct operations of the parent in the same way: one is counted
                // only if none before it is equal.
                for (std::size_t a = 0; a < group.size(); ++a) {
                    bool repeat = false;
                    for (std::size_t b = 0; b < a && !repeat; ++b)
                        repeat = (group[a].rotation - group[b].rotation).cwiseAbs().maxCoeff() < 1e-9 &&
                                 sameModuloLattice(group[a].translation, group[b].translation);
                    if (!repeat) ++whole;
                }
                // Multiplied rather than divided, so that no remainder is lost: for 8 distinct
                // operations in the parent, 4 in the subgroup satisfy 4 * 2 = 8, whereas 3 match
                // neither product.
                EXPECT_TRUE(distinct.size() * 2 == whole || distinct.size() * 3 == whole)
                    << distinct.size() << " of " << whole;
            }
        }
        // Two empty lists would also be equal, so the comparison above proves something only if at
        // least one subgroup was offered.
        EXPECT_GT(offered, 0);
    }
}

} // namespace
