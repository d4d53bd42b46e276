// Wyckoff positions of sites from their coordinates, with the positions of the built-in magnetic
// space-group table; the expected letters are those of the International Tables.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/magneticspacegroups.h"
#include "wyckoff_settings_rows.h"

namespace {

MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}

Eigen::Matrix3d latticeOf(double a, double b, double c, double gammaDegrees)
{
    const double g = gammaDegrees * 3.141592653589793 / 180;
    Eigen::Matrix3d m;
    m << a, b * std::cos(g), 0, 0, b * std::sin(g), 0, 0, 0, c;
    return m;
}

} // namespace

TEST(WyckoffMatch, SitesAnywhereInTheCellAndWithPublishedDigits)
{
    struct Site
    {
        Eigen::Vector3d position;
        const char* wyckoff;
    };
    struct Case
    {
        const char* group; // BNS number of the type-I group
        const char* centring;
        Eigen::Matrix3d cell;
        std::vector<Site> sites;
    };
    const double third = 1.0 / 3;
    const std::vector<Case> cases = {
        // P6_3/mmc: x, 2x, 1/4 one cell over (0.849, 0.698 = 2 * 0.849 - 1), 1/3 written 0.3333, and a
        // site 0.0005 Å off the mirror at z = 1/4 against one 0.05 Å off it.
        {"194.263",
         "P",
         latticeOf(5.0, 5.0, 4.0, 120),
         {{{0.849, 0.698, 0.25}, "6h"},
          {{0.151, 0.302, 0.25}, "6h"},
          {{0.698, 0.849, 0.75}, "6h"}, // 2x, x, 3/4
          {{0.849, 0.698, 0.250125}, "6h"},
          {{0.849, 0.698, 0.2625}, "12k"},
          {{0.849, 0.698, 0.1}, "12k"},
          {{third, 2 * third, 0.25}, "2c"},
          {{0.3333, 0.6667, 0.25}, "2c"},
          {{0.6667, 0.3333, 0.75}, "2c"},
          {{2 * third, third, 0.25}, "2d"},
          {{0, 0, 0}, "2a"},
          {{0, 0, 0.75}, "2b"},
          {{0, 0, 0.1}, "4e"},
          {{third, 2 * third, 0.06}, "4f"},
          {{0.5, 0, 0}, "6g"},
          {{0.3, 0, 0.5}, "12i"},
          {{0.3, 0.1, 0.25}, "12j"},
          {{0.3, 0.1, 0.2}, "24l"}}},
        // Pnma: a perovskite A site at x, 1/4, z and its images -x, 3/4, -z and -x+1/2, 3/4, z+1/2 in the
        // cell.
        {"62.441",
         "P",
         latticeOf(5.7418, 7.6677, 5.5339, 90),
         {{{0.0491, 0.25, 0.9921}, "4c"},
          {{0.9509, 0.75, 0.0079}, "4c"},
          {{0.4509, 0.75, 0.4921}, "4c"},
          {{0, 0, 0}, "4a"},
          {{0.5, 0.5, 0.5}, "4a"},
          {{0, 0, 0.5}, "4b"},
          {{0.5, 0, 0}, "4b"},
          {{0.3066, 0.0389, 0.7257}, "8d"}}},
        // Fd-3m, origin at the centre -3m: the spinel sites and their images in the cell.
        {"227.128",
         "F",
         latticeOf(8.0806, 8.0806, 8.0806, 90),
         {{{0.125, 0.125, 0.125}, "8a"},
          {{0.875, 0.375, 0.375}, "8a"},
          {{0.625, 0.625, 0.125}, "8a"}, // F-centred image of 1/8, 1/8, 1/8 + (1/2, 1/2, 0)
          {{0.375, 0.375, 0.375}, "8b"},
          {{0, 0, 0}, "16c"},
          {{0.75, 0.25, 0.5}, "16c"},
          {{0.5, 0.5, 0.5}, "16d"},
          {{0.2624, 0.2624, 0.2624}, "32e"},
          {{0.7376, 0.7376, 0.7376}, "32e"},
          {{0.3, 0.125, 0.125}, "48f"},
          {{0.1, 0.1, 0.3}, "96g"},
          {{0.11, 0.23, 0.37}, "192i"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const MagneticSpaceGroups::MagneticSpaceGroup g =
            table().getMSG(QLatin1String(c.group), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
        for (const Site& s : c.sites) {
            SCOPED_TRACE(s.wyckoff);
            SCOPED_TRACE(::testing::Message() << s.position.transpose());
            const wyckoff::Match m =
                wyckoff::identify(c.cell, QLatin1String(c.centring), s.position, g.bnsWyckoffPositions);
            EXPECT_EQ(m.symbol, QLatin1String(s.wyckoff));
            EXPECT_GE(m.index[1], 0);
        }
    }
}

// Without positions (a group the table does not hold) nothing is identified and the general triple stays.
TEST(WyckoffMatch, NoPositionsNoMatch)
{
    const wyckoff::Match m =
        wyckoff::identify(latticeOf(4, 4, 4, 90), QStringLiteral("P"), Eigen::Vector3d(0.1, 0.2, 0.3), {});
    EXPECT_TRUE(m.symbol.isEmpty());
    EXPECT_EQ(m.index, Eigen::Vector3i::Constant(-1));
    EXPECT_EQ(m.coordinates, QStringLiteral("x, y, z"));
}

namespace {

// The match as the definition reads: positions by ascending multiplicity, every member, every centring
// translation, the distance to the member's subspace over all 27 neighbouring lattice images.
wyckoff::Match bruteForce(const Eigen::Matrix3d& cell, const QString& centring, const Eigen::Vector3d& site,
                          QVector<MagneticSpaceGroups::WyckoffPosition> positions)
{
    const std::vector<Eigen::Vector3d> centrings =
        getCenteringTranslations(centring, Eigen::Matrix3d::Identity());
    wyckoff::Match m;
    std::vector<int> order;
    for (int i = 0; i < positions.size(); ++i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return positions[x].multiplicity < positions[y].multiplicity; });
    for (int i : order) {
        positions[i].makeTriples();
        const auto& wp = positions[i];
        for (int j = 0; j < std::min(wp.positionMatrices.size(), wp.offsets.size()); ++j) {
            const Eigen::Matrix3d directions = cell * wp.positionMatrices[j].transpose();
            const Eigen::JacobiSVD<Eigen::Matrix3d> svd(directions, Eigen::ComputeFullU);
            Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
            for (int c = 0; c < 3; ++c)
                if (svd.singularValues()[c] > 1e-9 * std::max(1.0, svd.singularValues()[0]))
                    P -= svd.matrixU().col(c) * svd.matrixU().col(c).transpose();
            for (std::size_t k = 0; k < centrings.size(); ++k) {
                Eigen::Vector3d d = site - (wp.offsets[j] + centrings[k]);
                for (int c = 0; c < 3; ++c)
                    d[c] -= std::round(d[c]);
                double best = 1e300;
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b)
                        for (int e = -1; e <= 1; ++e)
                            best = std::min(best, (P * (cell * (d - Eigen::Vector3d(a, b, e)))).norm());
                if (best > wyckoff::kTolerance) continue;
                if (j < wp.coordinateTriples.size()) m.coordinates = wp.coordinateTriples[j];
                m.symbol = QString::number(wp.multiplicity) + wp.letter;
                m.index = Eigen::Vector3i(i, j, int(k));
                return m;
            }
        }
    }
    return m;
}

} // namespace

// One matcher for many sites gives each site the answer of the full search, also for sites just inside
// and just outside the tolerance of a special position.
TEST(WyckoffMatch, MatcherAgreesWithTheFullSearch)
{
    struct Case
    {
        const char* group;
        const char* centring;
        Eigen::Matrix3d cell;
    };
    const std::vector<Case> cases = {
        {"194.263", "P", latticeOf(5.0, 5.0, 4.0, 120)},
        {"227.128", "F", latticeOf(8.0806, 8.0806, 8.0806, 90)},
        {"2.4", "P", latticeOf(5.1, 6.3, 7.2, 101)},
    };
    std::uint64_t state = 99;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const MagneticSpaceGroups::MagneticSpaceGroup g =
            table().getMSG(QLatin1String(c.group), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
        const wyckoff::Matcher matcher(c.cell, QLatin1String(c.centring), g.bnsWyckoffPositions);
        std::vector<Eigen::Vector3d> sites;
        for (int n = 0; n < 60; ++n)
            sites.emplace_back(2 * next() - 0.5, next(), next());
        // Points of two members of every position, moved off them by 0.0099 and 0.0101 Å along a cell axis.
        for (const auto& wp : g.bnsWyckoffPositions)
            for (int j = 0; j < std::min({wp.positionMatrices.size(), wp.offsets.size(), 2}); ++j) {
                const Eigen::Vector3d p = wp.offsets[j] + wp.positionMatrices[j].transpose() *
                                                              Eigen::Vector3d(next(), next(), next());
                for (double off : {0.0, 0.0099, 0.0101})
                    for (int axis = 0; axis < 3; ++axis)
                        sites.push_back(p + Eigen::Vector3d::Unit(axis) * off / c.cell.col(axis).norm());
            }
        int general = 0, special = 0;
        for (const auto& wp : g.bnsWyckoffPositions)
            general = std::max(general, wp.multiplicity);
        for (const Eigen::Vector3d& s : sites) {
            SCOPED_TRACE(::testing::Message() << s.transpose());
            const wyckoff::Match expected =
                bruteForce(c.cell, QLatin1String(c.centring), s, g.bnsWyckoffPositions);
            const wyckoff::Match got = matcher.identify(s);
            EXPECT_EQ(got.symbol, expected.symbol);
            EXPECT_EQ(got.index, expected.index);
            EXPECT_EQ(got.coordinates, expected.coordinates);
            if (expected.index[0] >= 0 && g.bnsWyckoffPositions[expected.index[0]].multiplicity < general)
                ++special;
        }
        EXPECT_GT(special, 10); // the moved points reach special positions, not only the general one
    }
}

namespace {

std::vector<Symmetry_operator> operationsOf(const QString& triplets)
{
    std::vector<Symmetry_operator> ops;
    for (const QString& t : triplets.split(QLatin1Char(';')))
        ops.emplace_back(t.split(QLatin1Char(',')), QStringLiteral("xyz"));
    return ops;
}

Eigen::Matrix3d latticeOf(const std::vector<double>& c)
{
    const double d = 3.141592653589793 / 180;
    const double ca = std::cos(c[3] * d), cb = std::cos(c[4] * d), cg = std::cos(c[5] * d), sg = std::sin(c[5] * d);
    const double cx = cb, cy = (ca - cb * cg) / sg;
    Eigen::Matrix3d m;
    m << c[0], c[1] * cg, c[2] * cx, 0, c[1] * sg, c[2] * cy, 0, 0, c[2] * std::sqrt(1 - cx * cx - cy * cy);
    return m;
}

std::vector<double> numbersOf(const QString& text)
{
    std::vector<double> v;
    for (const QString& n : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        v.push_back(n.toDouble());
    return v;
}

} // namespace

// The orbit of a representative point of every Wyckoff position of a few groups (their operations from the
// space-group table, the positions from the magnetic table's type-I group) has the tabulated multiplicity.
TEST(WyckoffMatch, OrbitsHaveTheTabulatedMultiplicities)
{
    struct Case
    {
        const char* key;
        const char* group; // BNS number of the type-I group
        Eigen::Matrix3d cell;
    };
    const Case cases[] = {{"Pnma", "62.441", latticeOf(5.7, 7.7, 5.5, 90)},
                          {"Fd-3m_OC2", "227.128", latticeOf(8.4, 8.4, 8.4, 90)},
                          {"P63/mmc", "194.263", latticeOf(5.0, 5.0, 4.0, 120)},
                          {"R-3m_RH2", "166.97", latticeOf(4.9, 4.9, 13.9, 120)}};
    const Eigen::Vector3d free(0.0613, 0.1729, 0.2377);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SpaceGroupSymbols sg;
        ASSERT_FALSE(sg.getGenerators(QLatin1String(c.key)).isEmpty());
        MagneticSpaceGroups::MagneticSpaceGroup g =
            table().getMSG(QLatin1String(c.group), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
        for (const MagneticSpaceGroups::WyckoffPosition& w : g.bnsWyckoffPositions) {
            SCOPED_TRACE(QString::number(w.multiplicity).toStdString() + w.letter.toStdString());
            const Eigen::Vector3d x = w.offsets.front() + w.positionMatrices.front().transpose() * free;
            EXPECT_EQ(wyckoff::orbitMultiplicity(c.cell, sg.operators, x), w.multiplicity);
        }
    }
}

// Groups given by operations in settings the tables do not hold (from gemmi's operations, the letters
// spglib gives in the standard setting, the multiplicities counted by brute force and by gemmi:
// data/make_listed_wyckoff.py), and P-1 with its inversion centre at 1/3, 0, 0, an origin off every grid.
TEST(WyckoffMatch, ListedGroupsNameOrbitsWithTheLettersOfTheirTableGroup)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/listed_wyckoff.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList part = line.split(QLatin1Char('|'));
        ASSERT_EQ(part.size(), 5) << line.toStdString();
        SCOPED_TRACE(line.toStdString());
        const std::vector<Symmetry_operator> ops = operationsOf(part[1].trimmed());
        const Eigen::Matrix3d cell = latticeOf(numbersOf(part[2]));
        const std::vector<double> x = numbersOf(part[3]);
        const wyckoff::ListedMatcher matcher(cell, ops, table());
        const QString expected = part[4].trimmed();
        EXPECT_EQ(matcher.symbol(Eigen::Vector3d(x[0], x[1], x[2])), expected);
        // The multiplicity alone where no table group gives the letter.
        EXPECT_EQ(matcher.setting().key.isEmpty(), expected.back().isDigit());
        ++rows;
    }
    EXPECT_EQ(rows, 10);
    // P 21 n b is Pna2_1 with the axes turned.
    const wyckoff::TableSetting s =
        wyckoff::tableSettingOf(operationsOf(QStringLiteral("x,y,z;x,y+1/2,-z+1/2;x+1/2,-y,-z;x+1/2,-y+1/2,z+1/2")));
    EXPECT_EQ(s.key, QStringLiteral("Pna21"));
}

// Table groups given by their operations with the origin moved off every grid of eighths (Pnma, P2_1/c,
// Fm-3m, Im-3m, P6_3/mmc) or in a centred or larger cell (P4/mmm as C, I4/mmm as F, P2_1/c in a B cell,
// Pmmm and P6_3/mmc doubled), or on a basis of their lattice that only entries beyond 1 carry to the table's
// (C2/c on 3a, b, c + a; Im-3m on a, b, c + 2a; P4/mmm sheared; P6_3/mmc and P6/mmm in an orthohexagonal C
// cell; R-3m and R-3c on primitive bases that are not the reduced one), or in metrics far from the table
// cell's reduced form (C2/c and C2/m with beta 150 and 140 degrees, Fmmm 1:3:9, I4_1/amd with c << a and
// c >> a, R-3m near both ends of the rhombohedral angle): each site has the symbol spglib gives
// it in the group's standard setting (data/make_listed_wyckoff_moved.py; a third of its multiplicity on a
// primitive basis of a rhombohedral lattice, as rhombohedral axes count it), the origin and cell found from
// the operations alone.
TEST(WyckoffMatch, ListedGroupsWithAnyOriginNameOrbitsWithTheirTableLetters)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/listed_wyckoff_moved.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList part = line.split(QLatin1Char('|'));
        ASSERT_EQ(part.size(), 5) << line.toStdString();
        SCOPED_TRACE(line.toStdString());
        const std::vector<double> x = numbersOf(part[3]);
        const wyckoff::ListedMatcher matcher(latticeOf(numbersOf(part[2])), operationsOf(part[1].trimmed()), table());
        const QString expected = part[4].trimmed().replace(QLatin1Char('@'), QChar(0x03B1));
        EXPECT_EQ(matcher.symbol(Eigen::Vector3d(x[0], x[1], x[2])).toStdString(), expected.toStdString());
        ++rows;
    }
    EXPECT_GT(rows, 90);
}

