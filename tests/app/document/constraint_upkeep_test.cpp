// Upkeep of stored fit constraints after model edits, on rows and links written as the fit window writes
// them, for one, two, three and twelve phases and site numbers of four digits.
#include "app/document/constraint_upkeep.h"

#include <gtest/gtest.h>

using namespace constraintupkeep;

namespace {

using Rows = std::vector<std::vector<QStringList>>;
using Links = QMap<QString, QPair<int, int>>;

// A plain row "first = factor * second + offset" and a list row "* names... = factor * second + offset".
QStringList plain(const QString& first, const QString& second)
{
    // The followed parameter sits third from the end, before "+" and "0". That place holds for
    // list rows too, whatever the number of names.
    return {first, "=", "1", second, "+", "0"};
}
QStringList listRow(const QStringList& names, const QString& second)
{
    return QStringList{"*"} + names + QStringList{"=", "1", second, "+", "0"};
}

// Phase and site are zero-based here, while the text in the rows counts from one: site 1 is "A2"
// and phase 1 is "_ph2". The default of -1 means that no site, or no magnetic site, is concerned.
Request edit(Edit e, int phase, int site = -1, int magneticSite = -1)
{
    Request r;
    r.edit = e;
    r.phase = phase;
    r.site = site;
    r.magneticSite = magneticSite;
    return r;
}

// A phase deletion travels as a GenerateCell edit with deletedPhase set. q is zero-based, so
// phaseDeletion(0) removes "_ph1".
Request phaseDeletion(int q)
{
    Request r;
    r.edit = Edit::GenerateCell;
    r.deletedPhase = q;
    return r;
}

// PhaseShape holds the numbers of sites, magnetic sites, domains and twins, in that order. The
// default is large enough that four-digit sites such as A1234 exist, so a row in these tests does
// not vanish for lack of sites.
std::vector<PhaseShape> shapes(int phases, PhaseShape s = {2000, 20, 2, 2})
{
    return std::vector<PhaseShape>(std::size_t(phases), s);
}

} // namespace

TEST(ConstraintUpkeep, ReferencesReadEveryDigit)
{
    struct Case
    {
        const char* entry;
        Reference::Kind kind;
        int number;
        // Tells apart the two ways to get phase -1: no suffix at all, as in "A3x", and a suffix
        // that names no phase, as in "_ph0".
        bool suffix;
        // Zero-based, so "_ph12" is expected as 11.
        int phase;
    } cases[] = {
        {"A3x", Reference::Site, 3, false, -1},
        {"A1234occ", Reference::Site, 1234, false, -1},
        {"A1234B23_ph12", Reference::Site, 1234, true, 11},
        {"M12C3_ph10", Reference::MagneticSite, 12, true, 9},
        {"Mr4_ph2", Reference::MagneticSite, 4, true, 1},
        {"|Mi7|", Reference::MagneticSite, 7, false, -1},
        {"dom12_pop_ph11", Reference::Domain, 12, true, 10},
        {"twin3_pop", Reference::Twin, 3, false, -1},
        {"twin1_pop_ph0", Reference::Twin, 1, true, -1}, // a suffix naming no phase
        {"Ax", Reference::None, 0, false, -1},
        {"=", Reference::None, 0, false, -1},
        {"0.5", Reference::None, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Reference r = parseReference(QString::fromUtf8(c.entry));
        EXPECT_EQ(r.kind, c.kind);
        // For kind None the number is not compared, so the zeros in those table rows promise
        // nothing about it.
        if (c.kind != Reference::None) {
            EXPECT_EQ(r.number, c.number);
        }
        EXPECT_EQ(r.hasSuffix, c.suffix);
        EXPECT_EQ(r.phase, c.phase);
    }
}

TEST(ConstraintUpkeep, DeletingASiteRenumbersOrDeletesPlainRows)
{
    Rows rows{{plain("A3x", "A1y")}};
    // The shape describes the phase after the edit: three sites were there, two are left. Index 1
    // is A2, so A3 moves down to A2 and A1, lying before the gap, keeps its number.
    Counts c = updateRows(rows, shapes(1, {2, 0, 1, 1}), edit(Edit::DeleteSite, 0, 1));
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], plain("A2x", "A1y"));
    EXPECT_EQ(c.deleted, 0);

    rows = {{plain("A3x", "A1y")}};
    c = updateRows(rows, shapes(1, {2, 0, 1, 1}), edit(Edit::DeleteSite, 0, 2));
    EXPECT_TRUE(rows[0].empty());
    EXPECT_EQ(c.deleted, 1);
    // A deleted row is not counted as modified as well.
    EXPECT_EQ(c.modified, 0);
}

