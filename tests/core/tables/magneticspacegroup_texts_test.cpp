// Setting texts and magnetic Wyckoff texts.
#include <gtest/gtest.h>

#include "tables/magneticspacegroups.h"

namespace {

Eigen::Matrix3d columns(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c)
{
    Eigen::Matrix3d m;
    m.col(0) = a;
    m.col(1) = b;
    m.col(2) = c;
    return m;
}

const MagneticSpaceGroups& table()
{
    static const MagneticSpaceGroups t;
    return t;
}

} // namespace

TEST(MagneticSettingText, ParsesValidTexts)
{
    struct Case
    {
        const char* text;
        Eigen::Matrix3d rotation;
        Eigen::Vector3d translation;
    };
    const Eigen::Vector3d o = Eigen::Vector3d::Zero();
    const Case cases[] = {
        {"(a,b,c;0,0,0)", Eigen::Matrix3d::Identity(), o},
        {"( a , b , c ; 0 , 0 , 0 )", Eigen::Matrix3d::Identity(), o},
        {"(b,c,a;0,0,0)", columns({0, 1, 0}, {0, 0, 1}, {1, 0, 0}), o},
        {"(-a+c,b,-a;0,0,0)", columns({-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}), o},
        {"(2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c; 0, 0, 0)",
         columns({2.0 / 3, 1.0 / 3, 1.0 / 3}, {-1.0 / 3, 1.0 / 3, 1.0 / 3}, {-1.0 / 3, -2.0 / 3, 1.0 / 3}),
         o},
        {"(a,b,c;1/2,0,-1/4)", Eigen::Matrix3d::Identity(), {0.5, 0, -0.25}},
        {"(a,b,c;0.5,0,0)", Eigen::Matrix3d::Identity(), {0.5, 0, 0}},
        {"(2a,0.5b,c;0,0,0)", columns({2, 0, 0}, {0, 0.5, 0}, {0, 0, 1}), o},
        // surplus terms of the last component are not read
        {"(a,b,c+a+b+c;0,0,0)", columns({1, 0, 0}, {0, 1, 0}, {1, 1, 1}), o},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const Symmetry_operator op = MagneticSpaceGroups::conversionStringToOperator(c.text, &ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_FALSE(op.superspace) << c.text;
        EXPECT_TRUE(op.rotation.isApprox(c.rotation)) << c.text << "\n" << op.rotation;
        EXPECT_TRUE((op.translation - c.translation).norm() < 1e-12) << c.text;
    }
    bool ok = false;
    const Symmetry_operator ss = MagneticSpaceGroups::conversionStringToOperator("(a,b,c,t;0,0,0,1/2)", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ss.superspace);
    EXPECT_TRUE(ss.rotation4.isIdentity());
    EXPECT_TRUE(ss.translation4.isApprox(Eigen::Vector4d(0, 0, 0, 0.5)));
}

TEST(MagneticSettingText, RejectsMalformedTexts)
{
    for (const char* text : {"a,b,c;0,0,0", "(a,b,c)", "(a,b;0,0,0)", "(x,y,z;0,0,0)", "(a,b,t;0,0,0)",
                             "(a,b,c;0,0,x)", "(2a*b,b,c;0,0,0)", "(a, , c; 0, 0, 0)", "", "()", "(;)",
                             "(a,b,c,t;0,0,0,x)", "(a+b+c+a,b,c;0,0,0)", "(a,b,c;0,1/x,0)"}) {
        bool ok = true;
        const Symmetry_operator op = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
        EXPECT_FALSE(ok) << text;
        EXPECT_TRUE(op.rotation.isIdentity()) << text;
        EXPECT_TRUE(op.translation.isZero()) << text;
    }
    bool ok = true;
    EXPECT_TRUE(MagneticSpaceGroups::conversionStringToOperator("(a,b,c,t;0,0,0,x)", &ok).superspace);
}

TEST(MagneticSettingText, WritesTexts)
{
    EXPECT_EQ(MagneticSpaceGroups::conversionOperatorToString(Symmetry_operator()), "(a, b, c; 0, 0, 0)");
    EXPECT_EQ(MagneticSpaceGroups::conversionOperatorToString(
                  Symmetry_operator(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero())),
              "(a, b, c, t; 0, 0, 0, 0)");
    struct Case
    {
        Eigen::Matrix3d rotation;
        Eigen::Vector3d translation;
        const char* text;
    };
    const Case cases[] = {
        {columns({1, -1, 0}, {1, 1, 0}, {0, 0, 1}), {0.5, 0, 0}, "(a-b, a+b, c; 1/2, 0, 0)"},
        {columns({0.3333, 0.6667, 0}, {2, 0, 0}, {-0.5, 0, 0}),
         {0.3332, 0.1, 0},
         "(1/3a+2/3b, 2a, -1/2a; 1/3, 1/10, 0)"},
        {columns({1, 0, 0}, {0, 0, 0}, {0, 0, 1}), {0, 0, 0}, "(a, , c; 0, 0, 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            MagneticSpaceGroups::conversionOperatorToString(Symmetry_operator(c.rotation, c.translation, 1)),
            c.text);
    // Written texts read back (the zero column excepted).
    bool ok = false;
    const Symmetry_operator back =
        MagneticSpaceGroups::conversionStringToOperator("(a-b, a+b, c; 1/2, 0, 0)", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back.rotation.isApprox(cases[0].rotation));
}

TEST(MagneticWyckoffTexts, FixedPatternsAndRelations)
{
    struct Case
    {
        Eigen::Matrix3d coordinates; // columns as stored
        Eigen::Vector3d offset;
        Eigen::Matrix3d moments;
        const char* coordinateText;
        const char* momentText;
    };
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d Z = Eigen::Matrix3d::Zero();
    const Case cases[] = {
        {I, {0, 0, 0}, I, "x, y, z", "[u, v, w]"},
        {Z, {0.5, 0.5, 0.5}, Z, "1/2, 1/2, 1/2", "[0, 0, 0]"},
        {columns({1, 0, 0}, {2, 0, 0}, {0, 0, 1}),
         {0, 0, 0},
         columns({0, 2, 0}, {0, 1, 0}, {0, 0, 1}),
         "x, 2x, z",
         "[2u, v, w]"},
        {columns({0, 2, 0}, {0, 1, 0}, {0, 0, 1}),
         {-0.25, 0, 0.1},
         columns({0, 0, 2}, {0, 1, 0}, {0, 0, 1}),
         "2x-1/4, y, z+1/10",
         "[, v, w]"},
        {I, {-0.25, 0.1, 0}, I, "x-1/4, y+1/10, z", "[u, v, w]"},
    };
    for (const Case& c : cases) {
        MagneticSpaceGroups::WyckoffPosition w;
        w.offsets = {c.offset};
        w.positionMatrices = {c.coordinates};
        w.momentMatrices = {c.moments};
        w.makeTriples();
        ASSERT_EQ(w.coordinateTriples.size(), 1);
        EXPECT_EQ(w.coordinateTriples[0], c.coordinateText);
        EXPECT_EQ(w.momentTriples[0], c.momentText);
    }
    MagneticSpaceGroups::WyckoffPosition empty;
    empty.coordinateTriples = QStringList{"old"};
    empty.makeTriples();
    EXPECT_TRUE(empty.coordinateTriples.isEmpty());
    EXPECT_TRUE(empty.momentTriples.isEmpty());
}

TEST(MagneticWyckoffTexts, GroupP_c3)
{
    MagneticSpaceGroups::MagneticSpaceGroup g = table().groupsByNumber.value("143.3");
    ASSERT_EQ(g.bnsWyckoffPositions.size(), 4);
    MagneticSpaceGroups::WyckoffPosition d = g.bnsWyckoffPositions[0];
    EXPECT_TRUE(d.coordinateTriples.isEmpty());
    d.makeTriples();
    ASSERT_EQ(d.coordinateTriples.size(), 6);
    EXPECT_EQ(d.coordinateTriples[1], "-y, x-y, z");
    EXPECT_EQ(d.momentTriples[1], "[-v, u-v, w]");
    EXPECT_EQ(d.coordinateTriples[3], "x, y, z+1/2");
    EXPECT_EQ(d.momentTriples[3], "[-u, -v, -w]");
    MagneticSpaceGroups::WyckoffPosition c = g.bnsWyckoffPositions[1];
    EXPECT_EQ(c.letter, "c");
    c.makeTriples();
    EXPECT_EQ(c.coordinateTriples, (QStringList{"2/3, 1/3, z", "2/3, 1/3, z+1/2"}));
    EXPECT_EQ(c.momentTriples, (QStringList{"[0, 0, w]", "[0, 0, -w]"}));
}
