// What the guide editor builds from its form, without widgets: list texts, the plane check's messages,
// boxes, and a form that shows a stored guide giving that guide back.
#include "tools/view3d_editors/guide_form.h"

#include "model/magmode.h"

#include <gtest/gtest.h>

using namespace guideform;
using Eigen::Vector3d;

namespace {

// A cell with three equal edges and right angles, so a fractional coordinate times a is the
// distance in Angstrom along that axis. The tests can then work out lengths and normals by hand.
MagMode cubic(double a)
{
    MagMode p;
    p.a = p.b = p.c = a;
    p.alpha = p.beta = p.gamma = 90;
    return p;
}

} // namespace

TEST(GuideForm, EntryTexts)
{
    struct Case
    {
        const char* type;
        Vector3d pos;
        const char* text;
    };
    // The expected texts fix the number format: three decimals with trailing zeros dropped, so
    // 0.0005 gives 0.001 and -0.0004 gives 0 without a minus sign. Large values keep six
    // significant digits, so 1234.5678 gives 1234.57.
    const Case cases[] = {
        {"sphere", {0.5, 0.25, 0.125}, "sphere at (0.5 0.25 0.125)"},
        {"arrow", {0.12345, 0.0005, -0.0004}, "arrow at (0.123 0.001 0)"},
        {"box", {1234.5678, 10, 0}, "box at (1234.57 10 0)"},
        {"hkl plane", {1, 1, 0}, "hkl plane (1 1 0)"},
    };
    for (const Case& c : cases) {
        GuideToTheEye g(QString::fromLatin1(c.type));
        g.position = c.pos;
        EXPECT_EQ(entryText(g), QString::fromLatin1(c.text));
    }
}

TEST(GuideForm, PlaneMessagesNameTheOffPlanePoints)
{
    const QString tail = " not lying on plane defined by first 3 points!";
    // An empty list stands for the case where the first three points span no plane at all.
    // Otherwise the list holds point numbers counted from 1, so 4 is the first point that can be
    // off the plane.
    EXPECT_EQ(planeMessage({}), QStringLiteral("First 3 points do not define a plane!"));
    EXPECT_EQ(planeMessage({4}), "Point 4" + tail);
    EXPECT_EQ(planeMessage({4, 5}), "Points 4 and 5" + tail);
    EXPECT_EQ(planeMessage({4, 6, 7}), "Points 4, 6 and 7" + tail);
}

TEST(GuideForm, PlanesAreCheckedInTheCellOfThePhase)
{
    const MagMode p = cubic(4);
    Form f = newForm("plane");
    GuideToTheEye g;
    QString why;
    ASSERT_TRUE(guideOf("plane", f, p, g, &why)) << why.toStdString();
    // The expected place is the mean of (0 0 0), (1 0 0) and (0 0 1), three points in the a-c
    // plane.
    EXPECT_TRUE(g.position.isApprox(Vector3d(1.0 / 3, 0, 1.0 / 3)));
    ASSERT_EQ(g.planes.size(), 1u);
    // Only the size of the y component is checked, since the sign of a normal depends on the order
    // in which the points are taken.
    EXPECT_NEAR(std::abs(g.planes[0].normal.y()), 1.0, 1e-12); // parallel to a x c

    // Three different points on one line along a: their difference vectors are parallel, so the
    // cross product is zero and gives no normal.
    f.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // The marker type replaces the valid plane left in g by the first call, so the check below
    // shows that a refused form leaves the output guide unwritten.
    GuideToTheEye untouched(QStringLiteral("kept"));
    g = untouched;
    EXPECT_FALSE(guideOf("plane", f, p, g, &why));
    EXPECT_EQ(why, QStringLiteral("First 3 points do not define a plane!"));
    EXPECT_EQ(g.type, QStringLiteral("kept"));

    // 0.01 A off in a cell of 4 A: 0.0025 in fractions
    f.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.0025}, {0.5, 0.5, 0.0025}};
    // The first three points span z = 0, so the tolerance of the check has to be smaller than 0.01
    // A for points 4 and 5 to be reported.
    EXPECT_FALSE(guideOf("plane", f, p, g, &why));
    EXPECT_EQ(why, QStringLiteral("Points 4 and 5 not lying on plane defined by first 3 points!"));
}

