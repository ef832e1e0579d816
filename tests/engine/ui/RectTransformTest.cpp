/*
 * Checks how a RectTransform turns anchors, pivot, size delta and anchored position into a screen
 * rectangle, and how points, positions and sizes convert back again. A table of cases drives one
 * parameterised test, and the other tests build small parent and child pairs under the fixture's
 * canvas. Two vertical directions meet here: anchored and local y grow upwards, while screen y
 * grows downwards from the top-left corner, so signs flip between what is set and what is
 * expected.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/RectTransform.h"

namespace {

using uitest::UiFixture;

struct RectCase {
    const char* name;
    eng::Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    eng::Rect expectedScreen;  // in a 1080 x 1920 canvas, top-left origin
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of a dump of the struct's bytes.
void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.name;
}

class RectPlacement : public UiFixture, public ::testing::WithParamInterface<RectCase> {};

TEST_P(RectPlacement, LandsWhereAnchorsPivotAndOffsetsSay) {
    const RectCase& c = GetParam();
    auto& rt = eng::AddUIObject(root(), "E");
    rt.SetAnchors(c.anchorMin, c.anchorMax);
    rt.SetPivot(c.pivot);
    rt.SetSizeDelta(c.sizeDelta);
    rt.SetAnchoredPosition(c.anchored);
    eng::Rect r = rt.ScreenRect();
    EXPECT_NEAR(r.x, c.expectedScreen.x, 1e-3) << c.name;
    EXPECT_NEAR(r.y, c.expectedScreen.y, 1e-3) << c.name;
    EXPECT_NEAR(r.width, c.expectedScreen.width, 1e-3) << c.name;
    EXPECT_NEAR(r.height, c.expectedScreen.height, 1e-3) << c.name;
}

// Two cases traced. "bottom-right": the anchor is screen point (1080, 1920), the offset moves 10
// left and 10 up to (1070, 1910), and the pivot puts the element's bottom-right corner there, so
// its top-left is (970, 1810). "stretched with insets": the anchors span 1080 x 1920, the negative
// size delta leaves 1040 x 1820, and the centred pivot splits the rest into 20 at each side and 50
// above and below.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectPlacement,
    ::testing::Values(
        RectCase{"centred",
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {200, 100},
                 {0, 0},
                 {440, 910, 200, 100}},
        RectCase{"top-left pivot", {0, 1}, {0, 1}, {0, 1}, {300, 50}, {20, -30}, {20, 30, 300, 50}},
        RectCase{
            "bottom-right", {1, 0}, {1, 0}, {1, 0}, {100, 100}, {-10, 10}, {970, 1810, 100, 100}},
        RectCase{"stretched with insets",
                 {0, 0},
                 {1, 1},
                 {0.5f, 0.5f},
                 {-40, -100},
                 {0, 0},
                 {20, 50, 1040, 1820}},
        RectCase{"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 200}, {0, 0}, {0, 0, 1080, 200}}),
    [](const auto& info) {
        // Parameterised test names may hold only letters, digits and underscores, so "top-left
        // pivot" becomes "top_left_pivot". Names must stay distinct after this replacement.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(UiFixture, ScreenAndLocalPointsMapBothWaysThroughScaleAndRotation) {
    auto& parent = uitest::Place(root(), "P", 100, 200, 400, 400);
    parent.SetLocalScale({2, 2, 1});
    auto& child = eng::AddUIObject(parent.gameObject(), "C");
    child.SetSize({100, 50});
    child.SetRotation(90);
    child.SetAnchoredPosition({10, 20});

    // A round trip alone would also pass if both directions were wrong in the same way, so the
    // fixed screen positions further down pin the forward direction.
    for (eng::Vector2 local : {eng::Vector2{0, 0}, eng::Vector2{50, 25}, eng::Vector2{-30, 10}}) {
        eng::Vector2 screen = child.LocalToScreen(local);
        eng::Vector2 back;
        ASSERT_TRUE(child.ScreenToLocal(screen, &back));
        EXPECT_NEAR(back.x, local.x, 1e-3);
        EXPECT_NEAR(back.y, local.y, 1e-3);
    }
    // Rotated 90 degrees counter-clockwise and scaled 2: local +x points up on screen, 2 units per
    // unit.
    eng::Vector2 o = child.LocalToScreen({0, 0}), x = child.LocalToScreen({10, 0});
    EXPECT_NEAR(x.x - o.x, 0, 1e-3);
    EXPECT_NEAR(x.y - o.y, -20, 1e-3);
    // Parent: top-left pivot at (100, 200) on screen, scaled 2; the child's anchor is the parent's
    // centre (200, -200 in parent space) plus (10, 20): (210, -180) -> screen (100 + 420, 200 +
    // 360).
    EXPECT_NEAR(o.x, 520, 1e-3);
    EXPECT_NEAR(o.y, 560, 1e-3);
}

TEST_F(UiFixture, CollapsedElementHasNoLocalPoint) {
    auto& rt = uitest::Place(root(), "Zero", 0, 0, 100, 100);
    // Zero scale sends all local points to one screen point, so there is no inverse to compute.
    rt.SetLocalScale({0, 0, 1});
    eng::Vector2 local{7, 7};
    EXPECT_FALSE(rt.ScreenToLocal({10, 10}, &local));
    EXPECT_FALSE(rt.ContainsScreenPoint({0, 0}));
}

TEST_F(UiFixture, LocalAndWorldPositionSettersMoveTheAnchoredPosition) {
    auto& parent = uitest::Place(root(), "P", 0, 0, 500, 500);
    auto& child = eng::AddUIObject(parent.gameObject(), "C");
    child.SetAnchoredPosition({5, 5});
    // In parent space the anchor is (250, -250), so reaching local (0, 0) takes an anchored
    // position of (-250, 250).
    child.SetLocalPosition({0, 0, 3});
    // Parent pivot is its top-left corner; child anchors at the parent's centre.
    EXPECT_EQ(child.anchoredPosition(), (eng::Vector2{-250, 250}));
    EXPECT_EQ(child.anchoredPosition3D().z, 3);
    child.SetPosition({540, 960, 0});
    EXPECT_NEAR(child.position().x, 540, 1e-3);
    EXPECT_NEAR(child.position().y, 960, 1e-3);
}

TEST_F(UiFixture, SetSizeKeepsStretchedAnchorsAndGivesTheSizeAsked) {
    auto& parent = uitest::Place(root(), "P", 0, 0, 600, 300);
    auto& child = eng::AddUIObject(parent.gameObject(), "C");
    // The insets run left, bottom, right, top: 600 - 10 - 30 = 560 wide, 300 - 20 - 40 = 240 tall,
    // with the corner at (10, 40).
    child.StretchToParent(10, 20, 30, 40);
    EXPECT_EQ(child.size(), (eng::Vector2{560, 240}));
    eng::Rect r = child.ScreenRect();
    EXPECT_NEAR(r.x, 10, 1e-3);
    EXPECT_NEAR(r.y, 40, 1e-3);
    // With anchors still spanning the parent's 300, a height of 100 has to come from the size
    // delta.
    child.SetSizeWithCurrentAnchors(eng::Axis::Vertical, 100);
    EXPECT_EQ(child.size(), (eng::Vector2{560, 100}));
    EXPECT_EQ(child.anchorMax(), (eng::Vector2{1, 1}));
}

}  // namespace
