// The label menus' mode constraints without widgets: what the menu offers (only items listed before the
// clicked one, displacement kinds kept apart, later phases and single domains closed), the keys an entry
// stores and removes, the tidying of the keys of one item, and the rows the constraint matrix makes.
#include "fit_test_phases.h"
#include "parameters/constraint_rows.h"
#include "parameters/mode_constraints.h"
#include "parameters/parameter_vector.h"

#include <gtest/gtest.h>

using namespace modeconstraints;

namespace {

// Returns a pointer into the given vector, or nullptr when no title matches. The tests dereference
// the result at once, so the title must exist, and the menus must be kept in a named variable for
// as long as the pointer is used.
const ModeMenu* find(const std::vector<ModeMenu>& menus, const QString& title)
{
    for (const ModeMenu& m : menus)
        if (m.title == title) return &m;
    return nullptr;
}

// Keeps the menu order, so comparing the result with a list checks the order as well as the
// wording.
QStringList titles(const std::vector<ModeMenu>& menus)
{
    QStringList out;
    for (const ModeMenu& m : menus)
        out << m.title;
    return out;
}

} // namespace

// The clicked site is the third of four in the middle of three phases, which puts earlier and
// later sites in its own phase and a whole phase on either side of it.
TEST(ModeConstraints, TheMenuOffersEarlierItemsOnly)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(fittest::sitesPhase(2));
    own.push_back(fittest::sitesPhase(4));
    own.push_back(fittest::sitesPhase(1));
    // Indices 1 and 2 become anisotropic while index 0 stays isotropic, so the clicked site has
    // one earlier site of its own displacement kind and one of the other.
    own[1]->sites[1]->aniso = true;
    own[1]->sites[2]->aniso = true;
    const std::vector<MagMode*> phases = fittest::raw(own);
    // Site 3 (index 2, anisotropic) of phase 2.
    const std::vector<ModeMenu> menus = menu(phases, 1, Kind::Atom, 2);
    EXPECT_EQ(titles(menus), (QStringList{"Constrain position", "Constrain anisotropic B", "Constrain occupation",
                                          "Constrain all atomic parameters"}));
    const ModeMenu& position = *find(menus, "Constrain position");
    // Later phases stay in the list and are only disabled, so an index into phases is still the
    // phase index.
    ASSERT_EQ(position.phases.size(), 3u);
    EXPECT_EQ(position.phases[1].title, "Phase 2");
    EXPECT_TRUE(position.phases[0].enabled);
    EXPECT_TRUE(position.phases[1].enabled);
    EXPECT_FALSE(position.phases[2].enabled); // a later phase
    std::vector<bool> enabled;
    for (const Entry& e : position.phases[1].entries)
        enabled.push_back(e.enabled);
    // With index 2 clicked, indices 0 and 1 come before it and are open; the clicked site itself
    // and index 3 are closed. Position ignores the displacement kind, so isotropic site 0 is
    // offered here.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(position.phases[0].entries[1].enabled); // every item of an earlier phase
    EXPECT_EQ(position.phases[1].entries[0].text, QString::fromStdString(own[1]->sites[0]->label));
    // Anisotropic B follows anisotropic sites only.
    const ModeMenu& b = *find(menus, "Constrain anisotropic B");
    EXPECT_FALSE(b.phases[1].entries[0].enabled);
    EXPECT_TRUE(b.phases[1].entries[1].enabled);
    // Site 1 of the first phase: nothing before it.
    for (const ModeMenu& m : menu(phases, 0, Kind::Atom, 0))
        for (const Entry& e : m.phases[0].entries)
            EXPECT_FALSE(e.enabled) << m.title.toStdString();
    // Domains: a phase with one domain offers none.
    own[0]->magneticDomains.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    own[1]->magneticDomains.assign(3, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    // Phase 1 has a single domain and is closed although it comes earlier. The clicked phase has
    // three, so its third domain can still follow one of the first two.
    const std::vector<ModeMenu> domains = menu(phases, 1, Kind::Domain, 2);
    ASSERT_EQ(titles(domains), QStringList{"Constrain domain population"});
    EXPECT_FALSE(domains[0].phases[0].enabled);
    EXPECT_TRUE(domains[0].phases[1].enabled);
    EXPECT_EQ(domains[0].phases[1].entries[1].text, "domain 2");
}

// The flags are switched on one after the other and never reset, so the last spin list is read
// with both set and shows that local susceptibility wins over basis vectors.
TEST(ModeConstraints, SpinNamesFollowThePhasesDescription)
{
    auto p = fittest::twoSitePhase();
    EXPECT_EQ(modeNames(Kind::Spin, *p, 0).size(), 8);
    p->useBasisVectors = true;
    EXPECT_EQ(modeNames(Kind::Spin, *p, 0), (QStringList{"moment", "moment modulus", "phase", "all magnetic parameters"}));
    p->localSusceptibility = true; // before basis vectors
    EXPECT_EQ(modeNames(Kind::Spin, *p, 0), (QStringList{"tensor", "magnetic field", "all magnetic parameters"}));
    EXPECT_EQ(modeNames(Kind::Atom, *p, 1)[1], "anisotropic B");
    EXPECT_EQ(modeNames(Kind::Atom, *p, 0)[1], "B");
}

