/*
 * Checks shape pictures through the alpha of single pixels, since alpha is what carries a shape's
 * coverage. Most probes sit where the answer does not depend on how edges are smoothed, such as
 * centres, straight edges and outer corners. Along the curves the tests ask for order, symmetry or
 * a minimum instead of exact values.
 */
#include <gtest/gtest.h>

#include "engine/render/ShapeRasterizer.h"

namespace {

// Works for four-byte pixels only, with alpha as the fourth byte: (20, 20) in a picture 40 wide is
// byte (20 * 40 + 20) * 4 + 3 = 3283.
uint8_t A(const std::shared_ptr<eng::Texture>& t, int x, int y) {
    return t->data()[(static_cast<size_t>(y) * t->width() + x) * 4 + 3];
}

TEST(ShapeRasterizer, RoundedRectangleCoversItsBodyAndCutsItsCorners) {
    auto t = eng::RasterizeShape(eng::ImageShape::RoundedRect, 100, 60, 20);
    EXPECT_EQ(A(t, 50, 30), 255);
    EXPECT_EQ(A(t, 50, 0), 255);  // straight edges are solid
    EXPECT_EQ(A(t, 0, 30), 255);
    EXPECT_EQ(A(t, 0, 0), 0);
    EXPECT_EQ(A(t, 99, 59), 0);
    // Across a row through the corner the coverage rises from 0 to full through partial values.
    int partial = 0;
    // Row 2 crosses the arc of the 20 pixel corner, so coverage may only grow towards the middle,
    // and at least one pixel has to be partly covered.
    for (int i = 0; i < 20; ++i) {
        EXPECT_LE(A(t, i, 2), A(t, i + 1, 2));
        partial += A(t, i, 2) > 0 && A(t, i, 2) < 255;
    }
    EXPECT_GE(partial, 1);
    // Symmetric in both axes.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(A(t, i, 5), A(t, 99 - i, 54));
}

TEST(ShapeRasterizer, RadiusIsClampedToHalfTheShorterSide) {
    // The shorter side is 40, so a radius of 500 must act as 20.
    auto pill = eng::RasterizeShape(eng::ImageShape::RoundedRect, 200, 40, 500);
    auto clamped = eng::RasterizeShape(eng::ImageShape::RoundedRect, 200, 40, 20);
    EXPECT_EQ(pill->pixels(), clamped->pixels());
}

TEST(ShapeRasterizer, CircleFillsTheInscribedDisc) {
    auto t = eng::RasterizeShape(eng::ImageShape::Circle, 64, 64, 0);
    EXPECT_EQ(A(t, 32, 32), 255);
    EXPECT_EQ(A(t, 1, 1), 0);
    EXPECT_GT(A(t, 32, 1), 100);  // just inside the top edge
    EXPECT_EQ(A(t, 0, 32), A(t, 63, 32));
}

TEST(ShapeRasterizer, RadialFillKeepsTheTurnClockwiseFromTheTop) {
    // A quarter turn from twelve o'clock ends at three o'clock, which is just the top-right
    // quadrant.
    auto quarter = eng::RasterizeShape(eng::ImageShape::Rectangle, 100, 100, 0, 0.25f);
    EXPECT_EQ(A(quarter, 75, 25), 255);  // top-right quadrant
    EXPECT_EQ(A(quarter, 25, 25), 0);    // top-left
    EXPECT_EQ(A(quarter, 75, 75), 0);    // bottom-right
    auto none = eng::RasterizeShape(eng::ImageShape::Circle, 50, 50, 0, 0);
    size_t covered = 0;
    // Starts at byte 3 and steps by 4, so it visits the alpha bytes alone.
    for (size_t i = 3; i < none->pixels().size(); i += 4) covered += none->pixels()[i] > 0;
    EXPECT_EQ(covered, 0u);
}

TEST(ShapeRasterizer, RoundedCopyScalesThePictureAndMasksItsCorners) {
    // The source has no alpha channel; the copy must gain one to cut its corners.
    auto src = eng::Texture::Create(2, 2, eng::PixelFormat::RGB24);
    src->Fill(eng::Color(1, 0, 0));
    auto out = eng::RoundedCopy(*src, 40, 40, 10);
    EXPECT_EQ(out->width(), 40);
    EXPECT_EQ(A(out, 0, 0), 0);
    EXPECT_EQ(A(out, 20, 20), 255);
    EXPECT_EQ(out->data()[(20 * 40 + 20) * 4 + 0], 255);
    auto destroyed = eng::Texture::Create(2, 2);
    destroyed->Destroy();
    // (4, 4) is the middle of the copy, clear of the rounding, so a transparent pixel there comes
    // from the destroyed source.
    EXPECT_EQ(A(eng::RoundedCopy(*destroyed, 8, 8, 2), 4, 4), 0);
}

}  // namespace
