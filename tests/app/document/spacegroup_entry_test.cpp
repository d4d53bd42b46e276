// What the space-group entry makes of a text, without the window.
#include "app/document/phase_edit.h"
#include "app/document/spacegroup_entry.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/spacegroupsymbols.h"
#include "tests/core/model/wyckoff_settings_rows.h"
#include "tests/fixture_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SpaceGroupEntry, NumbersAndBlanks)
{
    struct Row
    {
        const char *typed, *symbol;
        bool numbered;
    };
    const Row rows[] = {
        {"P 21/c", "P21/c", false}, {"62", "Pnma", false}, {"62#", "Pnma", true}, {"999#", "", true},
        {"0", "", false},           {"Fd-3m", "Fd-3m", false}, {"62.441#", "62.441#", false},
    };
    for (const Row& row : rows) {
        const auto n = spacegroupentry::normalise(QString::fromUtf8(row.typed));
        EXPECT_EQ(n.symbol, QLatin1String(row.symbol)) << row.typed;
        EXPECT_EQ(n.numbered, row.numbered) << row.typed;
    }
}

TEST(SpaceGroupEntry, OriginAndAxesChoices)
{
    using C = spacegroupentry::Choice;
    struct Row
    {
        const char* symbol;
        C::Kind kind;
        int index;
        const char* completed;
        bool typed;
        const char* entry;
    };
    const Row rows[] = {
        {"Fd-3m", C::Origin, 1, "Fd-3m_OC2", false, ""},
        {"Fd-3m_OC1", C::Origin, 0, "Fd-3m_OC1", true, "Fd-3m"},
        {"R-3", C::Axes, 1, "R-3_RH2", false, ""},
        {"R-3_RH1", C::Axes, 0, "R-3_RH1", true, "R-3"},
        {"P1", C::None, -1, "P1", false, ""},
        {"Pnma", C::None, -1, "Pnma", false, ""},
    };
    for (const Row& row : rows) {
        const C c = spacegroupentry::originChoice(QLatin1String(row.symbol));
        EXPECT_EQ(c.kind, row.kind) << row.symbol;
        EXPECT_EQ(c.index, row.index) << row.symbol;
        EXPECT_EQ(c.symbol, QLatin1String(row.completed)) << row.symbol;
        EXPECT_EQ(c.typedSuffix, row.typed) << row.symbol;
        if (row.typed) {
            EXPECT_EQ(c.entryText, QLatin1String(row.entry)) << row.symbol;
        }
    }
    EXPECT_EQ(spacegroupentry::choiceItems(C::Axes), (QStringList{"Rhombohedral axes", "Hexagonal axes"}));
    EXPECT_EQ(spacegroupentry::choiceSuffix(QStringLiteral("Origin choice 1"), 0), QLatin1String("_OC1"));
    EXPECT_EQ(spacegroupentry::choiceSuffix(QStringLiteral("Hexagonal axes"), 1), QLatin1String("_RH2"));
}

class Reading : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        magnetic = new MagneticSpaceGroups();
        // The program embeds a superspace table only when the build names one: the core's small test table.
        superSpace = new MagneticSuperSpaceGroups(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
        ASSERT_FALSE(superSpace->groupsByLabel.isEmpty());
        superSpace->magneticSpaceGroups = magnetic;
    }
    static void TearDownTestSuite()
    {
        delete superSpace;
        delete magnetic;
    }
    spacegroupentry::Reading read(const char* text)
    {
        const auto n = spacegroupentry::normalise(QString::fromUtf8(text));
        return spacegroupentry::read(n.symbol, n.numbered, shared, *magnetic, *superSpace, phase);
    }
    static MagneticSpaceGroups* magnetic;
    static MagneticSuperSpaceGroups* superSpace;
    SpaceGroupSymbols shared;
    MagMode phase;
};
MagneticSpaceGroups* Reading::magnetic = nullptr;
MagneticSuperSpaceGroups* Reading::superSpace = nullptr;

TEST_F(Reading, SpaceGroupInThePhasesSetting)
{
    // The phase's setting: origin shifted by (1/4, 0, 0). Inversion at the origin of the table becomes
    // inversion about (-1/4, 0, 0) in the phase's coordinates: -x-1/2 (mod 1: -x+1/2).
    phase.sgTransformation = Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.25, 0, 0), 1);
    const auto r = read("P-1");
    ASSERT_EQ(r.kind, spacegroupentry::Reading::SpaceGroup);
    EXPECT_TRUE(shared.valid);
    EXPECT_EQ(shared.symbol, QLatin1String("P-1"));
    ASSERT_EQ(r.operators.size(), 2u);
    EXPECT_EQ(r.operators[1].rotation, Eigen::Matrix3d(-Eigen::Matrix3d::Identity()));
    EXPECT_NEAR(r.operators[1].translation[0], 0.5, 1e-12);
    EXPECT_EQ(r.system, QLatin1String("triclinic"));
    EXPECT_FALSE(r.entryText.has_value());

    const auto numbered = read("62#");
    EXPECT_EQ(numbered.symbol, QLatin1String("Pnma"));
    EXPECT_EQ(numbered.entryText.value_or(QString()), QLatin1String("Pnma"));
    EXPECT_EQ(read("227#").entryText.value_or(QString()), QLatin1String("Fd-3m"));
}

