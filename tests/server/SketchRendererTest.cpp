// The built-in generator: deterministic, follows the sketch, reads the prompt.
#include <gtest/gtest.h>
#include <ostream>

#include <cctype>
#include <cmath>

#include "server/LevelSketch.h"
#include "server/SketchPen.h"
#include "server/SketchRenderer.h"

namespace sbserver {
namespace {

// Draws simple sketches, renders them with a prompt and a seed, and judges the pictures by
// statistics instead of stored reference images. SketchPen draws straight into an Image, Render
// turns that into a picture, and the helpers reduce it to the mean colour of a rectangle or the
// mean difference between two pictures. The thresholds leave room for changes in detail, while
// equal inputs must still give equal bytes. The level motifs at the end are checked by counting
// pixels.
struct Mean {
    double r = 0, g = 0, b = 0;
    // The weights are those of Rec. 601 and add up to 1, so white gives 255 and green counts most.
    double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// The right and lower bounds are exclusive: 226 to 286 both ways averages 60 x 60 = 3600 pixels.
// The rectangle must hold at least one pixel, since n would otherwise stay 0 and the means would
// be NaN.
Mean MeanOf(const Image& img, int x0, int y0, int x1, int y1) {
    Mean m;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb c = img.At(x, y);
            m.r += c.r;
            m.g += c.g;
            m.b += c.b;
            ++n;
        }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

// The result is per colour byte, not per pixel: if one pixel in ten differs by 30 in all three
// channels, it is 3. The loop runs over the size of a, so b must be at least as large.
double Difference(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
    return sum / a.rgb.size();
}

// The outline crosses the middle row at x = 136 and x = 376, so the window from 226 to 286 used by
// the tests lies well inside it.
Image RedCircleSketch() {
    Image img(512, 512);
    SketchPen(img).Circle({256, 256}, 120, 8, {220, 30, 30});
    return img;
}

TEST(SketchRenderer, SameInputsGiveTheSamePicture) {
    SketchRenderer r;
    Image sketch = RedCircleSketch();
    Image a = r.Render(sketch, "a red balloon", 7);
    Image b = r.Render(sketch, "a red balloon", 7);
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(a.width, 512);
    EXPECT_EQ(a.height, 512);
}

TEST(SketchRenderer, SeedPromptAndSketchEachChangeThePicture) {
    SketchRenderer r;
    Image sketch = RedCircleSketch();
    Image base = r.Render(sketch, "a red balloon", 7);
    Image otherSketch = sketch;
    SketchPen(otherSketch).Line({40, 450}, {470, 450}, 8, {30, 120, 30});
    // The limits differ with the reach of each input: other words must change far more than
    // another seed, and one added line covers only a small part of the picture.
    EXPECT_GT(Difference(base, r.Render(sketch, "a red balloon", 8)), 1.0);
    EXPECT_GT(Difference(base, r.Render(sketch, "a castle at night", 7)), 5.0);
    EXPECT_GT(Difference(base, r.Render(otherSketch, "a red balloon", 7)), 0.5);
}

TEST(SketchRenderer, EnclosedRegionTakesTheStrokeColour) {
    SketchRenderer r;
    Image out = r.Render(RedCircleSketch(), "a balloon", 3);
    Mean inside = MeanOf(out, 226, 226, 286, 286);
    EXPECT_GT(inside.r, inside.g + 40) << "the inside of a red outline is filled reddish";
    EXPECT_GT(inside.r, inside.b + 40);
}

TEST(SketchRenderer, OpenStrokeFillsNothing) {
    // The same circle with a wide gap does not enclose: its inside stays backdrop.
    SketchRenderer r;
    Image open(512, 512);
    // The arc runs from 0.6 to 6.0 radians and leaves about 0.88 open, which is roughly 106 pixels
    // at radius 120.
    SketchPen(open).Arc({256, 256}, 120, 0.6f, 6.0f, 8, {220, 30, 30});
    Image closed = RedCircleSketch();
    Mean openInside = MeanOf(r.Render(open, "a balloon", 3), 226, 226, 286, 286);
    Mean closedInside = MeanOf(r.Render(closed, "a balloon", 3), 226, 226, 286, 286);
    // Red minus green is compared between the two pictures, not against a fixed value, because the
    // backdrop may have a tint of its own.
    EXPECT_GT(closedInside.r - closedInside.g, openInside.r - openInside.g + 30);
}

TEST(SketchRenderer, SmallGapsStillEnclose) {
    SketchRenderer r;
    Image gap(512, 512);
    SketchPen(gap).Arc({256, 256}, 120, 0.01f, 6.27f, 8, {220, 30, 30});  // ~2 px opening
    Mean inside = MeanOf(r.Render(gap, "a balloon", 3), 226, 226, 286, 286);
    EXPECT_GT(inside.r, inside.g + 40);
}

TEST(SketchRenderer, NeutralPenRegionsTakeThePaletteInstead) {
    SketchRenderer r;
    Image sketch(512, 512);
    SketchPen(sketch).Circle({256, 256}, 120, 8, {30, 30, 30});
    Mean inside = MeanOf(r.Render(sketch, "a flower garden", 3), 226, 226, 286, 286);
    // The spread is the largest channel mean minus the smallest: 0 for grey, 60 for means of 150,
    // 120 and 90.
    double spread =
        std::max({inside.r, inside.g, inside.b}) - std::min({inside.r, inside.g, inside.b});
    EXPECT_GT(spread, 25) << "a black outline gets a colourful fill, not grey";
}

TEST(SketchRenderer, StrokesAreInkedDarkerThanTheirFill) {
    SketchRenderer r;
    Image out = r.Render(RedCircleSketch(), "a balloon", 3);
    // The outline's centre is at x = 256 + 120 = 376, and this 4 x 4 window stays within the
    // stroke.
    Mean stroke = MeanOf(out, 376 - 2, 254, 376 + 2, 258);  // on the outline at the right
    Mean fill = MeanOf(out, 246, 246, 266, 266);
    EXPECT_LT(stroke.Luma(), fill.Luma() - 20);
}

struct MoodCase {
    const char* prompt;
    bool darkSky;
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const MoodCase& c, std::ostream* os) {
    *os << c.prompt;
}

// The empty fixture ties the suite's name to its parameter type, which TEST_P and the
// instantiation below both need.
class PromptMoodPicture : public testing::TestWithParam<MoodCase> {};

TEST_P(PromptMoodPicture, SkyBrightnessFollowsTheWords) {
    SketchRenderer r;
    Image blank(512, 512);
    // With a blank sketch and a fixed seed only the words differ between cases. The top 120 rows
    // count as sky, and a brightness from 90 to 140 satisfies neither branch.
    Mean sky = MeanOf(r.Render(blank, GetParam().prompt, 11), 0, 0, 512, 120);
    if (GetParam().darkSky) {
        EXPECT_LT(sky.Luma(), 90) << GetParam().prompt;
    } else {
        EXPECT_GT(sky.Luma(), 140) << GetParam().prompt;
    }
}

INSTANTIATE_TEST_SUITE_P(Words, PromptMoodPicture,
                         testing::Values(MoodCase{"a quiet night in the village", true},
                                         MoodCase{"a rocket in outer space", true},
                                         MoodCase{"a sunny meadow with flowers", false},
                                         MoodCase{"a snowman in winter", false},
                                         MoodCase{"", false}),
                         [](const testing::TestParamInfo<MoodCase>& info) {
                             // gtest wants parameter names that are unique, not empty and made of
                             // letters, digits and underscores, so "a snowman in winter" becomes
                             // a_snowman_in_winter. The cast is needed because isalnum is
                             // undefined for negative char values.
                             std::string name;
                             for (const char* c = info.param.prompt; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name.empty() ? std::string("empty") : name;
                         });

TEST(SketchRenderer, GrowingSketchGrowsThePicture) {
    // Each added stroke changes more of the picture than the previous state shows.
    SketchRenderer r;
    Image sketch(512, 512);
    Image blank = r.Render(sketch, "a house", 5);
    SketchPen pen(sketch);
    // This is only the top edge, which encloses nothing. The three lines that follow complete a
    // rectangle of 240 by 180 on the same sketch.
    pen.Line({136, 260}, {376, 260}, 8, {40, 40, 40});
    Image one = r.Render(sketch, "a house", 5);
    pen.Line({376, 260}, {376, 440}, 8, {40, 40, 40});
    pen.Line({376, 440}, {136, 440}, 8, {40, 40, 40});
    pen.Line({136, 440}, {136, 260}, 8, {40, 40, 40});
    Image closed = r.Render(sketch, "a house", 5);
    double d1 = Difference(blank, one), d2 = Difference(blank, closed);
    EXPECT_GT(d1, 0.2);
    EXPECT_GT(d2, d1 * 3) << "closing the shape fills it";
}

TEST(SketchRenderer, AnySketchSizeGivesTheOutputSize) {
    SketchRenderer r;
    // The first pair is spelled out so that the element type can be deduced; the plain braces
    // after it follow that type.
    for (auto [w, h] : {std::pair{1, 1}, {37, 900}, {2048, 2048}, {512, 256}}) {
        Image out = r.Render(Image(w, h, {250, 240, 230}), "a tree", 1);
        EXPECT_EQ(out.width, 512);
        EXPECT_EQ(out.height, 512);
    }
    // The constructor's argument is the output's side length, so a 512 pixel sketch comes out at
    // 128.
    SketchRenderer small(128);
    EXPECT_EQ(small.Render(RedCircleSketch(), "x", 1).width, 128);
}

TEST(SketchRenderer, GenerateRefusesAnEmptySketch) {
    SketchRenderer r;
    Image empty;
    Generated g = r.Generate({empty, {}}, "a tree", 1);
    // A refusal comes back as an unset image with a text, not as an exception.
    EXPECT_FALSE(g.image);
    EXPECT_FALSE(g.error.empty());
}

TEST(LevelSketch, EveryMotifDrawsSomething) {
    for (const auto& motif : SketchMotifs()) {
        Image img = DrawLevelSketch(motif, {200, 20, 20}, {255, 255, 255});
        size_t inked = 0;
        // Pixels are three bytes, and i + 1 is the green one. Green separates the two colours
        // best: 20 in one, 255 in the other.
        for (size_t i = 0; i < img.rgb.size(); i += 3) inked += img.rgb[i + 1] < 200;
        EXPECT_GT(inked, 2000u) << motif;
    }
}

}  // namespace
}  // namespace sbserver
