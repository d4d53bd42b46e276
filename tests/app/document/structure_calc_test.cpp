// The structure editor's calculations without the window: the cell test, the typed thirds, the renaming of
// parameter references, the centring rows of the operator table, the multi-q test, the field direction and
// the special-position warning.
#include "app/document/spacegroup_entry.h"
#include "app/document/structure_calc.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "tests/core/model/wyckoff_settings_rows.h"
#include "tests/fixture_path.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using structurecalc::Cell;

namespace {

Cell cell(double a, double b, double c, double al, double be, double ga)
{
    Cell x;
    x << a, b, c, al, be, ga;
    return x;
}

struct CellCase
{
    const char* what;
    Cell cell;
    bool usable;
};

TEST(StructureCalc, CellsWithoutVolumeAreRefused)
{
    // V = abc sqrt(1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ): zero for a flat cell, which every
    // angle above 1e-5 still lets through.
    const CellCase cases[] = {
        {"cubic", cell(2.87, 2.87, 2.87, 90, 90, 90), true},
        {"hexagonal", cell(3, 3, 5, 90, 90, 120), true},
        {"rhombohedral 60", cell(4, 4, 4, 60, 60, 60), true},
        {"triclinic near flat", cell(4, 4, 4, 119.9, 119.9, 119.9), true},
        {"alpha 180", cell(4, 5, 6, 180, 90, 90), false},
        {"all 120", cell(4, 4, 4, 120, 120, 120), false},
        {"alpha = beta + gamma", cell(4, 5, 6, 100, 50, 50), false},
        {"alpha > beta + gamma", cell(4, 5, 6, 150, 50, 50), false},
        {"zero length", cell(0, 5, 6, 90, 90, 90), false},
        {"zero angle", cell(4, 5, 6, 0, 90, 90), false},
    };
    for (const CellCase& c : cases) {
        QString why;
        EXPECT_EQ(structurecalc::cellIsUsable(c.cell, &why), c.usable) << c.what;
        EXPECT_EQ(why, c.usable ? QString() : QStringLiteral("Cell volume is 0!")) << c.what;
    }
}

TEST(StructureCalc, UsableCellsGiveTheirVolumeInThePhase)
{
    // What the test lets through has a finite, positive volume (triclinic closed form).
    MagMode phase;
    phase.setCell(4, 5, 6, 119.9, 119.9, 119.9);
    ASSERT_TRUE(structurecalc::cellIsUsable(cell(4, 5, 6, 119.9, 119.9, 119.9), nullptr));
    const double c = std::cos(119.9 * M_PI / 180);
    EXPECT_NEAR(phase.volume, 120 * std::sqrt(1 - 3 * c * c + 2 * c * c * c), 1e-9);
    EXPECT_GT(phase.volume, 0);
}

TEST(StructureCalc, TypedThirdsBecomeExact)
{
    const Eigen::Vector3d k = structurecalc::snapPropagationVector({0.333, -0.667, 0.334});
    EXPECT_EQ(k[0], 1.0 / 3.0);
    EXPECT_EQ(k[1], -2.0 / 3.0);
    EXPECT_EQ(k[2], 0.334);
    EXPECT_EQ(structurecalc::snapThird(0.667), 2.0 / 3.0);
    EXPECT_EQ(structurecalc::snapThird(-0.333), -1.0 / 3.0);
    EXPECT_EQ(structurecalc::snapThird(0.5), 0.5);
}

TEST(StructureCalc, MagneticLabelsByTheirFormFactor)
{
    std::map<std::string, Element> user;
    EXPECT_TRUE(structurecalc::isMagneticLabel("Mfe3", user));
    EXPECT_FALSE(structurecalc::isMagneticLabel("Fe", user));
    EXPECT_FALSE(structurecalc::isMagneticLabel("NOPE", user));
    Element own;
    own.magneticFormFactor << 0.4, 10, 0.6, 3, 0, 0, 0;
    user.emplace("MYION", own);
    EXPECT_TRUE(structurecalc::isMagneticLabel("myIon", user));
}

TEST(StructureCalc, SecondPhaseSuffixGoesOnReferencesOnly)
{
    std::vector<QStringList> rows = {{"A1x", "1", "0", "A2x", "0.5", "1", "B1", "O3"},
                                     {"*", "A1x", "A2y", "=", "2", "M1C1"}};
    structurecalc::appendPhaseSuffix(rows, 1);
    EXPECT_EQ(rows[0], (QStringList{"A1x_ph1", "1", "0", "A2x_ph1", "0.5", "1", "B1_ph1", "O3_ph1"}));
    // In a relation the entries before the last "=" and the one two after it are references.
    EXPECT_EQ(rows[1], (QStringList{"*", "A1x_ph1", "A2y_ph1", "=", "2", "M1C1_ph1"}));
}

TEST(StructureCalc, RepointingMatchesTheWholePhaseNumber)
{
    std::vector<QStringList> rows = {{"A1x_ph2", "1", "0", "A2x_ph12", "0", "0", "dom1_pop_ph2"}};
    structurecalc::repointPhase(rows, 2, 4);
    EXPECT_EQ(rows[0], (QStringList{"A1x_ph4", "1", "0", "A2x_ph12", "0", "0", "dom1_pop_ph4"}));
    rows = {{"A1x_ph1", "1", "0", "A1y_ph12"}};
    structurecalc::repointPhase(rows, 1, 13);
    EXPECT_EQ(rows[0], (QStringList{"A1x_ph13", "1", "0", "A1y_ph12"}));
}

TEST(StructureCalc, CentringRowsOfTheOperatorTable)
{
    const double h = 0.5;
    const std::vector<Eigen::Vector3d> f = structurecalc::operatorTableCentrings("F");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], Eigen::Vector3d(h, h, 0));
    EXPECT_EQ(f[1], Eigen::Vector3d(0, h, h));
    EXPECT_EQ(f[2], Eigen::Vector3d(h, 0, h));
    EXPECT_EQ(structurecalc::operatorTableCentrings("R").size(), 2u);
    EXPECT_EQ(structurecalc::operatorTableCentrings("I").front(), Eigen::Vector3d(h, h, h));
    EXPECT_TRUE(structurecalc::operatorTableCentrings("P").empty());
    EXPECT_TRUE(structurecalc::operatorTableCentrings("c").empty()); // exact, case-sensitive
}

