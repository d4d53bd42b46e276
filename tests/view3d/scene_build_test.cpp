// Geometry of the structure view's scene builders, against closed forms, on phases made by the core.
#include "view3d/glellipsoid.h"
#include "view3d/glscene.h"
#include "view3d/scene_build.h"

#include "model/atominfo.h"
#include "model/guidetotheeye.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include <cmath>

using namespace scenebuild;
using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.141592653589793;

// Appends the site and one entry to each per-site plot array, so that a site's index in sites is
// also its index in show, colors, atomScale and spinScale. Each site starts shown, with the same
// colour and atom scale 10, so legend entries merge until a test changes one of these. The phase
// keeps the raw pointer and no test deletes it.
AtomInfo* addSite(MagMode& p, const std::string& element, const Vector3d& r, double occupancy = 1.0)
{
    AtomInfo* s = new AtomInfo(element, r, 1.0, 0.0, occupancy, 0.5);
    s->name = element;
    // Read before push_back, when the size is still the index that the new site is about to take.
    s->siteIndex = int(p.sites.size());
    p.sites.push_back(s);
    p.plotControls.show.push_back(true);
    p.plotControls.colors.push_back(RgbaColor(200, 100, 50));
    p.plotControls.atomScale.push_back(10);
    p.plotControls.spinScale.push_back(1.0);
    return s;
}

void setCell(MagMode& p, double a, double b, double c, double alpha, double beta, double gamma)
{
    p.setCell(a, b, c, alpha, beta, gamma);
}

// Builds the block from the cell the phase holds at this moment, so setCell has to come first; a
// frame made earlier does not follow a later change of the cell.
BlockFrame frameOf(const MagMode& p, const Vector3d& lo, const Vector3d& hi)
{
    return BlockFrame::fromCell(p.a, p.b, p.c, p.alpha, p.beta, p.gamma, lo, hi);
}

} // namespace

// Both bounds of the block belong to it, so an atom on a face, edge or corner is repeated on the
// opposite side. copies returns the lattice translations, not positions: adding one to the atom
// must land inside the block.
TEST(SceneBuildFrame, CopiesOfAnAtomInsideTheBlock)
{
    const BlockFrame f = BlockFrame::fromCell(4, 4, 4, 90, 90, 90, Vector3d::Zero(), Vector3d::Ones());
    // The corner atom fits at 0 and 1 on three axes, 2 x 2 x 2 = 8 copies, and the atom at z = 0
    // fits at z = 0 and 1, two copies. For x = 0.9999995 the translation by -1 gives -0.0000005,
    // which counts as outside, so an atom just short of the face is not doubled.
    struct Case {
        Vector3d p;
        size_t copies;
    } cases[] = {{Vector3d(0, 0, 0), 8}, {Vector3d(0.5, 0.5, 0), 2}, {Vector3d(0.9999995, 0.5, 0.5), 1},
                 {Vector3d(0.25, 0.25, 0.25), 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.copies(c.p).size(), c.copies) << c.p.transpose();
        EXPECT_EQ(f.copyCount(c.p), (long long)c.copies);
        for (const Vector3d& t : f.copies(c.p))
            EXPECT_TRUE(f.inside(c.p + t));
    }
    // A block from -0.5 to 0.5 along a holds x = 0.75 at -0.25, so the one translation is -1 and
    // the atom's own position is not among the copies.
    const BlockFrame half = BlockFrame::fromCell(4, 4, 4, 90, 90, 90, Vector3d(-0.5, 0, 0), Vector3d(0.5, 1, 1));
    const auto t = half.copies(Vector3d(0.75, 0.5, 0.5));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].x(), -1.0);
    // A lower bound above the upper one draws nothing.
    const BlockFrame none = BlockFrame::fromCell(4, 4, 4, 90, 90, 90, Vector3d(1, 0, 0), Vector3d(0, 1, 1));
    EXPECT_TRUE(none.copies(Vector3d(0.5, 0.5, 0.5)).empty());
}

