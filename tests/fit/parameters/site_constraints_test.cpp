// Special-position rows from the site operations: after the refinement model's expansion of arbitrary
// values, every site keeps its site symmetry and its tensors lie in the core's restriction of the site.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "fit_test_phases.h"
#include "magmode_test_helpers.h"
#include "model/polmat.h"
#include "model/site_symmetrise.h"
#include "parameters/site_constraints.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"

using namespace fitparams;

namespace {

using M3 = Eigen::Matrix3d;

M3 mat(std::initializer_list<double> v)
{
    M3 m;
    auto it = v.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = *it++;
    return m;
}

std::unique_ptr<MagMode> groupPhase(const std::vector<M3>& generators, double a, double c, double gamma)
{
    auto p = std::make_unique<MagMode>();
    std::vector<std::pair<M3, Eigen::Vector3d>> gens;
    for (const M3& g : generators)
        gens.emplace_back(g, Eigen::Vector3d::Zero());
    p->operators = magmode_test::closeGroup(gens);
    p->centringLetter = QStringLiteral("P");
    magmode_test::setCell(*p, a, a, c, 90, 90, gamma);
    return p;
}

Eigen::VectorXd expand(const std::vector<MagMode*>& phases, const Eigen::VectorXd& full, const Eigen::MatrixXd& rows)
{
    Eigen::VectorXd fixed = full;
    std::vector<hkl> obs{hkl(1, 0, 0, phases, 2, Eigen::Vector3d(0, 0, 1), 0)};
    polmat<double> m(obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, Eigen::VectorXd(0), &fixed,
                     Eigen::VectorXi::Zero(full.size()), rows, 1, true, false, false, Eigen::Vector2i(0, 1),
                     Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd x(0), out = full;
    m.apply_constraints(x, out);
    return out;
}

} // namespace

TEST(SiteConstraints, SitesKeepTheirSymmetryAndTensorsTheirRestriction)
{
    const M3 fourZ = mat({0, -1, 0, 1, 0, 0, 0, 0, 1}), mirrorZ = mat({1, 0, 0, 0, 1, 0, 0, 0, -1}),
             mirrorX = mat({-1, 0, 0, 0, 1, 0, 0, 0, 1}), sixZ = mat({1, -1, 0, 1, 0, 0, 0, 0, 1}),
             swapXY = mat({0, 1, 0, 1, 0, 0, 0, 0, 1});
    struct Case
    {
        const char* what;
        std::vector<M3> generators;
        double gamma;
        Eigen::Vector3d position;
        int positionRows;
    };
    const std::vector<Case> cases{
        {"P4/mmm x,x,0", {fourZ, mirrorZ, mirrorX}, 90, {0.2, 0.2, 0.0}, 2},
        {"P4/mmm x,y,1/2", {fourZ, mirrorZ, mirrorX}, 90, {0.2, 0.3, 0.5}, 1},
        {"P4/mmm 1/2,1/2,1/2", {fourZ, mirrorZ, mirrorX}, 90, {0.5, 0.5, 0.5}, 3},
        {"P4/mmm general", {fourZ, mirrorZ, mirrorX}, 90, {0.1, 0.2, 0.3}, 0},
        {"P6/mmm x,2x,z", {sixZ, mirrorZ, swapXY}, 120, {0.1, 0.2, 0.3}, 1},
        {"P6/mmm 1/3,2/3,0", {sixZ, mirrorZ, swapXY}, 120, {1.0 / 3, 2.0 / 3, 0.0}, 3},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = groupPhase(c.generators, 4.0, 6.0, c.gamma);
        hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", c.position, 1, 0.3), Eigen::Vector3cd::Zero());
        AtomInfo& site = *p->sites[0];
        site.aniso = true;
        site.Baniso = M3::Identity() * 0.01;
        site.localChi = M3::Identity();
        site.betaConstraint = p->getBetaConstraint(c.position); // as the main window's apply step sets it
        p->localSusceptibility = true;
        const size_t symmetry = p->siteRotations(c.position).size();
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        int rowsOnPositions = 0;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r)
            if (out.rows(r, 0) < 3) ++rowsOnPositions;
        EXPECT_EQ(rowsOnPositions, c.positionRows);

        Eigen::VectorXd moved = v.values;
        for (Eigen::Index k = 0; k < 3; ++k)
            moved(k) += noise(rng);
        for (Eigen::Index k = 3; k < 9; ++k)
            moved(k) += 0.01 * noise(rng);
        const int mag = p->nuclearParameterCount;
        for (int k = 0; k < 6; ++k)
            moved(mag + k) += noise(rng);
        const Eigen::VectorXd full = expand(phases, moved, out.rows);

        const Eigen::Vector3d position = full.head<3>();
        EXPECT_EQ(p->siteRotations(position).size(), symmetry) << position.transpose();
        TensorRestriction::Vector6 beta = full.segment<6>(3), chi = full.segment<6>(mag);
        const TensorRestriction::Vector6 betaBefore = beta, chiBefore = chi;
        p->betaRestriction(c.position).apply(beta);
        p->localChiRestriction(c.position).apply(chi);
        EXPECT_LT((beta - betaBefore).norm(), 1e-12) << betaBefore.transpose();
        EXPECT_LT((chi - chiBefore).norm(), 1e-12) << chiBefore.transpose();
    }
}

