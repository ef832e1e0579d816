/*
 * Builds the loading screen, loading popup, toast group and confetti with UIFactory under one
 * canvas, then checks that they can be found and that the screen and popup start hidden with their
 * parts connected. The screen and popup sit under the object that carries the UIGroup; the toasts
 * and confetti hang straight from the canvas and are looked up in the Pool. Later tests run the
 * pieces together on the manual clock and look at the popup's timing alone.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "app/ui/ConfettiGroup.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/Text.h"

using namespace Qor;

namespace {

class UIFactoryTest : public uitest::UiTest {
protected:
    void BuildAll() {
        Build([&](eng::GameObject& canvas) {
            auto& ui = eng::AddUIObject(canvas, "ui");
            ui.StretchToParent();
            // The group is added before the screen and popup exist, so it cannot pick them up at
            // this moment and must find them later.
            group = &ui.gameObject().AddComponent<UIGroup>();
            screen = &UIFactory::BuildScreenLoading(ui.gameObject());
            popup = &UIFactory::BuildPopupLoading(ui.gameObject());
            toasts = &UIFactory::BuildToastGroup(canvas);
            confetti = &UIFactory::BuildConfettiGroup(canvas, 3);
        });
        app.Step();
    }
    UIGroup* group = nullptr;
    ScreenLoading* screen = nullptr;
    PopupLoading* popup = nullptr;
    ToastGroup* toasts = nullptr;
    ConfettiGroup* confetti = nullptr;
};

TEST_F(UIFactoryTest, BuiltPiecesAreRegisteredHiddenAndWired) {
    BuildAll();
    EXPECT_EQ(group->ScreenLoading(), screen);
    EXPECT_EQ(group->PopupLoading(), popup);
    EXPECT_EQ(Pool::Find<ToastGroup>(), toasts);
    EXPECT_EQ(Pool::Find<ConfettiGroup>(), confetti);
    EXPECT_FALSE(screen->IsShow());
    EXPECT_FALSE(popup->IsShow());
    ASSERT_NE(popup->mainPanel.Get(), nullptr);
    ASSERT_NE(popup->blackPanel.Get(), nullptr);
    ASSERT_NE(popup->loadingIcon.Get(), nullptr);
    EXPECT_EQ(popup->loadingTxt->text(), "Loading...");
    ASSERT_NE(screen->progress.Get(), nullptr);
    EXPECT_EQ(screen->progress->fillMethod(), eng::FillMethod::Horizontal);
    ASSERT_NE(toasts->Notify(), nullptr);
    EXPECT_NE(toasts->Notify()->text(), nullptr);
}

TEST_F(UIFactoryTest, BuiltPiecesWorkEndToEnd) {
    BuildAll();
    bool filled = false;
    screen->SetFill(1, [&] { filled = true; });
    popup->Show();
    toasts->Notify()->SetContent("Lost Connection").Show();
    confetti->ShowConfetti();
    // 31 frames are just over half a second, enough for the fill to reach 1 and call back.
    app.RunFrames(31);
    EXPECT_TRUE(filled);
    EXPECT_FLOAT_EQ(screen->progress->fillAmount(), 1);
    EXPECT_FLOAT_EQ(eng::GetRect(*popup->mainPanel.Get())->localScale().x, 1);
    EXPECT_EQ(toasts->Notify()->text()->text(), "Lost Connection");
    EXPECT_TRUE(toasts->Notify()->IsShowing());
    popup->CheckHide();
    group->HideScreen(screen, true);  // fades out
    // These 45 frames, 0.75 s, must cover the screen's whole fade as well as what is left of the
    // toast's time: 31 + 45 = 76 frames, past its 72.
    app.RunFrames(45);                // 1.26 s after the toast came
    EXPECT_FALSE(popup->gameObject().activeSelf());
    EXPECT_FALSE(screen->gameObject().activeSelf());
    EXPECT_FALSE(toasts->Notify()->IsShowing());
    int played = 0;
    // Each running burst adds 1 to the sum, and 3 is the count given to BuildConfettiGroup, so a
    // burst that never started would show up here.
    for (auto* b : confetti->gameObject().GetComponentsInChildren<eng::ParticleBurst>())
        played += b->isPlaying();
    EXPECT_EQ(played, 3);
}

// No scale-up from nothing (it flashed a tiny white square before each loading) and no
// scale-down after the answer (it stayed 0.3 s over the picture).
TEST_F(UIFactoryTest, TheLoadingPopupAppearsAndGoesAtOnce) {
    BuildAll();
    popup->Show();
    auto* panel = eng::GetRect(*popup->mainPanel.Get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(popup->gameObject().activeSelf());
    // Checked before a frame has run, so an animated scale-up would be caught at its small
    // starting size; the Step below catches one that begins a frame late.
    EXPECT_EQ(panel->localScale().x, 1) << "full size from its first frame";
    app.Step();
    EXPECT_EQ(panel->localScale().x, 1);
    popup->CheckHide();
    // Again no frame runs in between, so CheckHide itself has to deactivate the popup.
    EXPECT_FALSE(popup->gameObject().activeSelf()) << "gone with the answer";
}

}  // namespace
