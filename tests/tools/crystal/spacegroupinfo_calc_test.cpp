// The space-group tables' computations: the operation counts of the 230 groups against the order of their
// crystal class times their centring, the Wyckoff multiplicities against the orbits the operations make,
// the listing's centring blocks, the reading of typed labels and the transfer into a phase and back.
#include "tools/crystal/spacegroupinfo_calc.h"

#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "tests/fixture_path.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace sginfo;

namespace {

// The order of the point group of space group n (the crystal classes by number ranges of the tables).
int pointGroupOrder(int n)
{
    struct Range { int last, order; };
    static const Range ranges[] = {{1, 1},    {2, 2},    {5, 2},    {9, 2},    {15, 4},   {24, 4},  {46, 4},
                                   {74, 8},   {80, 4},   {82, 4},   {88, 8},   {98, 8},   {110, 8}, {122, 8},
                                   {142, 16}, {146, 3},  {148, 6},  {155, 6},  {161, 6},  {167, 12}, {173, 6},
                                   {174, 6},  {176, 12}, {182, 12}, {186, 12}, {190, 12}, {194, 24}, {199, 12},
                                   {206, 24}, {214, 24}, {220, 24}, {230, 48}};
    for (const Range& r : ranges)
        if (n <= r.last) return r.order;
    return 0;
}

// Lattice points per conventional cell a symbol's first letter gives.
int centring(const QString& key)
{
    switch (key.front().toLatin1()) {
    case 'A': case 'B': case 'C': case 'I': return 2;
    case 'F': return 4;
    case 'R': return key.endsWith("RH1") ? 1 : 3;
    default: return 1;
    }
}

// The distinct images of p under the operations, modulo lattice translations.
std::size_t orbitSize(const std::vector<Symmetry_operator>& ops, const Eigen::Vector3d& p)
{
    std::vector<Eigen::Vector3d> seen;
    for (const Symmetry_operator& op : ops) {
        Eigen::Vector3d q = op.rotation * p + op.translation;
        for (int i = 0; i < 3; ++i)
            q[i] -= std::floor(q[i] + 1e-9);
        const bool known = std::any_of(seen.begin(), seen.end(), [&](const Eigen::Vector3d& s) {
            Eigen::Vector3d d = s - q;
            for (int i = 0; i < 3; ++i)
                d[i] -= std::round(d[i]);
            return d.norm() < 1e-6;
        });
        if (!known) seen.push_back(q);
    }
    return seen.size();
}

// A coordinate triplet of a Wyckoff position ("x,1/4,-z+1/2") at a generic point.
Eigen::Vector3d evaluate(const QString& triplet, double x, double y, double z)
{
    Eigen::Vector3d out;
    const QStringList parts = triplet.split(',');
    for (int i = 0; i < 3; ++i) {
        QString t = parts.value(i).trimmed();
        double v = 0;
        QRegularExpression term(QStringLiteral("([+-]?)(\\d*(?:/\\d+)?)([xyz]?)"));
        auto it = term.globalMatch(t);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedLength() == 0) continue;
            const double sign = m.captured(1) == "-" ? -1 : 1;
            QString num = m.captured(2);
            double factor = 1;
            if (!num.isEmpty()) {
                const QStringList f = num.split('/');
                factor = f[0].toDouble() / (f.size() > 1 ? f[1].toDouble() : 1.0);
            }
            const QString var = m.captured(3);
            v += sign * factor * (var == "x" ? x : var == "y" ? y : var == "z" ? z : 1.0);
        }
        out[i] = v;
    }
    return out;
}

} // namespace

TEST(SpaceGroupInfo, OperationCountsOfAllGroupsAreClassOrderTimesCentring)
{
    for (int n = 1; n <= 230; ++n) {
        const Label l = readLabel(SpaceGroupSymbols::getSpgByNumber(n));
        QStringList keys = {l.key};
        for (int c = 0; c < l.choices.size(); ++c)
            keys << keyForChoice(l.shown, l.choices, c);
        for (const QString& key : keys) {
            SCOPED_TRACE(key.toStdString());
            SpaceGroupSymbols g;
            ASSERT_FALSE(g.getGenerators(key).isEmpty());
            const int expected = pointGroupOrder(n) * centring(key);
            EXPECT_EQ(int(g.operators.size()), expected);
            const Listing list = listing(key, g.operators, QString());
            EXPECT_EQ(int(list.blocks.size()), centring(key));
            for (const Block& b : list.blocks) {
                EXPECT_EQ(int(b.lines.size()), expected / centring(key));
                EXPECT_EQ(b.lines.front().number, 1);
            }
        }
    }
    SpaceGroupSymbols fd;
    fd.getGenerators("Fd-3m_OC2");
    EXPECT_EQ(fd.operators.size(), 192u);
}

TEST(SpaceGroupInfo, WyckoffMultiplicitiesAreTheOrbitsOfTheOperations)
{
    MagneticSpaceGroups tables;
    const Symmetry_operator identity;
    for (int n = 1; n <= 230; ++n) {
        const Label l = readLabel(SpaceGroupSymbols::getSpgByNumber(n));
        SCOPED_TRACE(l.key.toStdString());
        SpaceGroupSymbols g;
        g.getGenerators(l.key);
        const std::vector<WyckoffRow> rows = wyckoffRows(tables, l.key, identity);
        ASSERT_FALSE(rows.empty());
        // The general position comes first and has one point per operation.
        EXPECT_EQ(rows.front().multiplicity, int(g.operators.size()));
        for (const WyckoffRow& w : rows) {
            ASSERT_FALSE(w.triplets.isEmpty());
            EXPECT_EQ(int(g.operators.size()) % w.multiplicity, 0) << w.letter.toStdString();
            const Eigen::Vector3d p = evaluate(w.triplets.front(), 0.1234, 0.2817, 0.3569);
            EXPECT_EQ(int(orbitSize(g.operators, p)), w.multiplicity) << w.letter.toStdString() << " "
                                                                        << w.triplets.front().toStdString();
        }
    }
}

