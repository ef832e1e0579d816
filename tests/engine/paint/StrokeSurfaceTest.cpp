/*
 * Stamps dabs through a StrokeSurface onto a PaintLayer and reads the layer's bytes back. One
 * surface stands for one stroke: it limits overlapping dabs to the ink's own alpha, even across
 * atomic changes, while a new surface on the same layer paints over what is there. EndAtomic
 * returns the rectangles touched since BeginAtomic, and Finish returns the per-tile changes of the
 * whole stroke.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/paint/StrokeSurface.h"
#include "tests/engine/paint/PaintTestUtil.h"

using namespace eng;
using painttest::B;

namespace {

uint8_t AlphaAt(const PaintLayer& l, int x, int y) {
    // Pixels are stored row by row, four bytes each with alpha last. The position must lie on the
    // layer, as nothing checks it here.
    return l.bytes()[(y * l.width() + x) * 4 + 3];
}

bool Inside(const std::vector<IntRect>& rects, int x, int y) {
    for (const IntRect& r : rects)
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return true;
    return false;
}

TEST(StrokeSurface, DabIsAntiAliasedAroundItsRadius) {
    PaintLayer layer(64, 64, {});
    StrokeSurface s(layer, Ink{0, 0, 0, 255, BrushMode::Paint});
    s.BeginAtomic();
    s.Dab({20.5f, 20.5f}, 5);  // centre of pixel (20, 20)
    s.EndAtomic();
    struct Case {
        int x, y;
        int minAlpha, maxAlpha;
    };
    // The ranges fit a coverage of radius + 0.5 - distance, held to 0..1. Pixel (21, 25) is
    // sqrt(26) = 5.1 away, so 0.4 of 255, about 102.
    for (Case c : std::vector<Case>{{20, 20, 255, 255},  // centre
                                    {24, 20, 255, 255},  // 4 px: fully inside
                                    {25, 20, 120, 135},  // on the radius: half covered
                                    {26, 20, 0, 0},      // beyond radius + 0.5
                                    {21, 25, 95, 110},   // 5.1 px away: 40% covered
                                    {40, 40, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_GE(AlphaAt(layer, c.x, c.y), c.minAlpha);
        EXPECT_LE(AlphaAt(layer, c.x, c.y), c.maxAlpha);
    }
}

TEST(StrokeSurface, OverlappingDabsOfOneStrokeDoNotPileUp) {
    PaintLayer layer(64, 64, {});
    StrokeSurface s(layer, Ink{255, 0, 0, 128, BrushMode::Paint});
    for (int i = 0; i < 5; ++i) {
        s.BeginAtomic();  // across atomic changes too: frames of one stroke
        s.Dab({30.0f + i, 30}, 6);
        s.EndAtomic();
    }
    // This pixel is fully inside all five dabs. If they piled up, the second alone would raise
    // alpha from 128 to about 192.
    EXPECT_EQ(AlphaAt(layer, 32, 30), 128);
    EXPECT_EQ(layer.bytes()[(30 * 64 + 32) * 4], 128);  // premultiplied red
}

TEST(StrokeSurface, PaintsOverWhatWasThereAndErasesToClear) {
    PaintLayer layer(64, 64, {});
    {
        StrokeSurface red(layer, Ink{255, 0, 0, 255, BrushMode::Paint});
        red.Dab({32, 32}, 10);
    }
    {
        StrokeSurface blue(layer, Ink{0, 0, 255, 255, BrushMode::Paint});
        blue.Dab({32, 32}, 4);
    }
    EXPECT_EQ(B(layer.GetPaint(32, 32)), B(Color(0, 0, 1, 1)));
    // About 7.5 px from the centre: inside the red dab of radius 10 but outside the blue one of
    // radius 4.
    EXPECT_EQ(B(layer.GetPaint(32, 39)), B(Color(1, 0, 0, 1)));
    StrokeSurface eraser(layer, Ink{0, 0, 0, 255, BrushMode::Erase});
    // Wider than the red dab, so its soft rim is erased as well.
    eraser.Dab({32, 32}, 20);
    EXPECT_TRUE(layer.IsClear());
}

TEST(StrokeSurface, DirtyRectanglesCoverEveryChangedPixelAndStayOnTheLayer) {
    PaintLayer layer(100, 70, {});  // partial tiles at the right and bottom
    StrokeSurface s(layer, Ink{0, 0, 0, 255, BrushMode::Paint});
    // In turn: near the top left corner, across a tile corner at (64, 64), on the last pixel,
    // wholly off the right side, and off the left side but reaching in.
    const std::vector<Vector2> centres = {{2, 3}, {60, 63}, {99, 69}, {130, 10}, {-4, 35}};
    for (Vector2 c : centres) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const std::vector<uint32_t> before = layer.pixels();
        s.BeginAtomic();
        s.Dab(c, 7);
        const std::vector<IntRect> rects = s.EndAtomic();
        for (const IntRect& r : rects) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, 100);
            EXPECT_LE(r.y + r.h, 70);
        }
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x) {
                // Checked one way only: a rectangle may also cover pixels that did not change.
                if (layer.pixels()[y * 100 + x] != before[y * 100 + x]) {
                    ASSERT_TRUE(Inside(rects, x, y)) << "pixel " << x << "," << y;
                }
            }
    }
    s.BeginAtomic();
    s.Dab({500, 500}, 7);
    EXPECT_TRUE(s.EndAtomic().empty()) << "a dab off the layer changes nothing";
}

TEST(StrokeSurface, FinishRecordsOnlyTheTilesThatChanged) {
    PaintLayer layer(256, 256, {});
    StrokeSurface s(layer, Ink{0, 0, 0, 255, BrushMode::Paint});
    s.Dab({10, 10}, 3);    // tile 0
    // Tiles are 64 pixels wide, four to a row here: 200 / 64 = 3 on both axes, so 3 * 4 + 3 = 15.
    s.Dab({200, 200}, 3);  // tile 15
    std::vector<TileDelta> tiles = s.Finish();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].tile, 0);
    EXPECT_EQ(tiles[1].tile, 15);
}

TEST(StrokeSurface, NonFiniteDabsAreIgnored) {
    PaintLayer layer(32, 32, {});
    StrokeSurface s(layer, Ink{});
    s.Dab({NAN, 3}, 4);
    s.Dab({3, 3}, INFINITY);
    EXPECT_TRUE(layer.IsClear());
    // No tile is recorded either, so such a stroke leaves nothing to undo.
    EXPECT_TRUE(s.Finish().empty());
}

}  // namespace
