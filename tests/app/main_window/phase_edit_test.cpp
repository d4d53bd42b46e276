// The edit record of a phase committed without any window: the checks say why a record is refused, and a
// committed record gives the phase the exact numbers and the cell its atoms.
#include "app/main_window/phase_edit.h"

#include "model/atominfo.h"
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
        {"group", [](phaseedit::PhaseEdit& e) { e.groupKnown = false; }, true, QStringLiteral("Space group unknown!")},
        {"group before atoms", [](phaseedit::PhaseEdit& e) { e.groupKnown = false; }, false,
         QStringLiteral("Space group unknown!")},
        {"no atoms", [](phaseedit::PhaseEdit&) {}, false, QStringLiteral("No atoms entered!")},
        {"label", [](phaseedit::PhaseEdit& e) { e.sites.front().recognised = false; }, true,
         QStringLiteral("Wrong atom name!")},
        {"flat cell", [](phaseedit::PhaseEdit& e) { e.cell << 3, 4, 5, 120, 120, 120; }, true,
         QStringLiteral("Cell volume is 0!")},
    };
    for (const Case& c : cases) {
        phaseedit::PhaseEdit e = ironInP1();
        c.spoil(e);
        EXPECT_EQ(phaseedit::check(e, c.hasSites), c.reason) << c.name;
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
