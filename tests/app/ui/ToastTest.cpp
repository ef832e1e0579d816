/*
 * Drives toasts on a manual clock at 60 frames a second and checks what they show, where they
 * stand and when they go. Building the scene lets the event bus locate the group, which puts it in
 * the Pool and hides its toasts; a test then sets content, calls Show and runs frames. A showing
 * lasts 1.2 s, or 72 frames, so the timing checks count frames to just before and just after that
 * point.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

using namespace Qor;

namespace {

class OtherToast : public BaseToast {};

class ToastTest : public uitest::UiTest {
protected:
    void BuildToasts() {
        Build([&](eng::GameObject& canvas) {
            auto& groupRt = eng::AddUIObject(canvas, "toasts");
            groupRt.StretchToParent();
            group = &groupRt.gameObject().AddComponent<ToastGroup>();
            // The other toast comes first among the children, so Notify() has to choose by type,
            // not by position.
            auto& other = eng::AddUIObject(groupRt.gameObject(), "other");
            other.gameObject().AddComponent<OtherToast>();
            auto& toastRt = eng::AddUIObject(groupRt.gameObject(), "notify");
            // Starts off the origin, so a local x of 0 after Show proves that Show moved it.
            toastRt.SetAnchoredPosition({40, -500});
            toast = &toastRt.gameObject().AddComponent<ToastNotify>();
            label = &eng::AddUIObject(toastRt.gameObject(), "label")
                         .gameObject()
                         .AddComponent<eng::Text>();
        });
    }
    ToastGroup* group = nullptr;
    ToastNotify* toast = nullptr;
    eng::Text* label = nullptr;
};

TEST_F(ToastTest, LocatingRegistersTheGroupAndHidesEveryToast) {
    BuildToasts();
    EXPECT_EQ(Pool::Find<ToastGroup>(), group);
    EXPECT_EQ(group->ListToast().size(), 2u);
    for (auto& t : group->ListToast()) {
        EXPECT_FALSE(t->IsShowing());
        EXPECT_FALSE(t->gameObject().activeSelf());
    }
    EXPECT_EQ(group->Notify(), toast);  // found although inactive
}

TEST_F(ToastTest, ANotificationFadesInRisesGrowsAndHidesAfterItsTime) {
    BuildToasts();
    group->Notify()->SetContent("Saved to your gallery").Show();
    EXPECT_EQ(label->text(), "Saved to your gallery");
    EXPECT_TRUE(toast->IsShowing());
    auto* rt = eng::GetRect(toast->gameObject());
    auto* fade = toast->gameObject().GetComponent<eng::CanvasGroup>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(rt->localPosition().x, 0);  // from the origin
    const float startY = rt->position().y;

    app.RunFrames(30);  // 0.5 s: faded in and risen
    EXPECT_FLOAT_EQ(fade->alpha(), 1);
    EXPECT_NEAR(rt->position().y, rt->CanvasSize().y * 0.6f, 0.5f);
    EXPECT_GT(rt->position().y, startY);
    EXPECT_LT(rt->localScale().x, ToastNotify::GROW_SCALE);
    EXPECT_TRUE(toast->gameObject().activeSelf());

    // 30 + 41 = 71 frames is 1.18 s, still on show; two more make 73, or 1.22 s. The checks stay
    // one frame clear of 72, where rounding in the summed frame times could decide the result.
    app.RunFrames(41);
    EXPECT_TRUE(toast->IsShowing());
    app.RunFrames(2);  // 1.2 s
    EXPECT_FALSE(toast->IsShowing());
    EXPECT_FALSE(toast->gameObject().activeSelf());
}

TEST_F(ToastTest, ASecondToastWhileShowingOnlyReplacesTheText) {
    BuildToasts();
    toast->SetContent("first").Show();
    app.RunFrames(40);
    toast->SetContent("second").Show();
    EXPECT_EQ(label->text(), "second");
    // 40 + 35 = 75 frames is 1.25 s after the first Show but only 0.58 s after the second, so a
    // restarted timer would still have the toast on show.
    app.RunFrames(35);  // the first one's time ends the toast
    EXPECT_FALSE(toast->IsShowing());
}

TEST_F(ToastTest, EveryShowingStartsFromFullSizeAndTransparent) {
    BuildToasts();
    toast->Show();
    app.RunFrames(80);
    ASSERT_FALSE(toast->IsShowing());
    toast->Show();
    // No frame has run since the second Show, so scale and alpha must be reset by Show itself.
    auto* rt = eng::GetRect(toast->gameObject());
    EXPECT_FLOAT_EQ(rt->localScale().x, 1);
    EXPECT_FLOAT_EQ(toast->gameObject().GetComponent<eng::CanvasGroup>()->alpha(), 0);
    app.RunFrames(72);
    EXPECT_NEAR(rt->localScale().x, ToastNotify::GROW_SCALE, 1e-4);
}

TEST_F(ToastTest, AToastWithoutALayoutRectangleStillHides) {
    Build([&](eng::GameObject& canvas) {
        // A plain scene object: no rectangle to move, fade or grow.
        auto& bare = canvas.AddChild("bare");
        toast = &bare.AddComponent<ToastNotify>();
    });
    ASSERT_EQ(eng::GetRect(toast->gameObject()), nullptr);
    toast->Show();
    EXPECT_TRUE(toast->IsShowing());
    app.RunFrames(71);
    EXPECT_TRUE(toast->IsShowing());
    app.RunFrames(3);  // 1.2 s, as a toast with a rectangle
    EXPECT_FALSE(toast->IsShowing());
    EXPECT_FALSE(toast->gameObject().activeSelf());
    toast->Show();  // and it shows again
    EXPECT_TRUE(toast->IsShowing());
}

}  // namespace
