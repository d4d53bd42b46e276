// The site and spin tables' computations without widgets: label keys, recognised and magnetic labels, the
// record a label gives, and which spin row a magnetic site takes its values from.
#include "app/document/structure_sites_calc.h"
#include "tests/fixture_path.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace sitecalc;

namespace {

// The form factor gets a single non-zero coefficient, so its norm equals the given positive
// j0Norm. That lets a test place an entry exactly on the limit that separates magnetic from
// non-magnetic labels, or just above it.
Element userEntry(double b, double j0Norm)
{
    Element e;
    e.element = "XQ";
    e.scatteringLength = {b, 0.0};
    // The other coefficients have to be zero, or they would add to the norm and shift the entry
    // off the value under test.
    e.magneticFormFactor.setZero();
    e.magneticFormFactor(0) = j0Norm;
    e.absorptionCrossSection = 1.5;
    return e;
}

} // namespace

// Only letters change case. Digits stay where they are, both leading ones as in 57FE and trailing
// ones as in MFE3, so spellings that differ in case alone share one key.
TEST(SiteLabels, KeysAreTheBytesUpperCased)
{
    EXPECT_EQ(elementKey(QStringLiteral("fe")), "FE");
    EXPECT_EQ(elementKey(QStringLiteral("mFe3")), "MFE3");
    EXPECT_EQ(elementKey(QStringLiteral("57fe")), "57FE");
}

// The two questions are independent of each other: a label is recognised by its scattering data
// and magnetic by its form factor, so either answer can be true without the other. User entries
// are stored under upper-case keys, yet a label in lower case finds them.
TEST(SiteLabels, RecognisedAndMagnetic)
{
    ElementMap user;
    user.emplace("XQ1", userEntry(0.5, 0.0));
    user.emplace("XQ2", userEntry(0.0, 0.3));    // magnetic, but no scattering length
    user.emplace("XQ3", userEntry(0.1, 0.001));  // norm exactly at the limit: not magnetic
    user.emplace("XQ4", userEntry(0.1, 0.0011)); // just above
    struct Case
    {
        const char* label;
        bool recognised, magnetic;
    };
    // XQ2 is the row that separates the two tests: its scattering length of 0 makes it
    // unrecognised, while its norm of 0.3 still makes it magnetic. The empty label and the unknown
    // XX are neither.
    const Case cases[] = {{"fe", true, false},  {"MFE3", true, true}, {"mfe3", true, true},
                          {"O", true, false},   {"XX", false, false}, {"", false, false},
                          {"xq1", true, false}, {"XQ2", false, true}, {"XQ3", true, false},
                          {"XQ4", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(labelIsRecognised(QString::fromLatin1(c.label), user), c.recognised);
        EXPECT_EQ(labelIsMagnetic(QString::fromLatin1(c.label), user), c.magnetic);
    }
    // The result holds row indices in ascending order, not labels: O at row 1 and XX at row 3 drop
    // out, which leaves 0, 2 and 4.
    const std::vector<QString> labels{"MFE3", "O", "mfe2", "XX", "XQ4"};
    EXPECT_EQ(magneticRows(labels, user), (std::vector<int>{0, 2, 4}));
}

// A label typed in any case gives a record with the upper-case key as label and name. Typed
// decimals near a simple fraction become that fraction exactly, which is why the coordinates are
// compared with EXPECT_EQ and not within a tolerance.
TEST(SiteRecords, ExactFractionsAndTheElementsData)
{
    // The numbers after the position are occupancy, B and the site index, in that order. Occupancy
    // and B are both plain doubles, so swapping them would compile; the different values 0.5 and
    // 0.4 make a swap show up.
    auto site = siteRecord(QStringLiteral("fe"), {0.33333, -0.16667, 0.25}, 0.5, 0.4, 3, {}, nullptr);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->label, "FE");
    EXPECT_EQ(site->name, "FE");
    EXPECT_EQ(site->position.x(), 1.0 / 3.0);
    EXPECT_EQ(site->position.y(), -1.0 / 6.0);
    EXPECT_EQ(site->position.z(), 0.25);
    // Coherent scattering length of natural Fe, 9.45 fm (Sears, Neutron News 3 (1992)), in 1e-12 cm.
    EXPECT_NEAR(site->scatteringLengthRe, 0.945, 1e-12);
    EXPECT_DOUBLE_EQ(site->occupancy, 0.5);
    EXPECT_DOUBLE_EQ(site->B, 0.4);
    EXPECT_EQ(site->siteIndex, 3);
    EXPECT_FALSE(site->hasMagneticFormFactor);
    EXPECT_EQ(site->anomalousDispersion->size(), 5);
    EXPECT_TRUE(site->wyckoffSymbol.isEmpty());
    // An unknown label gives no record at all, so a caller has to test the result before using it.
    EXPECT_EQ(siteRecord(QStringLiteral("XX"), {0, 0, 0}, 1, 0, 0, {}, nullptr), nullptr);

    // A built-in ion brings more than the first set of form factor coefficients: its j2 set is
    // non-zero too, unlike that of a user-defined entry.
    auto ion = siteRecord(QStringLiteral("MFE3"), {0, 0, 0}, 1, 0, 0, {}, nullptr);
    ASSERT_TRUE(ion);
    EXPECT_TRUE(ion->hasMagneticFormFactor);
    EXPECT_GT(ion->j2Coefficients->norm(), 0.0);
}