// The code the main window's Apply gives a site (which the U_ij windows lock and link by) names the same
// restriction as the fit's displacement rows, for sites a few mÅ off a special position too (the cell
// generation's test); a general site 20 mÅ from the axis is general for both.
TEST(SiteConstraints, TheSiteCodeNamesTheRestrictionOfTheRows)
{
    const M3 fourZ = mat({0, -1, 0, 1, 0, 0, 0, 0, 1}), mirrorZ = mat({1, 0, 0, 0, 1, 0, 0, 0, -1}),
             mirrorX = mat({-1, 0, 0, 0, 1, 0, 0, 0, 1}), sixZ = mat({1, -1, 0, 1, 0, 0, 0, 0, 1}),
             swapXY = mat({0, 1, 0, 1, 0, 0, 0, 0, 1});
    const double mA = 1e-3 / 4.0; // 1 mÅ along a = b = 4 Å
    struct Case
    {
        const char* what;
        std::vector<M3> generators;
        double gamma;
        Eigen::Vector3d position;
        int code;
    };
    const std::vector<Case> cases{
        {"P4/mmm 0,0,z 3 mÅ off", {fourZ, mirrorZ, mirrorX}, 90, {3 * mA, 0, 0.3}, 8},
        {"P4/mmm x,x,0 3 mÅ off", {fourZ, mirrorZ, mirrorX}, 90, {0.2 + 3 * mA, 0.2, 0}, 5},
        {"P4/mmm 1/2,1/2,1/2 2 mÅ off", {fourZ, mirrorZ, mirrorX}, 90, {0.5, 0.5 + 2 * mA, 0.5}, 8},
        {"P4/mmm general, 20 mÅ off 0,0,z", {fourZ, mirrorZ, mirrorX}, 90, {20 * mA, 12 * mA, 0.3}, 0},
        {"P6/mmm 0,0,z 3 mÅ off", {sixZ, mirrorZ, swapXY}, 120, {3 * mA, 0, 0.3}, 16},
        {"P6/mmm 1/3,2/3,0 exact", {sixZ, mirrorZ, swapXY}, 120, {1.0 / 3, 2.0 / 3, 0.0}, 16},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = groupPhase(c.generators, 4.0, 6.0, c.gamma);
        hkltest::addCellAtom(*p, hkltest::elementAtom("O", c.position, 1, 0.3));
        AtomInfo& site = *p->sites[0];
        site.aniso = true;
        site.Baniso = M3::Identity() * 0.01;
        site.betaConstraint = p->getBetaConstraint(c.position); // as the main window's apply step sets it
        EXPECT_EQ(site.betaConstraint, c.code);
        const TensorRestriction named = TensorRestriction::ofCode(site.betaConstraint);
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        int tensorRows = 0;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r)
            if (out.rows(r, 0) >= 3 && out.rows(r, 0) < 9) ++tensorRows;
        EXPECT_EQ(6 - tensorRows, named.freeCount());
        // What the rows make of any tensor the code's pattern leaves as it is.
        Eigen::VectorXd moved = v.values;
        for (Eigen::Index k = 3; k < 9; ++k)
            moved(k) += noise(rng);
        const Eigen::VectorXd full = expand(phases, moved, out.rows);
        TensorRestriction::Vector6 beta = full.segment<6>(3);
        const TensorRestriction::Vector6 before = beta;
        named.apply(beta);
        EXPECT_LT((beta - before).norm(), 1e-12) << before.transpose();
    }
}

TEST(SiteConstraints, NoStructuralRowsWhenNotRefined)
{
    auto p = groupPhase({mat({1, 0, 0, 0, 1, 0, 0, 0, -1})}, 4, 6, 90);
    hkltest::addCellAtom(*p, hkltest::elementAtom("O", Eigen::Vector3d(0.1, 0.2, 0.0), 1, 0.3));
    std::vector<MagMode*> phases{p.get()};
    LayoutOptions o;
    ConstraintMatrix out;
    appendSiteRows(phases, buildParameterVector(phases, o), o, out);
    EXPECT_EQ(out.rows.rows(), 1); // z on the mirror
    o.nuclear = false;
    ConstraintMatrix none;
    appendSiteRows(phases, buildParameterVector(phases, o), o, none);
    EXPECT_EQ(none.rows.rows(), 0);
}

