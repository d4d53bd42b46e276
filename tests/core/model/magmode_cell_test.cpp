#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "magmode_test_helpers.h"
#include "model/hkl.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/magneticspacegroups.h"

using namespace magmode_test;

namespace {
using Gen = std::pair<Eigen::Matrix3d, Eigen::Vector3d>;
const Eigen::Matrix3d I3 = Eigen::Matrix3d::Identity();
const Eigen::Matrix3d inversion = -Eigen::Matrix3d::Identity();
const Eigen::Matrix3d twofoldZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
const Eigen::Matrix3d fourfoldZ = mat(0, -1, 0, 1, 0, 0, 0, 0, 1);

// P4/mmm-like group without translations: 16 operations.
std::vector<Symmetry_operator> p4mmm()
{
    return closeGroup({{fourfoldZ, Eigen::Vector3d::Zero()},
                       {mat(1, 0, 0, 0, -1, 0, 0, 0, -1), Eigen::Vector3d::Zero()},
                       {inversion, Eigen::Vector3d::Zero()}});
}
} // namespace

TEST(MagModeCell, AtomIdentityUsesFractionalDistanceAndExactLabels)
{
    const AtomInfo a("FE", Eigen::Vector3d(0.3, 0.3, 0.3), 1, 0, 1, 0);
    AtomInfo b = a;
    struct Case
    {
        Eigen::Vector3d shift;
        std::string label;
        bool equal;
    };
    const Case cases[] = {
        {{0.9e-5, 0, 0}, "FE", true},
        {{1.0e-5, 0, 0}, "FE", false},
        {{0.9e-5, 0, 0}, "FE3", false},
        {{0, 0, 0}, "Fe", false},
    };
    for (const Case& c : cases) {
        b.position = a.position + c.shift;
        b.label = c.label;
        EXPECT_EQ(atomsAreEqual(a, b, 5, 1), c.equal) << c.shift.transpose() << " " << c.label;
    }
    AtomInfo edge0("O", Eigen::Vector3d::Zero(), 1, 0, 1, 0);
    AtomInfo edge1("O", Eigen::Vector3d(1 - 1e-9, 0, 0), 1, 0, 1, 0);
    EXPECT_FALSE(atomsAreEqual(edge0, edge1, 5, 1));
}

