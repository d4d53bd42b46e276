/*
 * Checks what GLObject itself provides, through a Probe that adds no drawing: the state after
 * construction and the comparison of colours. The free helpers for colours, resolutions and font
 * sizes are tested on their limits and on undefined input.
 */
#include "view3d/globject.h"

#include <QFont>
#include <gtest/gtest.h>

namespace {
// Makes the abstract base constructible; setSelected() just stores the flag and touches no arrays.
struct Probe : GLObject {
    Probe() : GLObject(QString(), Eigen::Vector3d(1, 2, 3), 7) {}
    int pickableElements() override { return 1; }
    void setSelected(bool f) override { selected = f; }
    void deleteObjectData() override {}
    void GLCode() override {}
};
} // namespace

TEST(GLObject, StartsUnselectedUnlabelledAndOutsideTheArrays)
{
    Probe p;
    EXPECT_FALSE(p.selected);
    // -1 marks an object without a place in the arrays, since 0 would be a valid one.
    EXPECT_EQ(p.instanceIndex, -1);
    EXPECT_EQ(p.indexStart, -1);
    EXPECT_EQ(p.indexCount, 0);
    EXPECT_FALSE(p.showLabel);
    EXPECT_TRUE(p.labelOffset.isZero());
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_TRUE(p.pickingText.isEmpty());
    EXPECT_EQ(p.resolution, 7);
    EXPECT_EQ(p.getPos(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(p.labelFont.weight(), 75);
}

TEST(GLObject, HasColorComparesWithTheTextColour)
{
    Probe p;
    // The alpha differs from that of the text colour on purpose: the queries below show that the
    // text colour is the one compared, alpha included.
    p.color = {{0.2f, 0.4f, 0.6f, 0.5f}};
    p.setTextColor(0.2, 0.4, 0.6, 1.0);
    EXPECT_TRUE(p.hasColor(Eigen::Vector4d(0.2, 0.4, 0.6, 1.0)));
    EXPECT_FALSE(p.hasColor(Eigen::Vector4d(0.2, 0.4, 0.6, 0.5)));
    // A difference of 2e-6 in one component already makes another colour.
    EXPECT_FALSE(p.hasColor(Eigen::Vector4d(0.2, 0.4, 0.6 + 2e-6, 1.0)));
}

TEST(GLObject, ColoursAreClampedAndNeverNotANumber)
{
    // An undefined red becomes 0, but an undefined alpha becomes 1, which keeps the object opaque.
    const SceneColor c = scenecolor::fromRgba(Eigen::Vector4d(std::nan(""), 2, -1, std::nan("")));
    EXPECT_EQ(c[0], 0.f);
    EXPECT_EQ(c[1], 1.f);
    EXPECT_EQ(c[2], 0.f);
    EXPECT_EQ(c[3], 1.f);
}

TEST(GLObject, ResolutionsAreBroughtIntoTheDrawableRange)
{
    // Values below 3 are raised to 3 and values above 200 lowered to 200; 100 passes unchanged.
    EXPECT_EQ(clampResolution(-5), 3);
    EXPECT_EQ(clampResolution(2), 3);
    EXPECT_EQ(clampResolution(100), 100);
    EXPECT_EQ(clampResolution(100000), 200);
}

TEST(GLObject, FontPixelSizeAlsoForPointFonts)
{
    QFont points;
    points.setPointSizeF(12);
    // Qt reports a pixel size of -1 for a font set in points, so fontPixelSize() cannot just pass
    // it on.
    EXPECT_EQ(points.pixelSize(), -1);
    EXPECT_GT(fontPixelSize(points), 0);
    QFont pixels;
    pixels.setPixelSize(13);
    EXPECT_EQ(fontPixelSize(pixels), 13);
}