// Moments on special positions of magnetic space groups (Cmc'm' 4c: only m_x; P6_3'/mm'c 2c: only m_z; the
// general position of Cmc'm': free): the rows leave the moment, moved anywhere, in the span of the site's
// magnetic operations, the projection of the moment onto the directions they allow (which keeps it).
TEST(SiteConstraints, MomentsKeepTheDirectionsTheirSiteAllows)
{
    static MagneticSpaceGroups groups;
    const struct
    {
        const char* group;
        double a, b, c, gamma;
        Eigen::Vector3d position;
        int rows;
    } cases[] = {
        {"63.463", 4.1, 9.3, 6.2, 90, {0, 0.137, 0.25}, 2},
        {"194.266", 3.0, 3.0, 5.1, 120, {1.0 / 3, 2.0 / 3, 0.25}, 2},
        {"63.463", 4.1, 9.3, 6.2, 90, {0.11, 0.137, 0.31}, 0},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto p = std::make_unique<MagMode>();
        magmode_test::setCell(*p, c.a, c.b, c.c, 90, 90, c.gamma);
        p->magneticSpaceGroup =
            groups.getMSG(QLatin1String(c.group), M3::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(p->magneticSpaceGroup.bnsOperators.isEmpty());
        p->useMSG = true;
        hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", c.position, 1, 0.3),
                                 Eigen::Vector3cd::Zero());
        p->sites[0]->momentReal = Eigen::Vector3d(1.3, 0.7, 2.1);
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        int first = -1;
        for (size_t i = 0; i < v.entries.size(); ++i)
            if (v.entries[i].name == QLatin1String("M1rx")) first = static_cast<int>(i);
        ASSERT_GE(first, 0);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        int momentRows = 0;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r)
            if (out.rows(r, 0) >= first && out.rows(r, 0) < first + 3) ++momentRows;
        EXPECT_EQ(momentRows, c.rows);

        // The projector of the site: the mean of tau det(R) L R L^-1 over the operations keeping it.
        const Eigen::Vector3d lengths(c.a, c.b, c.c);
        const M3 L = lengths.asDiagonal(), Li = lengths.cwiseInverse().asDiagonal();
        M3 P = M3::Zero();
        int n = 0;
        for (const Symmetry_operator& g : p->magneticSpaceGroup.bnsOperators) {
            Eigen::Vector3d d = g.rotation * c.position + g.translation - c.position;
            d -= d.array().round().matrix();
            if (d.norm() > 1e-6) continue;
            P += g.timeReversal * g.rotation.determinant() * (L * g.rotation * Li);
            ++n;
        }
        P /= n;
        Eigen::VectorXd moved = v.values;
        for (int k = 0; k < 3; ++k)
            moved(first + k) += noise(rng);
        const Eigen::VectorXd full = expand(phases, moved, out.rows);
        const Eigen::Vector3d m = full.segment<3>(first);
        EXPECT_LT((P * m - m).norm(), 1e-9) << m.transpose();
    }
}