TEST(MagModeCell, SiteOutsideTheCellTakesTheMomentPhase)
{
    MagMode p;
    p.operators = closeGroup({{inversion, Eigen::Vector3d::Zero()}});
    p.propagationVector = Eigen::Vector3d(0.5, 0, 0);
    AtomInfo* site = newAtom("MN", Eigen::Vector3d(1.25, 0, 0));
    site->moment = Eigen::Vector3cd(std::complex<double>(1, 0), 0, std::complex<double>(0, 2));
    p.sites.push_back(site);
    p.rebuildCell = true;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 2u);
    EXPECT_NEAR((p.cellAtoms[0]->position - Eigen::Vector3d(0.25, 0, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((p.cellAtoms[1]->position - Eigen::Vector3d(0.75, 0, 0)).norm(), 0.0, 1e-12);
    for (const AtomInfo* atom : p.cellAtoms) {
        EXPECT_NEAR(std::abs(atom->moment[0] - std::complex<double>(-1, 0)), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(atom->moment[2] - std::complex<double>(0, -2)), 0.0, 1e-12);
    }
    EXPECT_TRUE(multipoleRotation(*p.cellAtoms[0]).isIdentity());
    // The image carries its generating rotation where the form-factor model has a slot for it.
    const Eigen::Matrix3d r1 = multipoleRotation(*p.cellAtoms[1]);
    EXPECT_TRUE(r1.isApprox(inversion) || r1.isIdentity());
    EXPECT_EQ(site->cellAtomEnd, 2);
}

TEST(MagModeCell, OrbitsBookkeepingAndRepeatedSites)
{
    MagMode p;
    p.operators = p4mmm();
    ASSERT_EQ(p.operators.size(), 16u);
    p.sites.push_back(newAtom("FE", Eigen::Vector3d(0, 0, 0)));       // 1a
    p.sites.push_back(newAtom("O", Eigen::Vector3d(0.5, 0, 0)));      // 2f
    p.sites.push_back(newAtom("O", Eigen::Vector3d(0, 0.5, 0)));      // repeats the 2f orbit
    p.sites.push_back(newAtom("FE", Eigen::Vector3d(0.5, 0, 0)));     // same place, other label
    p.sites.push_back(newAtom("CU", Eigen::Vector3d(0.1, 0.2, 0.3))); // general 16u
    p.rebuildCell = true;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 1u + 2u + 2u + 16u);
    EXPECT_EQ(p.sites[0]->cellAtomEnd, 1);
    EXPECT_EQ(p.sites[1]->cellAtomEnd, 3);
    EXPECT_EQ(p.sites[2]->cellAtomEnd, 3);
    EXPECT_EQ(p.sites[3]->cellAtomEnd, 5);
    EXPECT_EQ(p.sites[4]->cellAtomEnd, 21);
    EXPECT_EQ(p.cellAtoms[1]->label, "O");
    EXPECT_EQ(p.cellAtoms[3]->label, "FE");

    const std::vector<AtomInfo> free = gencell2(p.sites, &p);
    ASSERT_EQ(free.size(), p.cellAtoms.size());
    for (size_t i = 0; i < free.size(); ++i)
        EXPECT_EQ(free[i].position, p.cellAtoms[i]->position);
}

// A row of the site table may not have its record yet: it adds no atoms and the others keep their counts.
TEST(MagModeCell, SiteEntryWithoutRecordAddsNothing)
{
    MagMode p;
    p.operators = p4mmm();
    p.sites.push_back(nullptr);
    p.sites.push_back(newAtom("FE", Eigen::Vector3d(0, 0, 0)));
    p.sites.push_back(nullptr);
    p.sites.push_back(newAtom("O", Eigen::Vector3d(0.5, 0, 0)));
    p.rebuildCell = true;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 3u);
    EXPECT_EQ(p.sites[1]->cellAtomEnd, 1);
    EXPECT_EQ(p.sites[3]->cellAtomEnd, 3);
    EXPECT_EQ(gencell2(p.sites, &p).size(), 3u);
}

TEST(MagModeCell, InPlaceUpdateKeepsObjectsAndNeverWritesPastTheList)
{
    MagMode p;
    p.operators = p4mmm();
    p.sites.push_back(newAtom("FE", Eigen::Vector3d(0, 0, 0)));
    p.sites.push_back(newAtom("O", Eigen::Vector3d(0.5, 0, 0)));
    p.rebuildCell = true;
    p.gencell();
    p.rebuildCell = false;
    ASSERT_EQ(p.cellAtoms.size(), 3u);
    const std::vector<AtomInfo*> before = p.cellAtoms;

    p.sites[0]->B = 0.77;
    p.gencell();
    EXPECT_EQ(p.cellAtoms, before);
    EXPECT_EQ(p.cellAtoms[0]->B, 0.77);

    // The structure grows between two rebuilds: the stored list is shorter than the new cell.
    p.sites[1]->position = Eigen::Vector3d(0.2, 0.3, 0.1);
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 17u);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(p.cellAtoms[i], before[i]);
    EXPECT_EQ(p.cellAtoms[16]->label, "O");
    EXPECT_EQ(p.sites[1]->cellAtomEnd, 17);

    // Shrinking in place overwrites the head and leaves the tail as it was.
    delete p.sites.back();
    p.sites.pop_back();
    p.gencell();
    EXPECT_EQ(p.cellAtoms.size(), 17u);
    EXPECT_EQ(p.cellAtoms[1]->label, "O");
}