TEST(SpaceGroupInfo, TypedLabels)
{
    struct Case { const char* typed; const char* key; const char* shown; int choices, choice; };
    const Case cases[] = {
        {"62#", "Pnma", "Pnma", 0, -1},
        {"Fd-3m", "Fd-3m_OC2", "Fd-3m", 2, 1},
        {"Fd-3m_OC1", "Fd-3m_OC1", "Fd-3m", 2, 0},
        {"R-3m", "R-3m_RH2", "R-3m", 2, 1},
        {"R -3 m_RH1", "R-3m_RH1", "R-3m", 2, 0},
        {"P 21/c", "P21/c", "P21/c", 0, -1},
        {"abc#", "abc#", "abc#", 0, -1},
        {"999#", "999#", "999#", 0, -1},
    };
    for (const Case& c : cases) {
        const Label l = readLabel(c.typed);
        EXPECT_EQ(l.key, c.key) << c.typed;
        EXPECT_EQ(l.shown, c.shown) << c.typed;
        EXPECT_EQ(l.choices.size(), c.choices) << c.typed;
        EXPECT_EQ(l.choice, c.choice) << c.typed;
    }
    EXPECT_EQ(readLabel("Fd-3m").choices.value(1), "Origin choice 2");
    EXPECT_EQ(readLabel("R-3m").choices.value(0), "Rhombohedral axes");
    EXPECT_EQ(keyForChoice("Fd-3m", readLabel("Fd-3m").choices, 0), "Fd-3m_OC1");
    EXPECT_EQ(listItems("cubic").size(), 36);
    EXPECT_EQ(listItems("cubic").front(), "195: P23");
    EXPECT_EQ(listItems("all").size(), 230);
    EXPECT_EQ(systemRange("anything"), std::make_pair(168, 194));
    EXPECT_EQ(filterSystem("monoclinic_b"), "monoclinic");
    EXPECT_EQ(filterSystem("trigonal_R"), "trigonal");
}

TEST(SpaceGroupInfo, ListingTitlesBlocksAndRotoinversions)
{
    auto listed = [](const QString& key) {
        SpaceGroupSymbols g;
        g.getGenerators(key);
        return listing(key, g.operators, QString());
    };
    const Listing fd = listed("Fd-3m_OC2");
    EXPECT_EQ(fd.title, "192 operators in space group Fd-3m (Origin choice 2):");
    ASSERT_EQ(fd.blocks.size(), 4u);
    EXPECT_EQ(fd.blocks[2].heading, "(1/2 0 1/2)+ set");
    EXPECT_EQ(listed("R-3m_RH1").title, "12 operators in space group R-3m (Rhombohedral axes):");
    EXPECT_EQ(listed("R-3m_RH1").blocks.front().heading, "");
    EXPECT_EQ(listed("R-3m_RH2").blocks[1].heading, "(1/3 2/3 2/3)+ set");
    EXPECT_EQ(listed("Pnma").blocks.size(), 1u);
    // -3+ carries its inversion point and no intrinsic translation.
    bool found = false;
    const Listing pa3 = listed("Pa-3");
    for (const Block::Line& line : pa3.blocks.front().lines)
        if (line.symbol.startsWith("-3+")) {
            found = true;
            EXPECT_TRUE(line.symbol.contains("; ")) << line.symbol.toStdString();
            EXPECT_FALSE(line.symbol.contains("(")) << line.symbol.toStdString();
        }
    EXPECT_TRUE(found);
    SpaceGroupSymbols g;
    g.getGenerators("P21/c");
    EXPECT_EQ(listing("P21/c", g.operators, "(b, a, -c; 0, 0, 0)").title,
              "4 operators in space group P21/c (b, a, -c; 0, 0, 0):");
}

TEST(SpaceGroupInfo, BasisTexts)
{
    bool ok = false;
    const Symmetry_operator s = MagneticSpaceGroups::conversionStringToOperator("(b,a,-c;0,0,0)", &ok);
    ASSERT_TRUE(ok);
    Eigen::Matrix3d R;
    R << 0, 1, 0, 1, 0, 0, 0, 0, -1;
    EXPECT_EQ(s.rotation, R);
    EXPECT_FALSE(isIdentity(s));
    EXPECT_TRUE(isIdentity(Symmetry_operator()));
    EXPECT_EQ(settingText(Symmetry_operator()), "(a, b, c; 0, 0, 0)");
}