namespace {

// A phase whose moments follow its own operator table: the identity and one operation (R, t) carrying the
// moment by U and the phase factor exp(2 pi i phase), with k; one magnetic site.
std::unique_ptr<MagMode> tablePhase(const std::array<double, 6>& cell, const Eigen::Vector3d& k, const M3& R,
                                    const M3& U, double phase, const Eigen::Vector3d& position)
{
    auto p = std::make_unique<MagMode>();
    magmode_test::setCell(*p, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    p->centringLetter = QStringLiteral("P");
    p->propagationVector = k;
    p->propagationVectorStar = {k};
    p->numberOfIrreps = 1;
    p->operatorRotations = {M3::Identity(), R};
    p->operatorTranslations = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    p->operatorMomentMatrices = {M3::Identity(), U};
    p->operatorPhases = {0.0, phase};
    hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", position, 1, 0.3), Eigen::Vector3cd::Zero());
    return p;
}

// A phase of a magnetic superspace group of the small table (k = (0, 0, 0.3)), one magnetic site.
std::unique_ptr<MagMode> superspacePhase(const char* label, const Eigen::Vector3d& position)
{
    static MagneticSpaceGroups magnetic;
    static MagneticSuperSpaceGroups table = [] {
        // This folder has no data of its own: the table beside the tables' tests.
        QString tests = QStringLiteral(QUORVEX_TEST_DATA);
        tests.chop(int(std::strlen("/fit/parameters/data")));
        MagneticSuperSpaceGroups t(tests + QStringLiteral("/core/tables/data/ssg_small.txt"));
        t.magneticSpaceGroups = &magnetic;
        return t;
    }();
    auto p = std::make_unique<MagMode>();
    magmode_test::setCell(*p, 5, 6, 7, 90, 90, 90);
    p->useMSSG = true;
    p->magneticSuperSpaceGroup =
        table.getMSSG(QLatin1String(label), Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    p->propagationVector = Eigen::Vector3d(0, 0, 0.3);
    p->propagationVectorStar = {p->propagationVector};
    hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", position, 1, 0.3), Eigen::Vector3cd::Zero());
    return p;
}

} // namespace

// Moments of operator-table phases with k != 0 and phase factors, and of superspace groups: the rows fix
// the parts the site holds at zero and write the others as what the free ones give, so that any values of
// the free parts, expanded through the rows, are a moment Apply keeps (its projection leaves it as it is,
// without a word), and the free parts number the dimensions of the projection's image (worked by hand).
TEST(SiteConstraints, MomentsOfOperatorTablesAndSuperspaceGroupsKeepTheirSitesProjection)
{
    const M3 threeFold = mat({0, -1, 0, 1, -1, 0, 0, 0, 1}), fourFold = mat({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const M3 inversion = -M3::Identity();
    const std::array<double, 6> hexagonal{5, 5, 6, 90, 90, 120}, tetragonal{5, 5, 6, 90, 90, 90};
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<MagMode>()> make;
        int freeParts;
        bool sums = false; // a part follows several free ones
    };
    const Case cases[] = {
        // exp(2 pi i/3) times the 3-fold keeps the complex line (1, exp(i pi/3), 0): Re m_y and Im m_y each
        // follow both parts of m_x.
        {"3 with k (0 0 1/3), phase 1/3, at the origin",
         [&] { return tablePhase(hexagonal, {0, 0, 1.0 / 3}, threeFold, threeFold, 1.0 / 3, {0, 0, 0}); }, 2, true},
        {"4 with k (0 0 1/4), phase 1/4, at the origin",
         [&] { return tablePhase(tetragonal, {0, 0, 0.25}, fourFold, fourFold, 0.25, {0, 0, 0}); }, 2},
        {"4 with k (0 0 1/4), phase 1/4, at (1/2 0 0)",
         [&] { return tablePhase(tetragonal, {0, 0, 0.25}, fourFold, fourFold, 0.25, {0.5, 0, 0}); }, 4},
        {"-1 with k (0 0 1/2), phase 0, at (0 0 1/2)",
         [&] { return tablePhase(tetragonal, {0, 0, 0.5}, inversion, M3::Identity(), 0, {0, 0, 0.5}); }, 0},
        {"-1 with k (0 0 1/2), phase 1/2, at (0 0 1/2)",
         [&] { return tablePhase(tetragonal, {0, 0, 0.5}, inversion, M3::Identity(), 0.5, {0, 0, 0.5}); }, 6},
        // At a centre of inversion that reverses x4 the harmonic is exp(2 pi i k.x) times a real vector.
        {"P-1.1(a,b,g)0 at (1/4 1/4 1/4)", [] { return superspacePhase("2.1.1.1.m4.1", {0.25, 0.25, 0.25}); }, 3},
        {"P-1.1(a,b,g)0 at (1/4 1/4 3/4)", [] { return superspacePhase("2.1.1.1.m4.1", {0.25, 0.25, 0.75}); }, 3},
        {"Cmm2.1(0,0,g)000 at (0 0.2 0.1)", [] { return superspacePhase("35.1.13.1.m165.1", {0, 0.2, 0.1}); }, 2},
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> noise(-2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MagMode> p = c.make();
        ASSERT_TRUE(sitesymmetry::momentsFollowOperatorTable(*p) || sitesymmetry::momentsFollowSuperspaceGroup(*p));
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        int first = -1;
        for (size_t i = 0; i < v.entries.size(); ++i)
            if (v.entries[i].name == QLatin1String("M1rx")) first = static_cast<int>(i);
        ASSERT_GE(first, 0);
        ASSERT_EQ(v.entries[std::size_t(first) + 5].name, QStringLiteral("M1iz"));
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        std::set<int> dependent;
        int sums = 0;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r) {
            const int d = int(out.rows(r, 0));
            if (d < first || d >= first + 6) continue;
            dependent.insert(d);
            sums += int(out.rows(r, 1)) == 3;
            const int reference = int(out.rows(r, 3));
            EXPECT_TRUE(reference >= first && reference < first + 6) << "row " << r;
        }
        EXPECT_EQ(6 - int(dependent.size()), c.freeParts);
        EXPECT_EQ(sums > 0, c.sums);
        for (int trial = 0; trial < 5; ++trial) {
            Eigen::VectorXd moved = v.values;
            for (int k = 0; k < 6; ++k)
                moved(first + k) = noise(rng);
            const Eigen::VectorXd full = expand(phases, moved, out.rows);
            for (int k = 0; k < 6; ++k)
                if (!dependent.count(first + k)) {
                    EXPECT_EQ(full(first + k), moved(first + k)) << "free part " << k;
                }
            AtomInfo& site = *p->sites[0];
            site.momentReal = full.segment<3>(first);
            site.momentImag = full.segment<3>(first + 3);
            const Eigen::Vector3d re = site.momentReal, im = site.momentImag;
            const QStringList said = sitesymmetry::symmetriseMoments(*p);
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
            EXPECT_LT((site.momentReal - re).cwiseAbs().maxCoeff(), 1e-9) << re.transpose() << " / " << im.transpose();
            EXPECT_LT((site.momentImag - im).cwiseAbs().maxCoeff(), 1e-9) << re.transpose() << " / " << im.transpose();
        }
    }
}

// Moments in spherical coordinates of operator-table phases: any values of the free parameters, expanded
// through the rows, give a moment on what the site allows (Apply's projection keeps it without a word), and
// the rows hold the parameters worked out here: a line holds theta and phi (2 along c: theta 0; 2 along b of
// an oblique cell: b's direction), the plane normal to z theta at 90 (2' along c), a plane through z phi
// (2' along b: the a-c plane, c along z), the site phase stays free.
TEST(SiteConstraints, SphericalMomentsKeepTheirSite)
{
    const M3 twoC = mat({-1, 0, 0, 0, -1, 0, 0, 0, 1}), twoB = mat({-1, 0, 0, 0, 1, 0, 0, 0, -1});
    const std::array<double, 6> tetragonal{5, 5, 6, 90, 90, 90}, oblique{5, 6, 7, 90, 100, 90};
    struct Case
    {
        const char* what;
        std::array<double, 6> cell;
        M3 R, U;
        int held; // parameters the rows hold, of the six
    };
    const Case cases[] = {
        {"2 along c", tetragonal, twoC, twoC, 4},
        {"2' along c", tetragonal, twoC, -twoC, 2},
        {"2 along b, oblique", oblique, twoB, twoB, 4},
        {"2' along b, oblique", oblique, twoB, -twoB, 2},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> length(0.5, 3), angle(-180, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MagMode> p = tablePhase(c.cell, Eigen::Vector3d::Zero(), c.R, c.U, 0, {0, 0, 0});
        p->sphericalCoordinates = true;
        AtomInfo& site = *p->sites[0];
        // A moment the site allows, as Apply leaves it.
        site.momentReal = Eigen::Vector3d(0.4, 0.9, 1.3);
        site.momentImag = Eigen::Vector3d(-0.3, 0.5, 0.8);
        sitesymmetry::symmetriseMoments(*p);
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        int first = -1;
        for (size_t i = 0; i < v.entries.size(); ++i)
            if (v.entries[i].name == QLatin1String("M1rm")) first = static_cast<int>(i);
        ASSERT_GE(first, 0);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        std::set<int> held;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r) {
            const int d = int(out.rows(r, 0));
            if (d >= first && d < first + 7) held.insert(d);
        }
        EXPECT_EQ(int(held.size()), c.held);
        EXPECT_FALSE(held.count(first)) << "the length stays free";
        for (int trial = 0; trial < 5; ++trial) {
            Eigen::VectorXd moved = v.values;
            for (int k : {0, 3})
                moved(first + k) = length(rng);
            for (int k : {1, 2, 4, 5})
                moved(first + k) = angle(rng);
            const Eigen::VectorXd full = expand(phases, moved, out.rows);
            site.momentReal = p->sph2xyz(full.segment<3>(first));
            site.momentImag = p->sph2xyz(full.segment<3>(first + 3));
            EXPECT_NEAR(site.momentReal.norm() > 0 ? (p->xyz2sph(site.momentReal))[0] : 0, full(first), 1e-9);
            const Eigen::Vector3d re = site.momentReal, im = site.momentImag;
            const QStringList said = sitesymmetry::symmetriseMoments(*p);
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
            EXPECT_LT((site.momentReal - re).cwiseAbs().maxCoeff(), 1e-9) << re.transpose();
            EXPECT_LT((site.momentImag - im).cwiseAbs().maxCoeff(), 1e-9) << im.transpose();
        }
    }
}

// The site phase turns the moment by exp(2 pi i phi): it keeps an allowed moment allowed where the site's
// condition is complex-linear, and is held where an operation keeping the site ties the moment to its
// conjugate (a 2-fold that turns k into -k, an inversion centre that reverses x4). Where held, values
// expanded through the rows with the phase moved stay what Apply keeps.
TEST(SiteConstraints, ASitePhaseIsHeldWhereTheSiteTiesTheMomentToItsConjugate)
{
    const M3 twoX = mat({1, 0, 0, 0, -1, 0, 0, 0, -1}), fourFold = mat({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const std::array<double, 6> box{5, 6, 7, 90, 90, 90}, tetragonal{5, 5, 6, 90, 90, 90};
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<MagMode>()> make;
        bool held;
    };
    const Case cases[] = {
        {"2x turning k (0 0 0.3) into -k, on the axis",
         [&] { return tablePhase(box, {0, 0, 0.3}, twoX, twoX, 0, {0.2, 0, 0}); }, true},
        {"2x turning k into -k, off the axis", [&] { return tablePhase(box, {0, 0, 0.3}, twoX, twoX, 0, {0.2, 0.1, 0}); },
         false},
        {"4 with k (0 0 1/4), phase 1/4, at the origin",
         [&] { return tablePhase(tetragonal, {0, 0, 0.25}, fourFold, fourFold, 0.25, {0, 0, 0}); }, false},
        {"P-1.1(a,b,g)0 at (1/4 1/4 1/4)", [] { return superspacePhase("2.1.1.1.m4.1", {0.25, 0.25, 0.25}); }, true},
        // The person's own basis vector, real along a: the site phase would give it an imaginary part.
        {"2x turning k into -k, a basis vector along a",
         [&] {
             auto p = tablePhase(box, {0, 0, 0.3}, twoX, twoX, 0, {0.2, 0, 0});
             p->useBasisVectors = true;
             Eigen::MatrixXd B = Eigen::MatrixXd::Zero(1, 6);
             B(0, 0) = 1;
             p->basisVectors = {B};
             return p;
         },
         true},
    };
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> noise(-2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MagMode> p = c.make();
        // A phase the site allows: with the real basis vector a half turn.
        const double start = p->useBasisVectors ? 0.5 : 0.1;
        p->sites[0]->phase = start;
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        int first = -1, phase = -1;
        for (size_t i = 0; i < v.entries.size(); ++i) {
            if (v.entries[i].name == QLatin1String(p->useBasisVectors ? "M1C1" : "M1rx")) first = static_cast<int>(i);
            if (v.entries[i].name == QLatin1String("M1ph")) phase = static_cast<int>(i);
        }
        ASSERT_GE(first, 0);
        ASSERT_GE(phase, 0);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        bool held = false;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r)
            if (int(out.rows(r, 0)) == phase) {
                held = true;
                EXPECT_EQ(out.rows(r, 2), 0.0);
                EXPECT_EQ(out.rows(r, 4), start);
            }
        EXPECT_EQ(held, c.held);
        Eigen::VectorXd moved = v.values;
        for (int k = 0; k < 6; ++k)
            moved(first + k) = noise(rng);
        moved(phase) = 0.37;
        const Eigen::VectorXd full = expand(phases, moved, out.rows);
        AtomInfo& site = *p->sites[0];
        site.momentReal = full.segment<3>(first);
        site.momentImag = full.segment<3>(first + 3);
        site.phase = full(phase);
        const QStringList said = sitesymmetry::symmetriseMoments(*p);
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        if (p->useBasisVectors) {
            // The moment the vector gives keeps the site: its projection leaves it as it is.
            p->calcMoment(0);
            const Eigen::Vector3cd m = site.moment;
            Eigen::Matrix<double, 6, 6> P;
            p->useBasisVectors = false;
            site.momentReal = m.real();
            site.momentImag = m.imag();
            site.phase = 0;
            ASSERT_TRUE(sitesymmetry::momentPartsProjection(*p, 0, P));
            Eigen::Matrix<double, 6, 1> parts;
            parts << m.real(), m.imag();
            EXPECT_LT((P * parts - parts).cwiseAbs().maxCoeff(), 1e-9) << parts.transpose();
        }
    }
}

namespace {

int entryOf(const ParameterVector& v, const QString& name)
{
    for (size_t i = 0; i < v.entries.size(); ++i)
        if (v.entries[i].name == name) return static_cast<int>(i);
    return -1;
}

// The site's rotations by a direct test: the image within 0.01 Å of the site, in Cartesian lengths.
std::vector<M3> rotationsWithin(const MagMode& p, const Eigen::Vector3d& x, double limit)
{
    M3 A;
    for (int i = 0; i < 3; ++i)
        A.col(i) = p.realBasisVectors[std::size_t(i)];
    std::vector<M3> kept;
    for (const Symmetry_operator& o : p.operators) {
        Eigen::Vector3d d = o.rotation * x + o.translation - x;
        d -= d.array().round().matrix();
        if ((A * d).norm() < limit) kept.push_back(o.rotation);
    }
    return kept;
}

} // namespace

// A site a few mÅ off a 2-fold axis, whose copies lie closer than 0.01 Å and are one atom of the cell, is on
// the axis: its position moves only along the axis and its tensor keeps the axis' restriction (the mean of
// R beta R^T over the two rotations); a site whose copies lie 12 mÅ apart is two atoms and stays free.
TEST(SiteConstraints, ASiteAFewMilliAngstromOffAnAxisIsOnIt)
{
    const M3 twoZ = mat({-1, 0, 0, 0, -1, 0, 0, 0, 1}), twoY = mat({-1, 0, 0, 0, 1, 0, 0, 0, -1});
    struct Case
    {
        const char* what;
        std::array<double, 6> cell;
        M3 axis;
        Eigen::Vector3d position;
        double apart; // mÅ between the site and its copy
    };
    const Case cases[] = {
        {"2 along c, 3.2 mÅ off", {4, 4, 6, 90, 90, 90}, twoZ, {0.0008, 0, 0.3}, 6.4},
        {"2 along c, 3.4 mÅ off along [110]", {4, 4, 6, 90, 90, 90}, twoZ, {0.0006, 1 - 0.0006, 0.3}, 6.79},
        {"2 along c, 6 mÅ off", {4, 4, 6, 90, 90, 90}, twoZ, {0.0015, 0, 0.3}, 12.0},
        {"2 along b, oblique, 3 mÅ off", {5, 6, 7, 90, 100, 90}, twoY, {0.0005, 0.3, 0.0003}, 5.95},
        {"2 along b, oblique, 6 mÅ off", {5, 6, 7, 90, 100, 90}, twoY, {0.001, 0.3, 0.0006}, 11.9},
    };
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = std::make_unique<MagMode>();
        p->operators = magmode_test::closeGroup({{c.axis, Eigen::Vector3d::Zero()}});
        p->centringLetter = QStringLiteral("P");
        magmode_test::setCell(*p, c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        hkltest::addCellAtom(*p, hkltest::elementAtom("O", c.position, 1, 0.3));
        AtomInfo& site = *p->sites[0];
        site.aniso = true;
        site.Baniso = mat({0.011, 0.001, 0.002, 0.001, 0.012, 0.003, 0.002, 0.003, 0.013});
        const bool merged = c.apart < 10;
        ASSERT_EQ(rotationsWithin(*p, c.position, 0.0011 * c.apart).size(), 2u);
        ASSERT_EQ(rotationsWithin(*p, c.position, 0.0009 * c.apart).size(), 1u);
        // What Apply makes of the tensor: averaged where the site is on the axis.
        const M3 beta = *site.Baniso;
        sitesymmetry::symmetriseTensors(*p);
        EXPECT_EQ((*site.Baniso - beta).cwiseAbs().maxCoeff() > 1e-6, merged);
        site.Baniso = beta;

        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        const int x = entryOf(v, QStringLiteral("A1x")), b = entryOf(v, QStringLiteral("A1B11"));
        ASSERT_GE(x, 0);
        ASSERT_GE(b, 0);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        int positionRows = 0, tensorRows = 0;
        for (Eigen::Index r = 0; r < out.rows.rows(); ++r) {
            const int d = int(out.rows(r, 0));
            positionRows += d >= x && d < x + 3;
            tensorRows += d >= b && d < b + 6;
        }
        EXPECT_EQ(positionRows, merged ? 2 : 0);
        EXPECT_EQ(tensorRows, merged ? 2 : 0);
        if (!merged) continue;

        Eigen::VectorXd moved = v.values;
        for (int k = 0; k < 3; ++k)
            moved(x + k) += noise(rng);
        for (int k = 0; k < 6; ++k)
            moved(b + k) += 0.1 * noise(rng);
        const Eigen::VectorXd full = expand(phases, moved, out.rows);
        // The position moves along the axis only, and stays as close to it.
        const M3 onAxis = 0.5 * (M3::Identity() + c.axis);
        const Eigen::Vector3d shift = full.segment<3>(x) - c.position;
        EXPECT_LT((onAxis * shift - shift).norm(), 1e-12) << shift.transpose();
        EXPECT_EQ(rotationsWithin(*p, full.segment<3>(x), 0.0011 * c.apart).size(), 2u);
        const M3 t = TensorRestriction::tensor(full.segment<6>(b));
        const M3 mean = 0.5 * (t + c.axis * t * c.axis.transpose());
        EXPECT_LT((mean - t).cwiseAbs().maxCoeff(), 1e-12) << full.segment<6>(b).transpose();
    }
}

// Local susceptibility where the operator table is a proper subgroup of the space group (P4/mmm), or holds
// an operation the space group (P-1) lacks: the rows and the refinement's ties follow the table's operations
// keeping the site, those Apply averages the tensor over, not the space group's: values expanded through them
// are the mean of Q chi Q^T over the table's rotations keeping the site, Apply leaves them without a word,
// and as many components stay free as that mean allows.
TEST(SiteConstraints, LocalSusceptibilityFollowsTheOperatorTable)
{
    const M3 fourZ = mat({0, -1, 0, 1, 0, 0, 0, 0, 1}), mirrorZ = mat({1, 0, 0, 0, 1, 0, 0, 0, -1}),
             mirrorX = mat({-1, 0, 0, 0, 1, 0, 0, 0, 1}), twoZ = mat({-1, 0, 0, 0, -1, 0, 0, 0, 1}),
             twoXY = mat({0, 1, 0, 1, 0, 0, 0, 0, -1});
    const std::vector<M3> tetragonal{fourZ, mirrorZ, mirrorX}, triclinic{-M3::Identity()};
    struct Case
    {
        const char* what;
        const std::vector<M3>& group;
        M3 table;
        Eigen::Vector3d position;
        int free;        // the table's: worked by hand
        int spaceGroups; // the space group's, for the record
    };
    const Case cases[] = {
        {"P4/mmm, 2 along c at the origin", tetragonal, twoZ, {0, 0, 0}, 4, 2},
        {"P4/mmm, 2 along [110] at the origin", tetragonal, twoXY, {0, 0, 0}, 4, 2},
        {"P4/mmm, m normal to c at (0.2 0.2 0)", tetragonal, mirrorZ, {0.2, 0.2, 0}, 4, 3},
        {"P-1, 2 along c at the origin", triclinic, twoZ, {0, 0, 0}, 4, 6},
    };
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = groupPhase(c.group, 4.0, 6.0, 90);
        p->operatorRotations = {M3::Identity(), c.table};
        p->operatorTranslations = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
        p->operatorMomentMatrices = {M3::Identity(), c.table.determinant() * c.table};
        p->operatorPhases = {0.0, 0.0};
        p->numberOfIrreps = 1;
        p->localSusceptibility = true;
        hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", c.position, 1, 0.3),
                                 Eigen::Vector3cd::Zero());
        AtomInfo& site = *p->sites[0];
        site.localChi = M3::Identity();
        site.betaConstraint = p->getBetaConstraint(c.position); // as the main window's apply step sets it
        ASSERT_EQ(p->localChiRestriction(site).freeCount(), c.spaceGroups);
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o;
        const ParameterVector v = buildParameterVector(phases, o);
        const int first = entryOf(v, QStringLiteral("M1") + QChar(0x03C7) + QStringLiteral("11"));
        ASSERT_GE(first, 0);
        ConstraintMatrix out;
        appendSiteRows(phases, v, o, out);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        Eigen::VectorXd moved = v.values;
        for (int k = 0; k < 6; ++k)
            moved(first + k) = noise(rng);
        const Eigen::VectorXd full = expand(phases, moved, out.rows);
        int kept = 0;
        for (int k = 0; k < 6; ++k)
            kept += full(first + k) == moved(first + k);
        EXPECT_EQ(kept, c.free);
        // The tetragonal local frame is the cell's: the table's rotations act as they are.
        const M3 chi = TensorRestriction::tensor(full.segment<6>(first));
        const M3 mean = 0.5 * (chi + c.table * chi * c.table.transpose());
        EXPECT_LT((mean - chi).cwiseAbs().maxCoeff(), 1e-12) << full.segment<6>(first).transpose();
        site.localChi = chi;
        const QStringList said = sitesymmetry::symmetriseMoments(*p);
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        EXPECT_LT((*site.localChi - chi).cwiseAbs().maxCoeff(), 1e-12);
    }
}