TEST(StructureCalc, MultiqNeedsDifferentVectorsOnTheSameAtoms)
{
    auto makePhase = [](Eigen::Vector3d k, Eigen::Vector3d atom) {
        auto p = std::make_unique<MagMode>();
        p->propagationVector = k;
        p->cellAtoms.push_back(new AtomInfo("MFE3", Eigen::Vector3d::Zero(), 0.945, 0, 1, 0));
        p->cellAtoms.push_back(new AtomInfo("MFE3", atom, 0.945, 0, 1, 0));
        return p;
    };
    const Eigen::Vector3d half(0.5, 0.5, 0.5);
    auto a = makePhase({0, 0, 0}, half), b = makePhase({0.5, 0, 0}, half), c = makePhase({0.0005, 0, 0}, half),
         d = makePhase({0, 0.5, 0}, {0.5, 0.5, 0});
    EXPECT_TRUE(structurecalc::isMultiqStructure({a.get(), b.get()}));
    EXPECT_FALSE(structurecalc::isMultiqStructure({a.get(), c.get()})); // |k1 - k2| < 0.001
    EXPECT_FALSE(structurecalc::isMultiqStructure({a.get(), d.get()})); // atoms differ
    EXPECT_FALSE(structurecalc::isMultiqStructure({a.get()}));
    // Two atoms on one site (La and Sr sharing it) in both phases: the same positions. A phase with the
    // second atom elsewhere instead has other positions.
    auto e = makePhase({0, 0, 0.5}, half), f = makePhase({0.5, 0, 0}, half), g = makePhase({0.5, 0, 0}, half);
    e->cellAtoms.push_back(new AtomInfo("SR", half, 0.702, 0, 1, 0));
    f->cellAtoms.push_back(new AtomInfo("SR", half, 0.702, 0, 1, 0));
    g->cellAtoms.push_back(new AtomInfo("SR", {0.5, 0, 0.5}, 0.702, 0, 1, 0));
    EXPECT_TRUE(structurecalc::isMultiqStructure({e.get(), f.get()}));
    EXPECT_FALSE(structurecalc::isMultiqStructure({e.get(), g.get()}));
    EXPECT_FALSE(structurecalc::isMultiqStructure({g.get(), e.get()}));
}