TEST(SceneBuildNames, SiteNamesAndLegendEntries)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    addSite(p, "O", Vector3d(0, 0, 0.5));
    addSite(p, "FE", Vector3d(0, 0, 0));
    addSite(p, "O", Vector3d(0.5, 0, 0));
    addSite(p, "O", Vector3d(0, 0.5, 0));
    p.plotControls.show[2] = false;
    // Numbers count the shown sites of an element in site order. With site 2 hidden its name is
    // empty and site 3 becomes O2, while the single iron site needs no number and is spelled Fe
    // from the stored FE.
    const QMap<int, QString> names = siteNames(p);
    EXPECT_EQ(names.value(0), "O1");
    EXPECT_EQ(names.value(1), "Fe");
    EXPECT_EQ(names.value(2), "");
    EXPECT_EQ(names.value(3), "O2");

    // Showing site 2 again moves site 3 from O2 to O3. Its new blue colour takes it out of the
    // oxygen group, so the legend has O1/O2 and O3 as separate entries, each keyed by the first
    // site of its group.
    p.plotControls.show[2] = true;
    p.plotControls.colors[3] = RgbaColor(0, 0, 255);
    p.plotControls.atomScale[1] = 5;
    std::vector<LegendEntry> e = legendEntries(p, 1.5);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "O1/O2"); // key 0
    EXPECT_EQ(e[1].name, "Fe");    // key 1
    EXPECT_EQ(e[1].size, 7);       // trunc(5 * 1.5)
    EXPECT_EQ(e[2].name, "O3");    // key 3

    // A split site: Fe and a later Co on one place, equal size and colour.
    MagMode q;
    setCell(q, 4, 4, 4, 90, 90, 90);
    addSite(q, "FE", Vector3d(0.1, 0.2, 0.3), 0.3);
    addSite(q, "CO", Vector3d(0.1, 0.2, 0.3), 0.7);
    e = legendEntries(q, 1.0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "Fe/Co"); // colour groups in the order of their first site
    // One matrix per site, one column per atom sharing the place, with the occupancy in row 3. The
    // site's own column comes first, so the iron matrix reads 0.3, 0.7 and the cobalt matrix
    // starts with 0.7. With the flag false a site keeps its own column alone.
    const auto m = colourMatrices(q, true);
    ASSERT_EQ(m[0].cols(), 2);
    EXPECT_DOUBLE_EQ(m[0](3, 0), 0.3);
    EXPECT_DOUBLE_EQ(m[0](3, 1), 0.7);
    EXPECT_DOUBLE_EQ(m[1](3, 0), 0.7);
    EXPECT_EQ(colourMatrices(q, false)[0].cols(), 1);
    // One differing colour is enough to split the shared entry Fe/Co in two, although both sites
    // still have the same place and size.
    q.plotControls.colors[1] = RgbaColor(1, 2, 3);
    EXPECT_EQ(legendEntries(q, 1.0).size(), 2u);
}

TEST(SceneBuildNames, SplitSitesAreFoundOnTheirPlaceAmongManySites)
{
    // Sites in pairs and triples on one place, some within 1e-6 across a grid edge, some just beyond it,
    // negative and outside the cell: the columns are those a comparison of every pair finds, in order.
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    const double t = 1e-6;
    const std::vector<Vector3d> places = {
        {0.1, 0.2, 0.3},   {0.5, 0.5, 0.5},  {0.1, 0.2, 0.3},         {0.25, 0.75, 0.0}, {0.1, 0.2, 0.3 + 0.4 * t},
        {3 * t, 0.0, 0.0}, {5 * t, 0.0, 0.0}, {3.6 * t, 0.3 * t, 0.0}, {-0.2, 1.7, 0.0}, {-0.2, 1.7, 0.9 * t},
        {0.5, 0.5, 0.5 + 1.1 * t}};
    // The integer quotient lifts each round of eleven places by a whole unit in z, so sites of
    // different rounds are not on one place. Partners are therefore at most ten indices apart, and
    // the occupancies, which repeat after 90 sites, tell them apart: a wrong or swapped column
    // shows up as a wrong occupancy.
    for (size_t i = 0; i < 600; ++i)
        addSite(p, i % 2 ? "O" : "FE", places[i % places.size()] + Vector3d(0.0, 0.0, double(i / places.size())),
                0.01 * double(i % 90 + 1));
    const auto m = colourMatrices(p, true);
    ASSERT_EQ(m.size(), p.sites.size());
    for (size_t i = 0; i < p.sites.size(); ++i) {
        // The reference result by brute force: the site itself first, then its partners by rising
        // index. The distance must be strictly below 1e-6, and positions are compared as stored,
        // without reducing them by lattice translations.
        std::vector<size_t> columns{i};
        for (size_t j = 0; j < p.sites.size(); ++j)
            if (j != i && (p.sites[j]->position - p.sites[i]->position).norm() < t) columns.push_back(j);
        ASSERT_EQ(m[i].cols(), Eigen::Index(columns.size())) << i;
        for (size_t k = 0; k < columns.size(); ++k)
            EXPECT_DOUBLE_EQ(m[i](3, Eigen::Index(k)), p.sites[columns[k]]->occupancy) << i << " " << k;
    }
    // Site 0 shares its place with site 2 exactly and with site 4 at 0.4e-6. Site 5 at 3e-6 pairs
    // with site 7, sqrt(0.6^2 + 0.3^2) = 0.67e-6 away, but not with site 6, which is 2e-6 away.
    EXPECT_EQ(m[0].cols(), 3);
    EXPECT_EQ(m[5].cols(), 2);
}

TEST(SceneBuildNames, ShortPerSiteArraysTakeTheNewRowDefaults)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    addSite(p, "FE", Vector3d(0, 0, 0));
    // This site is pushed without addSite, so the phase has two sites but each plot array has one
    // entry. Index 1 is then past the end of those arrays, and the accessors must answer with
    // defaults instead of reading there.
    AtomInfo* s = new AtomInfo("O", Vector3d(0.5, 0.5, 0.5), 1, 0, 1, 0.5);
    s->name = "O";
    p.sites.push_back(s);
    EXPECT_TRUE(siteShown(p.plotControls, 1));
    EXPECT_EQ(siteAtomScale(p.plotControls, 1), 10);
    EXPECT_EQ(siteSpinScale(p.plotControls, 1), 1.0);
    EXPECT_TRUE(siteColor(p.plotControls, 1).isValid());
    EXPECT_EQ(siteNames(p).value(1), "O");
    EXPECT_EQ(colourMatrices(p, true).size(), 2u);
}

