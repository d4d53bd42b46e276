/*
 * Draws arrows into a GLScene and checks the parts, labels and picking entries they leave there.
 * An arrow is centred on its point and split by length into a shaft, a head and end caps; opaque
 * parts become instance records, while transparent arrows and inset axes go into meshes of their
 * own. The head is the part that gets registered with the scene, carrying the label, the picking
 * text and the offsets of the other parts' records so that selection reaches them. The role, not
 * the name, decides label placement, text colour and the list the head joins.
 */
#include "scene_checks.h"
#include "view3d/glbond.h"
#include "view3d/glscene.h"
#include "view3d/glspin.h"

#include <QFont>
#include <QGuiApplication>
#include <gtest/gtest.h>

using scenechecks::matrixAt;

namespace {
const Eigen::Vector4d grey(0.5, 0.5, 0.5, 1);
const Eigen::Vector3d zero = Eigen::Vector3d::Zero();

// Fixes the shaft radius at 0.07, the head radius at 0.3 and the number of sides at 12, which the
// expected sizes and vertex counts below rely on. L is the head length; 0 asks for no head.
GLSpin arrow(GLScene& s, const QString& name, const Eigen::Vector3d& m, const Eigen::Vector4d& colour = grey,
             bool showLabel = false, bool dark = false, ArrowRole role = ArrowRole::Plain, double L = 0.55)
{
    return GLSpin(name, &s, zero, m, 0.07, 0.3, L, colour, showLabel, QStringLiteral("(0 0 2)"), dark, 12, role);
}

// The application font in pixels for one test.
struct PixelFont {
    // The font is global to the application, so it is saved before the change and put back by the
    // destructor, which also runs when a failed ASSERT leaves the test early.
    explicit PixelFont(int px) : saved(QGuiApplication::font())
    {
        QFont f = saved;
        f.setPixelSize(px);
        QGuiApplication::setFont(f);
    }
    ~PixelFont() { QGuiApplication::setFont(saved); }
    QFont saved;
};
} // namespace

TEST(GLSpin, LongArrowParts)
{
    GLScene s;
    const Eigen::Vector3d u = Eigen::Vector3d(1, 2, 2) / 3;
    GLSpin a = arrow(s, QStringLiteral("Fe"), 2 * u);
    // Shaft centred at -0.275 u, length 1.45, against the moment.
    const Eigen::Matrix4d shaft = matrixAt(s.instances[1], 0);
    EXPECT_TRUE(shaft.topRightCorner(3, 1).isApprox(-0.275 * u, 1e-6));
    EXPECT_TRUE((shaft.topLeftCorner(3, 3) * Eigen::Vector3d::UnitZ()).isApprox(-1.45 * u, 1e-6));
    // Caps at -u (radius 0.07) and 0.45 u (radius 0.3).
    ASSERT_EQ(s.instanceCount[3], 2);
    // The second argument is an offset in floats, not a record number: records are 42 floats long,
    // so the second cap starts at 42. The instance members of the head hold offsets of the same
    // kind.
    const Eigen::Matrix4d tail = matrixAt(s.instances[3], 0), cap = matrixAt(s.instances[3], 42);
    EXPECT_TRUE(tail.topRightCorner(3, 1).isApprox(-u, 1e-6));
    // The image of a unit x vector under the linear part has the length of the radius, whichever
    // way the arrow points.
    EXPECT_NEAR((tail.topLeftCorner(3, 3) * Eigen::Vector3d::UnitX()).norm(), 0.07, 1e-6);
    EXPECT_TRUE(cap.topRightCorner(3, 1).isApprox(0.45 * u, 1e-6));
    EXPECT_NEAR((cap.topLeftCorner(3, 3) * Eigen::Vector3d::UnitX()).norm(), 0.3, 1e-6);
    // Head from 0.45 u to the tip u.
    ASSERT_NE(a.head, nullptr);
    const Eigen::Matrix4d head = matrixAt(s.instances[2], 0);
    // The head prototype has its tip at z = -1; the fourth component of 1 makes the translation
    // apply as well.
    EXPECT_TRUE((head * Eigen::Vector4d(0, 0, -1, 1)).head<3>().isApprox(u, 1e-6));
    EXPECT_EQ(a.head->shaftInstance, 0);
    EXPECT_EQ(a.head->tailCapInstance, 0);
    EXPECT_EQ(a.head->headCapInstance, 42);
    EXPECT_EQ(a.head->description, QStringLiteral("(0 0 2)"));
    EXPECT_EQ(s.getActor(0), a.head);
    a.head->setSelected(true); // head, shaft and both caps
    // Float 41 of a record is its selection flag, 0 or 1, so the sum reaches 4 only if all four
    // records were marked.
    EXPECT_EQ(s.instances[2][41] + s.instances[1][41] + s.instances[3][41] + s.instances[3][42 + 41], 4.f);
}