TEST(ConstraintUpkeep, AListRowLosesTheEntryOfADeletedSite)
{
    Rows rows{{listRow({"A3x", "A4x"}, "A1x")}};
    const Counts c = updateRows(rows, shapes(1, {3, 0, 1, 1}), edit(Edit::DeleteSite, 0, 2));
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], listRow({"A3x"}, "A1x")); // A4x moved up to A3x, the old A3x is gone
    EXPECT_EQ(c.deleted, 0);
    // The row survives but follows with one name fewer, and this counts as a modification.
    EXPECT_EQ(c.modified, 1);

    // The parameter the list follows (third from the end) takes the row with it.
    rows = {{listRow({"A1x", "A2x"}, "A3x")}};
    const Counts d = updateRows(rows, shapes(1, {3, 0, 1, 1}), edit(Edit::DeleteSite, 0, 2));
    EXPECT_TRUE(rows[0].empty());
    EXPECT_EQ(d.deleted, 1);
}

TEST(ConstraintUpkeep, InsertingASiteMovesSiteReferencesOnly)
{
    // Index 0 puts the new site in front, so both A numbers rise by one. The M references stay
    // because the request carries no magnetic index.
    Rows rows{{plain("A1x", "A1234y"), plain("M1rx", "M2rx")}};
    updateRows(rows, shapes(1), edit(Edit::InsertSite, 0, 0));
    EXPECT_EQ(rows[0][0], plain("A2x", "A1235y"));
    EXPECT_EQ(rows[0][1], plain("M1rx", "M2rx"));
}

TEST(ConstraintUpkeep, FourDigitSitesFollowDeletionAndNewCell)
{
    // Site 1234 takes the first row with it although A1233 still exists. In "A1235B11" just the
    // digits after the A are the site number; the 11 belongs to the component and must stay.
    Rows rows{{plain("A1234x", "A1233x"), plain("A1235B11", "A1y")}};
    updateRows(rows, shapes(1, {1300, 0, 1, 1}), edit(Edit::DeleteSite, 0, 1233)); // site 1234
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], plain("A1234B11", "A1y"));

    // A new cell with 1233 sites gives the limit: A1233 is the last site that exists, A1234 is one
    // too many.
    rows = {{plain("A1234x", "A1y"), plain("A1233x", "A1y")}};
    const Counts c = updateRows(rows, shapes(1, {1233, 0, 1, 1}), edit(Edit::GenerateCell, 0));
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], plain("A1233x", "A1y"));
    EXPECT_EQ(c.deleted, 1);
}

TEST(ConstraintUpkeep, WithTwoPhasesOnlyTheEditedPhaseFollows)
{
    // The outer index is the phase that owns the rows, but a reference belongs to the phase in its
    // suffix. The edit of phase 2 therefore also changes a row stored under phase 1, and leaves
    // "A1x_ph1" alone in both.
    Rows rows{{plain("A1x_ph1", "A2x_ph2")}, {plain("A3x_ph2", "A1x_ph1")}};
    updateRows(rows, shapes(2), edit(Edit::InsertSite, 1, 0));
    EXPECT_EQ(rows[0][0], plain("A1x_ph1", "A3x_ph2"));
    EXPECT_EQ(rows[1][0], plain("A4x_ph2", "A1x_ph1"));
}

