// The edit record of a phase committed without any window: the checks say why a record is refused, and a
// committed record gives the phase the exact numbers and the cell its atoms.
#include "app/document/phase_edit.h"

#include "../../tools/irreps/irreps_test_phases.h"

#include "model/atominfo.h"
#include "model/irreps.h"
#include "model/magmode.h"
#include "tables/elementtables.h"

#include <gtest/gtest.h>

namespace {

phaseedit::SiteRow site(const char* label, const Eigen::Vector3d& position, double B = 0.4)
{
    phaseedit::SiteRow row;
    row.label = QLatin1String(label);
    row.recognised = true;
    row.position = position;
    row.B = B;
    return row;
}

// A P1 table (the identity only) with one iron site in an orthorhombic cell.
phaseedit::PhaseEdit ironInP1()
{
    phaseedit::PhaseEdit e;
    e.groupSymbol = QStringLiteral("P1");
    e.groupKnown = true;
    e.cell << 3.123456789, 4.25, 5.5, 90, 90, 90;
    e.operators.emplace_back();
    e.sites.push_back(site("Fe", {0.1234567891, 0.2, 0.3}, 0.008799123456));
    return e;
}

TEST(PhaseEditCheck, SaysWhyARecordIsRefusedInTheApplyOrder)
{
    struct Case
    {
        const char* name;
        void (*spoil)(phaseedit::PhaseEdit&);
        bool hasSites;
        QString reason;
    };
    const Case cases[] = {
        {"good", [](phaseedit::PhaseEdit&) {}, true, QString()},
        {"group", [](phaseedit::PhaseEdit& e) { e.groupKnown = false; }, true,
         QStringLiteral("Space group unknown!")},
        {"group before atoms", [](phaseedit::PhaseEdit& e) { e.groupKnown = false; }, false,
         QStringLiteral("Space group unknown!")},
        {"no atoms", [](phaseedit::PhaseEdit&) {}, false, QStringLiteral("No atoms entered!")},
        {"label", [](phaseedit::PhaseEdit& e) { e.sites.front().recognised = false; }, true,
         QStringLiteral("Wrong atom name in site 1: \"Fe\" names no element or ion.")},
        {"second label",
         [](phaseedit::PhaseEdit& e) {
             e.sites.push_back(e.sites.front());
             e.sites.push_back(e.sites.front());
             e.sites[1].label = QStringLiteral("Xq");
             e.sites[1].recognised = e.sites[2].recognised = false;
         },
         true, QStringLiteral("Wrong atom name in site 2: \"Xq\" names no element or ion.")},
        {"empty label",
         [](phaseedit::PhaseEdit& e) {
             e.sites.front().label = QStringLiteral("  ");
             e.sites.front().recognised = false;
         },
         true, QStringLiteral("Site 1 has no element: choose one in the site table.")},
        {"site of no element",
         [](phaseedit::PhaseEdit& e) {
             e.sites.push_back(e.sites.front());
             e.sites.back().label.clear();
             e.sites.back().siteLabel = QStringLiteral("Wat");
             e.sites.back().recognised = false;
         },
         true, QStringLiteral("Site 2 (Wat) has no element: choose one in the site table.")},
        {"flat cell", [](phaseedit::PhaseEdit& e) { e.cell << 3, 4, 5, 120, 120, 120; }, true,
         QStringLiteral("Cell volume is 0!")},
    };
    for (const Case& c : cases) {
        phaseedit::PhaseEdit e = ironInP1();
        c.spoil(e);
        EXPECT_EQ(phaseedit::check(e, c.hasSites), c.reason) << c.name;
    }
}

// A phase is built all the same with rows of no label (a file's site of no element, a row not yet filled
// in), and with nothing else wrong: a label that names nothing, or no site at all, still stops it.
TEST(PhaseEditCheck, OnlyRowsOfNoLabelLetAPhaseBeBuiltAllTheSame)
{
    struct Case
    {
        const char* name;
        const char* label; // of a second row
        bool record;       // the phase holds a site for the second row
        bool firstRow;     // the first row is the iron site
        bool waits;
    };
    const Case cases[] = {
        {"site of no element", "", true, true, true},
        {"row not filled in", " ", false, true, true},
        {"label of nothing", "Xq", true, true, false},
        {"only rows of no label", "", false, false, false},
    };
    for (const Case& c : cases) {
        phaseedit::PhaseEdit e = ironInP1();
        MagMode phase;
        const auto record = [](bool held) {
            return held ? new AtomInfo("FE", Eigen::Vector3d::Zero(), 0.945, 0.0, 1.0, 0.4) : nullptr;
        };
        phase.sites.push_back(record(c.firstRow));
        phase.sites.push_back(record(c.record));
        if (!c.firstRow) {
            e.sites.front().label.clear();
            e.sites.front().recognised = false;
        }
        e.sites.push_back(site(c.label, {0.5, 0.5, 0.5}));
        e.sites.back().recognised = false;
        EXPECT_FALSE(phaseedit::check(e, true).isEmpty()) << c.name;
        EXPECT_EQ(phaseedit::waitsOnlyForLabels(e, phase), c.waits) << c.name;
    }
}

TEST(PhaseEditCommit, GivesThePhaseTheExactNumbersAndRegeneratesTheCell)
{
    MagMode phase;
    const std::map<std::string, Element> noUserElements;
    const phaseedit::CommitResult r = phaseedit::commit(phase, ironInP1(), {&noUserElements, nullptr});
    EXPECT_TRUE(r.warnings.isEmpty());
    EXPECT_EQ(phase.a, 3.123456789);
    ASSERT_EQ(phase.sites.size(), 1u);
    ASSERT_NE(phase.sites[0], nullptr);
    EXPECT_EQ(phase.sites[0]->label, "FE");
    EXPECT_EQ(phase.sites[0]->position.x(), 0.1234567891);
    EXPECT_EQ(phase.sites[0]->B, 0.008799123456);
    // The reciprocal cell follows: a* = 1/a for right angles.
    EXPECT_NEAR(phase.realBasisVectors[0].norm(), 3.123456789, 1e-12);
    // One site in P1: one atom in the cell.
    EXPECT_EQ(phase.cellAtoms.size(), 1u);
    EXPECT_TRUE(r.atomCountsChanged); // from no cell at all
}

TEST(PhaseEditCommit, TheMagneticSitesAreTheRowsWhoseLabelsNameAMagneticIon)
{
    MagMode phase;
    const std::map<std::string, Element> noUserElements;
    phaseedit::PhaseEdit e = ironInP1();
    e.sites.push_back(site("MFE3", {0.5, 0.5, 0.5}));
    e.sites.push_back(site("O", {0.25, 0, 0}));
    e.sites.push_back(site("MMN2", {0, 0.5, 0}));
    e.spins.assign(2, {0, 0, 2.5, 0, 0, 0, 0});
    const phaseedit::CommitResult r = phaseedit::commit(phase, e, {&noUserElements, nullptr});
    EXPECT_EQ(phase.magneticSites, (std::vector<int>{1, 3}));
    EXPECT_EQ(phase.sites[3]->momentReal.z(), 2.5);
    EXPECT_TRUE(r.atomCountsChanged);
    // The ion relabelled as the plain element: no magnetic site, and the commit says the count changed.
    e.sites[3] = site("Mn", {0, 0.5, 0});
    e.spins.resize(1);
    const phaseedit::CommitResult relabelled = phaseedit::commit(phase, e, {&noUserElements, nullptr});
    EXPECT_EQ(phase.magneticSites, std::vector<int>{1});
    EXPECT_TRUE(relabelled.atomCountsChanged);
}

TEST(PhaseEditCommit, CentringOperationsFollowEachBlock)
{
    MagMode phase;
    phase.centringLetter = QStringLiteral("I");
    const std::map<std::string, Element> noUserElements;
    phaseedit::commit(phase, ironInP1(), {&noUserElements, nullptr});
    // The identity and the body centring, whose phase factor is k.t (k = 0: none).
    ASSERT_EQ(phase.operatorTranslations.size(), 2u);
    EXPECT_TRUE(phase.operatorTranslations[1].isApprox(Eigen::Vector3d(0.5, 0.5, 0.5)));
    ASSERT_EQ(phase.operatorPhases.size(), 2u);
    EXPECT_EQ(phase.operatorPhases[1], 0.0);
    // k = (0, 0, 1): the centring's phase factor is 1/2 (in turns), written with the rows.
    phaseedit::PhaseEdit e = ironInP1();
    e.k = Eigen::Vector3d(0, 0, 1);
    phaseedit::commit(phase, e, {&noUserElements, nullptr});
    EXPECT_DOUBLE_EQ(phase.operatorPhases[1], 0.5);
    // A second commit of the same record changes no count.
    const phaseedit::CommitResult again = phaseedit::commit(phase, ironInP1(), {&noUserElements, nullptr});
    EXPECT_FALSE(again.atomCountsChanged);
}

// Every number a record carries, for comparing two records bit for bit.
std::vector<double> numbersOf(const phaseedit::PhaseEdit& e)
{
    std::vector<double> v(e.cell.data(), e.cell.data() + 6);
    v.insert(v.end(), {e.k.x(), e.k.y(), e.k.z(), e.wavelength, double(e.operatorCount), double(e.irrepCount)});
    for (const phaseedit::SiteRow& r : e.sites)
        v.insert(v.end(), {r.position.x(), r.position.y(), r.position.z(), r.occupancy, r.B, r.spinSize,
                           double(r.atomSize), double(r.show), double(r.recognised)});
    for (const phaseedit::OperatorRow& o : e.operators) {
        v.insert(v.end(), o.rotation.data(), o.rotation.data() + 9);
        v.insert(v.end(), o.translation.data(), o.translation.data() + 3);
        v.insert(v.end(), o.moment.data(), o.moment.data() + 9);
        v.push_back(o.phase);
    }
    for (const auto& row : e.spins)
        v.insert(v.end(), row.begin(), row.end());
    return v;
}

TEST(PhaseEditRecord, CommittingAPhasesOwnRecordKeepsEveryValue)
{
    MagMode phase;
    const std::map<std::string, Element> noUserElements;
    phaseedit::PhaseEdit e = ironInP1();
    e.k = Eigen::Vector3d(0.1234567891, 0, 0.5);
    e.sites.push_back(site("MFE3", {0.5, 0.5, 0.5}, 0.3141592653589793));
    e.sites.back().occupancy = 0.987654321;
    e.sites.back().spinSize = 1.23456789;
    e.sites.back().atomSize = 17;
    e.sites.back().colour = RgbaColor(10, 20, 30);
    e.spins.assign(1, {0.123456789, 0, 2.2345678912, 0, 0.5, 0, 0.2718281828});
    // A second operation whose phase factor and translation carry more digits than the table shows.
    phaseedit::OperatorRow inversion;
    inversion.rotation = -Eigen::Matrix3d::Identity();
    inversion.translation = Eigen::Vector3d(0.123456789, 0, 0);
    inversion.moment = -Eigen::Matrix3d::Identity();
    inversion.phase = 0.3333333333333333;
    e.operators.push_back(inversion);
    e.operatorCount = 2;
    phase.spaceGroup = QStringLiteral("P1"); // the space-group entry gives the phase its group
    phaseedit::commit(phase, e, {&noUserElements, nullptr});
    ASSERT_EQ(phase.magneticSites, std::vector<int>{1});

    phaseedit::Surroundings around;
    around.elements = &noUserElements;
    around.wavelength = 0.71073;
    const phaseedit::PhaseEdit record = phaseedit::recordOf(phase, around);
    EXPECT_EQ(record.groupSymbol, QStringLiteral("P1"));
    EXPECT_TRUE(record.groupKnown);
    EXPECT_EQ(record.wavelength, 0.71073);
    ASSERT_EQ(record.sites.size(), 2u);
    EXPECT_EQ(record.sites[1].label, QStringLiteral("MFE3"));
    EXPECT_EQ(record.sites[1].colour, RgbaColor(10, 20, 30));
    // What was committed comes back as it was typed.
    phaseedit::PhaseEdit typed = e;
    typed.wavelength = 0.71073;
    EXPECT_EQ(numbersOf(record), numbersOf(typed));

    const phaseedit::CommitResult again = phaseedit::commit(phase, record, {&noUserElements, nullptr});
    EXPECT_FALSE(again.atomCountsChanged);
    EXPECT_TRUE(again.warnings.isEmpty());
    EXPECT_EQ(numbersOf(phaseedit::recordOf(phase, around)), numbersOf(record));
    EXPECT_EQ(phase.sites[1]->momentReal.z(), 2.2345678912);
    EXPECT_EQ(phase.operatorPhases[1], 0.3333333333333333);
}

// A phase that stores no operation (as a CIF import leaves one) counts one row: its record holds that row
// as the identity, and the commit gives the phase the identity and the centrings after it, so that the
// record, the phase and a save of it agree on the rows. Centrings of F, I and P lattices: 3, 1, 0.
TEST(PhaseEditRecord, APhaseWithoutOperationsGetsTheIdentityRowItCounts)
{
    const std::map<std::string, Element> noUserElements;
    phaseedit::Surroundings around;
    around.elements = &noUserElements;
    for (const auto& [letter, centrings] :
         {std::pair<const char*, std::size_t>{"F", 3}, {"I", 1}, {"P", 0}}) {
        SCOPED_TRACE(letter);
        MagMode phase;
        phase.spaceGroup = QStringLiteral("P1");
        phase.centringLetter = QLatin1String(letter);
        phase.setCell(4, 4, 4, 90, 90, 90);
        phase.sites.push_back(new AtomInfo("FE", Eigen::Vector3d(0.1, 0.2, 0.3), 0.945, 0, 1, 0.4));
        ASSERT_TRUE(phase.operatorRotations.empty());
        const phaseedit::PhaseEdit record = phaseedit::recordOf(phase, around);
        EXPECT_EQ(record.operatorCount, 1);
        ASSERT_EQ(record.operators.size(), 1u);
        EXPECT_EQ(record.operators[0].rotation, Eigen::Matrix3d::Identity());
        EXPECT_EQ(record.operators[0].translation, Eigen::Vector3d::Zero());
        EXPECT_EQ(record.operators[0].moment, Eigen::Matrix3d::Identity());
        EXPECT_EQ(record.operators[0].phase, 0.0);
        phaseedit::write(phase, record, {&noUserElements, nullptr});
        EXPECT_EQ(phase.numberOfOperators, 1);
        ASSERT_EQ(phase.operatorRotations.size(), 1 + centrings);
        EXPECT_EQ(phase.operatorRotations[0], Eigen::Matrix3d::Identity());
        EXPECT_EQ(phase.operatorTranslations[0], Eigen::Vector3d::Zero());
        // The committed phase's own record is the same row, and committing it again changes nothing.
        const phaseedit::PhaseEdit again = phaseedit::recordOf(phase, around);
        EXPECT_EQ(numbersOf(again), numbersOf(record));
        phaseedit::write(phase, again, {&noUserElements, nullptr});
        EXPECT_EQ(phase.operatorRotations.size(), 1 + centrings);
    }
}

TEST(PhaseEditRecord, RowsWithoutARecordStayWithoutOne)
{
    MagMode phase;
    const std::map<std::string, Element> noUserElements;
    phaseedit::PhaseEdit e = ironInP1();
    e.sites.push_back(site("O", {0.5, 0, 0}));
    phase.spaceGroup = QStringLiteral("P1");
    phaseedit::commit(phase, e, {&noUserElements, nullptr});
    delete phase.sites[0];
    phase.sites[0] = nullptr;
    phaseedit::Surroundings around;
    around.elements = &noUserElements;
    around.palette = {RgbaColor(1, 2, 3)};
    phase.plotControls.colors.clear();
    const phaseedit::PhaseEdit record = phaseedit::recordOf(phase, around);
    ASSERT_EQ(record.sites.size(), 2u);
    EXPECT_FALSE(record.sites[0].recognised);
    EXPECT_TRUE(record.sites[0].label.isEmpty());
    // A phase without colours takes the palette's.
    EXPECT_EQ(record.sites[1].colour, RgbaColor(1, 2, 3));
    // The apply step refuses such a table, and says why.
    EXPECT_EQ(phaseedit::check(record, phaseedit::holdsSites(record, phase)),
              QStringLiteral("Site 1 has no element: choose one in the site table."));
}

// A site another window made magnetic under a plain element label ("Fe", not an ion key) keeps its place
// among the magnetic sites, and the representation analysis that rests on it, through a commit of the
// phase's own record; retyping the label takes it out.
TEST(PhaseEditCommit, AListedMagneticSiteUnderAPlainElementLabelStaysMagnetic)
{
    std::unique_ptr<MagMode> phase =
        irreps_phases::splitting({{"Fe", irreps_phases::general, true, 0.7, 0.9}, {"O", {0, 0, 0}, false}});
    MagMode& p = *phase;
    std::vector<AtomInfo*> records(p.sites.begin(), p.sites.end());
    p.irreps = Irreps(p.spaceGroup, p.centringLetter, p.operators, p.propagationVector, records, p.cellAtoms,
                      p.magneticSites, Eigen::Vector3d(p.a, p.b, p.c));
    ASSERT_FALSE(p.irreps.irrepMatrices.empty());
    p.sites[0]->momentReal = Eigen::Vector3d(0, 1.25, 0);
    const std::map<std::string, Element> noUserElements;
    phaseedit::Surroundings around;
    around.elements = &noUserElements;

    const phaseedit::PhaseEdit record = phaseedit::recordOf(p, around);
    ASSERT_EQ(record.spins.size(), 1u); // the spin table shows the listed site
    const phaseedit::CommitResult r = phaseedit::commit(p, record, {&noUserElements, nullptr});
    EXPECT_EQ(p.magneticSites, std::vector<int>{0});
    EXPECT_FALSE(r.irrepsCleared);
    EXPECT_FALSE(p.irreps.irrepMatrices.empty());
    EXPECT_EQ(p.sites[0]->momentReal, Eigen::Vector3d(0, 1.25, 0));

    phaseedit::PhaseEdit retyped = phaseedit::recordOf(p, around);
    retyped.sites[0].label = QStringLiteral("Co");
    retyped.spins.clear();
    const phaseedit::CommitResult gone = phaseedit::commit(p, retyped, {&noUserElements, nullptr});
    EXPECT_TRUE(p.magneticSites.empty());
    EXPECT_TRUE(gone.irrepsCleared);
}

TEST(PhaseIdentity, EveryPhaseAndEveryCopyHasItsOwn)
{
    MagMode first;
    MagMode second;
    const MagMode copy(first);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(copy.id, first.id);
    EXPECT_NE(copy.id, second.id);
    // A phase made where another was: a new identity at the old address.
    const unsigned long long old = first.id;
    first.~MagMode();
    new (&first) MagMode();
    EXPECT_NE(first.id, old);
}

} // namespace