// A link is stored under the mode name plus the zero-based index of the following item, and its
// value is the pair of followed phase and followed item: "position2" -> (0, 1) makes the third
// site follow the second site of the first phase.
TEST(ModeConstraints, SetCheckedShowsInTheMenuAndClearingRemovesIt)
{
    auto p = fittest::sitesPhase(4);
    const std::vector<MagMode*> phases{p.get()};
    set(*p, "position", 2, 0, 0, true);
    EXPECT_EQ(p->constraintLinks.value("position2"), qMakePair(0, 0));
    const std::vector<ModeMenu> menus = menu(phases, 0, Kind::Atom, 2);
    const ModeMenu& position = *find(menus, "Constrain position");
    // The italic mark of a stored link shows on the mode's menu and on the followed phase, while
    // only the followed entry is checked. Other modes of the same site stay unmarked.
    EXPECT_TRUE(position.italic);
    EXPECT_TRUE(position.phases[0].italic);
    EXPECT_TRUE(position.phases[0].entries[0].checked);
    EXPECT_FALSE(position.phases[0].entries[1].checked);
    EXPECT_FALSE(find(menus, "Constrain occupation")->italic);
    set(*p, "position", 2, 0, 1, true); // another followed site replaces the first
    EXPECT_EQ(p->constraintLinks.value("position2"), qMakePair(0, 1));
    set(*p, "position", 2, 0, 1, false);
    EXPECT_TRUE(p->constraintLinks.isEmpty());
}

// Parts that follow the same target merge into the combined key. A combined key already present
// removes its parts even when they point elsewhere, as with "moment3" -> (0, 0) beside "real
// part3" -> (0, 1).
TEST(ModeConstraints, TidyingMergesAndDropsKeysOfOneItem)
{
    using Links = QMap<QString, QPair<int, int>>;
    struct Case
    {
        const char* what;
        Kind kind;
        // The trailing 3 of each key is the item being tidied; the pairs are the followed phase
        // and item.
        Links before, after;
    } cases[] = {
        {"three atomic parts alike", Kind::Atom,
         {{"position3", {0, 1}}, {"B3", {0, 1}}, {"occupation3", {0, 1}}}, {{"all atomic parameters3", {0, 1}}}},
        {"atomic parts unlike", Kind::Atom,
         {{"position3", {0, 1}}, {"B3", {0, 0}}, {"occupation3", {0, 1}}},
         {{"position3", {0, 1}}, {"B3", {0, 0}}, {"occupation3", {0, 1}}}},
        {"all covers the parts", Kind::Atom,
         {{"position3", {0, 0}}, {"occupation3", {0, 2}}, {"all atomic parameters3", {0, 1}}},
         {{"all atomic parameters3", {0, 1}}}},
        {"real and imaginary alike", Kind::Spin,
         {{"real part3", {0, 1}}, {"imaginary part3", {0, 1}}}, {{"moment3", {0, 1}}}},
        {"real and imaginary unlike", Kind::Spin,
         {{"real part3", {0, 1}}, {"imaginary part3", {0, 2}}}, {{"real part3", {0, 1}}, {"imaginary part3", {0, 2}}}},
        {"moduli alike", Kind::Spin,
         {{"real part modulus3", {0, 0}}, {"imaginary part modulus3", {0, 0}}}, {{"moment modulus3", {0, 0}}}},
        {"moment covers the parts", Kind::Spin,
         {{"moment3", {0, 0}}, {"real part3", {0, 1}}}, {{"moment3", {0, 0}}}},
        {"all magnetic covers the phase", Kind::Spin,
         {{"all magnetic parameters3", {0, 0}}, {"phase3", {0, 1}}, {"moment3", {0, 2}}},
         {{"all magnetic parameters3", {0, 0}}}},
        {"another item is left alone", Kind::Atom,
         {{"all atomic parameters3", {0, 1}}, {"position2", {0, 0}}},
         {{"all atomic parameters3", {0, 1}}, {"position2", {0, 0}}}},
        {"domains are not tidied", Kind::Domain, {{"domain population3", {0, 1}}}, {{"domain population3", {0, 1}}}},
    };
    for (const Case& c : cases) {
        // A fresh phase for each case keeps links from leaking between them. It has no magnetic
        // sites, so the spin cases depend on the keys alone.
        auto p = fittest::sitesPhase(5);
        p->constraintLinks = c.before;
        tidy(*p, c.kind, 3);
        EXPECT_EQ(p->constraintLinks, c.after) << c.what;
    }
}

TEST(ModeConstraints, AStoredKeyBecomesConstraintRowsAndClearingRemovesThem)
{
    auto p = fittest::sitesPhase(3);
    const std::vector<MagMode*> phases{p.get()};
    fitparams::LayoutOptions o;
    o.dataSets = 1;
    // Rebuilds the vector and the matrix on every call, so each result reflects the links stored
    // at that moment.
    auto rows = [&] {
        const fitparams::ParameterVector v = fitparams::buildParameterVector(phases, o);
        fitparams::ConstraintMatrix m;
        fitparams::appendModeRows(phases, v, o, m);
        QStringList out;
        // Columns 0 and 3 of a row hold the vector positions of the following and the followed
        // parameter, stored as matrix numbers and therefore cast before indexing the names.
        for (Eigen::Index r = 0; r < m.rows.rows(); ++r)
            out << v.names[int(m.rows(r, 0))] + "=" + v.names[int(m.rows(r, 3))];
        return out;
    };
    set(*p, "occupation", 2, 0, 0, true);
    // Item indices count from 0 and parameter names from 1, so item 2 following item 0 reads A3
    // and A1. With five elements per isotropic site (x, y, z, B, occupation), these are positions
    // 14 and 4.
    EXPECT_EQ(rows(), QStringList{"A3occ=A1occ"});
    set(*p, "occupation", 2, 0, 0, false);
    EXPECT_TRUE(rows().isEmpty());
}