TEST_F(Reading, MagneticGroups)
{
    const auto typeOne = read("Pnma_");
    ASSERT_EQ(typeOne.kind, spacegroupentry::Reading::MagneticGroup);
    EXPECT_FALSE(shared.valid);
    EXPECT_EQ(typeOne.symbol, QLatin1String("Pnma"));
    EXPECT_EQ(typeOne.system, QLatin1String("orthorhombic"));

    // BNS 62.441 is the type I group Pnma: the entry keeps the magnetic reading with a "_".
    const auto numbered = read("62.441#");
    ASSERT_EQ(numbered.kind, spacegroupentry::Reading::MagneticGroup);
    EXPECT_EQ(numbered.symbol, QLatin1String("Pnma"));
    EXPECT_EQ(numbered.entryText.value_or(QString()), QLatin1String("Pnma_"));
    const auto primed = read("62.446#");
    ASSERT_EQ(primed.kind, spacegroupentry::Reading::MagneticGroup);
    EXPECT_NE(primed.symbol, QLatin1String("Pnma"));
    EXPECT_FALSE(primed.entryText.value_or(QString()).endsWith(QLatin1Char('_')));
}

// A type-I group typed by the label of a monoclinic cell choice names its sites by the setting's letters
// (cctbx's, as in core/model/data/wyckoff_settings.txt), not by the other cell choice's.
TEST_F(Reading, MagneticGroupsOfACellChoiceNameSitesByTheSettingsLetters)
{
    struct Case
    {
        const char* text;
        Eigen::Vector3d point;
        const char* wyckoff;
    };
    const Case cases[] = {{"I121_", {0, 0.3094, 0.5}, "2b"},
                          {"A12/m1_", {0, 0.25, 0.75}, "4e"},
                          {"I12/m1_", {0, 0, 0.5}, "2c"},
                          {"P121/n1_", {0, 0, 0.5}, "2d"},
                          {"P121/n1_", {0.5, 0, 0}, "2b"}};
    Eigen::Matrix3d cell;
    const double beta = 97 * 3.141592653589793 / 180;
    cell << 4.9, 0, 7.3 * std::cos(beta), 0, 6.1, 0, 0, 0, 7.3 * std::sin(beta);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = read(c.text);
        ASSERT_EQ(r.kind, spacegroupentry::Reading::MagneticGroup);
        // The phase holds the setting's label: the BNS symbol would name the standard setting.
        EXPECT_EQ(r.symbol, QLatin1String(c.text).chopped(1));
        const wyckoff::Match m = wyckoff::identify(cell, QString(QLatin1Char(c.text[0])), c.point,
                                                   r.magneticGroup.bnsWyckoffPositions);
        EXPECT_EQ(m.symbol, QLatin1String(c.wyckoff));
    }
}

