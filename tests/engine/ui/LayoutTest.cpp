/*
 * Builds small trees of rects, runs layout on them and compares the resulting positions and sizes.
 * The tests run no frames, so each one asks for the layout itself, through ForceRebuild,
 * RebuildLayout, Apply or UpdateRect, once the children and settings are in place. Screen
 * positions are measured from the top left with y growing downwards. Most comparisons allow a
 * small tolerance for float rounding.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Text.h"

namespace {

using uitest::Place;
using uitest::UiFixture;

TEST_F(UiFixture, VerticalGroupStacksChildrenWithPaddingAndSpacing) {
    auto& col = Place(root(), "Col", 100, 100, 600, 1000);
    auto& g = col.gameObject().AddComponent<eng::VerticalLayoutGroup>();
    // In the order left, right, top, bottom.
    g.SetPadding({10, 20, 30, 0});
    g.SetSpacing(15);
    // The group sets the children's width but not their height, so each child keeps the height it
    // was given.
    g.SetControlChildSize(true, false);
    g.SetChildForceExpand(true, false);
    std::vector<eng::RectTransform*> kids;
    for (float h : {100.0f, 50.0f, 80.0f}) {
        auto& k = eng::AddUIObject(col.gameObject(), "K");
        // The width of 20 is only a placeholder: the group stretches it to 570.
        k.SetSize({20, h});
        kids.push_back(&k);
    }
    eng::LayoutRebuilder::ForceRebuild(col);
    // Worked through: 100 + 30 = 130, then 130 + 100 + 15 = 245, then 245 + 50 + 15 = 310.
    float expectY[] = {130, 245, 310};  // 100 + top 30, then + height + spacing
    for (int i = 0; i < 3; ++i) {
        eng::Rect r = kids[i]->ScreenRect();
        EXPECT_NEAR(r.x, 110, 1e-3) << i;
        EXPECT_NEAR(r.y, expectY[i], 1e-3) << i;
        EXPECT_NEAR(r.width, 570, 1e-3) << i;  // 600 - left 10 - right 20, forced to expand
    }
    // The children's own space plus padding: 570 + 30 = 600 wide, and 230 of heights, two gaps of
    // 15 and 30 on top make 290. There is one gap fewer than there are children.
    EXPECT_EQ(g.PreferredSize(), (eng::Vector2{570 + 30, 100 + 50 + 80 + 2 * 15 + 30}));
}

TEST_F(UiFixture, InactiveAndIgnoringChildrenTakeNoPlace) {
    auto& row = Place(root(), "Row", 0, 0, 1000, 100);
    auto& g = row.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    g.SetSpacing(10);
    auto& a = eng::AddUIObject(row.gameObject(), "A");
    a.SetSize({100, 50});
    auto& hidden = eng::AddUIObject(row.gameObject(), "Hidden");
    hidden.SetSize({300, 50});
    // Two ways to leave the row: this child is inactive, while the next stays active and opts out
    // through its LayoutElement.
    hidden.gameObject().SetActive(false);
    auto& free = eng::AddUIObject(row.gameObject(), "Free");
    free.SetSize({300, 50});
    free.gameObject().AddComponent<eng::LayoutElement>().SetIgnoreLayout(true);
    auto& b = eng::AddUIObject(row.gameObject(), "B");
    b.SetSize({100, 50});
    eng::LayoutRebuilder::ForceRebuild(row);
    // A's 100 plus one gap of 10. A skipped child must not leave a gap behind either, or B would
    // start at 120 or beyond. The preferred width follows the same count: 100 + 10 + 100 = 210.
    EXPECT_NEAR(b.ScreenRect().x, 110, 1e-3);
    EXPECT_NEAR(g.PreferredSize().x, 210, 1e-3);
}

struct AlignCase {
    eng::ChildAlignment align;
    float x, y;  // screen top-left of the single 100 x 50 child in a 500 x 300 box at the origin
};
void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << "alignment " << static_cast<int>(c.align);
}

class GroupAlignment : public UiFixture, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(GroupAlignment, PlacesTheRunInsideTheFreeRoom) {
    auto& box = Place(root(), "Box", 0, 0, 500, 300);
    auto& g = box.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    // Alignment shares out the room the child leaves free, here 500 - 100 = 400 across and 300 -
    // 50 = 250 down.
    g.SetChildAlignment(GetParam().align);
    auto& c = eng::AddUIObject(box.gameObject(), "C");
    c.SetSize({100, 50});
    eng::LayoutRebuilder::ForceRebuild(box);
    EXPECT_NEAR(c.ScreenRect().x, GetParam().x, 1e-3);
    EXPECT_NEAR(c.ScreenRect().y, GetParam().y, 1e-3);
}

// The start of an axis takes none of the free room, the centre half and the end all of it:
// MiddleCenter gives 200 and 125, LowerRight 400 and 250.
INSTANTIATE_TEST_SUITE_P(Cases, GroupAlignment,
                         ::testing::Values(AlignCase{eng::ChildAlignment::UpperLeft, 0, 0},
                                           AlignCase{eng::ChildAlignment::MiddleCenter, 200, 125},
                                           AlignCase{eng::ChildAlignment::LowerRight, 400, 250},
                                           AlignCase{eng::ChildAlignment::UpperCenter, 200, 0}));

TEST_F(UiFixture, FittedButtonsInAFittedRowAddUpToTheirTitles) {
    // What a category bar relies on: each button as wide as its title plus padding, the bar as
    // wide as the buttons plus spacing and its own margins.
    auto& bar = Place(root(), "Bar", 0, 0, 10, 100);
    auto& g = bar.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    g.SetSpacing(12);
    g.SetPadding({30, 40, 0, 0});
    // The bar starts 10 wide and takes its width from the group's preferred size, so the result
    // depends on the buttons having been fitted.
    bar.gameObject().AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(
        eng::FitMode::Preferred);
    float sum = 0;
    for (const char* title : {"All", "Animals", "Food"}) {
        auto& b = eng::AddUIObject(bar.gameObject(), title);
        // A width of 1 is far from any title's width, so a button whose fitter did not run would
        // spoil the sum.
        b.SetSize({1, 80});
        auto& t = b.gameObject().AddComponent<eng::Text>();
        t.SetText(title);
        t.SetFontSize(40);
        t.SetOverflow(eng::TextOverflow::Overflow);
        b.gameObject().AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(
            eng::FitMode::Preferred);
        // Measured from the text itself and not from the button, which has not been laid out yet.
        sum += t.PreferredSize().x;
    }
    // Fits the buttons and the bar around them in one call. The bar's width is only right if it is
    // worked out from the fitted widths.
    canvas->RebuildLayout();
    EXPECT_GT(sum, 0);
    // Three titles have two gaps between them, so the bar is the sum plus 24 of spacing and 70 of
    // padding.
    EXPECT_NEAR(bar.size().x, sum + 2 * 12 + 30 + 40, 1e-2);
}

TEST_F(UiFixture, FitterGrowsATextToItsWrappedHeight) {
    auto& box = Place(root(), "Box", 0, 0, 300, 10);
    auto& t = box.gameObject().AddComponent<eng::Text>();
    t.SetFontSize(20);
    t.SetText("one two three four five six seven eight nine ten");
    auto& fit = box.gameObject().AddComponent<eng::ContentSizeFitter>();
    // Only the vertical fit is set, so the width stays at 300 and is what the text wraps against.
    fit.SetVerticalFit(eng::FitMode::Preferred);
    fit.Apply();
    // Dividing by the height of one line turns the box height into a line count, so the test does
    // not depend on the font's exact measures. The count must be whole, and at least 2 to show
    // that the text did wrap.
    float lines = box.size().y / eng::TextMetrics::Active().LineHeight(20);
    EXPECT_GE(lines, 2.0f - 1e-3);
    EXPECT_NEAR(lines, std::round(lines), 1e-3);
    EXPECT_NEAR(box.size().x, 300, 1e-3);
}

struct AspectCase {
    eng::AspectMode mode;
    // Width divided by height.
    float ratio;
    eng::Vector2 start, expected;  // parent is 400 x 200
};
void PrintTo(const AspectCase& c, std::ostream* os) {
    *os << "mode " << static_cast<int>(c.mode) << " ratio " << c.ratio;
}

class AspectFitting : public UiFixture, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(AspectFitting, KeepsTheRatio) {
    auto& parent = Place(root(), "P", 0, 0, 400, 200);
    auto& c = eng::AddUIObject(parent.gameObject(), "C");
    c.SetSize(GetParam().start);
    auto& f = c.gameObject().AddComponent<eng::AspectRatioFitter>();
    f.SetAspectMode(GetParam().mode);
    f.SetAspectRatio(GetParam().ratio);
    // Called after both mode and ratio are set, so the size checked below comes from the two
    // together.
    f.UpdateRect();
    EXPECT_NEAR(c.size().x, GetParam().expected.x, 1e-3);
    EXPECT_NEAR(c.size().y, GetParam().expected.y, 1e-3);
}

// The controlling side stays and the other follows: 300 / 2 = 150 high, or 300 * 0.5 = 150 wide.
// In the 400 x 200 parent a square that fits inside is limited by the height, 200, and one that
// covers it by the width, 400. Mode None ignores the ratio and leaves the start size alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AspectFitting,
    ::testing::Values(AspectCase{eng::AspectMode::WidthControlsHeight, 2, {300, 10}, {300, 150}},
                      AspectCase{eng::AspectMode::HeightControlsWidth, 0.5f, {10, 300}, {150, 300}},
                      AspectCase{eng::AspectMode::FitInParent, 1, {10, 10}, {200, 200}},
                      AspectCase{eng::AspectMode::EnvelopeParent, 1, {10, 10}, {400, 400}},
                      AspectCase{eng::AspectMode::None, 3, {10, 20}, {10, 20}}));

}  // namespace