TEST(SceneBuildAtoms, PickingTextsAndBudget)
{
    // Coordinates that are simple fractions are written as such, others rounded to five decimals
    // with trailing zeros dropped.
    EXPECT_EQ(positionText(Vector3d(0.5, 0, 0.25)), "(1/2 0 1/4)");
    EXPECT_EQ(positionText(Vector3d(0.123456, 0, 1)), "(0.12346 0 1)");

    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    addSite(p, "FE", Vector3d(0, 0, 0));
    addSite(p, "O", Vector3d(0.5, 0.5, 0.5));
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 2u);
    const BlockFrame f = frameOf(p, Vector3d::Zero(), Vector3d::Ones());
    Budget wide(1000);
    const auto all = atomCopies(p, f, true, false, wide);
    // Eight copies of the iron at the corners and one oxygen at the centre.
    EXPECT_EQ(all.size(), 9u);
    EXPECT_TRUE(wide.warnings.isEmpty());
    // Scene coordinates have their origin at the centre of the block, here (2, 2, 2), half the
    // diagonal of the 4 A cube.
    for (const AtomCopy& c : all)
        EXPECT_NEAR((c.scene - (f.cell * c.fractional - Vector3d(2, 2, 2))).norm(), 0, 1e-12);
    // Nine copies against what the budget has left: the warning counts those not drawn.
    struct Cut {
        long long limit, usedBefore;
        size_t drawn;
        const char* warning; // empty: none
    } cuts[] = {
        {5, 0, 5, "The 3-D view draws at most 5 objects: 4 atom copies left out."},
        {10, 7, 3, "The 3-D view draws at most 10 objects: 6 atom copies left out."},
        {4, 4, 0, "The 3-D view draws at most 4 objects: 9 atom copies left out."},
        {9, 0, 9, ""},
    };
    for (const Cut& c : cuts) {
        // The count in used carries over from objects drawn earlier. With a limit of 10 and 7
        // already used, 3 of the 9 copies are drawn, used ends at 10 and the warning reports the
        // other 6.
        Budget b(c.limit);
        b.used = c.usedBefore;
        EXPECT_EQ(atomCopies(p, f, true, false, b).size(), c.drawn) << c.limit;
        EXPECT_EQ(b.used, c.usedBefore + (long long)c.drawn) << c.limit;
        EXPECT_EQ(b.warnings, *c.warning ? QStringList{QString::fromLatin1(c.warning)} : QStringList()) << c.limit;
    }
    // A hidden site draws nothing; a stored end beyond the list is clamped.
    p.plotControls.show[0] = false;
    p.sites[1]->cellAtomEnd = 40;
    Budget b(1000);
    EXPECT_EQ(atomCopies(p, f, true, false, b).size(), 1u);
}

TEST(SceneBuildAtoms, FiftyPercentEllipsoidScale)
{
    // scipy.stats.chi2.ppf(0.5, 3) = 2.3659738843753377
    EXPECT_NEAR(kEllipsoidScale50 * kEllipsoidScale50, 2.3659738843753377, 2e-4);
}

// Each atom made by symmetry must carry its site's ellipsoid turned by the operation that produced
// it. The test finds that operation on its own, builds the Cartesian tensor from it and compares
// the drawn map with that tensor's principal axes.
TEST(SceneBuildAtoms, ThermalEllipsoidAxesTurnWithTheSymmetryOperation)
{
    // Monoclinic P2/m-like cell, unique axis b: the two-fold about b carries (x, y, z) to (-x, y, -z).
    MagMode p;
    setCell(p, 5.1, 6.3, 7.2, 90, 104.5, 90);
    Eigen::Matrix3d two;
    two << -1, 0, 0, 0, 1, 0, 0, 0, -1;
    Eigen::Matrix3d m;
    m << 1, 0, 0, 0, -1, 0, 0, 0, 1;
    // Identity, two-fold, inversion and mirror. The site lies on none of the symmetry elements, so
    // the four operations give four distinct atoms and each atom belongs to exactly one operation.
    p.operators = {Symmetry_operator(), Symmetry_operator(two, Vector3d::Zero(), 1),
                   Symmetry_operator(-Eigen::Matrix3d::Identity(), Vector3d::Zero(), 1),
                   Symmetry_operator(m, Vector3d::Zero(), 1)};
    p.rebuildCell = true;
    AtomInfo* s = addSite(p, "FE", Vector3d(0.21, 0.13, 0.34));
    s->aniso = true;
    // The 12 and 23 terms change sign under the two-fold and the mirror, so an axis left unturned
    // is noticed; a diagonal tensor would look the same under all four operations. The tensor must
    // stay positive definite, because the half-axes are square roots of eigenvalues.
    s->Baniso.edit() << 0.004, 0.001, 0.0015, 0.001, 0.003, -0.0005, 0.0015, -0.0005, 0.002;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 4u);
    const BlockFrame f = frameOf(p, Vector3d::Zero(), Vector3d::Ones());
    const Eigen::Matrix3d A = f.cell;
    int turned = 0;
    for (const AtomInfo* atom : p.cellAtoms) {
        const EllipsoidInput e = thermalEllipsoid(p, *s, *atom);
        // The operation that carried the site onto this atom.
        Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
        for (const Symmetry_operator& op : p.operators) {
            Vector3d d = op.rotation * s->position + op.translation - atom->position;
            // Whole lattice translations are dropped, since the cell atom may sit in another cell
            // than the direct image of the site. For example a difference of (-1, 0, -1) becomes
            // zero and the operation matches.
            d -= d.array().round().matrix();
            if (d.norm() < 1e-6) R = op.rotation;
        }
        EXPECT_NEAR((e.R - R).norm(), 0, 1e-12);
        if (!R.isIdentity()) ++turned;
        EXPECT_DOUBLE_EQ(e.scale, kEllipsoidScale50);
        // Cartesian U of the atom: A (R beta R^T / 2 pi^2) A^T, decomposed independently.
        const Eigen::Matrix3d U = A * R * *s->Baniso * R.transpose() * A.transpose() / (2 * kPi * kPi);
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(U);
        GLScene scene;
        GLEllipsoid ell(QString(), &scene, A.col(0), A.col(1), A.col(2), Vector3d::Zero(), e.T, e.scale, e.R,
                        Eigen::Vector4d(1, 0, 0, 1), 16);
        // The map must stretch each principal axis by scale times the root of its eigenvalue
        // without tilting it. Both sides are linear in the axis, so the arbitrary sign of an
        // eigenvector does not matter.
        for (int i = 0; i < 3; ++i) {
            const Vector3d axis = eig.eigenvectors().col(i);
            const Vector3d image = ell.map * axis;
            EXPECT_NEAR((image - e.scale * std::sqrt(eig.eigenvalues()[i]) * axis).norm(), 0, 1e-9)
                << "axis " << i;
        }
        EXPECT_NEAR((cartesianTensor(A, e) - U).norm(), 0, 1e-12);
    }
    // All atoms but the one from the identity were matched to a real operation. Without this count
    // a failed search would leave R at the identity unnoticed here.
    EXPECT_EQ(turned, 3);
}