TEST(StructureCalc, FieldAlongTheVerticalAxis)
{
    MagMode hexagonal;
    hexagonal.setCell(3, 3, 5, 90, 90, 120);
    // The frame has x along a*, z along c.
    EXPECT_TRUE(structurecalc::fieldDirection(hexagonal, {1, 0, 0}).isApprox(Eigen::Vector3d(1, 0, 0), 1e-12));
    EXPECT_TRUE(structurecalc::fieldDirection(hexagonal, {0, 0, 2}).isApprox(Eigen::Vector3d(0, 0, 1), 1e-12));
    // b* lies at 60° from a* in the a*-b* plane (gamma* = 60°).
    const Eigen::Vector3d bStar = structurecalc::fieldDirection(hexagonal, {0, 1, 0});
    EXPECT_NEAR(bStar[0], 0.5, 1e-12);
    EXPECT_NEAR(std::abs(bStar[1]), std::sqrt(3.0) / 2, 1e-12);
    // No direction: no field, not a NaN.
    EXPECT_EQ(structurecalc::fieldDirection(hexagonal, {0, 0, 0}), Eigen::Vector3d::Zero());
    MagMode empty;
    EXPECT_EQ(structurecalc::fieldDirection(empty, {0, 0, 1}), Eigen::Vector3d::Zero());
}

} // namespace

namespace {

// The cell constants of lattice vectors given as columns.
void setCellOf(MagMode& phase, const Eigen::Matrix3d& c)
{
    const Eigen::Vector3d lengths = c.colwise().norm();
    const auto angle = [&](int i, int j) {
        return std::acos(c.col(i).dot(c.col(j)) / (lengths[i] * lengths[j]));
    };
    const double degrees = 180 / 3.141592653589793;
    phase.setCell(lengths[0], lengths[1], lengths[2], angle(1, 2) * degrees, angle(0, 2) * degrees,
                  angle(0, 1) * degrees);
}

Eigen::Matrix3d latticeOf(const MagMode& phase)
{
    Eigen::Matrix3d c;
    c << phase.realBasisVectors[0], phase.realBasisVectors[1], phase.realBasisVectors[2];
    return c;
}

// The phase a person gets by typing the key into the space-group entry: its operations and centring in the
// key's own setting, the cell of `rows` and one site `offset` (Cartesian, A) off each Wyckoff position's
// point.
std::unique_ptr<MagMode> phaseNearPositions(const wyckoffsettings::SettingRows& rows, const QString& key,
                                            MagneticSpaceGroups& magnetic,
                                            MagneticSuperSpaceGroups& superSpace,
                                            const Eigen::Vector3d& offset)
{
    auto phase = std::make_unique<MagMode>();
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(key);
    const QString symbol = choice.kind == spacegroupentry::Choice::None ? key : choice.symbol;
    SpaceGroupSymbols shared;
    const spacegroupentry::Reading reading =
        spacegroupentry::read(symbol, false, shared, magnetic, superSpace, *phase);
    if (!reading.understood()) return nullptr;
    spacegroupentry::writeInto(reading, *phase);
    setCellOf(*phase, rows.cell);
    const Eigen::Vector3d fractional = latticeOf(*phase).inverse() * offset;
    for (const auto& point : rows.points)
        phase->sites.push_back(new AtomInfo("Fe", point.second + fractional, 1.0, 0.0, 1.0, 0.5));
    return phase;
}

} // namespace

