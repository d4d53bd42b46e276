/*
 * Pins down the shared basics of the data sets: what a new record holds, how a set is labelled for
 * display, where the values of a freshly loaded set come from, and how text is split into lines,
 * words and numbers. The tests are independent of each other and work on values in memory. Label
 * and splitting tests compare whole strings or lists, so a changed blank or digit shows up.
 */
#include "fit/datasets/datasets_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace datasets;

TEST(Rawdata, ANewRecordAndItsCopies)
{
    Rawdata r;
    EXPECT_DOUBLE_EQ(r.weight, 1.0);
    EXPECT_DOUBLE_EQ(r.cellEfficiency, 1.0);
    // Eigen does not initialise fixed-size matrices by itself, so the record has to zero them;
    // isZero(0) accepts exact zeros alone.
    EXPECT_TRUE(r.UBmatrix.isZero(0));
    EXPECT_TRUE(r.verticalAxis.isZero(0));
    EXPECT_DOUBLE_EQ(r.gamma, 0.0);
    EXPECT_EQ(r.numor, 0);
    EXPECT_FALSE(r.purelyMagnetic || r.timeDependentEfficiency);
    r.path = QStringLiteral("/a");
    Rawdata copy = r;
    copy.path = QStringLiteral("/b");
    EXPECT_EQ(r.path, QStringLiteral("/a"));
}

TEST(DatasetLabels, ByKind)
{
    Rawdata r;
    // The folder and the blanks at the end are dropped from the label, the blank inside the name
    // stays.
    r.path = QStringLiteral("/data/run 7.int  ");
    r.source = QStringLiteral("neutron");
    r.wavelength = 0.84;
    r.weight = 0.5;
    EXPECT_EQ(datasetLabel("int", r), QString::fromUtf8("run 7.int (neutron, 0.84 \u212B, weight = 0.5)"));
    r.path = QStringLiteral("run7.int");
    r.wavelength = 0.843;
    r.polarization = 0.95;
    r.verticalAxis = Eigen::Vector3d(0.70711, 0, 0.70711);
    r.weight = 1.0 / 3;
    EXPECT_EQ(datasetLabel("FR", r),
              QString::fromUtf8("run7.int (0.843 \u212B, p0 = 0.95, [0.71 0 0.71]||z, weight = 0.333)"));
    r.path = QStringLiteral("/x/run12.fli");
    r.wavelength = 0.825;
    r.polarization = 0.9;
    r.cellEfficiency = -0.8;
    // Rounding -0.001 must give 0 in the label, not -0.
    r.verticalAxis = Eigen::Vector3d(0, -0.001, 1);
    r.weight = 1;
    EXPECT_EQ(datasetLabel("SNP", r),
              QString::fromUtf8("run12.fli (0.825 \u212B, p0 = 0.9, cell = -0.8, [0 0 1]||z, weight = 1)"));
    r.timeDependentEfficiency = true;
    EXPECT_TRUE(datasetLabel("SNP", r).contains("cell = f(t)"));
}

TEST(SetValues, FreshLoadsTakeTheMainWindowsValues)
{
    MainValues m;
    m.wavelength = 0.84;
    m.p0 = -0.9;
    m.cellEfficiency = 0.8;
    m.verticalSampleAxis = Eigen::Vector3d(0, 1, 0);
    SetValues v;
    bool fresh = false;
    // A first argument of 0 marks a set without values of its own. The negative p0 passes its sign
    // to the cell efficiency, so 0.8 arrives as -0.8. With a zero orientation matrix the axis is
    // taken from the main values.
    ASSERT_TRUE(polarisationSetValues(0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, m, v,
                                      fresh, nullptr));
    EXPECT_TRUE(fresh);
    EXPECT_DOUBLE_EQ(v.cellEfficiency, -0.8);
    EXPECT_EQ(v.verticalAxis, Eigen::Vector3d(0, 1, 0));
    // This matrix maps (0, 0, -1) onto +z, apart from its length, so that is the vertical axis; it
    // comes back normalised.
    m.orientationMatrix << 0, 0.2, 0, 0.2, 0, 0, 0, 0, -0.2;
    ASSERT_TRUE(polarisationSetValues(0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, m, v,
                                      fresh, nullptr));
    EXPECT_TRUE(v.verticalAxis.isApprox(Eigen::Vector3d(0, 0, -1)));
    EXPECT_NEAR(v.verticalAxis.norm(), 1, 1e-15);
    // The second row is twice the first.
    m.orientationMatrix << 1, 2, 3, 2, 4, 6, 0, 0, 1; // singular
    QString why;
    EXPECT_FALSE(polarisationSetValues(0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, m, v,
                                       fresh, &why));
    EXPECT_TRUE(why.contains("singular"));
    // The set now brings its own values, and they win. The singular matrix still in m does no harm
    // because it is not needed.
    ASSERT_TRUE(polarisationSetValues(0.9, Eigen::Matrix3d::Zero(), Eigen::Vector3d(1, 0, 0), 0.5, -0.7, 0.25,
                                      m, v, fresh, nullptr));
    EXPECT_FALSE(fresh);
    EXPECT_DOUBLE_EQ(v.cellEfficiency, -0.7);
    EXPECT_DOUBLE_EQ(v.weight, 0.25);
}

TEST(Words, SplittingAndNumbers)
{
    EXPECT_EQ(words(" a\tb  c "), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(lines("a\r\nb\n\nc"), (QStringList{"a", "b", "", "c"}));
    // A line feed at the very end closes the last line and does not open an empty one.
    EXPECT_EQ(lines("a\n"), QStringList{"a"});
    double v;
    EXPECT_FALSE(number("nan", v));
    EXPECT_FALSE(number("inf", v));
    EXPECT_FALSE(number("", v));
    int i;
    EXPECT_TRUE(integer("3.0", i));
    EXPECT_FALSE(integer("3.5", i));
    // A whole number, but beyond the range of int.
    EXPECT_FALSE(integer("1e12", i));
}

// The lines looked at one at a time, in any order the readers take them, are the lines of the file.
TEST(Words, LinesLookedAtInAnyOrder)
{
    const struct
    {
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a", {"a"}},
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"\nfirst empty\r\n\r\nlast without a feed", {"", "first empty", "", "last without a feed"}},
        {"\xc3\xa5ngstr\xc3\xb6m\n2 3\n", {QString::fromUtf8("\xc3\xa5ngstr\xc3\xb6m"), "2 3"}},
    };
    for (const auto& c : cases) {
        // One object serves every access below, so a position remembered from one line would show
        // as a wrong result at the next.
        const Lines all(c.bytes);
        ASSERT_EQ(all.size(), c.expected.size()) << c.bytes.toStdString();
        EXPECT_EQ(all.isEmpty(), c.expected.isEmpty());
        const int n = all.size();
        // Forward, backward, then jumps back and forth as the readers look ahead and return.
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        for (int i = n - 1; i >= 0; --i)
            order.push_back(i);
        // For four lines this asks for 2, 0, 1, 3, 1, 2. Fewer than three lines add nothing.
        for (int i = 0; i + 2 < n; ++i)
            order.insert(order.end(), {i + 2, i, i + 1});
        for (int i : order)
            EXPECT_EQ(all[i], c.expected[i]) << c.bytes.toStdString() << ", line " << i;
        // An empty list has no first element to ask for.
        if (n > 0) {
            EXPECT_EQ(all.first(), c.expected.first());
        }
    }
}