TEST(ConstraintUpkeep, TwelvePhasesReadTheirSuffixesWhole)
{
    // Phase 12 edited: "_ph12" must not be taken for phase 2 (nor "_ph2" for phase 12).
    Rows rows(12);
    rows[11] = {plain("A5x_ph12", "A5x_ph2"), plain("A3y_ph1", "A3y_ph11")};
    updateRows(rows, shapes(12), edit(Edit::DeleteSite, 11, 0));
    EXPECT_EQ(rows[11][0], plain("A4x_ph12", "A5x_ph2"));
    EXPECT_EQ(rows[11][1], plain("A3y_ph1", "A3y_ph11"));
}

TEST(ConstraintUpkeep, DeletingAPhaseRenumbersTheSuffixes)
{
    Rows rows{{plain("A1x_ph1", "A1x_ph2")}, {plain("A2x_ph2", "A1x_ph3")}, {plain("A1y_ph3", "A1y_ph2")}};
    Counts c = updateRows(rows, shapes(3), phaseDeletion(0));
    EXPECT_EQ(rows[0].size(), 1u); // the caller removes the deleted phase's entry
    EXPECT_EQ(rows[1][0], plain("A2x_ph1", "A1x_ph2"));
    EXPECT_EQ(rows[2][0], plain("A1y_ph2", "A1y_ph1"));
    // Renumbering suffixes does not count as a modification of a row.
    EXPECT_EQ(c.modified, 0);

    // One phase remains after this deletion, and with a single phase the names carry no suffix, so
    // "A1x_ph2" becomes "A1x" and not "A1x_ph1".
    rows = {{plain("A1x_ph1", "A2x_ph1")}, {plain("A1x_ph2", "A2x_ph2"), plain("A1x_ph2", "A1x_ph1")}};
    c = updateRows(rows, shapes(2), phaseDeletion(0));
    ASSERT_EQ(rows[1].size(), 1u);
    EXPECT_EQ(rows[1][0], plain("A1x", "A2x"));
    // Just the row of phase 2 that refers to phase 1 is counted. The row stored under the deleted
    // phase itself does not enter the count.
    EXPECT_EQ(c.deleted, 1);
}

TEST(ConstraintUpkeep, DeletingPhaseOneOfTwelveMovesEveryLaterPhase)
{
    Rows rows(12);
    // "_ph10" becomes "_ph9" and loses a digit, so the suffix has to be replaced as a whole number
    // and not digit by digit.
    rows[11] = {plain("A1x_ph12", "A1x_ph10"), plain("dom2_pop_ph12", "dom1_pop_ph11")};
    updateRows(rows, shapes(12), phaseDeletion(0));
    EXPECT_EQ(rows[11][0], plain("A1x_ph11", "A1x_ph9"));
    EXPECT_EQ(rows[11][1], plain("dom2_pop_ph11", "dom1_pop_ph10"));
}

TEST(ConstraintUpkeep, VanishedTwinsAndDomainsDeleteRows)
{
    Rows rows{{plain("twin2_pop", "twin1_pop"), plain("dom1_pop", "dom1_pop")}};
    const Counts c = updateRows(rows, shapes(1, {3, 1, 1, 1}), edit(Edit::GenerateCell, 0));
    EXPECT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(c.deleted, 1);
    // twinsDeleted is a share of deleted, not an addition to it: the same row appears in both
    // counts.
    EXPECT_EQ(c.twinsDeleted, 1);
    EXPECT_EQ(c.domainsDeleted, 0);
    EXPECT_EQ(warningText(Caller::Apply, c), "Number of domains or twins changed, 1 fit constraints deleted!");
}

