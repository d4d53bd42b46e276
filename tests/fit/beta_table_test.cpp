// The site-symmetry table of the beta dialogs against the core's own restriction of the displacement
// tensor, the isotropic start, the links and the reading of typed cells.
#include "fit/beta_table.h"
#include "model/tensorrestriction.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace betatable;

namespace {

// A tensor with unrelated components, so that every tie shows.
Eigen::Matrix3d generic()
{
    Eigen::Matrix3d b;
    b << 0.011, 0.0023, 0.0031, 0.0023, 0.017, 0.0043, 0.0031, 0.0043, 0.029;
    return b;
}

} // namespace

TEST(BetaTable, LocksAndLinksAreTheCoresRestrictionOfEveryCode)
{
    for (int code = 0; code <= 18; ++code) {
        SCOPED_TRACE(code);
        const TensorRestriction r = TensorRestriction::ofCode(code);
        const std::array<bool, 6> lock = locked(code);
        // As many betas locked as the restriction ties; codes 10 and 11 keep B12 free where the core
        // keeps B13 (the same tensors).
        EXPECT_EQ(std::count(lock.begin(), lock.end(), true), 6 - r.freeCount());
        if (code != 10 && code != 11) {
            for (int b = 0; b < 6; ++b)
                EXPECT_EQ(lock[std::size_t(b)], !r.isFree(b)) << "beta " << b;
        }
        // The table's result is a tensor of the restriction (applying the core's ties changes nothing).
        const Eigen::Matrix3d t = imposed(code, generic());
        EXPECT_TRUE(r.apply(t).isApprox(t, 1e-12)) << t;
        EXPECT_TRUE(t.isApprox(t.transpose(), 0));
    }
}

TEST(BetaTable, LinksOfTheNamedCodes)
{
    struct Case
    {
        int code;
        Beta source;
        std::vector<std::pair<Beta, double>> targets;
    };
    const std::vector<Case> cases = {
        {0, B12, {}},
        {7, B23, {{B13, -1}}},
        {13, B22, {{B12, 0.5}}},
        {16, B11, {{B22, 1}, {B12, 0.5}}},
        {18, B12, {{B13, 1}, {B23, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::vector<Link> links = linksFrom(c.code, c.source);
        ASSERT_EQ(links.size(), c.targets.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].target, c.targets[i].first);
            EXPECT_DOUBLE_EQ(links[i].factor, c.targets[i].second);
        }
    }
}

TEST(BetaTable, CodeEightZeroesB12)
{
    const std::array<bool, 6> z = zeroed(8);
    EXPECT_TRUE(z[B12]);
    EXPECT_TRUE(z[B13]);
    EXPECT_TRUE(z[B23]);
    EXPECT_FALSE(z[B22]); // follows B11
    EXPECT_EQ(imposed(8, generic())(0, 1), 0.0);
}

TEST(BetaTable, IsotropicStartOfACubicCell)
{
    // beta_ii = B a*^2 / 4 = 1.6 / (4 * 16) = 0.025.
    const Eigen::Matrix3d b = fromIsotropic(1.6, 4.0 * Eigen::Matrix3d::Identity());
    EXPECT_NEAR(b(0, 0), 0.025, 1e-15);
    EXPECT_NEAR(b(2, 2), 0.025, 1e-15);
    EXPECT_NEAR(b(0, 1), 0.0, 1e-15);
    EXPECT_EQ(cellText(b(1, 1)), "0.025");
}

TEST(BetaTable, LinkedTextsAreNumbers)
{
    EXPECT_EQ(linkedText("0.002", -1), "-0.002");
    EXPECT_EQ(linkedText("-0.002", -1), "0.002");
    EXPECT_EQ(linkedText("+0.002", -1), "-0.002"); // not "-+0.002"
    EXPECT_EQ(linkedText("0.02", 0.5), "0.01");
    EXPECT_EQ(linkedText("0", -1), "0");
    EXPECT_EQ(linkedText("abc", -1), "abc"); // refused when the table is read
}

TEST(BetaTable, ReadingNamesTheFirstBadCell)
{
    std::array<QString, 9> t = {"0.01", "0", "0", "0", "0.01", "0", "0", "0", "0.02"};
    Reading r = readTable(t);
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.betas(2, 2), 0.02);
    t[1] = "0.0x1";
    t[3] = "0.0x1";
    r = readTable(t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.row, 0);
    EXPECT_EQ(r.column, 1);
    EXPECT_TRUE(r.message.endsWith(QString(QChar(0x03B2)) + "<sub>12</sub>"));
    t[1] = t[3] = "nan";
    EXPECT_FALSE(readTable(t).ok);
    // The ends of the beta boxes are read, a step past them is refused by its cell.
    t[1] = t[3] = "99.99";
    t[8] = "-99";
    EXPECT_TRUE(readTable(t).ok);
    t[8] = "-99.001";
    r = readTable(t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.row, 2);
    EXPECT_EQ(r.column, 2);
    EXPECT_TRUE(r.message.contains("<sub>33</sub> = -99.001 lies outside -99 to 99.99"))
        << r.message.toStdString();
}

TEST(BetaTable, CellsOfTheLowerTriangleAreAlwaysLocked)
{
    for (int code : {0, 4, 18}) {
        EXPECT_TRUE(lockedCell(code, 1, 0));
        EXPECT_TRUE(lockedCell(code, 2, 1));
        EXPECT_FALSE(lockedCell(code, 0, 0));
    }
    EXPECT_FALSE(lockedCell(0, 0, 1));
    EXPECT_TRUE(lockedCell(4, 0, 1));
    EXPECT_EQ(betaAt(2, 1), B23);
    EXPECT_EQ(cellOf(B13), std::make_pair(0, 2));
}

// OK writes the typed cells and, for a cell still showing its opening text, the value the site has now.
TEST(BetaTable, CellsStillAtTheirOpeningTextTakeTheValueAsItIsNow)
{
    std::array<QString, 9> opened, texts;
    for (int i = 0; i < 9; ++i)
        opened[std::size_t(i)] = texts[std::size_t(i)] = QStringLiteral("0.01");
    texts[0] = QStringLiteral("0.02");
    Eigen::Matrix3d typed = Eigen::Matrix3d::Constant(0.01); // as the texts read
    typed(0, 0) = 0.02;
    Eigen::Matrix3d now = Eigen::Matrix3d::Constant(0.0100001); // the exact values behind the opening texts
    now(1, 1) = 0.0155;                                         // changed elsewhere meanwhile
    const Eigen::Matrix3d betas = keptOrTyped(texts, opened, typed, now);
    EXPECT_EQ(betas(0, 0), 0.02);
    EXPECT_EQ(betas(1, 1), 0.0155);
    EXPECT_EQ(betas(2, 2), 0.0100001);
}