// Groups given by their operations on a basis that is no conventional cell (sheared bases and a primitive
// one of every orthorhombic F, tetragonal I and cubic group, enantiomorphs on supercells whose lattice's own
// basis is left-handed), and sites within the tolerance of a special position whose images lie farther apart
// (nearly flat monoclinic cells): the group spglib finds and the symbol it gives each site for that basis
// (data/make_listed_cell_changes.py); a position that a turn of equal axes or an origin shift of the
// normaliser exchanges with another has the symbol spglib gives it in the conventional cell of the listed
// origin that the basis came from, and so has every position of an orthorhombic cell of unordered edges
// (spglib's per-setting letter: its reduction turns that cell to a <= b <= c).
TEST(WyckoffMatch, ListedGroupsOnOtherBasesTakeTheGroupAndSymbolsSpglibGives)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/listed_cell_changes.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int sites = 0;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList part = line.split(QLatin1Char('|'));
        ASSERT_EQ(part.size(), 5) << line.left(80).toStdString();
        SCOPED_TRACE((part[0] + QLatin1Char('|') + part[2]).toStdString());
        const wyckoff::ListedMatcher matcher(latticeOf(numbersOf(part[2])), operationsOf(part[1].trimmed()), table());
        QString key = matcher.setting().key;
        for (const char* suffix : {"_OC1", "_OC2", "_RH1", "_RH2"})
            if (key.endsWith(QLatin1String(suffix))) key.chop(4);
        EXPECT_EQ(key.toStdString(), SpaceGroupSymbols::_spaceGroupNumbers.value(part[3].trimmed().toInt()).toStdString());
        for (const QString& site : part[4].split(QLatin1Char(','))) {
            const QStringList pair = site.split(QLatin1Char('='));
            ASSERT_EQ(pair.size(), 2) << site.toStdString();
            const std::vector<double> x = numbersOf(pair[0]);
            const QString expected = pair[1].trimmed().replace(QLatin1Char('@'), QChar(0x03B1));
            EXPECT_EQ(matcher.symbol(Eigen::Vector3d(x[0], x[1], x[2])).toStdString(), expected.toStdString())
                << pair[0].toStdString();
            ++sites;
        }
    }
    EXPECT_GT(sites, 1000);
}

