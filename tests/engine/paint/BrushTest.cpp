#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/paint/PaintCanvas.h"

using namespace eng;

namespace {

TEST(Brush, RadiusInLayerPixelsFollowsTheCanvasWidth) {
    struct Case {
        float size;
        int width;
        float radius;
    };
    for (Case c : {Case{2, 512, 5.12f}, Case{2, 1024, 10.24f}, Case{10, 100, 5},
                   Case{0.01f, 512, 0.5f}, Case{-3, 512, 0.5f}, Case{NAN, 512, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.size << " on " << c.width);
        EXPECT_FLOAT_EQ(BrushRadiusPixels(c.size, c.width), c.radius);
    }
}

TEST(Brush, CursorOfTheDocumentedSizeOutlinesWhatTheEraserRemoves) {
    // The tool panel scales a circle image by size * 12 over a canvas shown 960 units wide.
    const float shownWidth = 960, scalePerSize = 12;
    const float base = CursorBaseDiameter(shownWidth, scalePerSize);
    for (float size : kEraserSizePresets) {
        SCOPED_TRACE(size);
        const float cursorDiameter = base * size * scalePerSize;
        EXPECT_FLOAT_EQ(cursorDiameter, BrushDiameterOnScreen(size, shownWidth));

        // Paint everything, erase one dot at the centre, and measure the hole along a row.
        PaintCanvas canvas(std::make_shared<PaintHistory>());
        canvas.AddLayer({});
        canvas.SetBrush(std::make_shared<Brush>(Brush::Pen(Color::Black(), 400)));
        canvas.BeginStroke({0.5f, 0.5f});
        canvas.EndStroke();
        canvas.SetBrush(std::make_shared<Brush>(Brush::Eraser(size)));
        canvas.BeginStroke({0.5f, 0.5f});
        canvas.EndStroke();
        float removed = 0;  // sum of erased coverage across the centre row
        for (int x = 0; x < 512; ++x) removed += 1 - canvas.layer(0)->GetPaint(x, 256).a;
        const float holeOnScreen = removed * shownWidth / 512;
        EXPECT_NEAR(holeOnScreen, cursorDiameter, shownWidth / 512 * 1.01f)
            << "within a layer pixel";
    }
}

TEST(Brush, PresetsGrowAndErasersAreWiderThanPens) {
    for (size_t i = 1; i < kPenSizePresets.size(); ++i) {
        EXPECT_GT(kPenSizePresets[i], kPenSizePresets[i - 1]);
        EXPECT_GT(kEraserSizePresets[i], kEraserSizePresets[i - 1]);
    }
    EXPECT_GT(kEraserSizePresets[2], kPenSizePresets[2]);
    // Thinnest pen is still at least two layer pixels wide on the default canvas.
    EXPECT_GE(BrushRadiusPixels(kPenSizePresets[0], 512) * 2, 2.0f);
}

}  // namespace