TEST(PhaseEditCommit, ACellPastTheBudgetIsRefusedWithThePhaseUnchanged)
{
    // 10,001 iron rows under 400 operations: 4,000,400 images, past the cap of cell atoms.
    MagMode phase;
    phase.operators.assign(400, Symmetry_operator());
    const std::map<std::string, Element> noUserElements;
    ASSERT_TRUE(phaseedit::commit(phase, ironInP1(), {&noUserElements, nullptr}).refused.isEmpty());
    const double a = phase.a;
    const AtomInfo* siteBefore = phase.sites.at(0);
    const AtomInfo* atom = phase.cellAtoms.at(0);

    phaseedit::PhaseEdit large = ironInP1();
    large.cell << 9, 9, 9, 90, 90, 90;
    for (int i = 1; i < 10001; ++i)
        large.sites.push_back(site("Fe", {0.0001 * i, 0.2, 0.3}));
    QStringList said;
    phaseedit::Hooks hooks;
    hooks.warn = [&said](const QString& t) { said << t; };
    const phaseedit::CommitResult r = phaseedit::commit(phase, large, {&noUserElements, nullptr}, hooks);
    EXPECT_TRUE(r.refused.contains(QStringLiteral("10,001 sites × 400 operations"))) << r.refused.toStdString();
    EXPECT_EQ(said, QStringList{r.refused});
    EXPECT_EQ(phase.a, a);
    ASSERT_EQ(phase.sites.size(), 1u);
    EXPECT_EQ(phase.sites[0], siteBefore);
    ASSERT_EQ(phase.cellAtoms.size(), 1u);
    EXPECT_EQ(phase.cellAtoms[0], atom);
}