// A site a little off a special position is named with the position's letter and multiplicity in the
// setting the phase is in (cctbx's, data/wyckoff_settings.txt), in every setting of the tables: a site whose
// special point took another lattice translation than the table's (an offset below 0) gave the warning an
// empty symbol, as sites near the special points of R-3m in rhombohedral axes showed.
TEST(StructureCalc, SpecialPositionWarningNamesThePositionOfEverySetting)
{
    const std::vector<wyckoffsettings::SettingRows> settings =
        wyckoffsettings::read(fixturePath(QStringLiteral("core/model/data/wyckoff_settings.txt")));
    ASSERT_EQ(settings.size(), 530u);
    MagneticSpaceGroups magnetic;
    MagneticSuperSpaceGroups superSpace(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    superSpace.magneticSpaceGroups = &magnetic;
    // 0.008 A off each point, in no symmetric direction; the check looks within 0.03 A, so that no other
    // position (the points stand at least 0.086 A from any other, as x = 0.9825 on a two-fold axis beside
    // the origin) is within reach.
    const Eigen::Vector3d offset(0.0035, -0.0055, 0.004);
    const double tolerance = 0.03;
    int named = 0;
    std::set<QString> seen;
    for (const wyckoffsettings::SettingRows& rows : settings) {
        SCOPED_TRACE(rows.name.toStdString());
        for (const QString& key : rows.keys) {
            SCOPED_TRACE(key.toStdString());
            const std::unique_ptr<MagMode> phase =
                phaseNearPositions(rows, key, magnetic, superSpace, offset);
            ASSERT_TRUE(phase);
            const MagneticSpaceGroups::MagneticSpaceGroup source =
                wyckoff::spaceGroupRecord(magnetic, wyckoffsettings::typedSymbol(key),
                                          Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
            const QStringList lines =
                structurecalc::specialPositionWarnings(*phase, source, tolerance, &magnetic);
            // The general position (the first row) is no special one.
            EXPECT_EQ(lines.size(), int(rows.points.size()) - 1);
            for (int i = 1; i < int(rows.points.size()) && i <= lines.size(); ++i) {
                const QString& line = lines[i - 1];
                EXPECT_TRUE(line.startsWith(QStringLiteral("Atomic position %1 very close (").arg(i + 1)))
                    << line.toStdString();
                EXPECT_TRUE(line.contains(
                    QStringLiteral(") to special position %1 (").arg(rows.points[std::size_t(i)].first)))
                    << line.toStdString();
                ++named;
            }
            seen.insert(key);
        }
    }
    // Rhombohedral and hexagonal axes and monoclinic cell choices among them.
    for (const char* key : {"R-3m_RH1", "R-3m_RH2", "R-3c_RH1", "I12/a1", "P121/n1", "Fd-3m_OC1"})
        EXPECT_TRUE(seen.count(QLatin1String(key))) << key;
    EXPECT_GT(named, 1900);
}

// Within a wider reach a site beside a position of free coordinates is near a more special one, and the
// warning names that one: in P321 (a = 4.9 A) the site at x = 0.9825 on the two-fold axis along a stands
// 0.090 A from the origin, so every operation keeps it within 0.3 A and the position is 1a, the only point
// of site symmetry 32 there. A phase of its own listed operations (P321's, under no symbol) names the
// position by its orbit, as its sites are named: 3f on the axis at z = 1/2. In P-3m1 the same site at
// z = 1/2 has images within 0.1 A under the two-fold axis along a (0.030 A), two mirrors through the axis
// 0, 0, z (0.081 and 0.096 A) and the -3 rotoinversions (0.093 A), but not under their products (the
// three-fold rotations, 0.153 A): the average of those operations is no projector and named the general
// position; the elements meet at 1b only, 0.090 A from the site.
TEST(StructureCalc, SpecialPositionWarningNamesTheMostSpecialPositionWithinReach)
{
    const std::vector<wyckoffsettings::SettingRows> settings =
        wyckoffsettings::read(fixturePath(QStringLiteral("core/model/data/wyckoff_settings.txt")));
    const auto p321 =
        std::find_if(settings.begin(), settings.end(), [](const wyckoffsettings::SettingRows& r) {
            return r.keys.contains(QStringLiteral("P321"));
        });
    ASSERT_NE(p321, settings.end());
    MagneticSpaceGroups magnetic;
    MagneticSuperSpaceGroups superSpace(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    superSpace.magneticSpaceGroups = &magnetic;
    struct Case
    {
        const char* key;
        bool listed;
        Eigen::Vector3d site;
        double reach;
        const char* named;
    };
    const Case cases[] = {
        {"P321", false, {0.9825, 0.001, 0.002}, 0.3, "(0.09 \u212b) to special position 1a (0 0 0)"},
        {"P321", false, {0.9825, 0.001, 0.002}, 0.05, "(0.015 \u212b) to special position 3e (x 0 0)"},
        {"P321", true, {0.9825, 0.001, 0.502}, 0.05, "(0.015 \u212b) to special position 3f (x 0 1/2)"},
        {"P321", true, {0.9825, 0.001, 0.502}, 0.3, "(0.09 \u212b) to special position 1b (0 0 1/2)"},
        {"P-3m1", false, {0.9825, 0.001, 0.502}, 0.1, "(0.09 \u212b) to special position 1b (0 0 1/2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        MagMode phase;
        if (c.listed) {
            phase.spaceGroup = QStringLiteral("6 listed operations");
            phase.operators = p321->ops;
            phase.centringLetter = QStringLiteral("P");
        } else {
            SpaceGroupSymbols shared;
            spacegroupentry::writeInto(
                spacegroupentry::read(QLatin1String(c.key), false, shared, magnetic, superSpace, phase),
                phase);
        }
        ASSERT_EQ(phase.holdsListedOperations(), c.listed);
        setCellOf(phase, p321->cell);
        phase.sites.push_back(new AtomInfo("Fe", c.site, 1.0, 0.0, 1.0, 0.5));
        const MagneticSpaceGroups::MagneticSpaceGroup source = wyckoff::spaceGroupRecord(
            magnetic, QLatin1String(c.key), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        const QStringList lines = structurecalc::specialPositionWarnings(
            phase, c.listed ? MagneticSpaceGroups::MagneticSpaceGroup() : source, c.reach, &magnetic);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.named) + QStringLiteral(", shortest")))
            << lines[0].toStdString();
    }
}