namespace {

// A triple as the tables write it ("x, 2x, 1/4", "-x+1/2, y, z") at the values of its letters.
Eigen::Vector3d evaluated(const QString& triple, const Eigen::Vector3d& letters)
{
    Eigen::Vector3d out = Eigen::Vector3d::Zero();
    const QStringList parts = triple.split(QStringLiteral(", "));
    EXPECT_EQ(parts.size(), 3) << triple.toStdString();
    for (int j = 0; j < 3 && j < parts.size(); ++j) {
        static const QRegularExpression term(QStringLiteral("([+-]?)([0-9./]*)([xyz]?)"));
        for (auto it = term.globalMatch(parts[j]); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() == 0) continue;
            const QString number = m.captured(2);
            double v = 1.0;
            if (!number.isEmpty()) {
                const QStringList f = number.split(QLatin1Char('/'));
                v = f[0].toDouble() / (f.size() > 1 ? f[1].toDouble() : 1.0);
            }
            if (m.captured(1) == QLatin1String("-")) v = -v;
            const QString letter = m.captured(3);
            out[j] += letter.isEmpty() ? v : v * letters[int(letter[0].toLatin1() - 'x')];
        }
    }
    return out;
}

std::vector<Symmetry_operator> tableOperations(const char* key)
{
    SpaceGroupSymbols sg;
    sg.getGenerators(QLatin1String(key));
    sg.convertSG(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    return sg.operators;
}

} // namespace