// A new propagation vector that a magnetic domain no longer carries onto the arm it names is refused by
// Apply with the domain named, the phase as it was; one it carries onto -k is taken.
TEST(PhaseEditCommit, APropagationVectorADomainCarriesOffItsArmIsRefused)
{
    MagMode phase;
    const std::map<std::string, Element> noUserElements;
    phaseedit::PhaseEdit e = ironInP1();
    e.k = Eigen::Vector3d(0, 0, 0.3);
    ASSERT_TRUE(phaseedit::commit(phase, e, {&noUserElements, nullptr}).refused.isEmpty());
    Eigen::Matrix3d fourZ;
    fourZ << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    phase.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()),
                             Domain(fourZ, Eigen::Vector3d::Zero())};
    e.k = Eigen::Vector3d(0.3, 0, 0);
    const phaseedit::CommitResult r = phaseedit::commit(phase, e, {&noUserElements, nullptr});
    EXPECT_TRUE(r.refused.contains(QStringLiteral("Magnetic domain 2"))) << r.refused.toStdString();
    EXPECT_TRUE(r.refused.contains(QStringLiteral("(0, 0.3, 0)"))) << r.refused.toStdString();
    EXPECT_EQ(phase.propagationVector, Eigen::Vector3d(0, 0, 0.3));
    e.k = Eigen::Vector3d(0.3, 0.3, 0); // a 4-fold about z turns it into (-0.3, 0.3, 0): no arm
    EXPECT_FALSE(phaseedit::commit(phase, e, {&noUserElements, nullptr}).refused.isEmpty());
    Eigen::Matrix3d twoX;
    twoX << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    phase.magneticDomains[1] = Domain(twoX, Eigen::Vector3d::Zero());
    e.k = Eigen::Vector3d(0, 0.3, 0.2); // the 2-fold about x: -k
    EXPECT_TRUE(phaseedit::commit(phase, e, {&noUserElements, nullptr}).refused.isEmpty());
    EXPECT_EQ(phase.propagationVector, Eigen::Vector3d(0, 0.3, 0.2));
}