TEST(SceneBuildBonds, StylesTextsAndOneBondPerPair)
{
    Eigen::RowVectorXd rule = Eigen::RowVectorXd::Zero(26);
    // Entry 4 selects where the bond colours come from. With 2 the halves take the colours of the
    // two atoms, and the colours stored in entries 5 to 10 are ignored.
    rule << 0, 0, 1.9, 2.0, 2, 10, 20, 30, 40, 50, 60, 255, 0.1, 1, 1, 0, 0, 0, 128, 0, 0, 0, 0, 255, 0.02, 0;
    const RgbaColor a(255, 0, 0), b(0, 0, 255);
    BondColours c = bondColours(rule, a, b);
    EXPECT_TRUE(c.split);
    EXPECT_EQ(c.a, Eigen::Vector4d(1, 0, 0, 1));
    EXPECT_EQ(c.b, Eigen::Vector4d(0, 0, 1, 1));
    // With 5 the halves take their colours from the rule itself, entries 5 to 7 for the first and
    // 8 to 10 for the second. Entry 11 is the opacity of both: 51 / 255 = 0.2.
    rule[4] = 5;
    rule[11] = 51;
    c = bondColours(rule, a, b);
    EXPECT_TRUE(c.split);
    EXPECT_NEAR((c.a - Eigen::Vector4d(10 / 255.0, 20 / 255.0, 30 / 255.0, 0.2)).norm(), 0, 1e-12);
    EXPECT_NEAR((c.b - Eigen::Vector4d(40 / 255.0, 50 / 255.0, 60 / 255.0, 0.2)).norm(), 0, 1e-12);

    // The unit is the character U+212B, which looks like the letter U+00C5 but does not compare
    // equal to it.
    EXPECT_EQ(bondText("Fe1", Vector3d(0.5, 0.5, 0), "O1", Vector3d(0.5, 0.5, 0.2), 1.95),
              QString("Fe1(0.5 0.5 0)-O1(0.5 0.5 0.2) bond, 1.95 ") + QChar(0x212B));
    // Coordinates in bond texts are decimals with six significant digits, not fractions as in the
    // position texts of atoms: one third reads 0.333333.
    EXPECT_EQ(bondText("O", Vector3d(1.0 / 3, 0, 0), "O", Vector3d(0, 0, 0), 1)
                  .left(14),
              "O(0.333333 0 0");

    // Two Fe atoms 2 Angstrom apart, each the other's neighbour: one bond.
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    addSite(p, "FE", Vector3d(0.25, 0.5, 0.5));
    addSite(p, "FE", Vector3d(0.75, 0.5, 0.5));
    p.gencell();
    p.plotControls.bonds = Eigen::MatrixXd::Zero(1, 26);
    p.plotControls.bonds.row(0) << 0, 0, 1.9, 2.1, 0, 0, 0, 0, 0, 0, 0, 255, 0.1, 1, 0, 0, 0, 0, 255, 0, 0, 0, 0,
        255, 0, 0;
    p.genBonds(0, 0, 1, 0, 1, 0, 1);
    ASSERT_EQ(p.plotControls.bondCenters.size(), 2u);
    const BlockFrame f = frameOf(p, Vector3d::Zero(), Vector3d::Ones());
    // Both irons are centres, so the pair is listed from each end and must be merged. The image of
    // Fe1 at x = 1.25 is also 2 A from Fe2, but it lies outside the block and gives no second
    // bond.
    const auto bonds = ruleBonds(p, p.plotControls.bonds.row(0), p.plotControls.bondCenters,
                                 p.plotControls.bondNeighbours, siteNames(p), f);
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_NEAR(bonds[0].axis.norm(), 2.0, 1e-12);
    EXPECT_TRUE(bonds[0].text.startsWith("Fe1(0.25 0.5 0.5)-Fe2(0.75 0.5 0.5) bond, 2 "));
}