// A user entry holds one set of magnetic coefficients, which goes to j0; j2 and j6 stay zero. The
// norm of 0.2 is above the limit of 0.001, so the record still counts as having a form factor.
TEST(SiteRecords, UserDefinedEntriesCarryOnlyJ0)
{
    ElementMap user;
    user.emplace("XQ4", userEntry(0.1, 0.2));
    auto site = siteRecord(QStringLiteral("xq4"), {0, 0, 0}, 1, 0, 0, user, nullptr);
    ASSERT_TRUE(site);
    EXPECT_DOUBLE_EQ(site->scatteringLengthRe, 0.1);
    EXPECT_DOUBLE_EQ(site->sigmaAbs, 1.5);
    EXPECT_DOUBLE_EQ(site->j0Coefficients(0), 0.2);
    EXPECT_EQ(site->j2Coefficients->norm(), 0.0);
    EXPECT_EQ(site->j6Coefficients->norm(), 0.0);
    EXPECT_TRUE(site->hasMagneticFormFactor);
}

// With an old record passed in, the new one takes over its refinement flags, tensors, moments,
// constraint number and multipole settings. Position and scattering data follow the newly typed
// row instead, here Fe at x = 0.5 in place of Cu at x = 0.1.
TEST(SiteRecords, RetypingKeepsFlagsTensorsAndMoments)
{
    // Nearly every field below gets a value of its own, so that a field left out of the carry-over
    // shows up as a mismatch with its default.
    AtomInfo old("CU", {0.1, 0.2, 0.3}, 0.77, 0, 1, 0.5);
    old.positionRefine = {1, 0, 1};
    old.BRefine = 1;
    old.occRefine = 1;
    old.aniso = true;
    old.Baniso = Eigen::Matrix3d::Identity() * 0.01;
    old.BanisoRefine(1, 1) = 1;
    old.localChi.edit()(0, 1) = 2;
    old.momentReal = {1, 2, 3};
    old.momentImag = {4, 5, 6};
    old.phase = 0.25;
    old.momentRefine(6) = 1;
    old.betaConstraint = 7;
    old.multipoles.edit().expansionType = QStringLiteral("multipole expansion");
    // Set to a real symbol so that the check for an empty one below proves it was dropped and not
    // merely never filled.
    old.wyckoffSymbol = QStringLiteral("4a");
    auto site = siteRecord(QStringLiteral("fe"), {0.5, 0, 0}, 1, 0, 2, {}, &old);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->positionRefine, old.positionRefine);
    EXPECT_EQ(site->BRefine, 1);
    EXPECT_EQ(site->occRefine, 1);
    EXPECT_TRUE(site->aniso);
    EXPECT_EQ(*site->Baniso, *old.Baniso);
    EXPECT_EQ(site->BanisoRefine, old.BanisoRefine);
    EXPECT_EQ(*site->localChi, *old.localChi);
    EXPECT_EQ(site->momentReal, old.momentReal);
    EXPECT_EQ(site->momentImag, old.momentImag);
    EXPECT_EQ(site->phase, 0.25);
    EXPECT_EQ(site->momentRefine, old.momentRefine);
    EXPECT_EQ(site->betaConstraint, 7);
    EXPECT_EQ(site->multipoles->expansionType, old.multipoles->expansionType);
    // The Wyckoff position is found again by the next apply; the element data are the new label's.
    EXPECT_TRUE(site->wyckoffSymbol.isEmpty());
    EXPECT_EQ(site->position, Eigen::Vector3d(0.5, 0, 0));
    EXPECT_NEAR(site->scatteringLengthRe, 0.945, 1e-12);
}