// A magnetic group typed by its BNS number in a phase whose magnetic setting is a labelled setting's (a
// monoclinic cell choice, origin choice 1, rhombohedral axes), reached by cctbx's change of basis (for some
// settings another transformation than the label's, by an element of the group's normaliser), names a site on
// each Wyckoff position's point by the setting's letter, as spglib's per-setting tables give it
// (core/model/data/wyckoff_settings.txt).
TEST_F(Reading, ABnsNumberInALabelledSettingNamesSitesByTheSettingsLetters)
{
    const std::vector<wyckoffsettings::SettingRows> settings =
        wyckoffsettings::read(fixturePath(QStringLiteral("core/model/data/wyckoff_settings.txt")));
    int checked = 0;
    for (const wyckoffsettings::SettingRows& s : settings)
        for (const QString& key : s.keys) {
            const QString label = magnetic->getMSGfromSGlabel(key);
            const MagneticSpaceGroups::MagneticSpaceGroup own =
                magnetic->getMSG(label, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
            if (own.bnsSymbol.isEmpty() ||
                !MagneticSpaceGroups::namesOtherSetting(label, own.bnsNumberParts[0]))
                continue;
            SCOPED_TRACE(key.toStdString());
            phase.msgTransformation = s.fromReference;
            const auto r = read((own.bnsNumber + QLatin1Char('#')).toLatin1().constData());
            ASSERT_EQ(r.kind, spacegroupentry::Reading::MagneticGroup);
            const QString centring = key.endsWith(QLatin1String("_RH1")) ? QStringLiteral("P") : key.left(1);
            const wyckoff::Matcher matcher(s.cell, centring, r.magneticGroup.bnsWyckoffPositions);
            for (const auto& [symbol, point] : s.points)
                EXPECT_EQ(matcher.identify(point).symbol.toStdString(), symbol.toStdString())
                    << point.transpose();
            ++checked;
        }
    EXPECT_GT(checked, 40);
}

// A magnetic label of origin choice 1 or rhombohedral axes is the phase's group, as typed, and the entry is
// given it back with the mark that keeps it magnetic (without it "_OC1" reads as a space group's setting);
// a suffix the group's family has no choice of names no other setting.
TEST_F(Reading, MagneticLabelsOfOriginChoiceAndAxesAreThePhasesGroup)
{
    const struct
    {
        const char* text;
        const char* symbol;
    } cases[] = {{"Pnnn_OC1_", "Pnnn_OC1"},     {"Pn'n'n_OC1_", "Pn'n'n_OC1"}, {"Pn'n'n_OC1", "Pn'n'n_OC1"},
                 {"P4_2/n_OC1_", "P4_2/n_OC1"}, {"R-3m_RH1_", "R-3m_RH1"},     {"R-3'm_RH1_", "R-3'm_RH1"},
                 {"Pmmm_OC1_", "Pmmm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = read(c.text);
        ASSERT_EQ(r.kind, spacegroupentry::Reading::MagneticGroup);
        EXPECT_EQ(r.symbol.toStdString(), c.symbol);
        MagMode phase;
        spacegroupentry::writeInto(r, phase);
        const QString shown = phaseedit::entrySymbol(phase);
        EXPECT_EQ(spacegroupentry::originChoice(shown).kind, spacegroupentry::Choice::None);
        const auto again = read(shown.toLatin1().constData());
        EXPECT_EQ(again.symbol.toStdString(), c.symbol);
        const auto& ops = again.magneticGroup.bnsOperators;
        const auto& typed = r.magneticGroup.bnsOperators;
        EXPECT_TRUE(wyckoff::sameOperationSet(std::vector<Symmetry_operator>(ops.begin(), ops.end()),
                                              std::vector<Symmetry_operator>(typed.begin(), typed.end())));
    }
}

TEST_F(Reading, SuperSpaceGroups)
{
    const auto bySymbol = read("P1.1(a,b,g)0");
    ASSERT_EQ(bySymbol.kind, spacegroupentry::Reading::SuperSpaceGroup);
    EXPECT_EQ(bySymbol.symbol, QLatin1String("P1.1(a,b,g)0"));
    const auto byNumber = read("1.1.1.1.m1.1#");
    ASSERT_EQ(byNumber.kind, spacegroupentry::Reading::SuperSpaceGroup);
    EXPECT_EQ(byNumber.entryText.value_or(QString()), QLatin1String("P1.1(a,b,g)0"));
}

TEST_F(Reading, NotUnderstoodTextsChangeNothing)
{
    ASSERT_EQ(read("Pnma_").kind, spacegroupentry::Reading::MagneticGroup);
    spacegroupentry::writeInto(read("Pnma_"), phase);
    ASSERT_TRUE(phase.useMSG);
    for (const char* text : {"Pnma_x", "Pn", "999#", "Q(", "1.2.3.4.5.6"}) {
        const auto r = read(text);
        EXPECT_FALSE(r.understood()) << text;
        EXPECT_FALSE(shared.valid) << text;
        spacegroupentry::writeInto(r, phase);
        EXPECT_TRUE(phase.useMSG) << text;
        EXPECT_EQ(phase.spaceGroup, QLatin1String("Pnma")) << text;
        EXPECT_EQ(phase.magneticSpaceGroup.bnsSymbol, QLatin1String("Pnma")) << text;
    }
    EXPECT_EQ(read("999#").entryText.value_or(QStringLiteral("x")), QString());
}

TEST_F(Reading, OriginChoiceIsExpressedInThePhasesSetting)
{
    phase.sgTransformation = Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0, 0), 1);
    ASSERT_TRUE(spacegroupentry::chooseOrigin(QStringLiteral("Fd-3m_OC1"), shared, phase));
    SpaceGroupSymbols table;
    table.getGenerators(QStringLiteral("Fd-3m_OC1"));
    ASSERT_EQ(phase.operators.size(), table.operators.size());
    // The phase's operations are the table's seen from the shifted origin: x' = x - p, so W' = W with
    // t' = t + (W - 1) p.
    const Eigen::Vector3d p(0.5, 0, 0);
    for (std::size_t i = 0; i < table.operators.size(); ++i) {
        const auto& w = table.operators[i];
        Eigen::Vector3d t = w.translation + (w.rotation - Eigen::Matrix3d::Identity()) * p;
        const bool found = std::any_of(phase.operators.begin(), phase.operators.end(), [&](const Symmetry_operator& o) {
            return o.rotation == w.rotation &&
                   ((o.translation - t).array() - (o.translation - t).array().round()).abs().maxCoeff() < 1e-9;
        });
        EXPECT_TRUE(found) << i;
    }
    EXPECT_EQ(phase.spaceGroup, QLatin1String("Fd-3m_OC1"));
    EXPECT_EQ(phase.crystalSystem, QLatin1String("cubic"));

    const std::size_t before = phase.operators.size();
    EXPECT_FALSE(spacegroupentry::chooseOrigin(QStringLiteral("Pnma_OC1"), shared, phase));
    EXPECT_EQ(phase.spaceGroup, QLatin1String("Fd-3m_OC1"));
    EXPECT_EQ(phase.operators.size(), before);
}

} // namespace