TEST(SceneBuildPolyhedra, OctahedronAndTetrahedronFaces)
{
    const double d = 1.95;
    std::vector<Vector3d> oct{Vector3d(d, 0, 0),  Vector3d(-d, 0, 0), Vector3d(0, d, 0),
                              Vector3d(0, -d, 0), Vector3d(0, 0, d),  Vector3d(0, 0, -d)};
    std::vector<Plane> faces = polyhedronFaces(oct, 0.1);
    ASSERT_EQ(faces.size(), 8u);
    for (const Plane& f : faces) {
        // Normals (+-1, +-1, +-1)/sqrt 3 pointing outwards, distance d/sqrt 3.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::abs(f.normal[i]), 1 / std::sqrt(3.0), 1e-9);
        // A plane satisfies normal . x + constant = 0, so an outward normal makes the constant
        // negative and its opposite is the distance from the centre: 1.95 / 1.7321 = 1.1258. That
        // is why the limit of 1.2 below rejects all eight faces.
        EXPECT_NEAR(-f.constant, d / std::sqrt(3.0), 1e-9);
    }
    // A minimal face distance beyond d/sqrt 3 leaves no face.
    EXPECT_TRUE(polyhedronFaces(oct, 1.2).empty());
    // A neighbour listed twice (coincident corners) and a collinear triple do not remove the faces.
    std::vector<Vector3d> twice = oct;
    twice.push_back(oct[0]);
    EXPECT_EQ(polyhedronFaces(twice, 0.1).size(), 8u);
    // Four alternate corners of a cube of edge 2. Each face is 1 / sqrt 3 = 0.577 from the centre,
    // a third of the corner distance sqrt 3.
    std::vector<Vector3d> tet{Vector3d(1, 1, 1), Vector3d(1, -1, -1), Vector3d(-1, 1, -1), Vector3d(-1, -1, 1)};
    faces = polyhedronFaces(tet, 0.1);
    ASSERT_EQ(faces.size(), 4u);
    for (const Plane& f : faces)
        EXPECT_NEAR(-f.constant, 1 / std::sqrt(3.0), 1e-9);

    Eigen::RowVectorXd rule = Eigen::RowVectorXd::Zero(26);
    // With 4 in entry 14 the faces take the first atom colour passed in. The edges take entries 20
    // to 22 at full opacity, although the other entries of this rule are zero.
    rule[14] = 4;
    rule[20] = 1;
    rule[21] = 2;
    rule[22] = 3;
    const PolyhedronColours c = polyhedronColours(rule, RgbaColor(9, 9, 9), RgbaColor(7, 7, 7));
    EXPECT_EQ(c.face, RgbaColor(9, 9, 9));
    EXPECT_EQ(c.edge, RgbaColor(1, 2, 3, 255));
}

TEST(SceneBuildPolyhedra, OctahedronAroundACationOfARealPhase)
{
    // Perovskite-like cell: Ti at the centre, O at the face centres; the rule Ti-O 1.9..2.1.
    MagMode p;
    setCell(p, 3.9, 3.9, 3.9, 90, 90, 90);
    p.operators = {Symmetry_operator()};
    p.rebuildCell = true;
    addSite(p, "TI", Vector3d(0.5, 0.5, 0.5));
    for (const Vector3d& o : {Vector3d(0, 0.5, 0.5), Vector3d(0.5, 0, 0.5), Vector3d(0.5, 0.5, 0)})
        addSite(p, "O", o);
    p.gencell();
    p.plotControls.bonds = Eigen::MatrixXd::Zero(1, 26);
    p.plotControls.bonds.row(0) << 0, 1, 1.9, 2.1, 0, 0, 0, 0, 0, 0, 0, 255, 0.1, 1, 1, 0, 0, 0, 128, 0.1, 0,
        0, 0, 255, 0.03, 0;
    p.genBonds(0, 0, 1, 0, 1, 0, 1);
    ASSERT_EQ(p.plotControls.bondCenters.size(), 1u);
    const auto& rows = p.plotControls.bondNeighbours[0];
    // The cell has three oxygens, each 0.5 from the titanium along one axis. Their images on the
    // opposite faces complete the six neighbours, all at 3.9 / 2 = 1.95 A.
    ASSERT_EQ(rows.rows(), 6);
    const BlockFrame f = frameOf(p, Vector3d::Zero(), Vector3d::Ones());
    std::vector<Vector3d> offsets;
    // The neighbour rows hold fractional positions in their first three columns. polyhedronFaces
    // measures distances from the origin, so the centre is subtracted before the conversion to
    // Cartesian axes.
    for (Eigen::Index r = 0; r < rows.rows(); ++r)
        offsets.push_back(f.cartesian(rows.row(r).head<3>().transpose() - p.plotControls.bondCenters[0].head<3>()));
    const auto faces = polyhedronFaces(offsets, 0.1);
    ASSERT_EQ(faces.size(), 8u);
    for (const Plane& face : faces)
        EXPECT_NEAR(-face.constant, 1.95 / std::sqrt(3.0), 1e-5);
}

