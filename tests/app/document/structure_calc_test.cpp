// The structure editor's calculations without the window: the cell test, the typed thirds, the renaming of
// parameter references, the centring rows of the operator table, the multi-q test and the field direction.
#include "app/document/structure_calc.h"
#include "model/magmode.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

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