TEST(GuideForm, BoxesNeedThreeEdges)
{
    const MagMode p = cubic(5);
    Form f = newForm("box");
    GuideToTheEye g;
    QString why;
    ASSERT_TRUE(guideOf("box", f, p, g, &why));
    ASSERT_EQ(g.planes.size(), 6u);
    for (const Plane& face : g.planes)
        EXPECT_EQ(face.points.size(), 4u);
    EXPECT_EQ(g.position, Vector3d::Zero());
    // The direction holds the three edge lengths of a box. With the middle one 0 the box would be
    // flat, and a single zero is enough to refuse it.
    f.direction = Vector3d(1, 0, 1);
    EXPECT_FALSE(guideOf("box", f, p, g, &why));
    EXPECT_EQ(why, QStringLiteral("A box needs three edges longer than 0 (L x W x H)."));
}

// The typed axes of an ellipse are its axes at every opacity; spirals and sines show twice what they
// store; a cylinder stores its midpoint; types without an opacity are stored opaque.
TEST(GuideForm, StoredValuesFollowTheTypedOnes)
{
    const MagMode p = cubic(4);
    GuideToTheEye g;
    // One opaque and one transparent ellipse: both must store the typed 2 as it is, and show it
    // again without doubling or halving.
    for (int alpha : {255, 200}) {
        Form f = newForm("ellipse");
        f.direction = Vector3d(2, 0, 0);
        f.alpha = alpha;
        ASSERT_TRUE(guideOf("ellipse", f, p, g, nullptr));
        EXPECT_EQ(g.vector1, Vector3d(2, 0, 0)) << alpha;
        EXPECT_EQ(g.color1.alpha, alpha);
        EXPECT_EQ(formOf(g).direction, Vector3d(2, 0, 0)) << alpha;
    }
    Form s = newForm("spiral");
    s.direction = Vector3d(2, 0, 0);
    ASSERT_TRUE(guideOf("spiral", s, p, g, nullptr));
    EXPECT_EQ(g.vector1, Vector3d(1, 0, 0));
    // Storing halves the typed 2 to 1, so showing has to double it. If only one side did so,
    // opening and accepting a guide would change its size each time.
    EXPECT_EQ(formOf(g).direction, Vector3d(2, 0, 0));

    Form c = newForm("cylinder");
    c.direction2 = Vector3d(0, 0, 2);
    ASSERT_TRUE(guideOf("cylinder", c, p, g, nullptr));
    // Here the two directions are the ends of the cylinder: (0 0 0) from the new form and the
    // typed (0 0 2), which gives the midpoint (0 0 1).
    EXPECT_EQ(g.position, Vector3d(0, 0, 1));
    EXPECT_TRUE(g.flag);

    GuideToTheEye transparent(QStringLiteral("sphere"));
    transparent.color1 = RgbaColor(1, 2, 3, 100);
    transparent.number1 = 7;
    Form sphere = formOf(transparent);
    // The form asks for 100 outright, yet a sphere is stored with 255, while its colour and its
    // radius in number1 pass through unchanged.
    sphere.alpha = 100;
    ASSERT_TRUE(guideOf("sphere", sphere, p, g, nullptr));
    EXPECT_EQ(g.color1, RgbaColor(1, 2, 3, 255));
    EXPECT_EQ(g.number1, 7);
}