TEST(SceneBuildGuides, LatticePlanesCrossTheBlock)
{
    // Cubic a = 4, block 0..1, (1 1 1): the triangle (1,0,0), (0,1,0), (0,0,1).
    BlockFrame f = BlockFrame::fromCell(4, 4, 4, 90, 90, 90, Vector3d::Zero(), Vector3d::Ones());
    auto planes = latticePlanes(f, Vector3d(1, 1, 1), false, 100);
    ASSERT_EQ(planes.size(), 1u);
    ASSERT_EQ(planes[0].vertices.size(), 3u);
    for (const Vector3d& v : planes[0].vertices) {
        // Plane vertices are Cartesian and measured from the cell origin, not from the block
        // centre as the scene positions of atoms are, so the inverse cell matrix alone gives
        // fractional coordinates.
        const Vector3d x = f.cell.inverse() * v; // a unit vector of the crystal axes
        EXPECT_NEAR(x.sum(), 1.0, 1e-9);
        EXPECT_NEAR(x.maxCoeff(), 1.0, 1e-9);
    }
    // The family: j = 1 and 2 cross, j = 0 and 3 only touch a corner.
    EXPECT_EQ(latticePlanes(f, Vector3d(1, 1, 1), true, 100).size(), 2u);

    // A block far from the origin, 5..6 on every axis: planes x + y + z = 16 and 17.
    f = BlockFrame::fromCell(4, 4, 4, 90, 90, 90, Vector3d::Constant(5), Vector3d::Constant(6));
    // On this block x + y + z runs from 15 to 18. Its two ends touch a single corner each, which
    // leaves 16 and 17, returned in rising order as the loop below relies on.
    planes = latticePlanes(f, Vector3d(1, 1, 1), true, 100);
    ASSERT_EQ(planes.size(), 2u);
    for (size_t i = 0; i < planes.size(); ++i) {
        ASSERT_EQ(planes[i].vertices.size(), 3u);
        for (const Vector3d& v : planes[i].vertices) {
            const Vector3d x = f.cell.inverse() * v;
            EXPECT_NEAR(x.sum(), 16.0 + double(i), 1e-9);
            EXPECT_TRUE(f.inside(x)) << x.transpose();
        }
    }
    // The single plane x + y + z = 1 misses that block.
    EXPECT_TRUE(latticePlanes(f, Vector3d(1, 1, 1), false, 100).empty());

    // Hexagonal cell, block 5..6: (1 0 0) planes x = 5 and x = 6, each the block's parallelogram face.
    f = BlockFrame::fromCell(3, 3, 5, 90, 90, 120, Vector3d::Constant(5), Vector3d::Constant(6));
    // Both planes lie on the boundary of the block, yet they count because each covers a whole
    // face; it is contact at a mere corner that gives no polygon.
    planes = latticePlanes(f, Vector3d(1, 0, 0), true, 100);
    ASSERT_EQ(planes.size(), 2u);
    for (size_t i = 0; i < planes.size(); ++i) {
        ASSERT_EQ(planes[i].vertices.size(), 4u);
        for (const Vector3d& v : planes[i].vertices)
            EXPECT_NEAR((f.cell.inverse() * v).x(), 5.0 + double(i), 1e-9);
        EXPECT_NEAR((f.cell.inverse() * planes[i].centre - Vector3d(5.0 + double(i), 5.5, 5.5)).norm(), 0, 1e-9);
    }
    // (0 0 0) has no planes; a long block is capped.
    EXPECT_TRUE(latticePlanes(f, Vector3d::Zero(), true, 100).empty());
    bool capped = false;
    // The planes x = 0 to 1000 would be 1001 polygons. The limit stops at 50 and the last argument
    // reports that some were left out.
    f = BlockFrame::fromCell(3, 3, 5, 90, 90, 120, Vector3d::Zero(), Vector3d(1000, 1, 1));
    EXPECT_EQ(latticePlanes(f, Vector3d(1, 0, 0), true, 50, &capped).size(), 50u);
    EXPECT_TRUE(capped);
}

TEST(SceneBuildGuides, CylinderCapsCarryTheTubeColoursAtTheirEnds)
{
    const Eigen::Vector4d red(1, 0, 0, 1), blue(0, 0, 1, 0.5);
    struct Case {
        Vector3d S1, S2, reference;
        double alpha;
    } cases[] = {{Vector3d(0, 0, 1), Vector3d(0, 0, -1), Vector3d(1, 0, 0), 1.0},
                 {Vector3d(0, -1, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0), 1.0},
                 {Vector3d(1, 0, 0), Vector3d(-1, 0, 0), Vector3d(0, 0, 1), 0.5}};
    for (const Case& c : cases) {
        Eigen::Vector4d c1 = red;
        c1[3] = c.alpha;
        const CylinderDraw d = cylinderGuide(c.S1, c.S2, 0.1, c1, blue, false);
        EXPECT_TRUE(d.split);
        EXPECT_EQ(d.caps[0].centre, c.S1);
        EXPECT_EQ(d.caps[0].colour, c1); // the tube's colour at S1 (the +axis end)
        EXPECT_EQ(d.caps[1].colour, blue);
        // The axis points from the middle of the tube towards S1. The first half's colour and
        // caps[0] belong to that end, so a reversed axis would put the tube's colours against the
        // wrong caps.
        EXPECT_GT(d.axis.dot(c.S1 - d.centre), 0);
        const Vector3d w = c.S1 - c.S2;
        // For the first case w = (0, 0, 2) and the reference (1, 0, 0) give u = (0, 1, 0). A tube
        // along x needs the z axis as reference, since its cross product with x would vanish and
        // leave no direction to normalise.
        const Vector3d u = w.cross(c.reference).normalized();
        EXPECT_NEAR((d.caps[0].u.normalized() - u).norm(), 0, 1e-12);
        // Drawn at half its extents: radius 0.1 whatever the opacity.
        EXPECT_NEAR(d.caps[0].A.norm() / 2, 0.1, 1e-12);
        EXPECT_NEAR(d.caps[1].B.norm() / 2, 0.1, 1e-12);
        EXPECT_NEAR(d.caps[0].u.dot(w), 0, 1e-12);
        EXPECT_NEAR(d.caps[0].v.dot(w), 0, 1e-12);
    }
}