TEST(ConstraintUpkeep, APopulationNamingNoPhaseIsDropped)
{
    // Two phases: a missing suffix, phase 0 and phase 12 name no phase.
    Rows rows{{plain("dom1_pop", "dom1_pop_ph1"), plain("twin1_pop_ph12", "twin1_pop_ph2"),
               plain("dom1_pop_ph0", "dom1_pop_ph2"), plain("dom2_pop_ph2", "twin2_pop_ph1")}};
    const Counts c = updateRows(rows, shapes(2), edit(Edit::GenerateCell, 0));
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], plain("dom2_pop_ph2", "twin2_pop_ph1"));
    // Each of the first three rows pairs one bad population with a good one, and the bad one
    // decides the counter: "dom1_pop" and "dom1_pop_ph0" count as domains, "twin1_pop_ph12" as a
    // twin.
    EXPECT_EQ(c.domainsDeleted, 2);
    EXPECT_EQ(c.twinsDeleted, 1);
    EXPECT_EQ(c.deleted, 3);
}

TEST(ConstraintUpkeep, ANewRepresentationKeepsOnlyThePhase)
{
    // In "M1ph" the "ph" is the component, not a phase suffix, which would start with an
    // underscore. Rows on rx and C1 go, since they depend on the representation.
    Rows rows{{plain("M1rx", "M2rx"), plain("M1C1", "M2C1"), plain("M1ph", "M2ph")}};
    const Counts c = updateRows(rows, shapes(1), edit(Edit::SpinCoordinates, 0));
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], plain("M1ph", "M2ph"));
    EXPECT_EQ(c.deleted, 2);
}

TEST(ConstraintUpkeep, MomentReferencesStayWithoutAMagneticIndex)
{
    Rows rows{{plain("M2rx", "M3ry")}};
    updateRows(rows, shapes(1), edit(Edit::DeleteSite, 0, 1, -1));
    EXPECT_EQ(rows[0][0], plain("M2rx", "M3ry"));
    // The first call left the row as it was, so the same row now meets magnetic index 1, which is
    // M2, and is deleted.
    updateRows(rows, shapes(1), edit(Edit::DeleteSite, 0, 1, 1));
    EXPECT_TRUE(rows[0].empty());
}

// Link keys and values count sites from zero, unlike the rows: "position2" with value (0, 4) ties
// index 2 to index 4 of phase 0. Deleting index 0 lowers both, deleting 2 removes the link, and
// deleting 5 lies behind both and changes nothing.
TEST(ConstraintUpkeep, LinksOfTheEditedPhaseFollowASiteDeletion)
{
    const int c = 0;
    struct Case
    {
        int deleted;
        bool kept;
        QString key;
        int vy;
    } cases[] = {{0, true, "position1", 3}, {2, false, "", 0}, {5, true, "position2", 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.deleted);
        // Built anew for each case because updateLinks changes the map in place.
        Links own{{"position2", {c, 4}}};
        const Counts n = updateLinks({&own}, shapes(1, {6, 0, 1, 1}), edit(Edit::DeleteSite, c, k.deleted));
        // Must be an ASSERT: firstKey() and first() below need a map that is not empty.
        ASSERT_EQ(own.size(), k.kept ? 1 : 0);
        EXPECT_EQ(n.deleted, k.kept ? 0 : 1);
        if (k.kept) {
            EXPECT_EQ(own.firstKey(), k.key);
            EXPECT_EQ(own.first(), qMakePair(c, k.vy));
        }
    }
}

TEST(ConstraintUpkeep, LinksOfAnotherPhaseFollowTheirValue)
{
    Links own, other{{"B0", {1, 3}}};
    // The position in the list is the owning phase, so "other" is phase 0 and "own" phase 1. The
    // key B0 belongs to phase 0 and stays, while the value points at site 3 of phase 1 and moves
    // to 4. The later insertion at 5 lies behind it.
    updateLinks({&other, &own}, shapes(2), edit(Edit::InsertSite, 1, 1));
    EXPECT_EQ(other.value("B0"), qMakePair(1, 4));
    updateLinks({&other, &own}, shapes(2), edit(Edit::InsertSite, 1, 5));
    EXPECT_EQ(other.value("B0"), qMakePair(1, 4));
}