// A site keeps its own label while its element key stays; another element in the row is another site.
TEST(SiteRecords, TheSitesLabelStaysWithItsElement)
{
    // The old label is in upper case and the new text in lower case: the comparison is between
    // element keys, so retyping fe over FE is no change of element.
    AtomInfo old("FE", {0.1, 0.2, 0.3}, 0.945, 0, 1, 0.5);
    old.siteLabel = "Fe1";
    auto same = siteRecord(QStringLiteral("fe"), {0.4, 0, 0}, 1, 0, 0, {}, &old);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->siteLabel, "Fe1");
    auto other = siteRecord(QStringLiteral("Co"), {0.4, 0, 0}, 1, 0, 0, {}, &old);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->siteLabel.empty());
}

// Spin rows follow the old list of magnetic sites in order, so a site's source row is its index in
// that list. The source is -1 when the site was not in the list or when its index is not below the
// number of rows shown.
TEST(SpinRows, SitesKeepTheirRowsValues)
{
    struct Case
    {
        const char* what;
        std::vector<int> oldSites, newSites;
        int rowsShown;
        std::vector<int> sources;
    };
    // In the first case site 5 stood at index 2 of {1, 3, 5}, so it reads row 2 although it now
    // becomes row 1. In the case with the longer old list, site 3 has index 3 but only 2 rows are
    // shown, which gives -1.
    const Case cases[] = {
        {"middle site no longer magnetic", {1, 3, 5}, {1, 5}, 3, {0, 2}},
        {"new site between two", {1, 5}, {1, 3, 5}, 2, {0, -1, 1}},
        {"two new at once", {2}, {0, 2, 4}, 1, {-1, 0, -1}},
        {"none left", {0, 1}, {}, 2, {}},
        // After a phase switch the list is the phase's and the rows another phase's: only shown rows count.
        {"old list longer than the rows shown", {0, 1, 2, 3}, {0, 3}, 2, {0, -1}},
        {"no rows shown", {0, 1}, {0, 1}, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spinRowSources(c.oldSites, c.newSites, c.rowsShown), c.sources);
    }
    EXPECT_EQ(spinRowLabel(QStringLiteral("MFE3")), QStringLiteral(" MFE3 "));
}

// ---- Wyckoff positions

namespace {

// Column i holds the coefficients of coordinate i in the parameters x, y, z. The position is
// therefore the transpose of M times the parameters, plus t: columns(X, 2 * X, Z) means x,2x,z,
// while reading it as M times the parameters would give something else.
Eigen::Matrix3d columns(const Eigen::Vector3d& c0, const Eigen::Vector3d& c1, const Eigen::Vector3d& c2)
{
    Eigen::Matrix3d M;
    M << c0, c1, c2;
    return M;
}

// As a column, X, Y or Z ties a coordinate to that parameter, and O makes it fixed, so that only
// the offset sets its value.
const Eigen::Vector3d X = Eigen::Vector3d::UnitX(), Y = Eigen::Vector3d::UnitY(),
                      Z = Eigen::Vector3d::UnitZ(), O = Eigen::Vector3d::Zero();

// Fractional positions equal up to a lattice translation.
bool sameSite(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    // Each difference is reduced by its nearest integer, so points on either side of a cell face
    // compare as close: 0.99 against 0.01 gives 0.98 - 1 = -0.02, not 0.98.
    Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        d(i) -= std::round(d(i));
    return d.norm() < 1e-6;
}

QString dataPath(const char* name)
{
    return fixturePath(QStringLiteral("app/document/data/") + QLatin1String(name));
}

} // namespace