// Pm-3m with a site on (x, 0, 0): in P4/mmm the images on the c axis are a site of their own. Transfer
// splits them off; the restore brings back the group, cell, operations and the one site.
TEST(SpaceGroupInfo, TransferThenRestoreGivesThePhaseBack)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.0);
    for (AtomInfo* s : phase->sites)
        delete s;
    phase->sites = {new AtomInfo("X", Eigen::Vector3d(0.2, 0, 0), 0.5, 0.0, 1.0, 0.0)};
    const Snapshot snapshot = snapshotOf(*phase);

    SpaceGroupSymbols target;
    target.getGenerators("P4/mmm");
    Transfer t{"P4/mmm", target.operators, Symmetry_operator(), true, false, false};
    QString why;
    ASSERT_TRUE(transferSpaceGroup(*phase, t, &why)) << why.toStdString();
    EXPECT_EQ(phase->spaceGroup, "P4/mmm");
    EXPECT_EQ(phase->operators.size(), 16u);
    EXPECT_EQ(phase->crystalSystem, "tetragonal");
    ASSERT_EQ(phase->sites.size(), 2u);
    // The split-off site lies on the c axis.
    const Eigen::Vector3d p = phase->sites[1]->position;
    EXPECT_NEAR(std::abs(p[0]) + std::abs(p[1]), 0.0, 1e-9);
    EXPECT_NEAR(std::min(p[2], 1 - p[2]), 0.2, 1e-9);

    restore(*phase, snapshot);
    EXPECT_EQ(phase->spaceGroup, "Pm-3m");
    EXPECT_EQ(phase->operators.size(), 48u);
    EXPECT_EQ(phase->crystalSystem, "cubic");
    ASSERT_EQ(phase->sites.size(), 1u);
    EXPECT_EQ(phase->sites[0]->position, Eigen::Vector3d(0.2, 0, 0));
    EXPECT_EQ(phase->a, 4.0);

    // An unknown symbol or no operations: refused, the phase untouched.
    Transfer bad{"Xyz", target.operators, Symmetry_operator(), false, false, false};
    EXPECT_FALSE(transferSpaceGroup(*phase, bad, &why));
    EXPECT_TRUE(why.contains("Xyz"));
    Transfer empty{"P4/mmm", {}, Symmetry_operator(), false, false, false};
    EXPECT_FALSE(transferSpaceGroup(*phase, empty, &why));
    EXPECT_EQ(phase->spaceGroup, "Pm-3m");

    // Moments given by the basis vectors of a representation analysis: a transfer that splits the sites or
    // moves them into new axes is refused, one that only renames the group in the same axes is not.
    phase->useBasisVectors = phase->useIrrepsBasisVectors = true;
    for (const Transfer& refused :
         {Transfer{"P4/mmm", target.operators, Symmetry_operator(), true, false, false},
          Transfer{"Pm-3m", phase->operators,
                   Symmetry_operator(Eigen::Vector3d(2, 1, 1).asDiagonal(), Eigen::Vector3d::Zero(), 1),
                   false, true, true}}) {
        why.clear();
        EXPECT_FALSE(transferSpaceGroup(*phase, refused, &why));
        EXPECT_TRUE(why.contains("representation analysis")) << why.toStdString();
        EXPECT_EQ(phase->spaceGroup, "Pm-3m");
        EXPECT_EQ(phase->operators.size(), 48u);
        EXPECT_EQ(phase->a, 4.0);
        ASSERT_EQ(phase->sites.size(), 1u);
    }
    const std::vector<Symmetry_operator> own = phase->operators;
    EXPECT_TRUE(transferSpaceGroup(*phase, {"Pm-3m", own, Symmetry_operator(), false, false, false}, &why))
        << why.toStdString();
}

namespace {

MagneticSpaceGroups& tables()
{
    static MagneticSpaceGroups t;
    return t;
}

// The position with that letter in the group, -1 when there is none.
int positionIndex(const MagneticSpaceGroups::MagneticSpaceGroup& g, const QString& letter)
{
    for (int i = 0; i < g.bnsWyckoffPositions.size(); ++i)
        if (g.bnsWyckoffPositions[i].letter == letter) return i;
    return -1;
}

std::unique_ptr<MagMode> oneSitePhase(const Eigen::Vector3d& at)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.0);
    for (AtomInfo* s : phase->sites)
        delete s;
    phase->sites = {new AtomInfo("X", at, 0.5, 0.0, 1.0, 0.0)};
    return phase;
}

} // namespace

TEST(SpaceGroupPreview, FreeCoordinatesAreTheLettersOfTheWyckoffCoordinates)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.0);
    phase->sites[0]->wyckoffCoordinates = "0, 0, 0";
    phase->sites[1]->wyckoffCoordinates = "x, 1/4, -z+1/2";
    phase->sites[1]->wyckoffSymbol = "4c";
    phase->sites[1]->siteLabel = "O1";
    const std::vector<ParameterRow> rows = crystalParameters(*phase);
    ASSERT_EQ(rows.size(), 2u);
    const char* letters[] = {"x", "z"};
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(rows[r].site, 1);
        EXPECT_EQ(rows[r].index, r * 2);
        EXPECT_EQ(rows[r].header, 2); // both rows carry the site's number
        EXPECT_EQ(rows[r].parameter, letters[r]);
        EXPECT_EQ(rows[r].atom, "O1");
        EXPECT_EQ(rows[r].wyckoff, "4c");
        EXPECT_EQ(rows[r].value, 0.5);
    }
}

