/*
 * Feeds pointer presses and releases to a canvas and counts clicks to find which button gets them.
 * Tests lay out buttons with MakeButton, queue input steps, and run them with Play, or with
 * app->Step when a state has to be seen halfway through a gesture. Counters are read only after
 * the queued frames have run. The cases cover stacking order, disabled buttons, canvas groups,
 * masks, dragging and listeners that change the list while it is raised.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollView.h"

namespace {

using uitest::Place;
using uitest::UiFixture;

class Buttons : public UiFixture {
protected:
    // Builds a rect, an image and a button on one object. The listener keeps the clicks pointer
    // itself, so the counter has to live as long as the button may be clicked.
    eng::Button& MakeButton(eng::GameObject& parent, const std::string& name, float x, float y,
                            float w, float h, int* clicks) {
        auto& rt = Place(parent, name, x, y, w, h);
        rt.gameObject().AddComponent<eng::Image>();
        auto& b = rt.gameObject().AddComponent<eng::Button>();
        b.onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
};

TEST_F(Buttons, PressAndReleaseOnTheSameButtonClicksOnce) {
    int clicks = 0;
    MakeButton(root(), "Ok", 100, 100, 200, 100, &clicks);
    input.Tap({150, 150});
    Play();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, ReleasingElsewhereIsNoClick) {
    int a = 0, b = 0;
    MakeButton(root(), "A", 100, 100, 200, 100, &a);
    MakeButton(root(), "B", 100, 300, 200, 100, &b);
    // The press falls inside A and the release inside B, which spans y 300 to 400. A click needs
    // both on the same button, so neither counts.
    input.Then([] { eng::Input::FeedPointerDown({150, 150}); });
    input.Then([] { eng::Input::FeedPointerUp({150, 350}); });
    Play();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(Buttons, PressAndReleaseInOneFrameStillClicks) {
    int clicks = 0;
    MakeButton(root(), "Ok", 0, 0, 100, 100, &clicks);
    // The comma puts both calls into one queued step, so no frame ever sees the pointer held down.
    // A button that only compared the state between frames would miss this tap.
    input.Then([] { eng::Input::FeedPointerDown({50, 50}), eng::Input::FeedPointerUp({50, 50}); });
    Play();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, TopMostButtonTakesTheTap) {
    int below = 0, above = 0;
    MakeButton(root(), "Below", 0, 0, 300, 300, &below);
    MakeButton(root(), "Above", 100, 100, 100, 100, &above);  // later sibling: drawn on top
    // The first point lies inside both buttons and goes to the later sibling alone. The second is
    // outside Above, so Below gets it.
    input.Tap({150, 150});
    input.Tap({20, 20});
    Play();
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 1);
}

TEST_F(Buttons, ANonInteractableButtonSwallowsThePressAndShowsItsDisabledLook) {
    int below = 0, above = 0;
    MakeButton(root(), "Below", 0, 0, 300, 300, &below);
    auto& b = MakeButton(root(), "Above", 0, 0, 300, 300, &above);
    // The disabled button stays a hit target: the press ends there and does not fall through to
    // Below, which covers the same area.
    b.SetInteractable(false);
    input.Tap({150, 150});
    Play();
    EXPECT_EQ(above, 0);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(b.targetGraphic()->stateTint(), b.colors().disabled);
    // Calling Click directly is refused too, and the return value tells the caller so.
    EXPECT_FALSE(b.Click());
}

TEST_F(Buttons, PressedLookWhileHeldAndNormalAfter) {
    int clicks = 0;
    auto& b = MakeButton(root(), "Ok", 0, 0, 100, 100, &clicks);
    input.Then([] { eng::Input::FeedPointerDown({50, 50}); });
    // A single Step leaves the pointer down, so the pressed state can be read before the release
    // is queued.
    app->Step();
    EXPECT_TRUE(b.isPressed());
    EXPECT_EQ(b.targetGraphic()->stateTint(), b.colors().pressed);
    input.Then([] { eng::Input::FeedPointerUp({50, 50}); });
    app->Step();
    EXPECT_EQ(b.targetGraphic()->stateTint(), b.colors().normal);
}

struct GroupCase {
    const char* name;
    // Two separate switches: blocks decides whether the panel's contents are hit at all, and
    // interactable whether a hit leads to a click.
    bool interactable, blocks;
    int expectAbove, expectBelow;
};
void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupedButtons : public Buttons, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupedButtons, CanvasGroupsDecideWhoGetsThePress) {
    int below = 0, above = 0;
    MakeButton(root(), "Below", 0, 0, 300, 300, &below);
    auto& panel = Place(root(), "Panel", 0, 0, 300, 300);
    auto& g = panel.gameObject().AddComponent<eng::CanvasGroup>();
    g.SetInteractable(GetParam().interactable);
    g.SetBlocksRaycasts(GetParam().blocks);
    // Placed under the panel, not the root, so the group's settings reach it through its parent.
    MakeButton(panel.gameObject(), "Above", 0, 0, 300, 300, &above);
    input.Tap({150, 150});
    Play();
    EXPECT_EQ(above, GetParam().expectAbove) << GetParam().name;
    EXPECT_EQ(below, GetParam().expectBelow) << GetParam().name;
}

// With blocking on, Below gets nothing, even when Above cannot be clicked. With blocking off, the
// tap passes through to Below, whatever interactable says.
INSTANTIATE_TEST_SUITE_P(Cases, GroupedButtons,
                         ::testing::Values(GroupCase{"open", true, true, 1, 0},
                                           GroupCase{"not interactable", false, true, 0, 0},
                                           GroupCase{"not blocking", true, false, 0, 1},
                                           GroupCase{"neither", false, false, 0, 1}));

TEST_F(Buttons, MasksAndInactiveObjectsHideButtonsFromThePointer) {
    int clipped = 0, hidden = 0;
    auto& viewport = Place(root(), "Viewport", 0, 0, 200, 200);
    viewport.gameObject().AddComponent<eng::RectMask>();
    // Spans y 250 to 350 while the mask ends at 200, so the tap at (100, 300) is inside the
    // button's own rect and only the mask rules it out.
    MakeButton(viewport.gameObject(), "Outside", 0, 250, 200, 100,
               &clipped);  // below the mask's bottom
    auto& off = MakeButton(root(), "Off", 500, 500, 100, 100, &hidden);
    off.gameObject().SetActive(false);
    input.Tap({100, 300});
    input.Tap({550, 550});
    Play();
    EXPECT_EQ(clipped, 0);
    EXPECT_EQ(hidden, 0);
    // The click counter alone cannot tell a missed button from one that swallowed the tap. The
    // null result shows nothing was hit.
    EXPECT_EQ(events->Raycast({550, 550}), nullptr);
}

TEST_F(Buttons, DraggingAButtonInsideAScrollViewScrollsInsteadOfClicking) {
    auto& area = Place(root(), "Area", 0, 0, 600, 600);
    auto& sv = eng::ScrollView::Create(area.gameObject(), "List", eng::ScrollAxis::Vertical);
    // Content of 2000 in a view 600 high leaves 1400 to scroll, so the 150 dragged here stays well
    // clear of the end.
    sv.content()->SetSizeWithCurrentAnchors(eng::Axis::Vertical, 2000);
    int clicks = 0;
    MakeButton(sv.content()->gameObject(), "Row", 0, 0, 600, 300, &clicks);
    // The pointer moves up by 150, and the row moves with it, from y 0..300 to -150..150. The
    // pointer's last position, y 100, is therefore still over the row, so it is the drag and not a
    // miss that prevents the click. The offset is read with one queued frame left, and Play runs
    // that one.
    input.Drag({300, 250}, {300, 100}, 5);
    while (input.pendingFrames() > 1) app->Step();
    EXPECT_NEAR(sv.scrollPosition(), 150, 1e-3);
    Play();
    EXPECT_EQ(clicks, 0);
}

TEST_F(Buttons, ClickListenersMayRemoveThemselvesWhileRaised) {
    int first = 0, second = 0;
    auto& b = MakeButton(root(), "Ok", 0, 0, 100, 100, &first);
    // Declared ahead of the lambda because the id is only known once AddListener returns, while
    // the listener needs it later, when it runs.
    int id = 0;
    id = b.onClick.AddListener([&] {
        ++second;
        b.onClick.RemoveListener(id);
    });
    // Both listeners run on the first Click and the second one then removes itself, so the next
    // Click reaches only the first: 2 and 1 in total.
    EXPECT_TRUE(b.Click());
    EXPECT_TRUE(b.Click());
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
}

}  // namespace