TEST(SceneBuildMagnetic, MomentTextsAlongAModulation)
{
    const Eigen::Vector3cd m(1, 1, 1);
    struct Case {
        double k;
        const char* text;
    } cases[] = {{0.0, "(1 1 1),  1.73 "},
                 {0.5, "(-1 -1 -1),  1.73 "},
                 {0.125, "(0.71 0.71 0.71),  1.22 "}};
    const BlockFrame f = BlockFrame::fromCell(4, 5, 6, 90, 90, 90, Vector3d::Zero(), Vector3d(2, 1, 1));
    for (const Case& c : cases) {
        // The translation by T turns the phase by k . T of a full turn. Half a turn flips the
        // moment; an eighth leaves cos 45 degrees = 0.71 of it as real part, of length 1.2247, and
        // an equal imaginary part.
        const Eigen::Vector3cd at = momentAt(m, Vector3d(c.k, 0, 0), Vector3d(1, 0, 0));
        const double M = f.alongAxes(at.real()).norm();
        const QString text = momentDescription(at, M);
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString(QChar(0x03BC)) + "B"));
        // The Fourier part is written just for a real imaginary component. After half a turn
        // rounding can leave about 1e-16 there, and this must still count as zero.
        EXPECT_EQ(text.contains("Fourier"), c.k == 0.125) << text.toStdString();
    }
    EXPECT_TRUE(momentDescription(momentAt(m, Vector3d(0.125, 0, 0), Vector3d(1, 0, 0)), 1.2247)
                    .endsWith("Fourier coeff.: (0.71 0.71 0.71) + i(0.71 0.71 0.71)"));
    EXPECT_NEAR(momentAt(m, Vector3d(0.25, 0, 0), Vector3d(1, 0, 0)).real().norm(), 0, 1e-12);
    EXPECT_EQ(momentDescription(Eigen::Vector3cd(0, 0, 2.5), 2.5), QString("(0 0 2.5),  2.5 ") + QChar(0x03BC) + "B");
}

TEST(SceneBuildMagnetic, NoDensityForAZeroSpinScale)
{
    Eigen::VectorXd c = Eigen::VectorXd::Zero(26);
    c[3] = 2;
    EXPECT_DOUBLE_EQ(multipoleDivisor(c, 0.5), 200.0);
    // Zero is the answer for a spin scale of zero or below and for coefficients that are all zero,
    // so a caller has to test for it before dividing.
    EXPECT_EQ(multipoleDivisor(c, 0.0), 0.0);
    EXPECT_EQ(multipoleDivisor(c, -1.0), 0.0);
    EXPECT_EQ(multipoleDivisor(Eigen::VectorXd::Zero(26), 1.0), 0.0);
}

TEST(SceneBuildMagnetic, ExtraAtomsMatchOncePerAtom)
{
    std::vector<plotControls::PositionList> extra(2, plotControls::PositionList(2, 4));
    extra[0] << 1.25, 0.5, 0, 0, -0.75, 0.5, 0, 0;
    extra[1] << 1.25, 0.5, 0, 0, 0.5, 0.5, 0.5, 1;
    // The first two rows differ from the atom by +1 and -1 along x and match as lattice images;
    // (0.5, 0.5, 0.5) does not. Results keep the order in which they are first met, across both
    // rules.
    const auto m = matchingExtraPositions(Vector3d(0.25, 0.5, 0), extra);
    ASSERT_EQ(m.size(), 2u); // (1.25 0.5 0) from both rules once, (-0.75 0.5 0)
    EXPECT_EQ(m[0], Vector3d(1.25, 0.5, 0));
    EXPECT_EQ(m[1], Vector3d(-0.75, 0.5, 0));
}