// Every type's new guide, shown again and accepted unchanged, is the same guide.
TEST(GuideForm, AShownGuideAcceptedUnchangedIsTheSame)
{
    const MagMode p = cubic(4);
    for (const QString& type : types()) {
        // The form is filled with values for every type, whether the type uses them or not. The
        // radius, cone sizes and phase differ from each other, so a mix-up between storing and
        // showing them would come out.
        Form f = newForm(type);
        f.position = Vector3d(0.25, 0.5, 0.75);
        f.radius = 0.3, f.coneRadius = 0.4, f.coneLength = 0.6, f.phase = 0.5, f.text = "Ti", f.textSize = 17;
        f.alpha = 120;
        GuideToTheEye first, second;
        ASSERT_TRUE(guideOf(type, f, p, first, nullptr)) << type.toStdString();
        // Guides are compared rather than forms, since a form may hold fields its type never
        // stores. The equality is exact: formOf must undo guideOf without rounding drift.
        ASSERT_TRUE(guideOf(type, formOf(first), p, second, nullptr)) << type.toStdString();
        EXPECT_EQ(second.position, first.position) << type.toStdString();
        EXPECT_EQ(second.vector1, first.vector1) << type.toStdString();
        EXPECT_EQ(second.vector2, first.vector2) << type.toStdString();
        EXPECT_EQ(second.color1, first.color1) << type.toStdString();
        EXPECT_EQ(second.color2, first.color2) << type.toStdString();
        EXPECT_EQ(second.number1, first.number1) << type.toStdString();
        EXPECT_EQ(second.number2, first.number2) << type.toStdString();
        EXPECT_EQ(second.number3, first.number3) << type.toStdString();
        EXPECT_EQ(second.number4, first.number4) << type.toStdString();
        EXPECT_EQ(second.text, first.text) << type.toStdString();
        EXPECT_EQ(second.font, first.font) << type.toStdString();
        EXPECT_EQ(second.flag, first.flag) << type.toStdString();
        EXPECT_EQ(second.points, first.points) << type.toStdString();
        EXPECT_EQ(second.planes.size(), first.planes.size()) << type.toStdString();
    }
    // QFont does not accept a pixel size of 0 or less, so the size has to be raised to 1 before it
    // reaches the font.
    EXPECT_EQ(fontPixelSize(fontOfPixelSize(0)), 1); // a size 0 is no pixel size
}

// What each caption's menu offers, when its entries are on, and what they copy.
TEST(GuideForm, CopyMenusByTypeAndSelection)
{
    const std::vector<Copy> atoms = {Copy::AtomPosition, Copy::AtomMidpoint}, spin = {Copy::SpinDirection};
    // The same row offers different entries by type: the direction of an arrow takes a spin, while
    // that of a cylinder is an end point and takes atom places. The order of entries counts too.
    const struct
    {
        const char* type;
        CaptionRow row;
        std::vector<Copy> entries;
    } menus[] = {{"sphere", CaptionRow::Position, atoms},       {"hkl plane", CaptionRow::Position, {}},
                 {"arrow", CaptionRow::Direction, spin},        {"ellipse", CaptionRow::Direction2, spin},
                 {"cylinder", CaptionRow::Direction, atoms},    {"cylinder", CaptionRow::Direction2, atoms},
                 {"plane", CaptionRow::PointsTable, atoms}};
    for (const auto& m : menus)
        EXPECT_EQ(copyEntries(QString::fromLatin1(m.type), m.row), m.entries) << m.type << " " << int(m.row);

    // The counts must match exactly: one atom for a position, two for a midpoint, one spin for a
    // direction. A third atom or a second spin turns the entry off again.
    const struct
    {
        std::size_t atoms, spins;
        bool position, midpoint, direction;
    } allowed[] = {{0, 0, false, false, false}, {1, 0, true, false, false}, {2, 0, false, true, false},
                   {3, 0, false, false, false}, {0, 1, false, false, true}, {0, 2, false, false, false}};
    for (const auto& a : allowed) {
        EXPECT_EQ(copyAllowed(Copy::AtomPosition, a.atoms, a.spins), a.position) << a.atoms << " " << a.spins;
        EXPECT_EQ(copyAllowed(Copy::AtomMidpoint, a.atoms, a.spins), a.midpoint) << a.atoms << " " << a.spins;
        EXPECT_EQ(copyAllowed(Copy::SpinDirection, a.atoms, a.spins), a.direction) << a.atoms << " " << a.spins;
    }
    const std::vector<Vector3d> picked = {{0, 0, 0}, {0.5, 0.5, 1}}, spins = {{0, 0.6, 0.8}};
    EXPECT_EQ(copiedValues(Copy::AtomPosition, {picked[1]}, {}), picked[1]);
    // Each component is the mean of the two atoms, such as (0 + 1) / 2 = 0.5 for the last. These
    // fractions are exact in binary, so plain equality works.
    EXPECT_EQ(copiedValues(Copy::AtomMidpoint, picked, {}), Vector3d(0.25, 0.25, 0.5));
    EXPECT_EQ(copiedValues(Copy::SpinDirection, {}, spins), spins[0]);
}
