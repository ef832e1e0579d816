/*
 * Feeds frame positions to a StrokePath and checks the dabs it asks for, using a surface that
 * records calls instead of painting. A stroke runs from Begin through one Extend per frame to End,
 * and each of these calls wraps its dabs in one atomic change. The checks cover even spacing,
 * rounded corners, repeated positions and calls made outside a stroke.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/paint/StrokePath.h"

using namespace eng;

namespace {

// Records what the rasteriser asks of the surface.
class RecordingSurface : public PaintSurface {
public:
    void BeginAtomic() override {
        // Expectations inside the surface fail whichever test is running, so every test here also
        // checks the nesting.
        EXPECT_FALSE(open) << "atomic changes do not nest";
        open = true;
        ++changes;
    }
    void Dab(Vector2 centre, float radius) override {
        EXPECT_TRUE(open) << "dabs belong inside an atomic change";
        dabs.push_back(centre);
        radii.push_back(radius);
    }
    std::vector<IntRect> EndAtomic() override {
        // There are no pixels, so there are no dirty rectangles to report.
        open = false;
        return {};
    }
    // Parallel to radii: entry i of both comes from the same Dab call.
    std::vector<Vector2> dabs;
    std::vector<float> radii;
    int changes = 0;
    bool open = false;
};

float Dist(Vector2 a, Vector2 b) {
    return (a - b).Length();
}

TEST(StrokePath, BeginStampsOneDabAtThePoint) {
    RecordingSurface s;
    StrokePath path(s, 6);
    path.Begin({10, 20});
    ASSERT_EQ(s.dabs.size(), 1u);
    EXPECT_EQ(s.dabs[0], (Vector2{10, 20}));
    EXPECT_EQ(s.radii[0], 6.0f);
    path.End();
    EXPECT_EQ(s.dabs.size(), 1u) << "a tap is one dot";
}

TEST(StrokePath, DabsAreEvenlySpacedWhateverTheFrameMoves) {
    struct Case {
        const char* name;
        std::vector<Vector2> frames;
    };
    // Radius 5 gives a spacing of 1. The slow frames move 0.8 to 1.6, so distance left over from
    // one frame must carry into the next; the fast ones need many dabs per frame.
    const std::vector<Case> cases = {
        {"slow", {{0, 0}, {1.3f, 0}, {2.1f, 0}, {3.7f, 0}, {5, 0}, {6.2f, 0}}},
        {"fast", {{0, 0}, {150, 0}, {300, 0}}},
        {"mixed", {{0, 0}, {0.7f, 0}, {90, 0}, {91, 0}, {250, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface s;
        StrokePath path(s, 5);
        path.Begin(c.frames[0]);
        for (size_t i = 1; i < c.frames.size(); ++i) path.Extend(c.frames[i]);
        path.End();
        ASSERT_GE(s.dabs.size(), 3u);
        // The frames lie on a straight line, so the distance between dabs equals the distance
        // along the path; on a curve it would be shorter.
        for (size_t i = 1; i < s.dabs.size(); ++i)
            EXPECT_NEAR(Dist(s.dabs[i], s.dabs[i - 1]), path.spacing(), 1e-3f) << "dab " << i;
        EXPECT_LE(Dist(s.dabs.back(), c.frames.back()), path.spacing())
            << "the stroke reaches the lift point";
    }
}

TEST(StrokePath, SpacingScalesWithRadiusButNotBelowHalfAPixel) {
    // A fifth of the radius: 10 gives 2, while 1 would give 0.2 and is raised to 0.5.
    EXPECT_FLOAT_EQ(StrokePath::SpacingFor(10), 2.0f);
    EXPECT_FLOAT_EQ(StrokePath::SpacingFor(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(StrokePath::SpacingFor(1), 0.5f);
}

TEST(StrokePath, CornersBetweenFramesAreRounded) {
    RecordingSurface s;
    StrokePath path(s, 2);
    path.Begin({0, 0});
    path.Extend({100, 0});
    path.Extend({100, 100});
    path.End();
    // A polyline would put dabs on the corner; the smoothed path cuts inside it.
    float nearest = 1e9f;
    for (Vector2 d : s.dabs) nearest = std::min(nearest, Dist(d, {100, 0}));
    EXPECT_GT(nearest, 10.0f);
    // And it stays between the frame positions: never beyond the corner's square.
    for (Vector2 d : s.dabs) {
        // The small margin allows for float rounding.
        EXPECT_GE(d.x, -1e-3f);
        EXPECT_LE(d.x, 100.001f);
        EXPECT_GE(d.y, -1e-3f);
        EXPECT_LE(d.y, 100.001f);
    }
}

TEST(StrokePath, RepeatedPositionsAddNothing) {
    RecordingSurface s;
    StrokePath path(s, 4);
    path.Begin({50, 50});
    const size_t afterBegin = s.dabs.size();
    for (int i = 0; i < 10; ++i) path.Extend({50, 50});
    EXPECT_EQ(s.dabs.size(), afterBegin);
}

TEST(StrokePath, EachCallIsOneAtomicChangeAndNothingAfterEnd) {
    RecordingSurface s;
    StrokePath path(s, 4);
    // Without a stroke, Extend must return before it opens an atomic change.
    EXPECT_TRUE(path.Extend({1, 1}).empty());
    EXPECT_EQ(s.changes, 0) << "no stroke before Begin";
    path.Begin({0, 0});
    path.Extend({30, 0});
    path.End();
    EXPECT_EQ(s.changes, 3);
    const size_t dabs = s.dabs.size();
    // After End the path ignores further calls until a new Begin.
    path.Extend({60, 0});
    path.End();
    EXPECT_EQ(s.dabs.size(), dabs);
}

}  // namespace