// The site menus' display commands on a record: an option copied from one row into the rows named (rows
// beyond the record skipped), and the plot flags of the three "show" entries.
TEST(PhaseEditDisplay, OptionsCopiedAndRowsShownByMagneticCharacter)
{
    phaseedit::PhaseEdit e;
    for (int r = 0; r < 4; ++r) {
        e.sites.push_back(site("Fe", Eigen::Vector3d::Zero()));
        e.sites.back().colour = RgbaColor(r, r, r, 255);
        e.sites.back().atomSize = 10 + r;
        e.sites.back().spinSize = 1 + r;
    }
    phaseedit::copyDisplayOption(e, phaseedit::DisplayOption::Colour, 1, {0, 3, 9});
    phaseedit::copyDisplayOption(e, phaseedit::DisplayOption::AtomSize, 2, {0});
    phaseedit::copyDisplayOption(e, phaseedit::DisplayOption::SpinSize, 3, {1, 2});
    phaseedit::copyDisplayOption(e, phaseedit::DisplayOption::AtomSize, 7, {1}); // no such source
    const RgbaColor colours[] = {{1, 1, 1, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}, {1, 1, 1, 255}};
    const int atomSizes[] = {12, 11, 12, 13};
    const double spinSizes[] = {1, 4, 4, 4};
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(e.sites[r].colour, colours[r]) << r;
        EXPECT_EQ(e.sites[r].atomSize, atomSizes[r]) << r;
        EXPECT_EQ(e.sites[r].spinSize, spinSizes[r]) << r;
    }

    struct Case
    {
        const char* entry;
        bool shown[4];
    };
    const Case cases[] = {{"show only magnetic", {false, true, false, true}},
                          {"show only nuclear", {true, false, true, false}},
                          {"show all", {true, true, true, true}},
                          {"something else", {true, true, true, true}}};
    for (const Case& c : cases) {
        phaseedit::showRows(e, QLatin1String(c.entry), {1, 3});
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_EQ(e.sites[r].show, c.shown[r]) << c.entry << " row " << r;
    }
}