// The typed coordinates serve as the parameters x, y, z. The focus is the lowest-numbered
// parameter that any coordinate uses, or -1 when all three are fixed.
TEST(WyckoffMoves, FixedCoordinatesTakeTheirValues)
{
    struct Case
    {
        const char* what;
        Eigen::Matrix3d M;
        Eigen::Vector3d t, typed, expected;
        int focus;
    };
    // For -x,3/4,-z the typed (0.1, 0.3, 0.2) gives (-0.1, 0.75, -0.2), which wraps to (0.9, 0.75,
    // 0.8). For 1/2,-x,z the focus is 0 even though the first coordinate is fixed at 1/2, because
    // x still drives the second one.
    const Case cases[] = {
        {"x,1/4,z", columns(X, O, Z), {0, 0.25, 0}, {0.1, 0.3, 0.2}, {0.1, 0.25, 0.2}, 0},
        {"-x,3/4,-z wraps", columns(-X, O, -Z), {0, 0.75, 0}, {0.1, 0.3, 0.2}, {0.9, 0.75, 0.8}, 0},
        {"0,0,1/2 keeps no focus", columns(O, O, O), {0, 0, 0.5}, {0.1, 0.3, 0.2}, {0, 0, 0.5}, -1},
        {"1/2,y,0 focuses y", columns(O, Y, O), {0.5, 0, 0}, {0.1, 0.3, 0.2}, {0.5, 0.3, 0}, 1},
        {"0,0,z focuses z", columns(O, O, Z), {0, 0, 0}, {0.1, 0.3, 0.2}, {0, 0, 0.2}, 2},
        {"x,x,x", columns(X, X, X), O, {0.1, 0.3, 0.2}, {0.1, 0.1, 0.1}, 0},
        {"x,2x,z", columns(X, 2 * X, Z), O, {0.3, 0.9, 0.2}, {0.3, 0.6, 0.2}, 0},
        // The parameter of a fixed coordinate may drive another one: it stays the typed value.
        {"1/2,-x,z", columns(O, -X, Z), {0.5, 0, 0}, {0.1, 0.3, 0.2}, {0.5, 0.9, 0.2}, 0},
        {"0,x,z", columns(O, X, Z), O, {0.1, 0.3, 0.2}, {0, 0.1, 0.2}, 0},
        {"-x+1/2,y+1/2,-z shifted", columns(-X, Y, -Z), {0.5, 0.5, 0}, {0.1, 0.3, 0.2}, {0.4, 0.8, 0.8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WyckoffMove m = moveOntoMember(c.typed, c.M, c.t);
        EXPECT_LT((m.position - c.expected).norm(), 1e-12) << m.position.transpose();
        EXPECT_EQ(m.focus, c.focus);
        // The result has to lie in the half-open cell: 0 is allowed, and 1 must have become 0.
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(m.position(i), 0.0);
            EXPECT_LT(m.position(i), 1.0);
        }
    }
}

// Every member of every position of the table's groups, moved from one generic point, gives the orbit of
// the first member's point under the group's operations, of the multiplicity cctbx gives for the letter.
TEST(WyckoffMoves, MembersSpanTheOrbitOfTheirPosition)
{
    QFile f(dataPath("wyckoff_reference.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QMap<QString, int>> multiplicities;
    while (!f.atEnd()) {
        const QStringList w = QString::fromLatin1(f.readLine()).simplified().split(' ');
        // A data row is a group label, a position letter and a multiplicity; rows of another
        // length and those starting with # are skipped.
        if (w.size() == 3 && !w[0].startsWith('#')) multiplicities[w[0]][w[1]] = w[2].toInt();
    }
    ASSERT_EQ(multiplicities.size(), 7);
    MagneticSpaceGroups table;
    // Three unrelated coordinates keep the point off positions more special than the one tested; a
    // chance coincidence would merge images and make the orbit too small.
    const Eigen::Vector3d typed(0.1234, 0.3456, 0.2789);
    for (auto g = multiplicities.begin(); g != multiplicities.end(); ++g) {
        SCOPED_TRACE(g.key().toStdString());
        MagneticSpaceGroups::MagneticSpaceGroup group = table.getMSG(
            table.getMSGfromSGlabel(g.key()), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_EQ(group.bnsWyckoffPositions.size(), g.value().size());
        for (const auto& w : group.bnsWyckoffPositions) {
            SCOPED_TRACE(w.letter.toStdString());
            ASSERT_TRUE(g.value().contains(w.letter));
            EXPECT_EQ(w.multiplicity, g.value().value(w.letter));
            // The first member's point represents the position, and the group's operations then
            // build the orbit from it independently of the other members.
            const Eigen::Vector3d first = moveOntoMember(typed, w.positionMatrices[0], w.offsets[0]).position;
            std::vector<Eigen::Vector3d> orbit;
            for (const Symmetry_operator& op : group.bnsOperators) {
                // Operators act on column vectors in the usual way, unlike the position matrices,
                // whose columns stand for coordinates.
                const Eigen::Vector3d image = op.rotation * first + op.translation;
                if (std::none_of(orbit.begin(), orbit.end(),
                                 [&](const auto& q) { return sameSite(q, image); }))
                    orbit.push_back(image);
            }
            // On a special position several operations give the same point up to a lattice
            // translation. Those images were kept once, so the count is the multiplicity and not
            // the number of operations.
            EXPECT_EQ(int(orbit.size()), w.multiplicity);
            for (int k = 0; k < w.positionMatrices.size(); ++k) {
                const Eigen::Vector3d p = moveOntoMember(typed, w.positionMatrices[k], w.offsets[k]).position;
                EXPECT_TRUE(
                    std::any_of(orbit.begin(), orbit.end(), [&](const auto& q) { return sameSite(q, p); }))
                    << "member " << k << " at " << p.transpose();
            }
        }
    }
}

// ---- anisotropic displacement

TEST(Displacement, EquivalentBAgreesWithCctbx)
{
    QFile f(dataPath("equivalent_b_reference.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    while (!f.atEnd()) {
        const QStringList w = QString::fromLatin1(f.readLine()).simplified().split(' ');
        // A row has six cell constants, then the tensor as 11, 22, 33, 12, 13, 23, and last the
        // expected equivalent B.
        if (w.size() != 13 || w[0].startsWith('#')) continue;
        std::vector<double> v;
        for (const QString& s : w)
            v.push_back(s.toDouble());
        MagMode phase;
        phase.setCell(v[0], v[1], v[2], v[3], v[4], v[5]);
        Eigen::Matrix3d beta;
        beta << v[6], v[9], v[10], v[9], v[7], v[11], v[10], v[11], v[8];
        // The tolerance is relative for an expected B above 1 and absolute below it, so small
        // values are not held to an unreachable precision.
        EXPECT_NEAR(equivalentB(directBasis(phase), beta), v[12], 1e-9 * std::max(1.0, v[12])) << rows;
        ++rows;
    }
    // Without this count a file whose rows were all skipped would pass with nothing compared.
    EXPECT_EQ(rows, 8);
}

// Making site 2 of phase 0 anisotropic removes the isotropic B links from it and to it, in every
// phase of the list. Links between other sites have to survive unchanged.
TEST(Displacement, SwitchingRepairsTheLinkTables)
{
    MagMode first, second;
    for (int i = 0; i < 6; ++i) {
        first.sites.push_back(nullptr);
        second.sites.push_back(nullptr);
    }
    // B2 goes because it belongs to the switched site, B5 because it points there. The link of all
    // atomic parameters is replaced by separate position and occupation links to the same target,
    // as B can no longer be part of it.
    first.constraintLinks = {
        {"B2", {0, 0}}, {"B5", {0, 2}}, {"B4", {0, 1}}, {"all atomic parameters3", {0, 2}}};
    second.constraintLinks = {{"B1", {0, 2}}, {"anisotropic B0", {0, 2}}, {"B3", {1, 2}}};
    // The first number of each link's pair is an index into this list and the second a site index,
    // so the order of the phases matters.
    const std::vector<MagMode*> phases{&first, &second};
    switchDisplacementLinks(phases, 0, 2, true);
    const QMap<QString, QPair<int, int>> one{{"B4", {0, 1}}, {"position3", {0, 2}}, {"occupation3", {0, 2}}};
    const QMap<QString, QPair<int, int>> two{{"anisotropic B0", {0, 2}}, {"B3", {1, 2}}};
    EXPECT_EQ(first.constraintLinks, one);
    EXPECT_EQ(second.constraintLinks, two);

    // Back to isotropic: the anisotropic links go; no B link is ever made.
    switchDisplacementLinks(phases, 0, 2, false);
    EXPECT_FALSE(second.constraintLinks.contains("anisotropic B0"));
    EXPECT_FALSE(second.constraintLinks.contains("B0"));
    // The way back does not join the position and occupation links into one for all parameters
    // again.
    EXPECT_EQ(first.constraintLinks, one);
    first.sites.clear();
    second.sites.clear();
}

// ---- display options

TEST(DisplayEntries, TextsChooseTheirGroup)
{
    struct Case
    {
        DisplayMenu menu;
        const char* text;
        SiteGroup group;
    };
    // The same word can mean different things by menu: "split" is a group of its own in the color
    // menu but is taken as a label in the atom size menu. Near matches such as "splitter" and
    // "xmagnetic" must select nothing, while the capitals in "MAGneticX" make it a label.
    const Case cases[] = {
        {DisplayMenu::Color, "apply color to all sites", SiteGroup::All},
        {DisplayMenu::Color, "apply color to all non-magnetic sites", SiteGroup::NonMagnetic},
        {DisplayMenu::Color, "apply color to all magnetic sites", SiteGroup::Magnetic},
        {DisplayMenu::Color, "apply color to all FE sites", SiteGroup::SameLabel},
        {DisplayMenu::Color, "apply color to all split sites", SiteGroup::Split},
        {DisplayMenu::Color, "apply color to all splitter sites", SiteGroup::None},
        {DisplayMenu::Color, "apply color to all MAGneticX sites", SiteGroup::SameLabel},
        {DisplayMenu::Color, "apply color to all xmagnetic sites", SiteGroup::None},
        {DisplayMenu::AtomSize, "apply atom size to all sites", SiteGroup::All},
        {DisplayMenu::AtomSize, "apply atom size to all non-magnetic sites", SiteGroup::NonMagnetic},
        {DisplayMenu::AtomSize, "apply atom size to all O sites", SiteGroup::SameLabel},
        {DisplayMenu::AtomSize, "apply atom size to all split sites", SiteGroup::SameLabel},
        {DisplayMenu::SpinSize, "apply spin size to all magnetic sites", SiteGroup::Magnetic},
        {DisplayMenu::SpinSize, "apply spin size to all MFE3 sites", SiteGroup::SameLabel},
        {DisplayMenu::SpinSize, "short", SiteGroup::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(entryGroup(c.menu, QString::fromLatin1(c.text)), c.group);
    }
}

// The given row matters for the groups by label and by split position, which are formed around it
// and include it.
TEST(DisplayEntries, RowsOfEachGroup)
{
    // The first two sites differ by 1e-7 in z, close enough to count as one split position.
    AtomInfo a("FE", {0.5, 0, 0}, 1, 0, 1, 0), b("CO", {0.5, 0, 1e-7}, 1, 0, 1, 0),
        c("O", {0.2, 0, 0}, 1, 0, 1, 0);
    const std::vector<AtomInfo*> sites{&a, &b, &c, nullptr};
    // These texts deliberately disagree with the records: row 2 reads Fe though its site is O, and
    // it still joins row 0, so the table's text decides. The comparison is case-sensitive, which
    // keeps FE in row 3 out.
    const std::vector<QString> labels{"Fe", "Co", "Fe", "FE"};
    const std::vector<int> magnetic{1, 3};
    EXPECT_EQ(rowsOfGroup(SiteGroup::All, 0, labels, magnetic, sites), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(rowsOfGroup(SiteGroup::NonMagnetic, 0, labels, magnetic, sites), (std::vector<int>{0, 2}));
    EXPECT_EQ(rowsOfGroup(SiteGroup::Magnetic, 0, labels, magnetic, sites), (std::vector<int>{1, 3}));
    EXPECT_EQ(rowsOfGroup(SiteGroup::SameLabel, 0, labels, magnetic, sites), (std::vector<int>{0, 2}));
    EXPECT_EQ(rowsOfGroup(SiteGroup::Split, 1, labels, magnetic, sites), (std::vector<int>{0, 1}));
    // Row 3 has no site record, so it has no position to share and its split group is empty,
    // without even the row itself.
    EXPECT_EQ(rowsOfGroup(SiteGroup::Split, 3, labels, magnetic, sites), (std::vector<int>{}));
    EXPECT_EQ(rowsOfGroup(SiteGroup::None, 0, labels, magnetic, sites), (std::vector<int>{}));
    EXPECT_TRUE(hasSplitPartner(sites, 0));
    EXPECT_FALSE(hasSplitPartner(sites, 2));
    EXPECT_FALSE(hasSplitPartner(sites, 3));
    // An index beyond the list is answered with false, as is the null entry before it.
    EXPECT_FALSE(hasSplitPartner(sites, 9));
}
