/*
 * Checks that text recordings parse into positions, load from fixture files and replay onto a
 * canvas. Parsing and loading return an optional, so a failure differs from an empty recording.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/paint/StrokeRecording.h"
#include "tests/engine/paint/PaintTestUtil.h"

using namespace eng;

namespace {

TEST(StrokeRecording, ParsesPositionsSkippingCommentsAndBlankLines) {
    // Covers space and tab separators, leading blanks, a carriage return and a last line without a
    // newline.
    auto frames = ParseStrokeRecording("# a stroke\n0.1 0.2\n\n  0.5\t0.25\r\n# end\n1 -0.5");
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[1], (Vector2{0.5f, 0.25f}));
    EXPECT_EQ((*frames)[2], (Vector2{1.0f, -0.5f}));
}

TEST(StrokeRecording, MalformedLinesFailTheWholeFile) {
    // In the last case the first line is good, yet its frame is not returned.
    for (const char* text : {"0.1\n", "0.1 0.2 0.3\n", "a b\n", "0.1 0.2\n0.3 x\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseStrokeRecording(text), std::nullopt);
    }
}

TEST(StrokeRecording, MissingFileIsNoRecording) {
    EXPECT_EQ(LoadStrokeRecording(painttest::FixturePath("no-such-stroke.txt")), std::nullopt);
}

TEST(StrokeRecording, FixturesLoad) {
    for (const char* name : {"s-curve.txt", "zigzag-full.txt"}) {
        SCOPED_TRACE(name);
        // Not painttest::LoadFixture, which turns a failed load into an empty list.
        auto frames = LoadStrokeRecording(painttest::FixturePath(name));
        ASSERT_TRUE(frames);
        EXPECT_GT(frames->size(), 10u);
    }
}

TEST(StrokeRecording, ReplayOfNothingDrawsNothing) {
    // A history of its own, so CanUndo cannot see steps from other tests.
    PaintCanvas canvas(std::make_shared<PaintHistory>());
    canvas.AddLayer({});
    EXPECT_FALSE(ReplayStroke(canvas, {}));
    EXPECT_FALSE(canvas.CanUndo());
}

}  // namespace
