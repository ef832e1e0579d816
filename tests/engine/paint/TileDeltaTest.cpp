/*
 * Encodes the difference between a tile's earlier pixels and its current ones in the layer, then
 * applies it to the layer. Applying the same delta switches between the two states, so one delta
 * serves both undo and redo. The earlier pixels are packed at the tile's width, while the layer is
 * addressed with its full width as the stride. Other tests pin down the unchanged case, the
 * reported rows and the encoded size.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/paint/TileDelta.h"

using namespace eng;

namespace {

constexpr int kW = 100;  // layer width: tiles are windows into a wider buffer
// With 64-pixel tiles the bottom right one is 36 by 16, which the EdgeTile case uses.
constexpr int kH = 80;

struct Pattern {
    const char* name;
    IntRect rect;
    // x and y count from the rectangle's corner, not the layer's. Returning 7 leaves a pixel
    // unchanged.
    std::function<uint32_t(int x, int y)> after;  // pixel value after the change (before: all 7)
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const Pattern& c, std::ostream* os) {
    *os << c.name;
}

class TileDeltaRoundTrip : public ::testing::TestWithParam<Pattern> {};

TEST_P(TileDeltaRoundTrip, ApplyingTwiceGivesBothStatesBack) {
    const Pattern& p = GetParam();
    std::vector<uint32_t> layer(kW * kH, 7u);
    std::vector<uint32_t> before(static_cast<size_t>(p.rect.w) * p.rect.h, 7u);
    for (int y = 0; y < p.rect.h; ++y)
        for (int x = 0; x < p.rect.w; ++x)
            layer[(p.rect.y + y) * kW + p.rect.x + x] = p.after(x, y);
    const std::vector<uint32_t> afterLayer = layer;

    TileDelta d;
    // The tile number is only carried along in the delta; the rectangle says where the pixels are.
    ASSERT_TRUE(EncodeTileDelta(3, p.rect, before.data(), layer.data(), kW, d));
    EXPECT_EQ(d.tile, 3);

    IntRect changed = ApplyTileDelta(d, p.rect, layer.data(), kW);
    EXPECT_EQ(layer, std::vector<uint32_t>(kW * kH, 7u)) << "undo must restore every pixel";
    EXPECT_FALSE(changed.Empty());
    ApplyTileDelta(d, p.rect, layer.data(), kW);
    EXPECT_EQ(layer, afterLayer) << "redo must restore every pixel";
}

std::mt19937 rng(42);
// Must stay below rng, since globals in one file are initialised in order. The fixed seed gives
// the same noise on each run.
const std::vector<uint32_t> noise = [] {
    std::vector<uint32_t> v(64 * 64);
    for (auto& x : v) x = rng();
    return v;
}();

// Noise offers no runs to shorten and ends at the layer's far corner. OnePixel changes just the
// last pixel. EdgeTile leaves some pixels at 7, such as (1, 7). RunAcrossRows changes five full
// rows of 5, a run of 25 pixels that must wrap from row to row.
INSTANTIATE_TEST_SUITE_P(
    Patterns, TileDeltaRoundTrip,
    ::testing::Values(
        Pattern{"Uniform", {0, 0, 64, 64}, [](int, int) { return 0xff0000ffu; }},
        Pattern{"Noise", {36, 16, 64, 64}, [](int x, int y) { return noise[y * 64 + x]; }},
        Pattern{
            "OnePixel", {0, 0, 64, 64}, [](int x, int y) { return x == 63 && y == 63 ? 9u : 7u; }},
        Pattern{"Stripes", {0, 0, 64, 64}, [](int x, int) { return (x / 2) % 2 ? 1u : 7u; }},
        Pattern{"EdgeTile",
                {64, 64, 36, 16},
                [](int x, int y) { return static_cast<uint32_t>(x * y); }},
        Pattern{"RunAcrossRows",
                {10, 10, 5, 9},
                [](int x, int y) { return y >= 2 && y < 7 ? 5u : 7u; }}),
    [](const auto& info) { return info.param.name; });

TEST(TileDelta, NothingChangedEncodesNothing) {
    std::vector<uint32_t> layer(kW * kH, 7u), before(64 * 64, 7u);
    TileDelta d;
    EXPECT_FALSE(EncodeTileDelta(0, {0, 0, 64, 64}, before.data(), layer.data(), kW, d));
    EXPECT_TRUE(d.words.empty());
}

TEST(TileDelta, ChangedRowsAreReported) {
    std::vector<uint32_t> layer(kW * kH, 0u), before(64 * 64, 0u);
    layer[20 * kW + 5] = 1;
    layer[30 * kW + 60] = 1;
    TileDelta d;
    ASSERT_TRUE(EncodeTileDelta(0, {0, 0, 64, 64}, before.data(), layer.data(), kW, d));
    // Only the rows are narrowed: 20 to 30 inclusive gives a height of 11, while the width stays
    // the full 64 although x spans 5 to 60.
    EXPECT_EQ(ApplyTileDelta(d, {0, 0, 64, 64}, layer.data(), kW), (IntRect{0, 20, 64, 11}));
}

TEST(TileDelta, SolidChangeCostsAFewWordsNotTheTile) {
    std::vector<uint32_t> layer(kW * kH, 0u), before(64 * 64, 0u);
    // Whole rows change, so the 20 * 64 = 1280 pixels form one unbroken run; the tile itself has
    // 4096.
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 64; ++x) layer[y * kW + x] = 0xff112233u;
    TileDelta d;
    ASSERT_TRUE(EncodeTileDelta(0, {0, 0, 64, 64}, before.data(), layer.data(), kW, d));
    EXPECT_LE(d.words.size(), 6u);  // zero run, colour run, zero run
}

}  // namespace