TEST(SpaceGroupPreview, SitesAreHeldOnTheirWyckoffPositions)
{
    // The positions as the International Tables give them: Pnma 4c x,1/4,z; P4/mmm 4j x,x,0; Im-3m 12e
    // x,0,0 and I4/mmm 8h x,x,0 (with the centring (1/2,1/2,1/2) the site sits on the second copy).
    const struct
    {
        const char *group, *letter, *triplet;
        int member, centring;
        Eigen::Vector3d reference, moved;
        std::vector<std::pair<int, int>> free;
        Eigen::Vector3d expected;
    } cases[] = {
        {"Pnma", "c", "x,1/4,z", 0, 0, {0.1, 0.25, 0.3}, {0.35, 0.27, 0.3}, {{0, 0}, {0, 2}}, {0.35, 0.25, 0.3}},
        {"P4/mmm", "j", "x,x,0", 0, 0, {0.2, 0.2, 0}, {0.1, 0.2, 0.05}, {{0, 0}}, {0.1, 0.1, 0}},
        {"Im-3m", "e", "x,0,0", 0, 1, {0.7, 0.5, 0.5}, {0.8, 0.5, 0.45}, {{0, 0}}, {0.8, 0.5, 0.5}},
        // I4/mmm 8h x,x,0 on its centred copy: y follows x less the centring, not x itself.
        {"I4/mmm", "h", "x,x,0", 0, 1, {0.6, 0.6, 0.5}, {0.7, 0.6, 0.52}, {{0, 0}}, {0.7, 0.7, 0.5}},
    };
    for (const auto& c : cases) {
        const MagneticSpaceGroups::MagneticSpaceGroup g = wyckoffGroup(tables(), c.group, Symmetry_operator());
        const int w = positionIndex(g, c.letter);
        ASSERT_GE(w, 0) << c.group;
        MagneticSpaceGroups::WyckoffPosition wp = g.bnsWyckoffPositions[w];
        wp.makeTriples();
        EXPECT_EQ(wp.coordinateTriples.value(c.member).remove(' '), c.triplet) << c.group;

        std::unique_ptr<MagMode> phase = oneSitePhase(c.moved);
        SpaceGroupSymbols sg;
        sg.getGenerators(c.group);
        phase->operators = sg.operators;
        phase->spaceGroup = c.group;
        phase->setCenteringLabel();
        ASSERT_EQ(phase->centringLetter, QString(QLatin1Char(c.group[0])));
        AtomInfo reference = *phase->sites[0];
        reference.position = c.reference;
        reference.wyckoffIndex = w;
        reference.wyckoffOrbitIndex = c.member;
        reference.wyckoffCentringIndex = c.centring;
        projectSites(*phase, {reference}, g, c.free);
        EXPECT_LT((phase->sites[0]->position - c.expected).norm(), 1e-9)
            << c.group << ": " << phase->sites[0]->position.transpose();

        // Indices that name nothing in the group, or a member the reference is not on: the site stays.
        for (auto [index, member, at] : {std::make_tuple(g.bnsWyckoffPositions.size(), 0, c.reference),
                                         std::make_tuple(w, 999, c.reference),
                                         std::make_tuple(w, c.member, Eigen::Vector3d(c.reference + Eigen::Vector3d(0.125, 0.125, 0.125)))}) {
            phase->sites[0]->position = c.moved;
            AtomInfo other = reference;
            other.wyckoffIndex = int(index);
            other.wyckoffOrbitIndex = member;
            other.position = at;
            projectSites(*phase, {other}, g, c.free);
            EXPECT_EQ(phase->sites[0]->position, c.moved) << c.group << " " << index << " " << member;
        }
    }
}

TEST(SpaceGroupPreview, CoefficientRowsFollowTheBasisVectorsTheMomentsUse)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.0);
    phase->useMSG = true;
    phase->magneticSites = {1};
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(8, 6); // more vectors than coefficients
    B.row(0) << 1, 0, 0.333, 0, 0, 0;
    B.row(1) << 0, -0.125, 0, 0.5, 0, -0.005;
    phase->msgBasisVectors = {B};
    phase->sites[1]->momentReal = Eigen::Vector3d(1.5, -2, 0.25);
    phase->sites[1]->momentImag = Eigen::Vector3d(0.5, 0, -0.75);
    const std::vector<ParameterRow> rows = magneticParameters(*phase);
    ASSERT_EQ(rows.size(), std::size_t(coefficientCount));
    const double values[] = {1.5, -2, 0.25, 0.5, 0, -0.75};
    for (int u = 0; u < coefficientCount; ++u) {
        EXPECT_EQ(rows[u].site, 1);
        EXPECT_EQ(rows[u].header, 1); // the first magnetic site
        EXPECT_EQ(rows[u].parameter, QStringLiteral("C%1").arg(u + 1));
        EXPECT_EQ(rows[u].value, values[u]);
    }
    EXPECT_EQ(rows[0].tip, "BV1: (1 0 0.33) + i(0 0 0)");
    EXPECT_EQ(rows[1].tip, "BV2: (0 -0.13 0) + i(0.5 0 -0.01)"); // halves away from zero
    AtomInfo site = *phase->sites[1];
    for (int u = 0; u < coefficientCount; ++u) {
        setCoefficient(site, u, 10 + u);
        EXPECT_EQ(coefficient(site, u), 10 + u);
    }
    setCoefficient(site, coefficientCount, 99); // the phase slot is no coefficient
    EXPECT_EQ(site.phase, phase->sites[1]->phase);
    // Without a magnetic group the phase's own basis vectors are the ones.
    phase->useMSG = false;
    EXPECT_TRUE(magneticParameters(*phase).empty());
}

