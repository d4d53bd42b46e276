// The parameter layout of all phases, its flags, values and names, and the write-back into every phase.
#include <gtest/gtest.h>

#include "fit_test_phases.h"
#include "model/polmat.h"
#include "parameters/parameter_vector.h"

#include <functional>

using namespace fitparams;
using fittest::raw;
using fittest::twoSitePhase;

namespace {
LayoutOptions oneDataSet(bool nuclear = true)
{
    LayoutOptions o;
    o.nuclear = nuclear;
    o.dataSets = 1;
    return o;
}
} // namespace

TEST(ParameterLayout, TwentyEightElementPhase)
{
    auto p = twoSitePhase();
    std::vector<MagMode*> phases{p.get()};
    const ParameterVector v = buildParameterVector(phases, oneDataSet());
    ASSERT_EQ(v.values.size(), 28);
    EXPECT_EQ(p->totalParameterCount, 28);
    struct Case
    {
        int position;
        const char* name;
        double value;
    };
    for (const Case& c : {Case{0, "A1x", 0.1}, Case{3, "A1B", 0.4}, Case{4, "A1occ", 0.9}, Case{5, "A2x", 0.25},
                          Case{8, "A2B11", 0.01}, Case{11, "A2B12", 0.002}, Case{13, "A2B23", 0.004},
                          Case{14, "A2occ", 1.0}, Case{15, "scale1", 1.75}, Case{17, "ext", 0.05},
                          Case{18, "twin1_pop", 1.0}, Case{19, "M1rx", 1.5}, Case{24, "M1iz", -0.3},
                          Case{25, "M1ph", 0.125}, Case{26, "dom1_pop", 1.0}, Case{27, "ph1vol", 1.0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v.names[c.position], QString::fromUtf8(c.name));
        EXPECT_DOUBLE_EQ(v.values(c.position), c.value);
        EXPECT_EQ(p->parameterNames.value(c.position), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(v.names[16], QString::fromUtf8("\u03bb/2ratio1"));
    // The constraint list: the block with six moment families after the domain, before the volume.
    ASSERT_EQ(v.entries.size(), 34u);
    EXPECT_EQ(v.entries[27].name, QStringLiteral("M1"));
    EXPECT_EQ(v.entries[28].name, QStringLiteral("|M1|"));
    EXPECT_EQ(v.entries[32].name, QStringLiteral("|Mi1|"));
    EXPECT_EQ(v.entries[27].position, -1);
    EXPECT_EQ(v.entries[33].position, 27);
    // Flags as stored; the first twin and domain populations are derived by the refinement, so held.
    EXPECT_EQ(v.flags(15), 1);
    EXPECT_EQ(v.flags(16), 0);
    EXPECT_EQ(v.flags(17), 1);
    p->twins[0].refinePopulation = 1;
    EXPECT_EQ(buildParameterVector(phases, oneDataSet()).flags(18), 0);
    EXPECT_EQ(v.freeValues().size() + v.fixedValues().size(), 28);

    struct Group
    {
        const char* group;
        int start;
    };
    for (const Group& g : {Group{"scale", 15}, Group{"ext", 17}, Group{"twinpop", 18}, Group{"dompop", 26},
                           Group{"phvol", 27}, Group{"Scale", -1}})
        EXPECT_EQ(parameterGroupStart(*p, g.group, oneDataSet()), g.start) << g.group;

    const ParameterVector m = buildParameterVector(phases, oneDataSet(false));
    EXPECT_EQ(parameterGroupStart(*p, "scale", oneDataSet(false)), -1);
    EXPECT_EQ(parameterGroupStart(*p, "phvol", oneDataSet(false)), 8);
    ASSERT_EQ(m.values.size(), 9);
    EXPECT_EQ(m.names[0], QStringLiteral("M1rx"));
    EXPECT_EQ(m.names[7], QStringLiteral("dom1_pop"));
    EXPECT_EQ(m.names[8], QStringLiteral("ph1vol"));
}

TEST(ParameterLayout, FormFactorModelsOfEveryPhase)
{
    struct Case
    {
        const char* model;
        const char* shell;
        int count;
        const char* first;
        const char* last;
    };
    for (const Case& c : {Case{"sum of radial integrals", "2p", 3, "M1wJ2", "M1wJ6"},
                          Case{"multipole expansion", "2p", 32, "M1Z0", "M1C44"},
                          Case{"orbital expansion", "3d", 11, "M1Z", "M1P22"},
                          Case{"orbital expansion", "sp", 10, "M1Zp", "M1P00"},
                          Case{"orbital expansion", "5g", 0, "", ""}, // a shell without orbitals
                          Case{"spherical j0", "2p", 0, "", ""}}) {
        SCOPED_TRACE(c.model);
        std::vector<std::unique_ptr<MagMode>> own;
        own.push_back(twoSitePhase());
        own.push_back(twoSitePhase(0.5));
        own[0]->sites[0]->multipoles.edit().expansionType = QString::fromLatin1(c.model);
        own[0]->sites[0]->multipoles.edit().orbitalType = QString::fromLatin1(c.shell);
        LayoutOptions o = oneDataSet(false);
        o.formFactors = true;
        const ParameterVector v = buildParameterVector(raw(own), o);
        EXPECT_EQ(own[0]->formFactorParameterCount, c.count);
        EXPECT_EQ(own[1]->firstParameterIndex, 9 + c.count); // right after the first phase's form factors
        EXPECT_EQ(v.values.size(), 18 + c.count);
        if (c.count > 0) {
            EXPECT_EQ(v.names[9], QString::fromLatin1(c.first));
            EXPECT_EQ(v.names[8 + c.count], QString::fromLatin1(c.last));
        }
        EXPECT_EQ(v.names[9 + c.count], QStringLiteral("M1rx"));
        EXPECT_EQ(v.phaseOf[static_cast<size_t>(9 + c.count)], 1);
    }
}

// An empty entry of the site list takes no place: the counts, the walk and the refinement agree on where
// the scales, extinction, twins and domains of the phase lie.
TEST(ParameterLayout, AnEmptySiteEntryTakesNoPlace)
{
    auto p = twoSitePhase();
    p->sites.insert(p->sites.begin() + 1, nullptr);
    p->sites.push_back(nullptr);
    std::vector<MagMode*> phases{p.get()};
    const ParameterVector v = buildParameterVector(phases, oneDataSet());
    ASSERT_EQ(v.values.size(), 28);
    EXPECT_EQ(p->totalParameterCount, 28);
    EXPECT_EQ(p->nuclearParameterCount, 19); // 5 + 10 site elements, scale, lambda/2, ext, twin
    struct Group
    {
        const char* group;
        const char* name;
    };
    for (const Group& g : {Group{"scale", "scale1"}, Group{"ext", "ext"}, Group{"twinpop", "twin1_pop"},
                           Group{"dompop", "dom1_pop"}, Group{"phvol", "ph1vol"}}) {
        const int at = parameterGroupStart(*p, g.group, oneDataSet());
        ASSERT_GE(at, 0) << g.group;
        EXPECT_EQ(v.names[at], QString::fromLatin1(g.name));
    }
    EXPECT_EQ(v.names[5], QStringLiteral("A3x")); // the aniso site keeps its row number
}

// The refinement model reads no element for a shell without orbitals: the value after the phase's block
// (none here) is not taken for its exponent.
TEST(ParameterLayout, RefinementModelReadsNoFormFactorOfAShellWithoutOrbitals)
{
    auto p = twoSitePhase();
    Multipoles& mp = p->sites[0]->multipoles.edit();
    mp.expansionType = QStringLiteral("orbital expansion");
    mp.orbitalType = QStringLiteral("5g");
    mp.orbitalZ(0) = 2.5;
    std::vector<MagMode*> phases{p.get()};
    LayoutOptions o = oneDataSet();
    o.formFactors = true;
    ParameterVector v = buildParameterVector(phases, o);
    ASSERT_EQ(v.values.size(), p->totalParameterCount);
    v.flags.setZero();
    v.flags(0) = 1;
    Eigen::VectorXd fixed = v.fixedValues();
    std::vector<hkl> obs{hkltest::reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
    polmat<double> m(obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, v.freeValues(), &fixed, v.flags,
                     Eigen::MatrixXd(0, 5), 1, true, false, true, Eigen::Vector2i(0, 1), Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd free = v.freeValues(), fvec(1);
    m(free, fvec);
    EXPECT_EQ(mp.orbitalZ(0), 2.5);
}

// Build, write back, build: the same vector and flags in every moment mode.
TEST(ParameterLayout, WriteBackRoundTripInEveryMomentMode)
{
    enum Mode { Cartesian, Spherical, BasisVectors, Susceptibility };
    for (Mode mode : {Cartesian, Spherical, BasisVectors, Susceptibility}) {
        SCOPED_TRACE(mode);
        auto p = twoSitePhase();
        p->sphericalCoordinates = mode == Spherical;
        p->useBasisVectors = mode == BasisVectors;
        p->localSusceptibility = mode == Susceptibility;
        p->sites[0]->momentRefine << 1, 0, 1, 0, 1, 0, 1;
        p->sites[0]->localChiRefine(0, 1) = 1;
        std::vector<MagMode*> phases{p.get()};
        const ParameterVector a = buildParameterVector(phases, oneDataSet());
        QString why;
        ASSERT_TRUE(writeParameterVector(phases, oneDataSet(), a.values, &a.flags, &why)) << why.toStdString();
        const ParameterVector b = buildParameterVector(phases, oneDataSet());
        ASSERT_EQ(a.values.size(), b.values.size());
        for (Eigen::Index k = 0; k < a.values.size(); ++k)
            EXPECT_NEAR(a.values(k), b.values(k), 1e-12) << a.names[static_cast<int>(k)].toStdString();
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.names, b.names);
    }
}

// A vector reaches every phase, not only one; copies of the one scale and extinction are held.
TEST(ParameterLayout, TwoPhasesHiddenPhaseReceivesItsValues)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(twoSitePhase());
    own.push_back(twoSitePhase(0.5));
    own[1]->scale = {9.0}; // the second phase's own list is not the data set's scale
    const std::vector<MagMode*> phases = raw(own);
    ParameterVector v = buildParameterVector(phases, oneDataSet());
    ASSERT_EQ(v.values.size(), 56);
    const int s2 = own[1]->firstParameterIndex;
    EXPECT_EQ(s2, 28);
    EXPECT_EQ(v.flags(s2 + 15), 0); // scale copy
    EXPECT_DOUBLE_EQ(v.values(s2 + 15), 1.75);
    EXPECT_EQ(v.flags(s2 + 17), 0); // extinction copy
    EXPECT_EQ(v.flags(27), 0);      // first of several volume fractions is derived
    EXPECT_EQ(v.qualifiedName(34), QStringLiteral("A1x_ph2")); // after the 28 + 6 entries of phase 1
    EXPECT_EQ(v.qualifiedName(39), QStringLiteral("A2x_ph2"));

    Eigen::VectorXd x = v.values;
    x.segment<3>(s2) << 0.31, 0.32, 0.33;
    x(s2 + 8) = 0.05;   // A2B11 of phase 2
    x(15) = 2.5;        // the scale
    x(s2 + 15) = 2.5;   // its copy
    x(17) = 0.07;       // extinction
    x(s2 + 19) = -1.25; // moment of phase 2
    x(s2 + 27) = 0.4;
    QString why;
    ASSERT_TRUE(writeParameterVector(phases, oneDataSet(), x, nullptr, &why));
    EXPECT_EQ(own[1]->sites[0]->position, Eigen::Vector3d(0.31, 0.32, 0.33));
    EXPECT_DOUBLE_EQ(own[1]->sites[1]->Baniso(0, 0), 0.05);
    EXPECT_DOUBLE_EQ(own[0]->scale[0], 2.5);
    EXPECT_DOUBLE_EQ(own[0]->extinctionX, 0.07);
    EXPECT_DOUBLE_EQ(own[1]->sites[0]->momentReal.x(), -1.25);
    EXPECT_DOUBLE_EQ(own[1]->volumeFraction, 0.4);

    EXPECT_FALSE(writeParameterVector(phases, oneDataSet(), x.head(55), nullptr, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_DOUBLE_EQ(own[1]->volumeFraction, 0.4);
}

TEST(ParameterNames, StoredNamesRoundTrip)
{
    for (int count : {1, 2, 10}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<MagMode>> own;
        for (int i = 0; i < count; ++i)
            own.push_back(twoSitePhase(0.01 * i));
        const ParameterVector v = buildParameterVector(raw(own), oneDataSet());
        ASSERT_EQ(v.entries.size(), 34u * static_cast<size_t>(count));
        for (size_t e = 0; e < v.entries.size(); ++e) {
            const QString stored = v.qualifiedName(static_cast<int>(e));
            EXPECT_EQ(v.entryIndex(stored, v.entries[e].phase), static_cast<int>(e)) << stored.toStdString();
        }
    }
    std::vector<std::unique_ptr<MagMode>> own;
    for (int i = 0; i < 10; ++i)
        own.push_back(twoSitePhase());
    const ParameterVector v = buildParameterVector(raw(own), oneDataSet());
    struct Case
    {
        const char* stored;
        int ownPhase;
        int phase; // -1: unknown
        const char* name;
    };
    for (const Case& c : {Case{"A1x_ph10", 0, 9, "A1x"}, Case{"A1x_ph1", 5, 0, "A1x"}, Case{"A1x", 4, 4, "A1x"},
                          Case{"dom1_pop", 2, 2, "dom1_pop"}, Case{"dom1_pop_ph3", 0, 2, "dom1_pop"},
                          Case{"ph1vol_ph1", 0, 0, "ph1vol"}, Case{"A1x_ph0", 0, -1, ""},
                          Case{"A1x_ph11", 0, -1, ""}, Case{"A9x_ph1", 0, -1, ""}, Case{"", 0, -1, ""}}) {
        SCOPED_TRACE(c.stored);
        const int e = v.entryIndex(QString::fromLatin1(c.stored), c.ownPhase);
        if (c.phase < 0) {
            EXPECT_EQ(e, -1);
            continue;
        }
        ASSERT_GE(e, 0);
        EXPECT_EQ(v.entries[static_cast<size_t>(e)].phase, c.phase);
        EXPECT_EQ(v.entries[static_cast<size_t>(e)].name, QString::fromLatin1(c.name));
    }
    // ph1vol is phase 1's volume: under phase 2 it names nothing.
    EXPECT_EQ(v.entryIndex(QStringLiteral("ph1vol_ph2"), 0), -1);
}

// A name stored for phase 2 keeps naming the same parameter when phase 1's layout changes.
TEST(ParameterNames, SurviveAnAnisotropicSwitchInAnotherPhase)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(twoSitePhase());
    own.push_back(twoSitePhase(0.5));
    ParameterVector v = buildParameterVector(raw(own), oneDataSet());
    const int before = v.entries[static_cast<size_t>(v.entryIndex("A2x_ph2", 0))].position;
    own[0]->sites[0]->aniso = true;
    v = buildParameterVector(raw(own), oneDataSet());
    const int e = v.entryIndex("A2x_ph2", 0);
    ASSERT_GE(e, 0);
    const int after = v.entries[static_cast<size_t>(e)].position;
    EXPECT_EQ(after, before + 5);
    EXPECT_EQ(after, own[1]->firstParameterIndex + 5);
    EXPECT_DOUBLE_EQ(v.values(after), own[1]->sites[1]->position.x());
}

// The refinement model reads the same layout: one evaluation writes the phases as the write-back does.
TEST(ParameterLayout, RefinementModelReadsTheSameLayout)
{
    auto p = twoSitePhase();
    std::vector<MagMode*> phases{p.get()};
    ParameterVector v = buildParameterVector(phases, oneDataSet());
    Eigen::VectorXd x = v.values;
    x.segment<5>(0) << 0.11, 0.21, 0.31, 0.45, 0.8;
    x(9) = 0.021;
    x(19) = 1.1;
    x(23) = 0.35;
    v.flags.setOnes();
    v.flags(18) = v.flags(26) = 0; // derived populations
    v.values = x;
    Eigen::VectorXd fixed = v.fixedValues();
    std::vector<hkl> obs{hkltest::reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
    polmat<double> m(obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, v.freeValues(), &fixed, v.flags,
                     Eigen::MatrixXd(0, 5), 1, true, false, false, Eigen::Vector2i(0, 1), Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd free = v.freeValues(), fvec(1);
    m(free, fvec);
    const Eigen::Vector3d engineA1 = p->sites[0]->position;
    const double engineB = p->sites[0]->B, engineOcc = p->sites[0]->occupancy;
    const double engineB22 = p->sites[1]->Baniso(1, 1);
    const Eigen::Vector3d engineR = p->sites[0]->momentReal, engineI = p->sites[0]->momentImag;

    auto q = twoSitePhase();
    std::vector<MagMode*> other{q.get()};
    buildParameterVector(other, oneDataSet());
    ASSERT_TRUE(writeParameterVector(other, oneDataSet(), x, nullptr, nullptr));
    EXPECT_EQ(q->sites[0]->position, engineA1);
    EXPECT_DOUBLE_EQ(q->sites[0]->B, engineB);
    EXPECT_DOUBLE_EQ(q->sites[0]->occupancy, engineOcc);
    EXPECT_DOUBLE_EQ(q->sites[1]->Baniso(1, 1), engineB22);
    EXPECT_DOUBLE_EQ(q->sites[1]->Baniso(1, 1), 0.021);
    // The engine turns the imaginary part perpendicular to the refined real part; the write-back stores
    // the vector as given, so only the real part is compared.
    EXPECT_EQ(q->sites[0]->momentReal, engineR);
    (void)engineI;
}

// Le Bail-only phases: the parameters no pattern computes from the model are held, the rest keep their flags.
TEST(ParameterLayout, LeBailOnlyPhasesHoldWhatNoPatternComputes)
{
    struct Case
    {
        bool nuclear, magnetic;
        int position, expected;
    };
    for (const Case& c : {Case{true, false, 0, 0}, Case{true, false, 15, 1}, Case{true, false, 17, 1},
                          Case{true, false, 19, 1}, Case{true, false, 27, 1}, Case{false, true, 0, 1},
                          Case{false, true, 19, 0}, Case{false, true, 27, 1}, Case{true, true, 27, 0}}) {
        SCOPED_TRACE(c.position);
        auto p = twoSitePhase();
        p->sites[0]->positionRefine.setOnes();
        p->sites[0]->momentRefine.setOnes();
        p->volumeFractionRefine = 1;
        std::vector<MagMode*> phases{p.get()};
        LayoutOptions o = oneDataSet();
        o.nuclearLeBailOnly = {c.nuclear};
        o.magneticLeBailOnly = {c.magnetic};
        const ParameterVector v = buildParameterVector(phases, o);
        EXPECT_EQ(v.flags(c.position), c.expected);
        // Writing flags back leaves the stored flags of held elements as the user set them.
        ASSERT_TRUE(writeParameterVector(phases, o, v.values, &v.flags, nullptr));
        EXPECT_EQ(p->sites[0]->positionRefine(0), 1);
        EXPECT_EQ(p->sites[0]->momentRefine(0), 1);
    }
}

// The three-way write of an accept: what the window changed (base -> edited) reaches the live phase by
// key; what the main window changed meanwhile stays, in both moment modes.
TEST(AcceptEdits, WindowEditsArriveAndLiveEditsSurvive)
{
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "spherical" : "cartesian");
        auto live = twoSitePhase();
        live->sphericalCoordinates = spherical;
        const auto base = std::make_unique<MagMode>(*live);
        const auto edited = std::make_unique<MagMode>(*live);
        // The window refines x of the first site and the imaginary moment.
        edited->sites[0]->position(0) = 0.123456789012;
        edited->sites[0]->positionRefine(0) = 1;
        edited->sites[0]->momentImag = Eigen::Vector3d(0.1234567891, 0.2, -0.3);
        // The main window meanwhile: another site's occupancy, the real moment, a new site at the end
        // (every element after the sites moves to another position).
        live->sites[1]->occupancy = 0.4321;
        const Eigen::Vector3d real(1.1111111111, -0.7777777777, 2.3333333333);
        live->sites[0]->momentReal = real;
        hkltest::addCellAtom(*live, hkltest::elementAtom("O", Eigen::Vector3d(0.5, 0.5, 0.5), 1.0, 0.3));
        live->sites.back()->label = "O2";
        LayoutOptions o = oneDataSet();
        o.formFactors = true;
        QString why;
        ASSERT_TRUE(writeEdits({base.get()}, {edited.get()}, {live.get()}, o, &why)) << why.toStdString();
        EXPECT_EQ(live->sites[0]->position(0), 0.123456789012);
        EXPECT_EQ(live->sites[0]->positionRefine(0), 1);
        EXPECT_TRUE(live->sites[0]->momentImag.isApprox(edited->sites[0]->momentImag, 1e-14));
        EXPECT_EQ(live->sites[0]->momentReal, real); // no round trip through angles
        EXPECT_EQ(live->sites[1]->occupancy, 0.4321);
        EXPECT_EQ(live->sites[2]->position, Eigen::Vector3d(0.5, 0.5, 0.5));
        EXPECT_EQ(live->scale, std::vector<double>{1.75});
    }
}

TEST(AcceptEdits, RefusedOnlyWhereTheLiveModelLacksAnEditedElement)
{
    struct Case
    {
        const char* what;
        std::function<void(MagMode&)> window, mainWindow;
        const char* refusal; // null: accepted
    };
    const Case cases[] = {
        {"x of a renamed site", [](MagMode& p) { p.sites[1]->position(0) = 0.3; },
         [](MagMode& p) { p.sites[1]->label = "O9"; }, "phase 1, site O: x"},
        {"B11 of a site made isotropic", [](MagMode& p) { p.sites[1]->Baniso.edit()(0, 0) = 0.05; },
         [](MagMode& p) { p.sites[1]->aniso = false; }, "phase 1, site O: B11"},
        {"the volume fraction beside a renamed site", [](MagMode& p) { p.volumeFraction = 0.5; },
         [](MagMode& p) { p.sites[1]->label = "O9"; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto live = twoSitePhase();
        const auto base = std::make_unique<MagMode>(*live);
        const auto edited = std::make_unique<MagMode>(*live);
        c.window(*edited);
        c.mainWindow(*live);
        const MagMode before(*live);
        QString why;
        const bool ok = writeEdits({base.get()}, {edited.get()}, {live.get()}, oneDataSet(), &why);
        if (!c.refusal) {
            EXPECT_TRUE(ok) << why.toStdString();
            EXPECT_EQ(live->volumeFraction, 0.5);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.refusal))) << why.toStdString();
        EXPECT_EQ(live->sites[1]->position, before.sites[1]->position);
        EXPECT_EQ(*live->sites[1]->Baniso, *before.sites[1]->Baniso);
        EXPECT_EQ(live->volumeFraction, before.volumeFraction);
    }
}

TEST(ParameterLayout, SlotsFollowTheLayoutAndKeepTheFlagsOfChoicesNotInUse)
{
    auto p = twoSitePhase(); // site 1 isotropic, site 2 anisotropic, isotropic extinction
    std::vector<MagMode*> phases{p.get()};
    const ParameterVector v = buildParameterVector(phases, oneDataSet());
    const std::vector<ElementSlot> slots = elementSlots(phases, 0, oneDataSet());
    QStringList inLayout, kept;
    for (const ElementSlot& s : slots) {
        if (s.position < 0) {
            kept << QString::number(int(s.owner)) + QLatin1Char(':') + QString::number(s.index) + s.name;
            continue;
        }
        EXPECT_EQ(s.position, inLayout.size());
        inLayout << v.names[s.position];
    }
    EXPECT_EQ(inLayout, v.names); // every element once, in layout order
    // The tensor flags of the isotropic site, the B flag of the anisotropic one, the unused extinctions.
    EXPECT_EQ(kept, QStringList({"1:0B11", "1:0B22", "1:0B33", "1:0B12", "1:0B13", "1:0B23", "1:1B", "0:-1ext11",
                                 "0:-1ext22", "0:-1ext33", "0:-1ext12", "0:-1ext23", "0:-1ext13", "0:-1extRad",
                                 "0:-1extMos"}));
    // The slots are the model's flags.
    for (const ElementSlot& s : slots)
        if (s.owner == ElementSlot::Owner::Site && s.index == 1 && s.name == QLatin1String("B")) *s.flag = 1;
    EXPECT_EQ(p->sites[1]->BRefine, 1);
}
