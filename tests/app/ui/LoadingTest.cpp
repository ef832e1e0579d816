/*
 * Covers two loading displays found under one UIGroup. The popup counts requests: Show adds one,
 * CheckHide takes one off, and it disappears when the count reaches zero. The screen's SetFill
 * shows it and moves the bar from its present amount to a target in half a second, then calls
 * back.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/UIGroup.h"
#include "engine/ui/Image.h"

using namespace Qor;

namespace {

class LoadingTest : public uitest::UiTest {
protected:
    void BuildLoading() {
        Build([&](eng::GameObject& canvas) {
            auto& ui = eng::AddUIObject(canvas, "ui").gameObject();
            group = &ui.AddComponent<UIGroup>();
            popup = &AddScreen<PopupLoading>(ui, "popupLoading");
            // With the animation off, a hide takes effect inside the call, which lets the tests
            // check activeSelf() without running frames.
            popup->isHaveAnim = false;
            icon = &eng::AddUIObject(popup->gameObject(), "icon");
            popup->loadingIcon = icon;
            screen = &AddScreen<ScreenLoading>(ui, "screenLoading");
            bar = &eng::AddUIObject(screen->gameObject(), "bar")
                       .gameObject()
                       .AddComponent<eng::Image>();
            bar->SetFillMethod(eng::FillMethod::Horizontal);
            bar->SetFillAmount(0);
            screen->progress = bar;
        });
        app.Step();
    }
    UIGroup* group = nullptr;
    PopupLoading* popup = nullptr;
    eng::RectTransform* icon = nullptr;
    ScreenLoading* screen = nullptr;
    eng::Image* bar = nullptr;
};

TEST_F(LoadingTest, ThePopupStaysUntilTheLastRequestFinishes) {
    BuildLoading();
    EXPECT_EQ(group->PopupLoading(), popup);
    popup->Show();
    popup->Show();
    EXPECT_EQ(popup->countShow(), 2);
    popup->CheckHide();
    EXPECT_TRUE(popup->IsShow());
    EXPECT_EQ(popup->countShow(), 1);
    popup->CheckHide();
    EXPECT_FALSE(popup->IsShow());
    EXPECT_FALSE(popup->gameObject().activeSelf());
    EXPECT_EQ(popup->countShow(), 0);
}

TEST_F(LoadingTest, ExtraCheckHidesLeaveItHiddenAtZero) {
    BuildLoading();
    int hides = 0;
    popup->onHide.AddListener([&] { ++hides; });
    popup->CheckHide();
    popup->CheckHide();
    // The count stops at 0. Had it gone down to -2, the next Show would make it -1 and the
    // requests would no longer match the hides.
    EXPECT_EQ(popup->countShow(), 0);
    EXPECT_EQ(hides, 0);
    popup->Show();
    EXPECT_EQ(popup->countShow(), 1);
    popup->CheckHide();
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(popup->IsShow());
}

TEST_F(LoadingTest, TheIconTurnsThirtyDegreesClockwiseEveryTenthOfASecond) {
    BuildLoading();
    popup->Show();
    app.Step();  // the popup starts
    // The angle is read after the step that starts the spin. A tenth of a second is 6 frames, so
    // 30 frames make five turns and 6 more make the sixth.
    const float start = icon->localEulerAngles().z;
    app.RunFrames(30);  // 0.5 s
    EXPECT_NEAR(icon->localEulerAngles().z, start - 5 * PopupLoading::SPIN_STEP_DEGREES, 0.01f);
    popup->CheckHide();  // it keeps turning (for ever), hidden or not
    app.RunFrames(6);
    EXPECT_NEAR(icon->localEulerAngles().z, start - 6 * PopupLoading::SPIN_STEP_DEGREES, 0.01f);
}

TEST_F(LoadingTest, SetFillShowsTheScreenAndFillsLinearlyThenCallsBack) {
    BuildLoading();
    int called = 0;
    screen->SetFill(0.5f, [&] { ++called; });
    EXPECT_TRUE(screen->IsShow());
    app.RunFrames(15);
    EXPECT_NEAR(bar->fillAmount(), 0.25f, 0.01f);
    app.RunFrames(15);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.5f);
    EXPECT_EQ(called, 1);

    // From where it is, replacing a fill still running (whose callback never comes).
    int first = 0, second = 0;
    screen->SetFill(1, [&] { ++first; });
    app.RunFrames(15);
    screen->SetFill(0.9f, [&] { ++second; });
    // Halfway from 0.5 to 1 the bar is near 0.75. Reading it right after the second SetFill shows
    // that the new fill goes on from there and does not jump back to 0.
    const float from = bar->fillAmount();
    app.RunFrames(30);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.9f);
    EXPECT_GT(from, 0.7f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(called, 1);
}

}  // namespace