// A transfer starts from the phase as it is: an a and a site moved since the tables' window took its
// snapshot stay, in each of the three transfers.
TEST(SpaceGroupInfo, TransfersKeepEditsMadeSinceTheSnapshot)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.0);
    for (AtomInfo* s : phase->sites)
        delete s;
    phase->sites = {new AtomInfo("X", Eigen::Vector3d(0.2, 0, 0), 0.5, 0.0, 1.0, 0.0)};
    const Snapshot opened = snapshotOf(*phase);
    phase->setCell(4.25, 4.25, 4.25, 90, 90, 90);
    phase->sites[0]->position = Eigen::Vector3d(0.3, 0, 0);
    QString why;

    SpaceGroupSymbols target;
    target.getGenerators("P4/mmm");
    ASSERT_TRUE(transferSpaceGroup(*phase, {"P4/mmm", target.operators, Symmetry_operator(), false, false, false}, &why))
        << why.toStdString();
    EXPECT_EQ(phase->a, 4.25);
    ASSERT_EQ(phase->sites.size(), 1u);
    EXPECT_EQ(phase->sites[0]->position, Eigen::Vector3d(0.3, 0, 0));

    MagneticTransfer m;
    m.group = tables().getMSG("P4/mm'm'", Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ASSERT_TRUE(transferMagneticGroup(*phase, m, &why)) << why.toStdString();
    EXPECT_EQ(phase->a, 4.25);
    EXPECT_EQ(phase->sites[0]->position, Eigen::Vector3d(0.3, 0, 0));

    // Only the explicit reset goes back to the snapshot.
    restore(*phase, opened);
    EXPECT_EQ(phase->a, 4.0);
    EXPECT_EQ(phase->sites[0]->position, Eigen::Vector3d(0.2, 0, 0));
}

// What a restore would overwrite: each change of the phase since a snapshot, named as a person reads it.
TEST(SpaceGroupInfo, DifferencesNameWhatARestoreWouldOverwrite)
{
    struct Case
    {
        const char* what;
        std::function<void(MagMode&)> change;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing", [](MagMode&) {}, {}},
        {"a", [](MagMode& p) { p.setCell(5.0, 4.0, 4.0, 90, 90, 90); }, {"a 4 -> 5"}},
        {"the group", [](MagMode& p) { p.spaceGroup = "P1"; }, {"space group Pm-3m -> P1"}},
        {"a position", [](MagMode& p) { p.sites[1]->position.x() = 0.45; }, {"X position"}},
        {"a moment", [](MagMode& p) { p.sites[0]->momentReal.z() = 2.5; }, {"X moment"}},
        {"a site added",
         [](MagMode& p) {
             p.sites.push_back(new AtomInfo("X", Eigen::Vector3d(0.2, 0, 0), 0.5, 0.0, 1.0, 0.0));
         },
         {"sites 2 -> 3"}},
        {"the propagation vector", [](MagMode& p) { p.propagationVector.x() = 0.5; }, {"propagation vector"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MagMode> phase = csclPhase(4.0);
        ASSERT_EQ(phase->sites.size(), 2u);
        ASSERT_EQ(phase->spaceGroup, "Pm-3m");
        const Snapshot was = snapshotOf(*phase);
        c.change(*phase);
        EXPECT_EQ(differences(was, snapshotOf(*phase)), c.expected) << c.what;
    }
}

TEST(MagneticGroupTab, SystemsListTheirTableRanges)
{
    const struct
    {
        const char* system;
        int first, last;
    } cases[] = {{"all", 1, 1651},        {"triclinic", 1, 7},      {"monoclinic", 8, 98},
                 {"orthorhombic", 99, 660}, {"tetragonal", 661, 1230}, {"trigonal", 1231, 1338},
                 {"hexagonal", 1339, 1502}, {"cubic", 1503, 1651},    {"other", 661, 1230}};
    for (const auto& c : cases) {
        const QStringList items = magneticListItems(tables(), c.system);
        ASSERT_EQ(items.size(), c.last - c.first + 1) << c.system;
        const QStringList first = tables().labelsByIndex.value(c.first);
        EXPECT_EQ(items.front(), first.value(0) + ": " + first.value(1)) << c.system;
    }
    // The ranges hold the groups of their system: the first and last of each.
    EXPECT_TRUE(magneticListItems(tables(), "trigonal").front().startsWith("143."));
    EXPECT_TRUE(magneticListItems(tables(), "trigonal").back().startsWith("167."));
    EXPECT_TRUE(magneticListItems(tables(), "cubic").front().startsWith("195."));
    EXPECT_TRUE(magneticListItems(tables(), "cubic").back().startsWith("230."));
}

TEST(MagneticGroupTab, ListingMarksTimeReversalAndWritesGreyGroupsTwice)
{
    using Group = MagneticSpaceGroups::MagneticSpaceGroup;
    auto group = [](const char* s) { return tables().getMSG(s, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()); };

    // Pn'ma': 8 operations, half of them with time reversal (n, m' ... the primed half of mmm).
    const Group pnma = group("Pn'ma'");
    ASSERT_EQ(pnma.bnsOperators.size(), 8);
    const Listing l = magneticListing(pnma, QString());
    EXPECT_EQ(l.title, "8 operators in space group Pn'ma':");
    ASSERT_EQ(l.blocks.size(), 1u);
    EXPECT_TRUE(l.blocks[0].heading.isEmpty());
    int primed = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const Block::Line& line = l.blocks[0].lines[i];
        EXPECT_EQ(line.number, int(i) + 1);
        const Symmetry_operator& op = pnma.bnsOperators[int(i)];
        EXPECT_EQ(line.triplet.endsWith(op.timeReversal == -1 ? "-1" : "+1"), true) << line.triplet.toStdString();
        EXPECT_EQ(line.symbol.startsWith(op.symbol + "'"), op.timeReversal == -1) << line.symbol.toStdString();
        primed += op.timeReversal == -1;
    }
    EXPECT_EQ(primed, 4);
    EXPECT_EQ(magneticListing(pnma, "(b,a,-c;0,0,0)").title, "8 operators in space group Pn'ma' (b,a,-c;0,0,0):");

    // A grey C-centred group: both centring blocks, then both again primed, numbering restarting in each.
    const Group grey = group("Cmcm1'");
    ASSERT_TRUE(isGrey(grey));
    EXPECT_FALSE(isGrey(pnma));
    const int n = int(grey.bnsOperators.size());
    ASSERT_EQ(n, 16);
    const Listing g = magneticListing(grey, QString());
    ASSERT_EQ(g.blocks.size(), 4u);
    const char* headings[] = {"(0 0 0)+ set", "(1/2 1/2 0)+ set", "(0 0 0)'+ set", "(1/2 1/2 0)'+ set"};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(g.blocks[b].heading, headings[b]);
        ASSERT_EQ(g.blocks[b].lines.size(), 8u);
        EXPECT_EQ(g.blocks[b].lines.front().number, 1);
        for (const Block::Line& line : g.blocks[b].lines)
            EXPECT_TRUE(line.triplet.endsWith(b < 2 ? "+1" : "-1")) << line.triplet.toStdString();
    }
    // An R group in hexagonal axes: blocks at n/3 and 2n/3, in that order.
    const Listing r = magneticListing(group("R-3m"), QString());
    ASSERT_EQ(r.blocks.size(), 3u);
    EXPECT_EQ(r.blocks[1].heading, "(1/3 2/3 2/3)+ set");
    EXPECT_EQ(r.blocks[2].heading, "(2/3 1/3 1/3)+ set");
}