// The images of a site read its form-factor records instead of holding copies; an edit of the site after the
// cell was made reaches the cell only when it is made again, as with copies.
TEST(MagModeCell, ImagesShareTheirSiteRecordsAndKeepThemAsValues)
{
    MagMode p;
    p.operators = p4mmm();
    AtomInfo* fe = newAtom("FE", Eigen::Vector3d(0.1, 0.2, 0.3));
    fe->j0Coefficients = Eigen::Matrix<double, 1, 7>::Constant(0.25);
    fe->multipoles.edit().expansionType = QStringLiteral("multipole expansion");
    p.sites.push_back(fe);
    p.sites.push_back(newAtom("O", Eigen::Vector3d(0.5, 0, 0)));
    p.rebuildCell = true;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 16u + 2u);
    for (int i = 0; i < fe->cellAtomEnd; ++i) {
        const AtomInfo& a = *p.cellAtoms[std::size_t(i)];
        EXPECT_TRUE(a.j0Coefficients.sharesWith(fe->j0Coefficients)) << i;
        EXPECT_TRUE(a.multipoles.sharesWith(fe->multipoles)) << i;
        EXPECT_TRUE(a.xrayCoefficients.sharesWith(fe->xrayCoefficients)) << i;
    }
    EXPECT_FALSE(p.cellAtoms.back()->multipoles.sharesWith(fe->multipoles));

    fe->j0Coefficients.edit()(0) = 0.5;
    fe->multipoles.edit().expansionType = QStringLiteral("spherical j0");
    for (int i = 0; i < fe->cellAtomEnd; ++i) {
        EXPECT_EQ(p.cellAtoms[std::size_t(i)]->j0Coefficients(0), 0.25) << i;
        EXPECT_EQ(p.cellAtoms[std::size_t(i)]->multipoles->expansionType, "multipole expansion") << i;
    }
    for (const bool rebuild : {false, true}) {
        p.rebuildCell = rebuild;
        p.gencell();
        for (int i = 0; i < fe->cellAtomEnd; ++i) {
            EXPECT_EQ(p.cellAtoms[std::size_t(i)]->j0Coefficients(0), 0.5) << i << rebuild;
            EXPECT_EQ(p.cellAtoms[std::size_t(i)]->multipoles->expansionType, "spherical j0") << i << rebuild;
        }
    }
    // The free-standing cell is the same cell.
    const std::vector<AtomInfo> free = gencell2(p.sites, &p);
    ASSERT_EQ(free.size(), p.cellAtoms.size());
    for (size_t i = 0; i < free.size(); ++i) {
        EXPECT_EQ(free[i].position, p.cellAtoms[i]->position) << i;
        EXPECT_EQ(multipoleRotation(free[i]), multipoleRotation(*p.cellAtoms[i])) << i;
    }
}

