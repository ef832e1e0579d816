/*
 * Checks how an object is shown or hidden through the effect components attached to it. DoShowHide
 * picks the component whose action matches, activates the object before a show or deactivates it
 * after a hide, and at the end calls back with the state reached. Effects run as tweens named
 * after the action and the object, which is how a running one can be found and stopped. Frames are
 * a sixtieth of a second, and the default effect lasts 0.3 s, or 18 frames.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "app/ui/EffectUI.h"
#include "engine/tween/Ease.h"
#include "engine/ui/CanvasGroup.h"

using namespace Qor;

namespace {

class EffectUITest : public uitest::UiTest {
protected:
    // A 600 x 300 panel in the middle of the canvas.
    eng::GameObject& Panel(bool active) {
        eng::GameObject* made = nullptr;
        // Build has to run its callback before it returns, because the pointer filled in here is
        // dereferenced straight afterwards.
        Build([&](eng::GameObject& canvas) {
            auto& rt = eng::AddUIObject(canvas, "panel");
            rt.SetSize({600, 300});
            rt.gameObject().SetActive(active);
            made = &rt.gameObject();
        });
        return *made;
    }
    static EffectUI& AddEffect(eng::GameObject& o, EffectUI::ActionType action,
                               EffectUI::EffectType effect) {
        auto& fx = o.AddComponent<EffectUI>();
        fx.action = action;
        fx.effect = effect;
        return fx;
    }
    std::vector<bool> done;
    std::function<void(bool)> Record() {
        // An empty list means that no callback has come, and a second entry would show one called
        // twice. The function captures the fixture, so it must not be called after the test ends.
        return [this](bool shown) { done.push_back(shown); };
    }
};

TEST_F(EffectUITest, WithoutAMatchingEffectTheObjectSwitchesAtOnce) {
    struct Case {
        const char* what;
        bool isShow;
        bool withOtherKind;  // an effect for the other transition only
        bool instantly;      // a matching INSTANTLY effect
    };
    const Case cases[] = {
        {"show, none", true, false, false},      {"hide, none", false, false, false},
        {"show, other kind", true, true, false}, {"hide, other kind", false, true, false},
        {"show, instantly", true, false, true},  {"hide, instantly", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        done.clear();
        // The panel starts in the opposite state, so the switch is visible in activeSelf().
        auto& panel = Panel(!c.isShow);
        auto wanted = c.isShow ? EffectUI::ActionType::SHOW : EffectUI::ActionType::HIDE;
        auto other = c.isShow ? EffectUI::ActionType::HIDE : EffectUI::ActionType::SHOW;
        if (c.withOtherKind) AddEffect(panel, other, EffectUI::EffectType::GROUP_CANVAS_FADE);
        if (c.instantly) AddEffect(panel, wanted, EffectUI::EffectType::INSTANTLY);
        EffectUI::DoShowHide(&panel, c.isShow, Record());
        EXPECT_EQ(panel.activeSelf(), c.isShow);
        // Checked without running a frame: the callback must come inside DoShowHide itself,
        // exactly once.
        EXPECT_EQ(done, std::vector<bool>{c.isShow});
    }
}

TEST_F(EffectUITest, SlideBottomTopStartsItsHeightBelowAndRisesInItsTime) {
    auto& panel = Panel(false);
    AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::SLIDE_BOTTOM_TOP);
    auto* rt = eng::GetRect(panel);
    EffectUI::DoShowHide(&panel, true, Record());
    EXPECT_TRUE(panel.activeSelf());
    // The start is one panel height, 300, below the resting place at 0. The anchors move to the
    // bottom edge and stretch across it, yet the panel must keep its 600 x 300 size.
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, -300);
    EXPECT_EQ(rt->anchorMin(), (eng::Vector2{0, 0}));
    EXPECT_EQ(rt->anchorMax(), (eng::Vector2{1, 0}));
    EXPECT_FLOAT_EQ(rt->size().y, 300);
    EXPECT_NEAR(rt->size().x, 600, 1e-3);

    app.RunFrames(9);  // half way: ease-in quad has done a quarter
    // InQuad(0.5) is 0.25, so y should be -300 + 75 = -225. The slide covers about 17 units a
    // frame at this point, so a tolerance of 8 is roughly half a frame.
    EXPECT_NEAR(rt->anchoredPosition().y, -300 + 300 * eng::ease::InQuad(0.5f), 8);
    EXPECT_TRUE(done.empty());
    app.RunFrames(9);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 0);
    EXPECT_EQ(done, std::vector<bool>{true});
}

TEST_F(EffectUITest, SlideRightLeftHidesToTheLeftThenDeactivates) {
    auto& panel = Panel(true);
    auto& fx = AddEffect(panel, EffectUI::ActionType::HIDE, EffectUI::EffectType::SLIDE_RIGHT_LEFT);
    fx.ease = eng::Ease::Linear;
    // Half a second is 30 frames. With linear easing x is -300 after 15 of them and -600, the full
    // width, after all 30; only then may the panel go inactive.
    fx.time = 0.5f;
    auto* rt = eng::GetRect(panel);
    EffectUI::DoShowHide(&panel, false, Record());
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 0);
    app.RunFrames(15);
    EXPECT_NEAR(rt->anchoredPosition().x, -300, 1);
    EXPECT_TRUE(panel.activeSelf());
    app.RunFrames(15);
    EXPECT_NEAR(rt->anchoredPosition().x, -600, 1e-3);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(done, std::vector<bool>{false});
}

TEST_F(EffectUITest, FadeAddsACanvasGroupAndRunsFromZeroToOne) {
    auto& panel = Panel(false);
    auto& fx =
        AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::GROUP_CANVAS_FADE);
    fx.ease = eng::Ease::Linear;
    EffectUI::DoShowHide(&panel, true, Record());
    auto* group = panel.GetComponent<eng::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    // The panel had no CanvasGroup. The show must add one and set it to 0 in the same call,
    // otherwise the panel would be seen at full strength before the fade begins.
    EXPECT_FLOAT_EQ(group->alpha(), 0);
    app.RunFrames(9);
    EXPECT_NEAR(group->alpha(), 0.5f, 0.03f);
    app.RunFrames(9);
    EXPECT_FLOAT_EQ(group->alpha(), 1);
}

TEST_F(EffectUITest, TheLastEffectOfTheKindIsPlayed) {
    auto& panel = Panel(false);
    AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::SLIDE_RIGHT_LEFT);
    AddEffect(panel, EffectUI::ActionType::HIDE, EffectUI::EffectType::SLIDE_RIGHT_LEFT);
    AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::GROUP_CANVAS_FADE);
    EffectUI::DoShowHide(&panel, true, Record());
    EXPECT_NE(panel.GetComponent<eng::CanvasGroup>(), nullptr);
    // A right-to-left slide would have moved x away from 0 at once, so x = 0 shows that the
    // earlier SHOW effect was passed over and not played alongside the fade.
    EXPECT_FLOAT_EQ(eng::GetRect(panel)->anchoredPosition().x, 0);
}

TEST_F(EffectUITest, ANewEffectStopsTheRunningOneWhicheverItsKind) {
    auto& panel = Panel(false);
    AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::GROUP_CANVAS_FADE);
    AddEffect(panel, EffectUI::ActionType::HIDE, EffectUI::EffectType::GROUP_CANVAS_FADE);
    EffectUI::DoShowHide(&panel, true, Record());
    app.RunFrames(6);
    // The show is 6 frames into its 18. The hide has to stop it although the two tweens have
    // different names; otherwise both would drive the same alpha and the show would still call
    // back with true.
    EffectUI::DoShowHide(&panel, false, Record());
    EXPECT_FALSE(app.tweens().IsTweening(EffectUI::EffectID(EffectUI::ActionType::SHOW, panel)));
    app.RunFrames(30);
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(EffectUITest, EffectIdNamesTheActionAndTheObject) {
    auto& panel = Panel(true);
    auto& show =
        AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::GROUP_CANVAS_FADE);
    auto& hide =
        AddEffect(panel, EffectUI::ActionType::HIDE, EffectUI::EffectType::GROUP_CANVAS_FADE);
    // The instance id keeps the tweens of two panels apart, and the action keeps a panel's show
    // apart from its hide.
    const std::string id = std::to_string(panel.GetInstanceID());
    EXPECT_EQ(show.EffectID(), "EffectUI_SHOW" + id);
    EXPECT_EQ(hide.EffectID(), "EffectUI_HIDE" + id);
}

TEST_F(EffectUITest, DestroyingTheObjectEndsItsEffectWithoutCallingBack) {
    auto& panel = Panel(false);
    AddEffect(panel, EffectUI::ActionType::SHOW, EffectUI::EffectType::SLIDE_BOTTOM_TOP);
    EffectUI::DoShowHide(&panel, true, Record());
    app.RunFrames(3);
    panel.Destroy();
    // The slide had 15 frames left, so 30 are enough for a leftover tween to finish and call back.
    app.RunFrames(30);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(app.tweens().ActiveCount(), 0u);
}

TEST_F(EffectUITest, TestEffectPlaysItsOwnTransition) {
    auto& panel = Panel(true);
    auto& fx =
        AddEffect(panel, EffectUI::ActionType::HIDE, EffectUI::EffectType::GROUP_CANVAS_FADE);
    fx.TestEffect();
    // The effect takes the direction from its own action, here HIDE, and 20 frames outlast its 18.
    app.RunFrames(20);
    EXPECT_FALSE(panel.activeSelf());
}

}  // namespace