// Checks two independent paths against each other: the arrow of each copy comes from its moment at
// T, the ring from envelope. The tip of the arrow must lie on the ring and in its plane for every
// copy.
TEST(SceneBuildMagnetic, HelixArrowTipsLieOnTheEnvelopeRing)
{
    // A helix along a: R along b, I along c (an orthorhombic cell), k = (0.13, 0, 0), phase 0.1 turn.
    MagMode p;
    setCell(p, 4, 5, 6, 90, 90, 90);
    p.numberOfIrreps = 1;
    p.operatorRotations = {Eigen::Matrix3d::Identity()};
    p.operatorTranslations = {Vector3d::Zero()};
    p.operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
    p.operatorPhases = {0.0};
    p.propagationVector = Vector3d(0.13, 0, 0);
    p.propagationVectorStar = {p.propagationVector};
    p.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Vector3d::Zero())};
    AtomInfo* s = addSite(p, "FE", Vector3d(0.2, 0.3, 0.4));
    s->hasMagneticFormFactor = true;
    s->momentReal = Vector3d(0, 2, 0);
    s->momentImag = Vector3d(0, 0, 1.5);
    s->phase = 0.1;
    p.magneticSites = {0};
    p.calcMoment(0);
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 1u);
    const AtomInfo& atom = *p.magneticCellAtoms[0][0];
    // Six cells along a give phases 0.13 of a turn apart, so the arrows test six different points
    // of the ring rather than one.
    const BlockFrame f = frameOf(p, Vector3d::Zero(), Vector3d(6, 1, 1));
    const SiteMoment sm = siteMoment(p, 0, f);
    ASSERT_TRUE(sm.elliptical);
    // Rc is the real vector without the site's phase. Turned by 0.1 it would be shorter along b
    // and have a part along c.
    EXPECT_NEAR((sm.Rc - Vector3d(0, 2, 0)).norm(), 0, 1e-12);
    const double spinScale = 0.8;
    int drawn = 0;
    for (const Vector3d& T : f.copies(atom.position)) {
        const Vector3d P = f.scene(atom.position + T);
        const Vector3d M = f.alongAxes(momentAt(atom.moment, p.propagationVector, T).real());
        const Vector3d tip = P + spinScale * M / 2; // the arrow is centred on the atom
        const EnvelopeDraw e = envelope(atom.moment, atom.totalPhase, p.propagationVector, p.propagationVector, T,
                                        sm, spinScale, P, f);
        const Vector3d u = e.u.normalized(), v = e.v.normalized();
        ASSERT_NEAR(u.dot(v), 0, 1e-9);
        // The ring is drawn at half the lengths of A and B, so these halves are its semi-axes, and
        // x^2 + y^2 = 1 is the equation of the ellipse.
        const double x = (tip - P).dot(u) / (e.A.norm() / 2), y = (tip - P).dot(v) / (e.B.norm() / 2);
        EXPECT_NEAR(x * x + y * y, 1.0, 1e-9) << "T = " << T.transpose();
        EXPECT_NEAR((tip - P).dot(u.cross(v)), 0, 1e-12);
        ++drawn;
    }
    EXPECT_EQ(drawn, 6); // x = 0.2 ... 5.2
    // 89.5 degrees still sweeps an ellipse, 89 does not; a real moment never does.
    const double t[3] = {89.5, 89.0, 0.0};
    const bool want[3] = {true, false, false};
    for (int i = 0; i < 3; ++i) {
        const double r = t[i] * kPi / 180;
        // The real part stays along b, so t is the angle between it and the imaginary part. The
        // limit for an ellipse therefore lies between 89 and 89.5 degrees.
        s->momentImag = i == 2 ? Vector3d::Zero() : Vector3d(0, 1.5 * std::cos(r), 1.5 * std::sin(r));
        EXPECT_EQ(siteMoment(p, 0, f).elliptical, want[i]) << t[i];
    }
    // Basis vectors with an index beyond the lists give no moment rather than a crash.
    p.useBasisVectors = true;
    EXPECT_EQ(siteMoment(p, 0, f).R, Vector3d::Zero());
    EXPECT_EQ(siteMoment(p, 5, f).R, Vector3d::Zero());
}

// A plane or box guide read with one cell is drawn in the phase's present cell: after the cell changes
// from 4 Å cubic to 6 x 7 x 8 Å, the box of half the cell spans 3, 3.5 and 4 Å and the plane z = 1/2 lies
// at 4 Å.
TEST(SceneBuild, PlaneAndBoxGuidesFollowThePhaseCell)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    GuideToTheEye box(QStringLiteral("box")), plane(QStringLiteral("plane"));
    box.position = Vector3d(0.5, 0.5, 0.5);
    // These are the full edge lengths in cell fractions, centred on position, so the box runs from
    // 0.25 to 0.75 along each axis.
    box.vector1 = Vector3d(0.5, 0.5, 0.5);
    box.calcVectors(4, 4, 4, 90, 90, 90);
    box.createBox();
    plane.points = {Vector3d(0, 0, 0.5), Vector3d(1, 0, 0.5), Vector3d(1, 1, 0.5), Vector3d(0, 1, 0.5)};
    plane.calcVectors(4, 4, 4, 90, 90, 90);
    ASSERT_TRUE(plane.checkAndReorderPoints());
    // The guides keep the Cartesian vectors computed for the 4 A cell. Changing only the phase
    // afterwards makes the two cells differ, so polygons copied from the guides would fail the
    // checks below.
    p.setCell(6, 7, 8, 90, 90, 90);

    const std::vector<Plane> faces = guidePolygons(box, p);
    ASSERT_EQ(faces.size(), 6u);
    Eigen::Vector3d lo = Vector3d::Constant(1e9), hi = -lo;
    for (const Plane& f : faces)
        for (const Vector3d& v : f.points) {
            lo = lo.cwiseMin(v);
            hi = hi.cwiseMax(v);
        }
    EXPECT_NEAR((hi - lo - Vector3d(3, 3.5, 4)).norm(), 0, 1e-9);
    // The lower corner is 0.25 of 6, 7 and 8 A. Polygon points are thus measured from the cell
    // origin, not from a block centre.
    EXPECT_NEAR((lo - Vector3d(1.5, 1.75, 2)).norm(), 0, 1e-9);

    const std::vector<Plane> sheet = guidePolygons(plane, p);
    ASSERT_EQ(sheet.size(), 1u);
    for (const Vector3d& v : sheet.front().points)
        EXPECT_NEAR(v.z(), 4, 1e-9);
    EXPECT_EQ(box.planes.size(), 6u); // the guides themselves are left as they were
    EXPECT_NEAR(plane.planes.front().points.front().z(), 2, 1e-9);
}