TEST(GLSpin, ShortArrowIsAHeadCentredOnThePoint)
{
    // The head is 0.55 long, so 0.4 leaves no room for a shaft and 0.55 is the boundary, where the
    // shaft would have length 0. In both cases the head keeps its full length, from -0.275 to
    // 0.275.
    for (double M : {0.4, 0.55}) {
        GLScene s;
        GLSpin a = arrow(s, QStringLiteral("Fe"), Eigen::Vector3d(0, 0, M), grey, true);
        EXPECT_EQ(s.instanceCount[1], 0);
        ASSERT_NE(a.head, nullptr);
        const Eigen::Matrix4d head = matrixAt(s.instances[2], 0);
        EXPECT_TRUE(head.topRightCorner(3, 1).isApprox(Eigen::Vector3d(0, 0, -0.275), 1e-6));
        EXPECT_TRUE((head * Eigen::Vector4d(0, 0, -1, 1)).head<3>().isApprox(Eigen::Vector3d(0, 0, 0.275), 1e-6));
        // The caller's picking text, not a placeholder.
        EXPECT_EQ(a.head->description, QStringLiteral("(0 0 2)"));
        // The label was asked for, but an arrow reduced to its head does not register one; it can
        // still be picked.
        EXPECT_TRUE(s.labelActors.empty());
        EXPECT_EQ(s.getActor(0), a.head);
        EXPECT_EQ(a.head->headCapInstance, 0);
    }
}

TEST(GLSpin, NoHeadGivesACappedRod)
{
    GLScene s;
    GLSpin a = arrow(s, QStringLiteral("a* "), Eigen::Vector3d(0, 0, 2), grey, true, false, ArrowRole::CellAxis, 0);
    EXPECT_EQ(a.head, nullptr);
    EXPECT_EQ(s.instanceCount[2], 0);
    EXPECT_EQ(s.instanceCount[3], 2);
    EXPECT_NEAR(matrixAt(s.instances[3], 42)(0, 0), 0.3, 1e-6); // the front cap has the head radius
    // The head is what enters these lists, so without one the requested label is dropped and the
    // rod cannot be picked.
    EXPECT_TRUE(s.actors.empty() && s.labelActors.empty());
}