TEST(MagneticGroupTab, WyckoffRowsCarryTheMomentConstraints)
{
    // Pnma's positions 4a, 4b, 4c, 8d in any colouring; on the mirror of Pn'ma' (4c) the moment is
    // restricted, in the general position it is free.
    const auto rows = magneticWyckoffRows(
        tables().getMSG("Pn'ma'", Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    std::multiset<int> m;
    for (const WyckoffRow& r : rows) {
        m.insert(r.multiplicity);
        EXPECT_EQ(r.triplets.size(), r.multiplicity) << r.letter.toStdString();
        for (const QString& t : r.triplets)
            EXPECT_TRUE(t.contains('[') && t.contains(']')) << t.toStdString();
    }
    EXPECT_EQ(m, (std::multiset<int>{4, 4, 4, 8}));
}

TEST(MagneticGroupTab, TransferDescribesThePhaseByTheGroupAndRestores)
{
    std::unique_ptr<MagMode> phase = oneSitePhase(Eigen::Vector3d(0.2, 0, 0));
    phase->propagationVector = Eigen::Vector3d(0.5, 0, 0);
    const Snapshot snapshot = snapshotOf(*phase);
    MagneticTransfer t;
    t.group = tables().getMSG("P4/mm'm'", Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ASSERT_FALSE(t.group.bnsSymbol.isEmpty());
    t.parentLabel = "Pm-3m";
    t.parentNumber = 221;
    t.parentSetting = "(a, b, c; 0, 0, 0)";
    t.splitSites = true;
    QString why;
    ASSERT_TRUE(transferMagneticGroup(*phase, t, &why)) << why.toStdString();
    EXPECT_TRUE(phase->useMSG);
    EXPECT_FALSE(phase->useMSSG);
    EXPECT_TRUE(phase->useBasisVectors);
    EXPECT_EQ(phase->spaceGroup, "P4/mm'm'");
    EXPECT_EQ(phase->crystalSystem, "tetragonal");
    EXPECT_EQ(phase->magneticSpaceGroup.spaceGroupLabel, "Pm-3m");
    EXPECT_EQ(phase->magneticSpaceGroup.spaceGroupNumber, 221);
    EXPECT_EQ(phase->magneticSpaceGroup.propagationVector, Eigen::Vector3d(0.5, 0, 0)); // the parent's, kept
    EXPECT_EQ(phase->propagationVector, Eigen::Vector3d::Zero());
    EXPECT_FALSE(phase->inBrillouinZone); // +k = -k at k = 0: the moments are not halved
    // 6 images of (0.2,0,0) in the cube, 4 of them on the tetragonal group's x,0,0 orbit and 2 on 0,0,z.
    ASSERT_EQ(phase->sites.size(), 2u);
    const Eigen::Vector3d p = phase->sites[1]->position;
    EXPECT_NEAR(std::abs(p[0]) + std::abs(p[1]), 0.0, 1e-9);

    // Split off unticked: no site is split.
    restore(*phase, snapshot);
    t.splitSites = false;
    ASSERT_TRUE(transferMagneticGroup(*phase, t, &why));
    EXPECT_EQ(phase->sites.size(), 1u);

    restore(*phase, snapshot);
    EXPECT_FALSE(phase->useMSG);
    EXPECT_EQ(phase->spaceGroup, "Pm-3m");
    EXPECT_EQ(phase->propagationVector, Eigen::Vector3d(0.5, 0, 0));

    MagneticTransfer empty;
    EXPECT_FALSE(transferMagneticGroup(*phase, empty, &why));
    EXPECT_EQ(phase->spaceGroup, "Pm-3m");
}

namespace {

// The test suite's small superspace table, its basic groups from the built-in magnetic table.
MagneticSuperSpaceGroups& superSpaceTable()
{
    static MagneticSuperSpaceGroups t(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    t.magneticSpaceGroups = &tables();
    return t;
}

MagneticSuperSpaceGroups::MagneticSuperSpaceGroup superSpaceGroup(const QString& symbol)
{
    return superSpaceTable().getMSSG(symbol, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
}

} // namespace

TEST(SuperSpaceGroupTab, SystemsListTheGroupsOfTheirParents)
{
    ASSERT_EQ(superSpaceTable().groupsByIndex.size(), 9);
    const struct
    {
        const char* system;
        QStringList symbols;
    } cases[] = {
        {"all", {"P1.1(a,b,g)0", "P1.1'(a,b,g)00", "P1.1'(a,b,g)0s", "P-1.1(a,b,g)0", "Pm.1(a,b,0)0",
                 "Cmm2.1(0,0,g)000", "P4_1.1(0,0,g)0", "P6.1(0,0,g)0", "P6_1.1(0,0,g)0"}},
        {"triclinic", {"P1.1(a,b,g)0", "P1.1'(a,b,g)00", "P1.1'(a,b,g)0s", "P-1.1(a,b,g)0"}},
        {"monoclinic", {"Pm.1(a,b,0)0"}},
        {"orthorhombic", {"Cmm2.1(0,0,g)000"}},
        {"tetragonal", {"P4_1.1(0,0,g)0"}},
        {"trigonal", {}},
        {"hexagonal", {"P6.1(0,0,g)0", "P6_1.1(0,0,g)0"}},
    };
    for (const auto& c : cases) {
        QStringList symbols;
        for (const QString& item : superSpaceListItems(superSpaceTable(), c.system))
            symbols << item.section(QStringLiteral(": "), 1);
        EXPECT_EQ(symbols, c.symbols) << c.system;
    }
    EXPECT_EQ(superSpaceListItems(superSpaceTable(), "monoclinic"), QStringList{"6.1.2.1.m18.1: Pm.1(a,b,0)0"});
}

TEST(SuperSpaceGroupTab, ListingNamesTheBasicGroupAndItsSetting)
{
    const Symmetry_operator identity(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup p1 = superSpaceGroup("P1.1(a,b,g)0");
    ASSERT_EQ(p1.basicGroup.bnsSymbol, "P1");
    Listing l = superSpaceListing(p1, identity, "(a,b,c,t;0,0,0,0)");
    EXPECT_EQ(l.title, "1 operators in space group P1.1(a,b,g)0  [basic MSG: P1]:");

    // A shift along the fourth coordinate only: the superspace setting is named, the basic one is not.
    bool ok = false;
    const Symmetry_operator internal = MagneticSpaceGroups::conversionStringToOperator("(a,b,c,t;0,0,0,1/2)", &ok);
    ASSERT_TRUE(ok && internal.superspace);
    EXPECT_FALSE(isSuperSpaceIdentity(internal));
    EXPECT_TRUE(isIdentity(basicSetting(internal, p1)));
    l = superSpaceListing(p1, internal, "(a,b,c,t;0,0,0,1/2)");
    EXPECT_EQ(l.title, "1 operators in space group P1.1(a,b,g)0 (a,b,c,t;0,0,0,1/2)  [basic MSG: P1]:");
    // A shift in space also moves the basic group, named by its basis text (the inverse of the change of
    // coordinates given), as the magnetic tab names it.
    const Symmetry_operator shifted = MagneticSpaceGroups::conversionStringToOperator("(a,b,c,t;1/2,0,0,0)", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(basicSetting(shifted, p1).translation, Eigen::Vector3d(0.5, 0, 0));
    l = superSpaceListing(p1, shifted, "(a,b,c,t;1/2,0,0,0)");
    EXPECT_TRUE(l.title.endsWith("[basic MSG: P1 (a, b, c; -1/2, 0, 0)]:")) << l.title.toStdString();

    // This table's P-1.1 has its basic group's coordinates shifted by (3/4, 1/4, 3/4) (basis text
    // (a, b, c; -3/4, -1/4, -3/4)), where the inversion
    // -x+2o = -x+1/2 (mod 1) puts its centre at 1/4, 1/4, 1/4; the inversion also takes x4 to -x4.
    const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup g = superSpaceGroup("P-1.1(a,b,g)0");
    ASSERT_EQ(g.basicGroup.bnsSymbol, "P-1");
    l = superSpaceListing(g, identity, QString());
    EXPECT_EQ(l.title, "2 operators in space group P-1.1(a,b,g)0  [basic MSG: P-1 (a, b, c; -3/4, -1/4, -3/4)]:");
    ASSERT_EQ(l.blocks.size(), 1u);
    ASSERT_EQ(l.blocks[0].lines.size(), 2u);
    EXPECT_TRUE(l.blocks[0].lines[1].triplet.startsWith("-x+1/2 -y+1/2 -z+1/2 -" + QString(QChar(0x03C4))))
        << l.blocks[0].lines[1].triplet.toStdString();

    // C centring: the second block is the (1/2 1/2 0)+ set, each block numbered from 1.
    const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup c = superSpaceGroup("Cmm2.1(0,0,g)000");
    ASSERT_FALSE(c.symbol.isEmpty());
    l = superSpaceListing(c, identity, QString());
    ASSERT_EQ(l.blocks.size(), 2u);
    EXPECT_EQ(l.blocks[1].heading, "(1/2 1/2 0)+ set");
    EXPECT_EQ(l.blocks[1].lines.front().number, 1);
    EXPECT_EQ(l.blocks[0].lines.size(), l.blocks[1].lines.size());

    // The Wyckoff part is the basic group's, coordinates without moments.
    const std::vector<WyckoffRow> rows = superSpaceWyckoffRows(g);
    ASSERT_FALSE(rows.empty());
    for (const WyckoffRow& r : rows)
        for (const QString& t : r.triplets)
            EXPECT_FALSE(t.contains('[')) << t.toStdString();
    EXPECT_EQ(rows.front().multiplicity, 2);
}

TEST(SuperSpaceGroupTab, TransferDescribesThePhaseByTheGroupAndKeepsTheModulation)
{
    std::unique_ptr<MagMode> phase = oneSitePhase(Eigen::Vector3d(0.2, 0, 0));
    phase->propagationVector = Eigen::Vector3d(0, 0, 0.3);
    phase->inBrillouinZone = false;
    const Snapshot snapshot = snapshotOf(*phase);
    SuperSpaceTransfer t;
    t.group = superSpaceGroup("P1.1(a,b,g)0");
    bool ok = false;
    t.mssgSetting = MagneticSpaceGroups::conversionStringToOperator("(a,b,c,t;0,0,0,1/2)", &ok);
    t.splitSites = true;
    QString why;
    ASSERT_TRUE(transferSuperSpaceGroup(*phase, t, &why)) << why.toStdString();
    EXPECT_TRUE(phase->useMSSG);
    EXPECT_FALSE(phase->useMSG);
    EXPECT_FALSE(phase->useBasisVectors); // the moments stay components
    EXPECT_EQ(phase->spaceGroup, "P1.1(a,b,g)0");
    EXPECT_EQ(phase->magneticSuperSpaceGroup.label, "1.1.1.1.m1.1");
    EXPECT_EQ(phase->crystalSystem, t.group.basicGroup.system);
    EXPECT_EQ(phase->mssgTransformation.translation4, Eigen::Vector4d(0, 0, 0, 0.5));
    EXPECT_EQ(phase->propagationVector, Eigen::Vector3d(0, 0, 0.3));
    EXPECT_FALSE(phase->inBrillouinZone);
    // P1 keeps no operation of the cube: the site splits into the six images of (0.2,0,0), +-0.2 along
    // each axis.
    ASSERT_EQ(phase->sites.size(), 6u);
    std::set<std::pair<int, int>> images;
    for (const AtomInfo* s : phase->sites) {
        int axis = 0;
        s->position.cwiseAbs().maxCoeff(&axis);
        const double v = s->position[axis] - std::floor(s->position[axis]);
        EXPECT_NEAR(s->position.cwiseAbs().sum() - std::abs(s->position[axis]), 0.0, 1e-9);
        EXPECT_TRUE(std::abs(v - 0.2) < 1e-9 || std::abs(v - 0.8) < 1e-9) << v;
        images.insert({axis, v < 0.5 ? 1 : -1});
    }
    EXPECT_EQ(images.size(), 6u);

    restore(*phase, snapshot);
    EXPECT_FALSE(phase->useMSSG);
    EXPECT_EQ(phase->spaceGroup, "Pm-3m");
    EXPECT_EQ(phase->sites.size(), 1u);

    SuperSpaceTransfer empty;
    empty.group = superSpaceGroup("Xyz");
    EXPECT_FALSE(transferSuperSpaceGroup(*phase, empty, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(phase->spaceGroup, "Pm-3m");
}

namespace {

// Per BNS number from spglib's magnetic database (tests/core/tables/data/make_magnetic_reference.py): the
// number of operations, how many of them are primed, and whether time reversal alone is one of them.
struct ReferenceCount
{
    int operations = 0, primed = 0;
    bool timeReversalAlone = false;
};

std::map<QString, ReferenceCount> referenceCounts()
{
    std::map<QString, ReferenceCount> out;
    QFile file(QStringLiteral(QUORVEX_MAGNETIC_REFERENCE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&file);
    const int rotations = in.readLine().toInt();
    int identity = -1;
    for (int i = 0; i < rotations; ++i)
        if (in.readLine().simplified() == QLatin1String("1 0 0 0 1 0 0 0 1") && identity < 0) identity = i;
    if (identity < 0) return {};
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.size() < 2 || f.size() != f[1].toInt() + 2) return {};
        ReferenceCount c;
        c.operations = f[1].toInt();
        for (int i = 2; i < f.size(); ++i) {
            const QStringList v = f[i].split(',');
            if (v.size() != 5) return {};
            const bool primed = v[4] == QLatin1String("1");
            c.primed += primed;
            if (primed && v[0].toInt() == identity && v[1] == "0" && v[2] == "0" && v[3] == "0")
                c.timeReversalAlone = true;
        }
        out[f[0]] = c;
    }
    return out;
}

} // namespace

// Every group of the table as the tab lists it, against spglib's operations: the listing holds as many
// operations as the group, as many of them primed, and a group is listed grey exactly when time reversal
// alone is one of its elements (P-1' ends in 1' and is not grey).
TEST(MagneticGroupTab, ListingsOfAllGroupsAgainstAnIndependentSource)
{
    const std::map<QString, ReferenceCount> refs = referenceCounts();
    ASSERT_EQ(refs.size(), 1651u) << "reference file missing or damaged";
    int grey = 0;
    for (const auto& [number, ref] : refs) {
        SCOPED_TRACE(number.toStdString());
        const MagneticSpaceGroups::MagneticSpaceGroup g =
            tables().getMSG(number, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_EQ(g.bnsNumber, number);
        EXPECT_EQ(isGrey(g), ref.timeReversalAlone);
        grey += isGrey(g);
        const Listing l = magneticListing(g, QString());
        int lines = 0, primed = 0;
        for (const Block& b : l.blocks)
            for (const Block::Line& line : b.lines) {
                ++lines;
                primed += line.triplet.endsWith(QLatin1String("-1"));
            }
        EXPECT_EQ(lines, ref.operations);
        EXPECT_EQ(primed, ref.primed);
    }
    EXPECT_EQ(grey, 230); // one grey group per space group
    const MagneticSpaceGroups::MagneticSpaceGroup p1bar =
        tables().getMSG(QStringLiteral("P-1'"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    EXPECT_EQ(p1bar.bnsNumber, "2.6");
    EXPECT_FALSE(isGrey(p1bar));
}