// The free coordinates of a site from the operations that fix it: the International Tables' triples of
// listed groups' positions and of table groups' (6h of P6_3/mmc: x, 2x, 1/4), and by brute force: the
// triple at the site's own letters is the site (up to a lattice translation), moving along its letters
// keeps the orbit as small, and a step off them gives one image per operation.
TEST(WyckoffMatch, FreeCoordinatesAreWhatTheSitesStabiliserLeavesFree)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/listed_wyckoff.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    struct Case
    {
        std::vector<Symmetry_operator> ops;
        Eigen::Matrix3d cell;
        Eigen::Vector3d x;
        QString expected;
    };
    std::vector<Case> cases;
    // The listed groups' rows in order, with the triples of their positions (ITA, Pnma and Cmcm turned).
    const char* triples[] = {"x, y, z", "1/4, y, z", "x, y, z", "1/4, y, 0", "0, 0, z",
                             "x, y, 0", "1/4, y, z", "x, y, z", "x, y, z", "1/3, 0, 0"};
    int row = 0;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList part = line.split(QLatin1Char('|'));
        const std::vector<double> x = numbersOf(part[3]);
        ASSERT_LT(row, 10);
        cases.push_back({operationsOf(part[1].trimmed()), latticeOf(numbersOf(part[2])), Eigen::Vector3d(x[0], x[1], x[2]),
                         QLatin1String(triples[row++])});
    }
    const Eigen::Matrix3d hexagonal = latticeOf({2.5, 2.5, 4.1, 90, 90, 120});
    cases.push_back({tableOperations("P63/mmc"), hexagonal, {0.8496, 0.6992, 0.25}, QStringLiteral("x, 2x, 1/4")});
    cases.push_back({tableOperations("P63/mmc"), hexagonal, {1 / 3.0, 2 / 3.0, 0.062}, QStringLiteral("1/3, 2/3, z")});
    cases.push_back({tableOperations("Fm-3m"), latticeOf({4.2, 4.2, 4.2, 90, 90, 90}), {0.21, 0.21, 0.21},
                     QStringLiteral("x, x, x")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString() + " at " + std::to_string(c.x[0]) + " " + std::to_string(c.x[1]) + " " +
                     std::to_string(c.x[2]));
        const QString triple = wyckoff::freeCoordinates(c.cell, c.ops, c.x);
        EXPECT_EQ(triple, c.expected);
        Eigen::Vector3d d = evaluated(triple, c.x) - c.x;
        d -= d.array().round().matrix();
        EXPECT_LT((c.cell * d).norm(), 1e-3);
        const int m = wyckoff::orbitMultiplicity(c.cell, c.ops, c.x);
        for (int letter = 0; letter < 3; ++letter) {
            if (!triple.contains(QLatin1Char("xyz"[letter]))) continue;
            Eigen::Vector3d moved = c.x;
            moved[letter] += 0.013;
            EXPECT_EQ(wyckoff::orbitMultiplicity(c.cell, c.ops, evaluated(triple, moved), 1e-4), m) << letter;
        }
        const Eigen::Vector3d off = c.x + Eigen::Vector3d(0.0131, 0.0217, 0.0073);
        // One image per operation modulo the lattice (a table's centred list repeats some).
        std::vector<Symmetry_operator> distinct;
        for (const Symmetry_operator& o : c.ops)
            if (std::none_of(distinct.begin(), distinct.end(), [&](const Symmetry_operator& k) {
                    Eigen::Vector3d t = k.translation - o.translation;
                    t -= t.array().round().matrix();
                    return (k.rotation - o.rotation).norm() < 1e-9 && t.norm() < 1e-6;
                }))
                distinct.push_back(o);
        EXPECT_EQ(wyckoff::orbitMultiplicity(c.cell, c.ops, off, 1e-4), int(distinct.size()));
    }
}