TEST(MagModeCell, CentringAbsences)
{
    struct Case
    {
        QString letter;
        QString group;
        Eigen::Vector3i hkl;
        bool absent;
    };
    const Case cases[] = {
        {"R", "R32_RH2", {1, 0, 0}, true},  {"R", "R32_RH2", {1, 0, 1}, false},
        {"R", "R32_RH1", {1, 0, 0}, false}, {"R", "R32_RH1", {1, 0, 1}, false},
        {"R", "R-3c_RH2", {0, 0, 1}, true}, {"R", "R-3c_RH2", {0, 1, 2}, false},
        {"F", "Fm-3m", {1, 1, 1}, false},   {"F", "Fm-3m", {2, 0, 0}, false},
        {"F", "Fm-3m", {1, 1, 0}, true},    {"F", "Fm-3m", {-1, 1, 1}, false},
        {"I", "Im-3m", {-1, 0, 0}, true},   {"I", "Im-3m", {-1, 1, 0}, false},
        {"A", "Amm2", {0, 1, 0}, true},     {"A", "Amm2", {1, 0, 0}, false},
        {"B", "B", {1, 0, 0}, true},        {"B", "B", {0, 1, 0}, false},
        {"C", "Cmcm", {1, 0, 0}, true},     {"C", "Cmcm", {1, -1, 5}, false},
        {"P", "Pnma", {1, 0, 0}, false},    {"r", "R32_RH2", {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        MagMode p;
        p.centringLetter = c.letter;
        p.spaceGroup = c.group;
        // Whether R centres is read from the operations (on rhombohedral axes they hold no centring).
        SpaceGroupSymbols sg;
        if (!sg.getGenerators(c.group).isEmpty()) p.operators = sg.operators;
        EXPECT_EQ(p.isForbiddenDueCentering(c.hkl[0], c.hkl[1], c.hkl[2]), c.absent)
            << c.letter.toStdString() << " " << c.group.toStdString() << " " << c.hkl.transpose();
    }
}

// The nuclear letter of listed operations forbids a magnetic reflection only where its translation also
// carries the moments as a lattice translation does: a row of the operator table that reverses the moment
// at that translation (an anti-translation) or gives it another phase leaves the sum to decide.
TEST(MagModeCell, CentringAbsencesOfAnOperatorTable)
{
    struct Row
    {
        Eigen::Vector3d t;
        double moment; // +1 or -1 times the identity
        double phase;  // turns
    };
    const Eigen::Vector3d body(0.5, 0.5, 0.5), faceA(0, 0.5, 0.5);
    struct Case
    {
        const char* what;
        QString letter;
        std::vector<Row> rows;
        Eigen::Vector3d k;
        bool magneticGroup;
        Eigen::Vector3i hkl;
        bool absent;
    };
    const Case cases[] = {
        {"body centre reversing the moment", "I", {{body, -1, 0}}, {0, 0, 0}, false, {1, 0, 0}, false},
        {"its image a cell away", "I", {{body + Eigen::Vector3d(1, 0, -1), -1, 0}}, {0, 0, 0}, false, {1, 0, 0}, false},
        {"body centre keeping the moment", "I", {{body, 1, 0}}, {0, 0, 0}, false, {1, 0, 0}, true},
        {"no row of the body centre", "I", {}, {0, 0, 0}, false, {1, 0, 0}, true},
        {"allowed by the letter anyway", "I", {{body, -1, 0}}, {0, 0, 0}, false, {1, 1, 0}, false},
        {"the phase of k across the centre", "I", {{body, 1, 0.5}}, {0, 0, 1}, false, {1, 0, 0}, true},
        {"a reversal that is the phase of k", "I", {{body, -1, 0}}, {0, 0, 1}, false, {1, 0, 0}, true},
        {"a phase k does not give", "I", {{body, 1, 0.25}}, {0, 0, 1}, false, {1, 0, 0}, false},
        {"face centre reversing the moment", "A", {{faceA, -1, 0}}, {0, 0, 0}, false, {0, 1, 0}, false},
        {"face centre keeping it", "A", {{faceA, 1, 0}}, {0, 0, 0}, false, {0, 1, 0}, true},
        // A magnetic group's letter is its own lattice's.
        {"letter of a magnetic group", "I", {{body, -1, 0}}, {0, 0, 0}, true, {1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        MagMode p;
        p.spaceGroup = QStringLiteral("4 listed operations");
        p.centringLetter = c.letter;
        p.useMSG = c.magneticGroup;
        p.propagationVector = c.k;
        p.operatorRotations = {I3};
        p.operatorTranslations = {Eigen::Vector3d::Zero()};
        p.operatorMomentMatrices = {I3};
        p.operatorPhases = {0.0};
        for (const Row& r : c.rows) {
            p.operatorRotations.push_back(I3);
            p.operatorTranslations.push_back(r.t);
            p.operatorMomentMatrices.push_back(r.moment * I3);
            p.operatorPhases.push_back(r.phase);
        }
        EXPECT_EQ(p.isForbiddenDueCentering(c.hkl[0], c.hkl[1], c.hkl[2]), c.absent) << c.what;
    }
}

TEST(MagModeCell, GeneralAbsences)
{
    MagMode p;
    EXPECT_TRUE(p.isForbidden(1, 0, 0)); // empty operation list
    p.operators = {Symmetry_operator()};
    for (int h = -2; h <= 2; ++h)
        EXPECT_FALSE(p.isForbidden(h, 1, -1));
    // 2_1 screw along b: (0, k, 0) absent for odd k only.
    p.operators = closeGroup({{mat(-1, 0, 0, 0, 1, 0, 0, 0, -1), Eigen::Vector3d(0, 0.5, 0)}});
    EXPECT_TRUE(p.isForbidden(0, 1, 0));
    EXPECT_FALSE(p.isForbidden(0, 2, 0));
    EXPECT_FALSE(p.isForbidden(1, 1, 0));
    // Body centring through the operations.
    p.operators = closeGroup({{I3, Eigen::Vector3d(0.5, 0.5, 0.5)}});
    EXPECT_TRUE(p.isForbidden(1, 0, 0));
    EXPECT_FALSE(p.isForbidden(1, 1, 0));
}

TEST(MagModeCell, CentringLetterFromSymbolOrTranslations)
{
    MagMode p;
    p.spaceGroup = "Fm-3m";
    p.setCenteringLabel();
    EXPECT_EQ(p.centringLetter, QString("F"));
    p.spaceGroup = "R-3m_RH2";
    p.setCenteringLabel();
    EXPECT_EQ(p.centringLetter, QString("R"));
    p.centringLetter = "P";
    p.spaceGroup = "R-3m_RH1";
    p.setCenteringLabel();
    EXPECT_EQ(p.centringLetter, QString("P")); // left as it was

    // A non-identity setting: the pure translations decide.
    p.sgTransformation = Symmetry_operator(mat(0, 1, 0, 0, 0, 1, 1, 0, 0), Eigen::Vector3d::Zero(), 1);
    struct Case
    {
        std::vector<Eigen::Vector3d> translations;
        QString letter;
    };
    const std::vector<Case> cases = {
        {{{0, 0.5, 0.5}}, "A"},
        {{{0.5, 0, 0.5}}, "B"},
        {{{0.5, 0.5, 0}}, "C"},
        {{{0.5, 0.5, 0.5}}, "I"},
        {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}, "F"},
        {{{2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}}, "R"},
        {{}, "P"},
    };
    for (const Case& c : cases) {
        std::vector<Gen> gens;
        for (const Eigen::Vector3d& t : c.translations)
            gens.push_back({I3, t});
        gens.push_back({twofoldZ, Eigen::Vector3d::Zero()});
        p.operators = closeGroup(gens);
        p.setCenteringLabel();
        EXPECT_EQ(p.centringLetter, c.letter) << c.letter.toStdString();
    }
}

// A group given by its own operations in the standard setting takes its letter from its translations, not
// from the first character of its name ("4 listed operations", or a file's symbol its operations do not
// have in this setting).
TEST(MagModeCell, CentringLetterOfListedOperations)
{
    const auto ops = [](const QStringList& triplets) {
        std::vector<Symmetry_operator> out;
        for (const QString& t : triplets)
            out.emplace_back(t.split(','), QStringLiteral("xyz"));
        return out;
    };
    const struct
    {
        const char* name;
        QStringList triplets;
        const char* letter;
    } cases[] = {
        {"4 listed operations", {"x,y,z", "x,-y,z+1/2", "x+1/2,y+1/2,z+1/2", "x+1/2,-y+1/2,z"}, "I"},
        {"I 1 c 1", {"x,y,z", "x+1/2,y+1/2,z+1/2", "x,-y,z+1/2", "x+1/2,-y+1/2,z"}, "I"},
        // I 1 2/c 1 under the symbol of its C-centred setting: the translations say I.
        {"C2/c", {"x,y,z", "-x,y,-z+1/2", "-x,-y,-z", "x,-y,z+1/2", "x+1/2,y+1/2,z+1/2", "-x+1/2,y+1/2,-z",
                  "-x+1/2,-y+1/2,-z+1/2", "x+1/2,-y+1/2,z"}, "I"},
        // The nuclear part of a magnetic cell doubled along a: one face centring beside the doubling.
        {"16 listed operations", {"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z", "x+1/2,y+1/2,z+1/2", "-x,-y,-z"}, "A"},
        {"3 listed operations", {"x,y,z", "x+1/3,y+2/3,z+2/3", "x+2/3,y+1/3,z+1/3"}, "R"},
        {"2 listed operations", {"x,y,z", "-x,-y,-z"}, "P"},
    };
    for (const auto& c : cases) {
        MagMode p;
        p.spaceGroup = QLatin1String(c.name);
        p.operators = ops(c.triplets);
        p.centringLetter = QStringLiteral("?");
        ASSERT_TRUE(p.holdsListedOperations()) << c.name;
        p.setCenteringLabel();
        EXPECT_EQ(p.centringLetter, QLatin1String(c.letter)) << c.name;
    }
}

TEST(MagModeCell, EquivalentPositions)
{
    MagMode p;
    p.operators = closeGroup({{twofoldZ, Eigen::Vector3d::Zero()}, {inversion, Eigen::Vector3d::Zero()}});
    const Eigen::MatrixXd rows = p.getEquivalentAtoms(Eigen::Vector3d(1.1, 0.2, 0.3));
    ASSERT_EQ(rows.rows(), 5); // the given position, then the four images in the cell
    EXPECT_NEAR((rows.row(0) - Eigen::RowVector3d(1.1, 0.2, 0.3)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((rows.row(1) - Eigen::RowVector3d(0.1, 0.2, 0.3)).norm(), 0.0, 1e-12);
    EXPECT_TRUE(p.equivalentAtoms(Eigen::Vector3d(0.9, 0.8, 0.3), Eigen::Vector3d(0.1, 0.2, 0.3)));
    EXPECT_TRUE(p.equivalentAtoms(Eigen::Vector3d(0.9, 0.8, 0.7), Eigen::Vector3d(0.1, 0.2, 0.3)));
    EXPECT_FALSE(p.equivalentAtoms(Eigen::Vector3d(0.9, 0.2, 0.3), Eigen::Vector3d(0.1, 0.2, 0.3)));

    MagMode empty;
    EXPECT_EQ(empty.getEquivalentAtoms(Eigen::Vector3d(0.1, 0.2, 0.3)).rows(), 1);
}

namespace {

// The extinction rule in exact integers: rotations rounded, translations in 24ths. h is absent when an
// operation (or a lattice centring, an operation without rotation) maps it onto itself with a phase h.t
// that is no whole number.
bool absentByRule(const std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>>& ops, int h, int k, int l)
{
    const long v[3] = {h, k, l};
    for (const auto& op : ops) {
        bool fixed = true;
        for (int j = 0; j < 3 && fixed; ++j) {
            long s = 0;
            for (int i = 0; i < 3; ++i)
                s += std::lround(op.first(i, j)) * v[i];
            fixed = s == v[j];
        }
        long phase = 0;
        for (int i = 0; i < 3; ++i)
            phase += std::lround(op.second[i] * 24.0) * v[i];
        if (fixed && phase % 24 != 0) return true;
    }
    return false;
}

std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> pairsOf(const std::vector<Symmetry_operator>& ops)
{
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> out;
    for (const Symmetry_operator& op : ops)
        out.emplace_back(op.rotation, op.translation);
    return out;
}

} // namespace

// Accidental zeros of a phase sum are no absences: 2 cos(25.5 pi) = 0 for (4 -6 16) in P-1 at the old probe
// point. Groups closed here from their generators, out to index 16, against the rule.
TEST(MagModeCell, AbsencesFollowTheOperations)
{
    const Eigen::Matrix3d twofoldY = mat(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    struct Case
    {
        const char* name;
        std::vector<Gen> generators;
    };
    const Case cases[] = {
        {"P-1", {{inversion, Eigen::Vector3d::Zero()}}},
        {"P2_1/c", {{twofoldY, Eigen::Vector3d(0, 0.5, 0.5)}, {inversion, Eigen::Vector3d::Zero()}}},
        {"I4_1/a",
         {{fourfoldZ, Eigen::Vector3d(0, 0.5, 0.25)},
          {inversion, Eigen::Vector3d::Zero()},
          {I3, Eigen::Vector3d(0.5, 0.5, 0.5)}}},
        {"P6_1", {{mat(1, -1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d(0, 0, 1.0 / 6.0)}}},
        {"Fdd2",
         {{twofoldZ, Eigen::Vector3d::Zero()},
          {mat(-1, 0, 0, 0, 1, 0, 0, 0, 1), Eigen::Vector3d(0.25, 0.25, 0.25)},
          {I3, Eigen::Vector3d(0, 0.5, 0.5)},
          {I3, Eigen::Vector3d(0.5, 0, 0.5)}}},
    };
    for (const Case& c : cases) {
        MagMode p;
        p.operators = closeGroup(c.generators);
        const auto ops = pairsOf(p.operators);
        int mismatches = 0;
        for (int h = -16; h <= 16; ++h)
            for (int k = -16; k <= 16; ++k)
                for (int l = -16; l <= 16; ++l)
                    if (p.isForbidden(h, k, l) != absentByRule(ops, h, k, l) && ++mismatches <= 3)
                        ADD_FAILURE() << c.name << ": " << h << " " << k << " " << l;
        EXPECT_EQ(mismatches, 0) << c.name;
    }
    MagMode p1bar;
    p1bar.operators = closeGroup({{inversion, Eigen::Vector3d::Zero()}});
    EXPECT_FALSE(p1bar.isForbidden(4, -6, 16));
}

// Every setting of the space-group table as a phase's operations, against the rule.
TEST(MagModeCell, AbsencesOfEveryTabledGroup)
{
    for (const QByteArray& key : SpaceGroupSymbols::getGroups()) {
        SpaceGroupSymbols g;
        ASSERT_FALSE(g.getGenerators(QString::fromUtf8(key)).isEmpty()) << key.constData();
        MagMode p;
        p.operators.assign(g.operators.begin(), g.operators.end());
        const auto ops = pairsOf(p.operators);
        int mismatches = 0;
        for (int h = -6; h <= 6; ++h)
            for (int k = -6; k <= 6; ++k)
                for (int l = -6; l <= 6; ++l)
                    if (p.isForbidden(h, k, l) != absentByRule(ops, h, k, l) && ++mismatches <= 3)
                        ADD_FAILURE() << key.constData() << ": " << h << " " << k << " " << l;
        EXPECT_EQ(mismatches, 0) << key.constData();
    }
}

// Every magnetic group as a phase holds it (completed by the look-up, centrings among the operations):
// C-centred groups lose h + k odd, and every absence follows the rule.
TEST(MagModeCell, MagneticGroupAbsencesIncludeTheCentrings)
{
    MagneticSpaceGroups table;
    int centred = 0;
    for (int i = 1; i <= 1651; ++i) {
        const QString number = table.groupsByIndex.value(i).bnsNumber;
        MagMode p;
        p.useMSG = true;
        p.magneticSpaceGroup = table.getMSG(number, I3, Eigen::Vector3d::Zero());
        const MagneticSpaceGroups::MagneticSpaceGroup& g = p.magneticSpaceGroup;
        ASSERT_EQ(g.bnsNumber, number);
        const auto ops =
            pairsOf(std::vector<Symmetry_operator>(g.bnsOperators.begin(), g.bnsOperators.end()));
        bool cCentred = false;
        for (Eigen::Index j = 0; j < g.bnsLatticeTranslations.rows(); ++j)
            cCentred =
                cCentred ||
                (g.bnsLatticeTranslations.row(j).transpose() - Eigen::Vector3d(0.5, 0.5, 0)).norm() < 1e-9;
        if (cCentred) {
            ++centred;
            EXPECT_TRUE(p.isForbidden(1, 0, 0)) << number.toStdString();
            EXPECT_TRUE(p.isForbidden(0, 1, 3)) << number.toStdString();
        }
        int mismatches = 0;
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l)
                    if (p.isForbidden(h, k, l) != absentByRule(ops, h, k, l) && ++mismatches <= 3)
                        ADD_FAILURE() << number.toStdString() << ": " << h << " " << k << " " << l;
        EXPECT_EQ(mismatches, 0) << number.toStdString();
    }
    EXPECT_GT(centred, 100);
}

// Every image of an anisotropic site reads the site's one tensor, and the structure-factor readers turn it
// by the image's operation: R B R^T, found here for each image by searching all operations, in a
// monoclinic group with a screw axis and glide and in m-3m with the F centring. Images of two sites made
// by one operation share one generating-rotation record.
TEST(MagModeCell, ImagesReadTheSiteTensorTurnedByTheirOperation)
{
    const Eigen::Matrix3d threefold = mat(0, 0, 1, 1, 0, 0, 0, 1, 0);
    std::vector<Gen> cubic = {{fourfoldZ, Eigen::Vector3d::Zero()},
                              {threefold, Eigen::Vector3d::Zero()},
                              {inversion, Eigen::Vector3d::Zero()}};
    for (const Eigen::Vector3d& t : {Eigen::Vector3d(0, 0.5, 0.5), Eigen::Vector3d(0.5, 0, 0.5)})
        cubic.push_back({I3, t});
    struct Case
    {
        const char* name;
        std::vector<Gen> generators;
        std::size_t images;
    };
    const Case cases[] = {
        {"P2_1/c",
         {{mat(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0.5, 0.5}}, {inversion, Eigen::Vector3d::Zero()}},
         4},
        {"Fm-3m", cubic, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MagMode p;
        p.operators = closeGroup(c.generators);
        ASSERT_EQ(p.operators.size(), c.images);
        setCell(p, 8.1, 8.1, 8.1, 90, 90, 90);
        Eigen::Matrix3d B;
        B << 0.011, 0.002, -0.003, 0.002, 0.017, 0.004, -0.003, 0.004, 0.023;
        for (const Eigen::Vector3d& r :
             {Eigen::Vector3d(0.113, 0.207, 0.331), Eigen::Vector3d(0.389, 0.061, 0.157)}) {
            AtomInfo* site = newAtom("FE", r);
            site->aniso = true;
            site->Baniso = B;
            B = (B * 1.5).eval();
            p.sites.push_back(site);
        }
        p.rebuildCell = true;
        p.gencell();
        ASSERT_EQ(p.cellAtoms.size(), 2 * c.images);
        std::size_t i = 0;
        for (const AtomInfo* site : p.sites) {
            for (; i < std::size_t(site->cellAtomEnd); ++i) {
                const AtomInfo& atom = *p.cellAtoms[i];
                EXPECT_TRUE(atom.Baniso.sharesWith(site->Baniso)) << i;
                const Eigen::Matrix3d O = hklformula::generatingRotation(p, *site, atom);
                const Eigen::Matrix3d read = O * *atom.Baniso * O.transpose();
                bool found = false;
                for (const Symmetry_operator& op : p.operators) {
                    Eigen::Vector3d d = op.rotation * site->position + op.translation - atom.position;
                    for (int k = 0; k < 3; ++k)
                        d[k] -= std::round(d[k]);
                    if (d.norm() > 1e-9) continue;
                    found = true;
                    const Eigen::Matrix3d expected = op.rotation * *site->Baniso * op.rotation.transpose();
                    EXPECT_LT((read - expected).cwiseAbs().maxCoeff(), 1e-15) << i;
                }
                EXPECT_TRUE(found) << i;
            }
        }
        // The n-th image of each site comes from the n-th operation: the two share its rotation record.
        for (std::size_t n = 1; n < c.images; ++n)
            EXPECT_TRUE(p.cellAtoms[n]->multipoleFrame.sharesWith(p.cellAtoms[c.images + n]->multipoleFrame))
                << n;
    }
}
