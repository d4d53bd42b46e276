// The document alone: a refused edit leaves every field and the unsaved-changes mark as they were and
// sends nothing; an accepted edit sends one signal saying what it changed, however many steps it took;
// the mark follows the edits and a save or an open clears it.
#include "app/document/document_host.h"
#include "app/document/project.h"

#include "model/magmode.h"
#include "model/powderpattern.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

// Outside an edit nobody gets a writable phase: the document's list and the windows' view of it yield
// pointers to const, however they are reached (indexed, iterated, first), from a document that is not const.
template <class T>
constexpr bool readOnlyPhase = [] {
    using P = std::remove_cv_t<std::remove_reference_t<T>>;
    return std::is_pointer_v<P> && std::is_const_v<std::remove_pointer_t<P>>;
}();
static_assert(readOnlyPhase<decltype(std::declval<Project&>().phases()[0])>);
static_assert(readOnlyPhase<decltype(*std::declval<Project&>().phases().begin())>);
static_assert(readOnlyPhase<decltype(std::declval<Project&>().phases().front())>);
static_assert(readOnlyPhase<decltype(std::declval<DocumentView&>().phaseList()[0])>);
static_assert(readOnlyPhase<decltype(*std::declval<DocumentView&>().phaseList().begin())>);

struct Heard
{
    explicit Heard(Project& p)
    {
        QObject::connect(&p.notifier(), &ModelNotifier::changed, [this](const ModelChange& c) { got.push_back(c); });
    }
    std::vector<ModelChange> got;
};

// An edit that sets cell length a of phase `index` and reports that phase.
Project::Edit cellA(int index, double a)
{
    return [index, a](Project::Contents& m, ModelChange& change, QString*) {
        m.phases[std::size_t(index)]->a = a;
        change.merge(ModelChange::ofPhases({index}));
        return true;
    };
}

} // namespace

TEST(Project, StartsWithOneEmptyPhaseAndNothingToSave)
{
    Project p;
    ASSERT_EQ(p.phases().size(), 1u);
    ASSERT_NE(p.phases().front(), nullptr);
    EXPECT_EQ(p.fitConstraints().size(), 1u); // one constraint list per phase
    EXPECT_FALSE(p.isModified());
    EXPECT_TRUE(p.orientationMatrix().isZero(0.0));
    EXPECT_EQ(p.fitWeight(), 50.0);
    for (double w : p.fitWeights())
        EXPECT_LT(w, 0.0); // unknown until a fit hands them back
}

TEST(Project, ARefusedEditLeavesTheDocumentUntouchedAndSaysNothing)
{
    Project p;
    ASSERT_TRUE(p.edit(cellA(0, 5.537)));
    p.markSaved();
    Heard heard(p);
    QString why;
    // The check comes first: the refusal writes nothing.
    const bool accepted = p.edit(
        [](Project::Contents& m, ModelChange&, QString* reason) {
            if (m.phases.front()->a < 6.0) {
                *reason = QStringLiteral("a is too short");
                return false;
            }
            m.phases.front()->a = 7.0;
            return true;
        },
        &why);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(why, QStringLiteral("a is too short"));
    EXPECT_TRUE(heard.got.empty());
    EXPECT_FALSE(p.isModified());
    EXPECT_EQ(p.phases().front()->a, 5.537);
    EXPECT_EQ(p.phases().size(), 1u);
}