// "Set moments parallel" on a record of a monoclinic phase (unit axes not orthogonal): each representation's
// row points along the axis with its Cartesian length kept and no imaginary part, the basis vectors' first
// vector along the axis carrying that length; tensors are kept. The operator rows become the identity and
// the generators with unturned moments, keeping the first block's phase factors.
TEST(PhaseEditParallel, MomentsTurnAlongTheAxisInEachRepresentation)
{
    MagMode phase;
    phase.setCell(4, 5, 6, 90, 110, 90);
    phase.magneticSites = {0};
    Eigen::Matrix3d A, N;
    for (int i = 0; i < 3; ++i) {
        A.col(i) = phase.realBasisVectors[std::size_t(i)];
        N.col(i) = A.col(i).normalized();
    }
    const Eigen::Vector3d axis(0.2, -0.5, 1); // direct-lattice components
    const Eigen::Vector3d along = (A * axis).normalized();
    const Eigen::Vector3d cartesian(1, 2, 0.5), coefficients(3, 4, 0);
    Eigen::MatrixXd vectors(2, 6);
    vectors << 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0;

    struct Case
    {
        const char* name;
        void (*represent)(MagMode&);
        std::array<double, 7> row;
        double length; // the Cartesian length kept; 0: the row stays as it is
    };
    const Case cases[] = {
        {"Cartesian", [](MagMode&) {}, {1, 2, 0.5, 0.3, 0.1, 0.2, 0.25}, (N * cartesian).norm()},
        {"spherical", [](MagMode& p) { p.sphericalCoordinates = true; }, {2, 40, 70, 0.3, 0.1, 0.2, 0.25}, 2},
        {"basis vectors",
         [](MagMode& p) { p.useBasisVectors = true; },
         {3, 4, 0, 0, 0, 0, 0.25},
         (N * coefficients).norm()},
        {"tensor", [](MagMode& p) { p.localSusceptibility = true; }, {1, 2, 3, 0.1, 0.2, 0.3, 0.25}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MagMode p;
        p.setCell(4, 5, 6, 90, 110, 90);
        p.magneticSites = {0};
        p.basisVectors = {vectors};
        c.represent(p);
        phaseedit::PhaseEdit record;
        record.spins = {c.row};
        const phaseedit::ParallelMoments out = phaseedit::momentsAlong(p, record, axis, nullptr);
        ASSERT_EQ(out.record.spins.size(), 1u);
        const std::array<double, 7>& row = out.record.spins[0];
        EXPECT_EQ(row[6], 0.25);
        if (c.length == 0) {
            EXPECT_EQ(row, c.row);
            continue;
        }
        for (std::size_t j = 3; j < 6; ++j)
            EXPECT_EQ(row[j], 0.0) << j;
        Eigen::Vector3d moment(row[0], row[1], row[2]);
        if (p.sphericalCoordinates) moment = p.sph2xyz(moment);
        if (p.useBasisVectors) {
            ASSERT_EQ(out.basisVectors.size(), 1u);
            const Eigen::MatrixXd& bv = out.basisVectors[0];
            ASSERT_EQ(bv.rows(), 2);
            EXPECT_NEAR((N * bv.row(0).head<3>().transpose()).norm(), 1, 1e-12);
            EXPECT_TRUE(bv.row(0).tail<3>().isZero(0.0));
            EXPECT_TRUE(bv.row(1) == vectors.row(1)); // the other vectors stay
            EXPECT_EQ(row[1], 0.0);
            EXPECT_EQ(row[2], 0.0);
            moment = row[0] * bv.row(0).head<3>().transpose();
        }
        EXPECT_NEAR((N * moment).norm(), c.length, 1e-9);
        EXPECT_TRUE((N * moment).normalized().isApprox(along, 1e-9)) << (N * moment).transpose();
    }

    phaseedit::PhaseEdit record;
    record.operatorCount = 2;
    record.irrepCount = 2;
    record.operators.assign(4, phaseedit::OperatorRow());
    for (std::size_t r = 0; r < 4; ++r) {
        record.operators[r].moment = -Eigen::Matrix3d::Identity();
        record.operators[r].phase = 0.1 * double(r + 1);
    }
    EXPECT_TRUE(phaseedit::sameRecord(phaseedit::momentsAlong(phase, record, axis, nullptr).record, record));
    phaseedit::OperatorRow twofold, mirror;
    twofold.rotation = Eigen::Vector3d(-1, 1, -1).asDiagonal();
    mirror.rotation = Eigen::Vector3d(1, -1, 1).asDiagonal();
    mirror.translation = Eigen::Vector3d(0, 0.5, 0);
    const std::vector<phaseedit::OperatorRow> generators = {twofold, mirror};
    const phaseedit::PhaseEdit reset = phaseedit::momentsAlong(phase, record, axis, &generators).record;
    EXPECT_EQ(reset.operatorCount, 3);
    EXPECT_EQ(reset.irrepCount, 1);
    ASSERT_EQ(reset.operators.size(), 3u);
    const Eigen::Matrix3d rotations[] = {Eigen::Matrix3d::Identity(), twofold.rotation, mirror.rotation};
    const Eigen::Vector3d translations[] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                                            mirror.translation};
    const double phases[] = {0.1, 0.2, 0}; // the first block's two rows, then a new one
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(reset.operators[r].rotation, rotations[r]) << r;
        EXPECT_EQ(reset.operators[r].translation, translations[r]) << r;
        EXPECT_EQ(reset.operators[r].moment, Eigen::Matrix3d::Identity()) << r;
        EXPECT_DOUBLE_EQ(reset.operators[r].phase, phases[r]) << r;
    }
}