TEST(GLSpin, LabelCases)
{
    PixelFont font(13);
    // These repeat the arrow's own sizes: s is 0.0975 for the 13 pixel font and O is 0.66 along
    // the arrow. The CartesianAxis row thus expects (0, 0, 0.66) - 0.45 * (0, 1, 1) = (0, -0.45,
    // 0.21).
    const double L = 0.55, R = 0.3, s = 0.0075 * 13;
    const Eigen::Vector3d u(0, 0, 1), O = 1.2 * L * u;
    struct Case {
        const char* name;
        ArrowRole role;
        bool showLabel, dark;
        Eigen::Vector4d colour;
        Eigen::Vector3d offset;
        Eigen::Vector4d text;
        // Expected lengths of the scene's three lists; named tells whether the head keeps a
        // non-empty name.
        int actors, labels, axes;
        bool named;
    } cases[] = {
        {"a", ArrowRole::InsetAxis, false, true, {1, 0, 0, 1}, O - s * Eigen::Vector3d(0, 1, 1), {1, 1, 1, 1}, 0, 0, 1, true},
        {"x", ArrowRole::CartesianAxis, false, false, {1, 0, 0, 1}, O - 1.5 * R * Eigen::Vector3d(0, 1, 1), {1, 0, 0, 1}, 0, 1, 0, true},
        {"Mr", ArrowRole::Moment, false, true, {0, 0, 0, 1}, O, {1, 1, 1, 1}, 0, 1, 0, true},
        {"Mi", ArrowRole::Moment, false, false, {1, 1, 1, 1}, O, {0, 0, 0, 1}, 0, 1, 0, true},
        {"Mi", ArrowRole::Moment, false, true, {0.2, 0.3, 0.4, 1}, O, {0.2, 0.3, 0.4, 1}, 0, 1, 0, true},
        {"k", ArrowRole::Reciprocal, true, false, {0, 1, 0, 1}, O - s * Eigen::Vector3d(1, 0, 1), {0, 1, 0, 1}, 0, 1, 0, true},
        {"k", ArrowRole::Reciprocal, false, false, {0, 1, 0, 1}, zero, {0, 1, 0, 1}, 0, 1, 0, false},
        {"-l", ArrowRole::NegativeReciprocal, true, false, {0, 1, 0, 1}, O, {0, 1, 0, 1}, 0, 1, 0, true},
        {"a* ", ArrowRole::CellAxis, true, false, {1, 0, 0, 1}, O - 1.5 * R * Eigen::Vector3d(0, 1, 1), {0, 0, 0, 1}, 1, 1, 0, true},
        {"Fe", ArrowRole::Plain, true, false, {0.2, 0.3, 0.4, 1}, O, {0.2, 0.3, 0.4, 1}, 1, 1, 0, true},
        {"Fe", ArrowRole::Plain, false, false, {0.2, 0.3, 0.4, 1}, zero, {0.2, 0.3, 0.4, 1}, 1, 0, 0, true},
        // A site named like an axis is an ordinary arrow.
        {"x", ArrowRole::Plain, false, false, {0.2, 0.3, 0.4, 1}, zero, {0.2, 0.3, 0.4, 1}, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLScene scene;
        GLSpin a = arrow(scene, QString::fromLatin1(c.name), 2 * u, c.colour, c.showLabel, c.dark, c.role);
        ASSERT_NE(a.head, nullptr);
        // isApprox is relative and leaves no tolerance around a zero vector, so an expected zero
        // offset is tested with isZero instead.
        EXPECT_TRUE(a.head->labelOffset.isApprox(c.offset, 1e-9) || (c.offset.isZero() && a.head->labelOffset.isZero()));
        EXPECT_TRUE(a.head->hasColor(c.text));
        EXPECT_EQ(int(scene.actors.size()), c.actors);
        EXPECT_EQ(int(scene.labelActors.size()), c.labels);
        EXPECT_EQ(int(scene.axisActors.size()), c.axes);
        // Hiding a label works in two ways: a Reciprocal head stays in the label list with an
        // empty name, while a Plain head keeps its name but is not listed.
        EXPECT_EQ(!a.head->name.isEmpty(), c.named);
        if (c.actors) {
            EXPECT_EQ(a.head->description, QStringLiteral("(0 0 2)"));
        }
    }
}

TEST(GLSpin, FixedNameLabelsTakeTheApplicationPixelSize)
{
    PixelFont font(13);
    GLScene s;
    GLSpin a = arrow(s, QStringLiteral("x"), Eigen::Vector3d(0, 0, 2), grey, false, false, ArrowRole::CartesianAxis);
    EXPECT_EQ(a.head->labelFont.pixelSize(), 13);
    GLSpin b = arrow(s, QStringLiteral("Fe"), Eigen::Vector3d(0, 0, 2), grey, true);
    EXPECT_EQ(b.head->labelFont.weight(), 75); // the head's own bold font, unchanged
}

TEST(GLSpin, InsetAxesDrawInTheAxesMesh)
{
    GLScene s;
    arrow(s, QStringLiteral("a"), Eigen::Vector3d(2, 0, 0), Eigen::Vector4d(1, 0, 0, 1), false, false,
          ArrowRole::InsetAxis);
    for (int g = 0; g < GLScene::instancedGroups; ++g)
        EXPECT_EQ(s.instanceCount[size_t(g)], 0);
    // 48 + 26 + 24 = 98 vertices; each cap has 12 on its rim and one in the centre.
    EXPECT_EQ(s.axesVertexCount, 4 * 12 + 2 * (12 + 1) + 2 * 12);
    EXPECT_EQ(s.axisActors.size(), 1u);
}

TEST(GLSpin, TransparentPartsAreRegisteredSoTheyAreDrawn)
{
    GLScene s;
    GLSpin a = arrow(s, QStringLiteral("Mr"), Eigen::Vector3d(0, 0, 2), Eigen::Vector4d(1, 0, 0, 0.5), false, false,
                     ArrowRole::Moment);
    // Shaft, two caps and the head, all in the transparent mesh.
    EXPECT_EQ(s.transparentActors.size(), 4u);
    s.reorderTransparent(Eigen::Vector3d::UnitZ());
    // 144 + 36 + 36 + 72 = 288 indices, so after sorting for the view direction none of the four
    // parts has been left out.
    EXPECT_EQ(s.transparentIndices.size(), size_t(12 * 12 + 3 * 12 + 3 * 12 + 6 * 12));
    // Selecting a head without instance records changes only its flag.
    const std::vector<float> before = s.transparentVertices;
    a.head->setSelected(true);
    EXPECT_TRUE(a.head->selected);
    EXPECT_EQ(s.transparentVertices, before);
}

TEST(GLSpin, ZeroMomentDrawsNothing)
{
    GLScene s;
    GLSpin a = arrow(s, QStringLiteral("Fe"), zero, grey, true);
    // Comparisons with NaN are false, so a plain test for a length of 0 would let this moment
    // through; it has to be rejected as well.
    GLSpin b = arrow(s, QStringLiteral("Fe"), Eigen::Vector3d(std::nan(""), 0, 1), grey, true);
    EXPECT_EQ(a.head, nullptr);
    EXPECT_EQ(b.head, nullptr);
    EXPECT_TRUE(s.actors.empty());
    for (int g = 0; g < GLScene::instancedGroups; ++g)
        EXPECT_EQ(s.instanceCount[size_t(g)], 0);
}