TEST(ConstraintUpkeep, LinkKeysOfFourDigitsRenumberWhole)
{
    Links own{{"anisotropic B1234", {0, 1300}}, {"occupation999", {0, 12}}};
    updateLinks({&own}, shapes(1), edit(Edit::InsertSite, 0, 1000));
    EXPECT_EQ(own.value("anisotropic B1235"), qMakePair(0, 1301));
    EXPECT_EQ(own.value("occupation999"), qMakePair(0, 12));
    // The renamed key replaces the old one; an entry left under "anisotropic B1234" would make
    // three.
    EXPECT_EQ(own.size(), 2);
}

TEST(ConstraintUpkeep, DeletingAPhaseRepointsLinks)
{
    std::vector<Links> links(12);
    links[0] = {{"position0", {11, 2}}, {"B0", {3, 1}}, {"occupation0", {1, 0}}};
    links[11] = {{"moment0", {0, 0}}};
    // The pointers stay valid because "links" already has its full size and does not grow
    // afterwards.
    std::vector<Links*> pointers;
    for (Links& l : links)
        pointers.push_back(&l);
    const Counts c = updateLinks(pointers, shapes(12), phaseDeletion(3));
    EXPECT_EQ(links[0].value("position0"), qMakePair(10, 2));
    EXPECT_FALSE(links[0].contains("B0"));
    EXPECT_EQ(links[0].value("occupation0"), qMakePair(1, 0));
    EXPECT_EQ(links[11].value("moment0"), qMakePair(0, 0));
    EXPECT_EQ(c.deleted, 1);
    // Unlike a renumbered suffix in a row, a link whose target phase moves, here from 11 to 10,
    // counts as modified.
    EXPECT_EQ(c.modified, 1);
}

TEST(ConstraintUpkeep, PopulationLinksNeedTheirDomainsAndTwins)
{
    // The key is checked against the owning phase and the value against the phase it names.
    // "domain population1" is the second of two domains in phase 1 and stays; "twin population1"
    // would need a second twin there and goes, although its target exists.
    Links first{{"domain population1", {0, 0}}, {"domain population0", {1, 1}}, {"twin population1", {1, 0}}};
    Links second;
    const std::vector<PhaseShape> s{{3, 1, 2, 1}, {3, 1, 1, 1}};
    const Counts c = updateLinks({&first, &second}, s, edit(Edit::GenerateCell, 0));
    EXPECT_TRUE(first.contains("domain population1"));
    EXPECT_FALSE(first.contains("domain population0")); // phase 2 holds one domain only
    EXPECT_FALSE(first.contains("twin population1"));
    EXPECT_EQ(c.domainsDeleted, 1);
    EXPECT_EQ(c.twinsDeleted, 1);
    EXPECT_EQ(c.deleted, 2);
}

TEST(ConstraintUpkeep, WarningTexts)
{
    Counts c;
    // With all counts at zero there is nothing to report and the text is empty.
    EXPECT_TRUE(warningText(Caller::SiteEdit, c).isEmpty());
    c.deleted = 2;
    c.modified = 1;
    EXPECT_EQ(warningText(Caller::SiteEdit, c), "Number of atoms changed, 2 fit constraints deleted, 1 modified!");
    // No domain or twin was counted here, so Apply speaks of atoms.
    EXPECT_EQ(warningText(Caller::Apply, c), "Number of atoms changed, 2 fit constraints deleted, 1 modified!");
    EXPECT_EQ(warningText(Caller::PhaseDeletion, c), "Number of phases changed, 2 fit constraints deleted, 1 modified!");
    EXPECT_EQ(warningText(Caller::SpinCoordinates, c), "Spin coordinates changed, 2 fit constraints deleted, 1 modified!");
}