TEST(Project, EachEditSendsOneSignalSayingWhatItChanged)
{
    struct Case
    {
        const char* what;
        Project::Edit edit;
        Project::Mark mark;
        int count;
        unsigned parts;
        std::vector<int> phases;
        bool modified;
    };
    const std::vector<Case> cases = {
        {"a value kept as the box shows it",
         [](Project::Contents& m, ModelChange&, QString*) {
             m.wavelength = 2.4;
             return true;
         },
         Project::Mark::FollowChange, 0, 0, {}, false},
        {"the cell of phase 2", cellA(1, 6.137), Project::Mark::FollowChange, 1, ModelChange::PhaseContent, {1},
         true},
        {"a phase added",
         [](Project::Contents& m, ModelChange& change, QString*) {
             m.phases.push_back(std::make_unique<MagMode>());
             m.fitConstraints.emplace_back();
             change.merge(ModelChange::of(ModelChange::PhaseList));
             return true;
         },
         Project::Mark::FollowChange, 1, ModelChange::PhaseList, {}, true},
        {"fit results and the phases they were fitted on, in several steps",
         [](Project::Contents& m, ModelChange& change, QString*) {
             m.fitResults.values = Eigen::VectorXd::Ones(1);
             change.merge(ModelChange::of(ModelChange::FitResults));
             m.phases[0]->a = 4.0;
             change.merge(ModelChange::ofPhases({0}));
             m.phases[1]->a = 4.5;
             change.merge(ModelChange::ofPhases({1, 0}));
             return true;
         },
         Project::Mark::FollowChange, 1, ModelChange::FitResults | ModelChange::PhaseContent, {0, 1}, true},
        {"the orientation stored as it was",
         [](Project::Contents& m, ModelChange& change, QString*) {
             m.orientationMatrix = Eigen::Matrix3d::Zero();
             change.merge(ModelChange::of(ModelChange::Orientation));
             return true;
         },
         Project::Mark::Keep, 1, ModelChange::Orientation, {}, false},
        {"only the shown phase", [](Project::Contents&, ModelChange& change, QString*) {
             change.merge(ModelChange::of(ModelChange::ShownPhase));
             return true;
         },
         Project::Mark::FollowChange, 1, ModelChange::ShownPhase, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        ASSERT_TRUE(p.edit([](Project::Contents& m, ModelChange&, QString*) {
            m.phases.push_back(std::make_unique<MagMode>());
            m.fitConstraints.emplace_back();
            return true;
        }));
        ASSERT_FALSE(p.isModified());
        Heard heard(p);
        ASSERT_TRUE(p.edit(c.edit, nullptr, c.mark));
        ASSERT_EQ(int(heard.got.size()), c.count);
        EXPECT_EQ(p.isModified(), c.modified);
        if (c.count == 0) continue;
        EXPECT_EQ(heard.got[0].parts, c.parts);
        EXPECT_EQ(heard.got[0].phases, c.phases);
    }
}

TEST(Project, EditsInsideAnEditAndAnnouncementsMergeIntoOneSignal)
{
    Project p;
    Heard heard(p);
    ASSERT_TRUE(p.edit([&p](Project::Contents&, ModelChange& change, QString*) {
        EXPECT_TRUE(p.edit(cellA(0, 3.0)));
        p.notifier().announce(ModelChange::of(ModelChange::ShownPhase));
        change.merge(ModelChange::of(ModelChange::FitResults));
        return true;
    }));
    ASSERT_EQ(heard.got.size(), 1u);
    EXPECT_EQ(heard.got[0].parts, ModelChange::PhaseContent | ModelChange::ShownPhase | ModelChange::FitResults);
    EXPECT_EQ(heard.got[0].phases, std::vector<int>{0});
    EXPECT_EQ(p.phases().front()->a, 3.0);
}

TEST(Project, TheUnsavedMarkFollowsEditsAndASaveOrAnOpenClearsIt)
{
    Project p;
    EXPECT_FALSE(p.isModified());
    ASSERT_TRUE(p.edit(cellA(0, 5.0)));
    EXPECT_TRUE(p.isModified());
    // A refused edit keeps the mark as it is, set or not.
    EXPECT_FALSE(p.edit([](Project::Contents&, ModelChange&, QString*) { return false; }));
    EXPECT_TRUE(p.isModified());
    p.setFileName(QStringLiteral("/data/a.xml")); // Save as: the name first, then the mark
    p.markSaved();
    EXPECT_FALSE(p.isModified());
    EXPECT_EQ(p.fileName(), QStringLiteral("/data/a.xml"));
    ASSERT_TRUE(p.edit([](Project::Contents& m, ModelChange& change, QString*) {
        m.userDefinedElements["XX"] = Element();
        change.merge(ModelChange::of(ModelChange::UserElements));
        return true;
    }));
    EXPECT_TRUE(p.isModified());
    p.markSaved(); // an open
    EXPECT_FALSE(p.isModified());
    EXPECT_EQ(p.userDefinedElements().count("XX"), 1u);
}

// The stored patterns read outside an edit are const, and so are the phases they list: a window with the
// read-only view cannot reach a phase through a pattern either. Only a writable pattern (an edit's, a
// working copy) hands its phases out writable.
using PatternList = decltype(std::declval<Project&>().powderPatterns());
static_assert(std::is_same_v<decltype(std::declval<PatternList>()[0]), const PowderPattern*>);
static_assert(std::is_same_v<decltype(std::declval<PatternList>().front()), const PowderPattern*>);
static_assert(
    std::is_same_v<std::decay_t<decltype(*std::declval<PatternList>().begin())>, const PowderPattern*>);
static_assert(
    std::is_same_v<decltype(std::declval<DocumentView&>().patternList()), std::vector<const PowderPattern*>>);
using ReadPhases = decltype((std::declval<const PowderPattern&>().phases));
static_assert(std::is_const_v<std::remove_reference_t<ReadPhases>>);
static_assert(readOnlyPhase<decltype(std::declval<ReadPhases>()[0])>);
static_assert(readOnlyPhase<decltype(*std::declval<ReadPhases>().begin())>);
static_assert(readOnlyPhase<decltype(std::declval<ReadPhases>().front())>);
static_assert(readOnlyPhase<decltype(std::declval<PowderPattern&>().phases[0])>);
template <class L, class = void> struct handsOutWritable : std::false_type
{
};
template <class L>
struct handsOutWritable<L, std::void_t<decltype(std::declval<L>().writable())>> : std::true_type
{
};
static_assert(!handsOutWritable<ReadPhases>::value);
static_assert(
    std::is_same_v<decltype(std::declval<PowderPattern&>().phases.writable()), std::vector<MagMode*>&>);

TEST(Project, OwnsThePatternsAnEditHandsIt)
{
    // Under the sanitizers a pattern left behind is a leak, one freed twice an error.
    Project p;
    ASSERT_TRUE(p.edit([](Project::Contents& m, ModelChange& change, QString*) {
        m.powderPatterns.push_back(new PowderPattern(5.0, 90.0, 0.5));
        m.powderPatterns.push_back(new PowderPattern(5.0, 90.0, 0.5));
        change.merge(ModelChange::of(ModelChange::FitResults));
        return true;
    }));
    EXPECT_EQ(p.powderPatterns().size(), 2u);
    ASSERT_TRUE(p.edit([](Project::Contents& m, ModelChange&, QString*) {
        Project::clearOwned(m.powderPatterns);
        m.powderPatterns.push_back(new PowderPattern(5.0, 90.0, 0.5));
        return true;
    }));
    EXPECT_EQ(p.powderPatterns().size(), 1u);
}

// Everyone outside an edit reads the phases through a view that hands out const pointers only: a write
// through it does not compile.
static_assert(std::is_same_v<decltype(std::declval<const Project&>().phases()), PhaseView>);
static_assert(std::is_same_v<decltype(std::declval<PhaseView>()[0]), const MagMode*>);
static_assert(std::is_same_v<decltype(std::declval<PhaseView>().front()), const MagMode*>);
static_assert(std::is_same_v<decltype(*std::declval<PhaseView>().begin()), const MagMode*>);
static_assert(!std::is_convertible_v<decltype(std::declval<PhaseView>()[0]), MagMode*>);

TEST(Project, ThePhaseViewFollowsTheListAndKeepsEachPhasesAddress)
{
    Project p;
    const PhaseView view = p.phases();
    const MagMode* first = view.front();
    ASSERT_TRUE(p.edit([](Project::Contents& m, ModelChange&, QString*) {
        for (int i = 0; i < 40; ++i) // enough to move the vector's storage
            m.phases.push_back(std::make_unique<MagMode>());
        m.phases[7]->a = 7.5;
        return true;
    }));
    // The view taken before the edit reads the list as it is now; the first phase did not move.
    ASSERT_EQ(view.size(), 41u);
    EXPECT_EQ(view.front(), first);
    EXPECT_EQ(view[7]->a, 7.5);
    EXPECT_EQ(view.back(), p.model().phases.back().get());
    EXPECT_EQ(view.indexOf(view[7]), 7);
    EXPECT_EQ(view.indexOf(nullptr), -1);
    EXPECT_EQ(std::distance(view.begin(), view.end()), 41);
    EXPECT_EQ(std::find(view.begin(), view.end(), view[12]) - view.begin(), 12);
    std::size_t seen = 0;
    for (const MagMode* phase : view)
        EXPECT_EQ(phase, view[seen++]);
    EXPECT_EQ(seen, 41u);
    EXPECT_EQ(view.toVector().size(), 41u);

    // A view over a list of copies or of const pointers reads the same way.
    const std::vector<MagMode*> copies{p.model().phases[3].get(), p.model().phases[7].get()};
    const std::vector<const MagMode*> readers(copies.begin(), copies.end());
    for (const PhaseView& other : {PhaseView(copies), PhaseView(readers)}) {
        ASSERT_EQ(other.size(), 2u);
        EXPECT_EQ(other[1]->a, 7.5);
        EXPECT_EQ(*(other.begin() + 1), view[7]);
    }
}

TEST(Project, AnEditOfThePhasesMayNotChangeTheirList)
{
    Project p;
    MagMode extra;
    struct Case
    {
        const char* what;
        Project::PhasesEdit edit;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"a value written", [](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
             phases[0]->a = 4.2;
             changed.push_back(0);
             return true;
         }, true},
        {"a phase appended", [&extra](std::vector<MagMode*>& phases, std::vector<int>&, QString*) {
             phases.push_back(&extra);
             return true;
         }, false},
        {"the list emptied", [](std::vector<MagMode*>& phases, std::vector<int>&, QString*) {
             phases.clear();
             return true;
         }, false},
        {"a refusal", [](std::vector<MagMode*>&, std::vector<int>&, QString* why) {
             *why = QStringLiteral("no");
             return false;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MagMode* before = p.phases().front();
        std::vector<int> changed;
        QString why;
        const bool done = p.edit([&](Project::Contents& m, ModelChange&, QString* reason) {
            return Project::editPhases(m, c.edit, changed, reason);
        }, &why);
        EXPECT_EQ(done, c.accepted);
        EXPECT_EQ(why.isEmpty(), c.accepted);
        ASSERT_EQ(p.phases().size(), 1u);
        EXPECT_EQ(p.phases().front(), before);
    }
    EXPECT_EQ(p.phases().front()->a, 4.2);
}