namespace {

using wyckoffsettings::SettingRows;
using wyckoffsettings::typedSymbol;

const std::vector<SettingRows>& settings()
{
    static const std::vector<SettingRows> all =
        wyckoffsettings::read(QStringLiteral(QUORVEX_TEST_DATA "/wyckoff_settings.txt"));
    return all;
}

} // namespace

// Every setting of the International Tables: the key's record names a site on each Wyckoff position's point
// with the position's letter and multiplicity, and so does a phase given by the setting's operations alone.
TEST(WyckoffMatch, EverySettingNamesEachPositionByItsLetter)
{
    ASSERT_EQ(settings().size(), 530u);
    int byKey = 0, byOperations = 0;
    std::set<QString> keys;
    for (const SettingRows& s : settings()) {
        SCOPED_TRACE(s.name.toStdString());
        for (const QString& key : s.keys) {
            SCOPED_TRACE(key.toStdString());
            keys.insert(key);
            const MagneticSpaceGroups::MagneticSpaceGroup g = wyckoff::spaceGroupRecord(
                table(), typedSymbol(key), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
            const QString centring = key.endsWith(QLatin1String("_RH1")) ? QStringLiteral("P") : key.left(1);
            const wyckoff::Matcher matcher(s.cell, centring, g.bnsWyckoffPositions);
            for (const auto& [symbol, point] : s.points) {
                EXPECT_EQ(matcher.identify(point).symbol.toStdString(), symbol.toStdString()) << point.transpose();
                ++byKey;
            }
        }
        const wyckoff::ListedMatcher listed(s.cell, s.ops, table());
        for (const auto& [symbol, point] : s.points) {
            EXPECT_EQ(listed.symbol(point).toStdString(), symbol.toStdString()) << point.transpose();
            ++byOperations;
        }
    }
    EXPECT_EQ(keys.size(), 321u);
    EXPECT_GT(byKey, 2000);
    EXPECT_GT(byOperations, 3000);
}

namespace {

const SettingRows* settingOfKey(const QString& key)
{
    for (const SettingRows& s : settings())
        if (s.keys.contains(key)) return &s;
    return nullptr;
}

// The letters the matcher gives the points of the setting's Wyckoff positions, against the reference's.
void expectLetters(const SettingRows& s, const QString& centring, const MagneticSpaceGroups::MagneticSpaceGroup& g)
{
    ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
    const wyckoff::Matcher matcher(s.cell, centring, g.bnsWyckoffPositions);
    for (const auto& [symbol, point] : s.points)
        EXPECT_EQ(matcher.identify(point).symbol.toStdString(), symbol.toStdString()) << point.transpose();
}

} // namespace

// The magnetic groups of the settings whose table record the magnetic table carries by another change than
// the Tables' or gives under a label of their own: the monoclinic cell choices, origin choice 1 and
// rhombohedral axes. The type-I group looked up by the setting's label, and every group of types I, II and
// III of the family taken by its BNS number into the setting by the Tables' transformation of the setting
// (the one a magnetic CIF is written with, which names the label again), name a site on each Wyckoff
// position's point with the letter and multiplicity of the setting's space group (their positions are the
// family's), as spglib's per-setting tables give them. Reached by cctbx's change of basis instead, the group
// has the same operations and is named by the same label.
TEST(WyckoffMatch, MagneticGroupsOfOtherSettingsNameEachPositionByTheSettingsLetter)
{
    QStringList keys = {"I121",    "I112",    "A12/m1",  "I12/m1",  "B112/m", "I112/m", "P12/n1", "P112/n",
                        "P21/n",   "P121/n1", "P121/a1", "P1121/n", "P1121/b", "I12/a1", "I2/c",  "I112/b"};
    for (const SettingRows& s : settings())
        for (const QString& key : s.keys)
            if (key.endsWith(QLatin1String("_OC1")) || key.endsWith(QLatin1String("_RH1"))) keys << key;
    // The BNS numbers of the groups of types I to III by family, from the table in its order.
    std::map<int, QStringList> numbers;
    for (int index = 1; index <= 1651; ++index) {
        const MagneticSpaceGroups::MagneticSpaceGroup g =
            table().getMSG(index, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        if (g.type <= 3) numbers[g.bnsNumberParts[0]] << g.bnsNumber;
    }
    int monoclinic = 0, others = 0;
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const SettingRows* s = settingOfKey(key);
        ASSERT_NE(s, nullptr);
        const bool axes = key.endsWith(QLatin1String("_RH1"));
        const QString centring = axes ? QStringLiteral("P") : key.left(1);
        // The type-I group's label as the entry takes it: "P4_2/n_OC1" for the key "P42/n_OC1".
        const QString label = table().getMSGfromSGlabel(key);
        const MagneticSpaceGroups::MagneticSpaceGroup byLabel = wyckoff::magneticGroupRecord(
            table(), label, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_EQ(byLabel.type, 1);
        const int family = byLabel.bnsNumberParts[0];
        EXPECT_TRUE(MagneticSpaceGroups::namesOtherSetting(label, family));
        // The label's group is the setting's own.
        EXPECT_TRUE(wyckoff::sameOperationSet({byLabel.bnsOperators.begin(), byLabel.bnsOperators.end()}, s->ops));
        expectLetters(*s, centring, byLabel);
        // Its BNS number in the setting a magnetic CIF is written with gives the same group and letters, and
        // that setting names the label again (the Tables' full symbol for P21/n).
        const Symmetry_operator written = wyckoff::magneticLabelSetting(
            label, family, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        const MagneticSpaceGroups::MagneticSpaceGroup byNumber =
            wyckoff::magneticGroupRecord(table(), byLabel.bnsNumber, written.rotation, written.translation);
        EXPECT_TRUE(wyckoff::sameOperationSet({byNumber.bnsOperators.begin(), byNumber.bnsOperators.end()}, s->ops));
        expectLetters(*s, centring, byNumber);
        EXPECT_EQ(wyckoff::labelOfSetting(table(), byNumber).toStdString(),
                  label == QLatin1String("P21/n") ? "P121/n1" : label.toStdString());
        // So does the number carried there by cctbx's change of basis, another transformation for some.
        const MagneticSpaceGroups::MagneticSpaceGroup byChange = wyckoff::magneticGroupRecord(
            table(), byLabel.bnsNumber, s->fromReference.rotation, s->fromReference.translation);
        EXPECT_EQ(wyckoff::labelOfSetting(table(), byChange).toStdString(),
                  label == QLatin1String("P21/n") ? "P121/n1" : label.toStdString());
        // and the letters, which depend on the operations alone, not on the transformation that led there.
        expectLetters(*s, centring, byChange);
        // So does the space group carried from its standard setting by that change (a subgroup conversion's
        // or a typed setting's road).
        expectLetters(*s, centring,
                      wyckoff::spaceGroupRecord(table(), SpaceGroupSymbols::getSpgByNumber(family),
                                                s->fromReference.rotation, s->fromReference.translation));
        // The number in its standard setting names no label.
        EXPECT_TRUE(
            wyckoff::labelOfSetting(table(), table().getMSG(byLabel.bnsNumber, Eigen::Matrix3d::Identity(),
                                                            Eigen::Vector3d::Zero()))
                .isEmpty());
        for (const QString& number : numbers[family]) {
            SCOPED_TRACE(number.toStdString());
            // Carried by the Tables' transformation of the setting, the group's positions are the setting's.
            const MagneticSpaceGroups::MagneticSpaceGroup tabled =
                wyckoff::magneticGroupRecord(table(), number, written.rotation, written.translation);
            expectLetters(*s, centring, tabled);
            const MagneticSpaceGroups::MagneticSpaceGroup g = wyckoff::magneticGroupRecord(
                table(), number, s->fromReference.rotation, s->fromReference.translation);
            std::vector<Symmetry_operator> family;
            for (const Symmetry_operator& o : g.bnsOperators)
                family.emplace_back(o.rotation, o.translation, 1);
            EXPECT_TRUE(wyckoff::sameOperationSet(family, s->ops));
            // Reached by cctbx's change of basis, each group is named by the label of its setting: every
            // group of the family has one for origin choice 1 and rhombohedral axes, only the type-I group
            // for a monoclinic cell choice; the others keep their BNS number in the setting.
            const QString named = wyckoff::labelOfSetting(table(), g);
            if (number == byLabel.bnsNumber || key.endsWith(QLatin1String("_OC1")) || axes) {
                EXPECT_FALSE(named.isEmpty());
                expectLetters(*s, centring, g);
            } else {
                EXPECT_TRUE(named.isEmpty()) << named.toStdString();
            }
            ++(key.endsWith(QLatin1String("_OC1")) || axes ? others : monoclinic);
        }
    }
    // Ccca_OC1 beside Ccce_OC1, which C c c b :1 (the same operations) lists too.
    EXPECT_EQ(keys.size(), 16 + 24 + 7 + 2);
    // Types I to III: three groups of the family 2, five of 2/m, per monoclinic key.
    EXPECT_EQ(monoclinic, 2 * 3 + 14 * 5);
    EXPECT_GT(others, 4 * 31);
}

namespace {

// The setting's operations and a point carried onto the basis whose vectors are the columns of Q (in the
// setting's coordinates): x_new = Q^-1 x.
std::vector<Symmetry_operator> onBasis(const std::vector<Symmetry_operator>& ops, const Eigen::Matrix3d& Q)
{
    const Eigen::Matrix3d Qi = Q.inverse();
    std::vector<Symmetry_operator> out;
    for (const Symmetry_operator& o : ops) {
        Eigen::Vector3d t = Qi * o.translation;
        t -= t.array().floor().matrix();
        out.emplace_back(Eigen::Matrix3d((Qi * o.rotation * Q).array().round().matrix()), t, 1);
    }
    return out;
}

// The Tables' primitive basis (columns) of the setting's centring (for C a' = (a - b)/2, b' = (a + b)/2,
// c' = c); the identity for P.
Eigen::Matrix3d primitiveBasis(QChar centring)
{
    Eigen::Matrix3d Q = Eigen::Matrix3d::Identity();
    switch (centring.toLatin1()) {
    case 'C': Q << 0.5, 0.5, 0, -0.5, 0.5, 0, 0, 0, 1; break;
    case 'A': Q << 1, 0, 0, 0, 0.5, 0.5, 0, -0.5, 0.5; break;
    case 'B': Q << 0.5, 0, 0.5, 0, 1, 0, -0.5, 0, 0.5; break;
    case 'I': Q << -0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0.5, 0.5, -0.5; break;
    case 'F': Q << 0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0; break;
    default: break;
    }
    return Q;
}

} // namespace

// Every orthorhombic setting of the International Tables (each group's six axis orders, both origin choices)
// in a cell of each of the six orders of its edge lengths, given by its operations on its own axes, on three
// sheared bases and on its centring's primitive basis: each Wyckoff position's point has the letter of the
// setting's own table (spglib's per-setting data, wyckoff_settings.txt), the conventional cell the basis was
// made from being the setting's. Positions that the normaliser exchanges (Fddd's 8a and 8b, 16c and 16d;
// Fmmm's 8d, 8e, 8f; Pmmn's 2a and 2b) are named as in that cell, whichever edge is the longest.
TEST(WyckoffMatch, OrthorhombicSettingsInEveryOrderOfTheirEdgesNameEachPositionByTheSettingsLetter)
{
    std::vector<Eigen::Matrix3d> shears(3);
    shears[0] << 1, 1, 0, 0, 1, 0, 0, 0, 1;
    shears[1] << 1, 0, 1, 0, 1, -1, 0, 0, 1;
    shears[2] << 1, 0, 0, 0, 1, 0, 1, 1, 1;
    const double lengths[3] = {4.9, 6.1, 7.3};
    int settingsSeen = 0, sites = 0;
    for (const SettingRows& s : settings()) {
        if (wyckoff::systemOfOperations(s.ops) != QLatin1String("orthorhombic")) continue;
        ++settingsSeen;
        SCOPED_TRACE(s.name.toStdString());
        std::vector<Eigen::Matrix3d> bases = shears;
        bases.insert(bases.begin(), Eigen::Matrix3d::Identity());
        if (s.name[0] != QLatin1Char('P')) bases.push_back(primitiveBasis(s.name[0]));
        std::array<int, 3> order = {0, 1, 2};
        do {
            const Eigen::Matrix3d cell =
                Eigen::Vector3d(lengths[order[0]], lengths[order[1]], lengths[order[2]]).asDiagonal();
            for (const Eigen::Matrix3d& Q : bases) {
                const Eigen::Matrix<double, 1, 9> columns = Eigen::Map<const Eigen::Matrix<double, 1, 9>>(Q.data());
                SCOPED_TRACE(::testing::Message() << "edges " << cell.diagonal().transpose() << ", basis " << columns);
                const wyckoff::ListedMatcher listed(cell * Q, onBasis(s.ops, Q), table());
                for (const auto& [symbol, point] : s.points) {
                    Eigen::Vector3d x = Q.inverse() * point;
                    x -= x.array().floor().matrix();
                    EXPECT_EQ(listed.symbol(x).toStdString(), symbol.toStdString()) << point.transpose();
                    ++sites;
                }
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    EXPECT_EQ(settingsSeen, 241);
    EXPECT_GT(sites, 40000);
}

// Groups of every crystal family given by their operations on random bases of random cells (oblique
// triclinic and monoclinic metrics, every centring, supercells of two cells), each basis made by a random
// integer matrix with entries from -2 to 2 (data/make_listed_wide_changes.py, spglib): the group is found and
// each site has the symbol spglib gives it on that basis, or, on a position the group's normaliser exchanges
// with others (whose letter a random basis leaves open: no cell of it is the person's), one of theirs; a
// rhombohedral group may be named on rhombohedral axes, a third of the multiplicity. The monoclinic groups
// come again in flat cells (beta 135 to 170 degrees), most of which no change with entries -1..1 carries the
// Niggli-reduced basis onto (the generator writes it per row): the search then meets another cell choice of
// the group within -1..1, as spglib's reduction does.
TEST(WyckoffMatch, ListedGroupsOnRandomBasesWithEntriesOfTwoTakeTheSymbolsSpglibGives)
{
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/listed_wide_changes.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int rows = 0, sites = 0;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList part = line.split(QLatin1Char('|'));
        ASSERT_EQ(part.size(), 6) << line.left(80).toStdString();
        SCOPED_TRACE((part[0] + QLatin1Char('|') + part[2]).toStdString());
        const wyckoff::ListedMatcher matcher(latticeOf(numbersOf(part[2])), operationsOf(part[1].trimmed()), table());
        const QString key = matcher.setting().key;
        const bool rhombohedralAxes = key.endsWith(QLatin1String("_RH1"));
        // The group's type, in whichever setting of it the table names (P112 for P2 with the axes turned).
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(wyckoff::spaceGroupRecord(table(), key, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())
                      .bnsNumberParts[0],
                  part[3].trimmed().toInt())
            << key.toStdString();
        for (const QString& site : part[5].split(QLatin1Char(','))) {
            const QStringList pair = site.split(QLatin1Char('='));
            ASSERT_EQ(pair.size(), 2) << site.toStdString();
            const std::vector<double> x = numbersOf(pair[0]);
            QStringList allowed = pair[1].trimmed().replace(QLatin1Char('@'), QChar(0x03B1)).split(QLatin1Char('/'));
            if (rhombohedralAxes)
                for (QString& s : allowed) {
                    const int digits = int(std::find_if(s.begin(), s.end(), [](QChar c) { return !c.isDigit(); }) - s.begin());
                    s = QString::number(s.left(digits).toInt() / 3) + s.mid(digits);
                }
            const QString symbol = matcher.symbol(Eigen::Vector3d(x[0], x[1], x[2]));
            EXPECT_TRUE(allowed.contains(symbol)) << symbol.toStdString() << " where " << pair[1].toStdString()
                                                  << " at " << pair[0].toStdString();
            ++sites;
        }
        ++rows;
    }
    EXPECT_GT(rows, 450);
    EXPECT_GT(sites, 3500);
}
