/*
 * Exercises the screen system from outside: a UIGroup stacks the screens shown, gives the focus to
 * the top one, reports it to the game flow and clicks a screen's button while the back key is
 * held. Fixtures build the group with hidden screens, run one frame so that it starts, and only
 * then attach a ScreenRecorder, whose Take returns the events since the last call and empties the
 * log. Many checks compare exact event order, which differs between instant changes and those with
 * an effect. Popups are tested apart, as they animate their own panel.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "app/state/Game.h"
#include "app/ui/BasePopup.h"
#include "app/ui/EffectUI.h"
#include "app/ui/IGameStateHolder.h"
#include "app/ui/UIGroup.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

using namespace Qor;
using uitest::Calls;
using uitest::ScreenRecorder;

namespace {

// These are separate classes, not three objects of one, because screens are registered and looked
// up under their own class.
class ScreenA : public ScreenUI {};
class ScreenB : public ScreenUI {};
class ScreenC : public ScreenUI {};

// A screen whose back key clicks its own button, at a given rank.
class BackScreen : public ScreenUI {
public:
    int rank = BackKeyTarget::IN_GAME;
    eng::Button* button = nullptr;
    int clicks = 0;
    // The group compares ranks to choose among active screens, the lowest winning, and clicks the
    // button given here.
    BackKeyTarget BackKey() override { return {rank, button}; }
};
// Adds nothing but a class of its own, so it is registered apart from BackScreen.
class BackScreenFirst : public BackScreen {};

// Stands beside the group as the receiver of screen changes. It keeps the latest screen and also a
// count, so that a repeated report of the same screen can be told from no report.
class FakeGameFlow : public eng::Behaviour, public IGameStateHolder {
public:
    void SetGameState(ScreenUI* screen) override {
        state = screen;
        ++changes;
    }
    ScreenUI* state = nullptr;
    int changes = 0;
};

class ScreenManagerTest : public uitest::UiTest {
protected:
    // UIGroup with screens a, b, c (hidden) and the game flow beside it.
    void BuildThree(bool fade = false) {
        Build([&](eng::GameObject& canvas) {
            auto& groupRt = eng::AddUIObject(canvas, "ui");
            group = &groupRt.gameObject().AddComponent<UIGroup>();
            a = &AddScreen<ScreenA>(groupRt.gameObject(), "a");
            b = &AddScreen<ScreenB>(groupRt.gameObject(), "b");
            c = &AddScreen<ScreenC>(groupRt.gameObject(), "c");
            if (fade)
                for (ScreenUI* s : {static_cast<ScreenUI*>(a), static_cast<ScreenUI*>(b),
                                    static_cast<ScreenUI*>(c)})
                    for (auto action : {EffectUI::ActionType::SHOW, EffectUI::ActionType::HIDE}) {
                        // An effect serves one action only, so each screen needs one component for
                        // showing and another for hiding.
                        auto& fx = s->gameObject().AddComponent<EffectUI>();
                        fx.action = action;
                        fx.effect = EffectUI::EffectType::GROUP_CANVAS_FADE;
                    }
            flow = &canvas.AddChild("flow").AddComponent<FakeGameFlow>();
        });
        app.Step();  // UIGroup starts: stack and focus listeners
        // Watching begins after the group has started, so its own listeners run before the
        // recorder's. The event orders expected in the tests depend on this.
        rec.Watch(*a, "a");
        rec.Watch(*b, "b");
        rec.Watch(*c, "c");
    }

    UIGroup* group = nullptr;
    ScreenA* a = nullptr;
    ScreenB* b = nullptr;
    ScreenC* c = nullptr;
    FakeGameFlow* flow = nullptr;
    ScreenRecorder rec;
};

TEST_F(ScreenManagerTest, LocatingRegistersTheGroupAndEveryScreenUnderItsOwnClass) {
    Build([&](eng::GameObject& canvas) {
        auto& ui = eng::AddUIObject(canvas, "ui").gameObject();
        group = &ui.AddComponent<UIGroup>();
        AddScreen<ScreenA>(ui, "a", true);
        // This screen sits one level deeper, so it is found only if the search goes beyond the
        // group's direct children. No frame is run before the checks: registration happens while
        // the scene is built.
        AddScreen<ScreenB>(eng::AddUIObject(ui, "nested").gameObject(), "b", false);
    });
    EXPECT_EQ(Pool::Find<UIGroup>(), group);
    ASSERT_NE(Pool::Find<ScreenA>(), nullptr);
    ASSERT_NE(Pool::Find<ScreenB>(), nullptr);
    // Nothing is registered under the shared base class, so a lookup has to name the screen's own
    // class.
    EXPECT_EQ(Pool::Find<ScreenUI>(), nullptr);
    EXPECT_TRUE(Pool::Find<ScreenA>()->IsShow());  // active at load counts as shown
    EXPECT_FALSE(Pool::Find<ScreenB>()->IsShow());
    EXPECT_EQ(group->ListScreen().size(), 2u);
    EXPECT_EQ(group->CountScreenShowing(), 1);
}

TEST_F(ScreenManagerTest, ScreensShownInTurnStackAndHidingTheTopGivesFocusBack) {
    BuildThree();
    group->ShowScreen(a);
    group->ShowScreen(b);
    group->ShowScreen(c);
    // Orders count up from 1 at the bottom of the stack; 0 means that the screen is not on it.
    EXPECT_EQ(a->ShowOrder(), 1);
    EXPECT_EQ(b->ShowOrder(), 2);
    EXPECT_EQ(c->ShowOrder(), 3);
    EXPECT_EQ(flow->state, c);
    EXPECT_FALSE(a->IsFocus());
    EXPECT_FALSE(b->IsFocus());
    EXPECT_TRUE(c->IsFocus());

    rec.Take();
    group->HideScreen(c, true);
    EXPECT_EQ(c->ShowOrder(), 0);
    EXPECT_EQ(flow->state, b);
    EXPECT_TRUE(b->IsFocus());
    // The group's own listener was added first, so the focus moves before others hear of the hide.
    EXPECT_EQ(rec.Take(),
              (Calls{"b.onHaveFocus(-)", "c.onHideDone", "c.onHide", "c.onLostFocus(fx)"}));
    EXPECT_EQ(group->CountScreenShowing(), 2);

    group->HideScreen(b, false);
    EXPECT_EQ(flow->state, a);
    group->HideScreen(a, false);
    // Hiding b hands the focus to a, whose event comes first. Hiding a, the last one, leaves no
    // screen to take the focus, so only a's own events follow.
    EXPECT_EQ(rec.Take(), (Calls{"a.onHaveFocus(-)", "b.onHideDone", "b.onHide", "b.onLostFocus(-)",
                                 "a.onHideDone", "a.onHide", "a.onLostFocus(-)"}));
    int changes = flow->changes;
    group->HideScreen(a, false);  // already hidden: nothing
    // The count is compared as well as the events, because a repeated report would leave
    // flow->state looking the same.
    EXPECT_EQ(flow->changes, changes);
    EXPECT_EQ(rec.Take(), Calls{});
}

TEST_F(ScreenManagerTest, FocusReturnsAfterTheHideEffectEnds) {
    BuildThree(/*fade=*/true);
    group->ShowScreen(a);
    group->ShowScreen(b);
    Seconds(0.5);
    group->HideScreen(b, true);
    EXPECT_TRUE(b->gameObject().activeSelf());  // still fading out
    EXPECT_FALSE(a->IsFocus());
    // The hidden screen stays the reported one until its fade is over; the hand-over to a waits
    // for the end of the effect, not for the call.
    EXPECT_EQ(flow->state, b);
    // The fade takes 0.3 s, so 0.35 s is just past its end.
    Seconds(0.35);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_TRUE(a->IsFocus());
    EXPECT_EQ(flow->state, a);
}

TEST_F(ScreenManagerTest, ShowingAnAlreadyShownHideAllScreenHidesThenShowsItAgain) {
    BuildThree(/*fade=*/true);
    c->isHideAllOtherScreen = true;
    group->ShowScreen(a);
    Seconds(0.5);
    group->ShowScreen(c);
    // The screen has a HIDE fade, but isHideAllOtherScreen goes past it.
    EXPECT_FALSE(a->gameObject().activeSelf());  // every other screen, at once
    Seconds(0.5);
    ASSERT_TRUE(c->IsShow());
    rec.Take();

    group->ShowScreen(c);
    // First c is hidden without effect, where the done event comes before the others, then shown
    // with its fade. That is why onShowDone is missing here and arrives only 0.35 s later.
    EXPECT_EQ(rec.Take(), (Calls{"c.onHideDone", "c.onHide", "c.onLostFocus(-)", "c.onShow",
                                 "c.onHaveFocus(fx)"}));
    EXPECT_TRUE(c->IsTweening());  // shown again with its effect
    // The hide took c off the stack before it was added again; a second entry without that would
    // give 2.
    EXPECT_EQ(c->ShowOrder(), 1);
    Seconds(0.35);
    EXPECT_EQ(rec.Take(), Calls{"c.onShowDone"});
    EXPECT_FALSE(c->IsTweening());
}

TEST_F(ScreenManagerTest, HideListsHideWithAndWithoutEffect) {
    BuildThree(/*fade=*/true);
    group->ShowScreen(a);
    group->ShowScreen(b);
    Seconds(0.5);
    c->listHideNoEffect = {a};
    c->listHideHaveEffect = {b};
    group->ShowScreen(c);
    EXPECT_FALSE(a->gameObject().activeSelf());  // at once
    EXPECT_TRUE(b->gameObject().activeSelf());   // fading out
    // b counts as hidden and leaves the stack as soon as its fade begins, though its object is
    // still active. So c gets order 1 even while b can be seen.
    EXPECT_FALSE(b->IsShow());
    EXPECT_EQ(a->ShowOrder(), 0);
    EXPECT_EQ(b->ShowOrder(), 0);
    EXPECT_EQ(c->ShowOrder(), 1);
    Seconds(0.35);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(flow->state, c);
    EXPECT_TRUE(c->IsFocus());
}

TEST_F(ScreenManagerTest, ShowAndHideEffectsRunTheirEventsAndTheTweenLock) {
    BuildThree(/*fade=*/true);
    a->Show();
    // Shown, locked and focused are all true from the first moment of the effect; only onShowDone
    // waits for its end.
    EXPECT_TRUE(a->IsShow() && a->IsTweening() && a->IsFocus());
    EXPECT_EQ(rec.Take(), (Calls{"a.onShow", "a.onHaveFocus(fx)"}));
    a->Show();  // shown already: nothing
    EXPECT_EQ(rec.Take(), Calls{});
    Seconds(0.35);
    EXPECT_EQ(rec.Take(), Calls{"a.onShowDone"});
    EXPECT_FALSE(a->IsTweening());

    a->Hide();  // the show's pending lock release must not end the hide's lock
    EXPECT_TRUE(a->IsTweening());
    EXPECT_FALSE(a->IsShow() || a->IsFocus());
    EXPECT_EQ(rec.Take(), (Calls{"a.onHide", "a.onLostFocus(fx)"}));
    // Counted from Hide, the fade ends at 0.3 s and the lock is due to open at 0.4 s. The checks
    // fall at 0.35 s, still locked, and at 0.5 s, open.
    Seconds(0.35);
    EXPECT_EQ(rec.Take(), Calls{"a.onHideDone"});
    EXPECT_TRUE(a->IsTweening());  // released 0.1 s after the effect
    Seconds(0.15);
    EXPECT_FALSE(a->IsTweening());
    a->Hide();
    EXPECT_EQ(rec.Take(), Calls{});
}

TEST_F(ScreenManagerTest, SetActiveJumpsWithoutEffect) {
    BuildThree(/*fade=*/true);
    a->SetActive(true);
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_TRUE(a->IsShow() && a->IsFocus());
    // Without an effect the done event comes first, inside the call, whereas Show with a fade puts
    // it last.
    EXPECT_EQ(rec.Take(), (Calls{"a.onShowDone", "a.onShow", "a.onHaveFocus(-)"}));
    a->SetActive(false);
    EXPECT_EQ(rec.Take(), (Calls{"a.onHideDone", "a.onHide", "a.onLostFocus(-)"}));
    EXPECT_FALSE(a->IsShow() || a->IsFocus());
}

TEST_F(ScreenManagerTest, PauseCountsOnlyShownScreensThatPause) {
    class InGameLike : public ScreenUI {
    public:
        // ScreenA keeps the inherited answer, which pauses, so the two screens together show that
        // one pausing screen among those shown is enough.
        bool IS_PAUSE_GAME() const override { return false; }
    };
    InGameLike* play = nullptr;
    Build([&](eng::GameObject& canvas) {
        auto& ui = eng::AddUIObject(canvas, "ui").gameObject();
        group = &ui.AddComponent<UIGroup>();
        play = &AddScreen<InGameLike>(ui, "play");
        a = &AddScreen<ScreenA>(ui, "a");
    });
    app.Step();
    EXPECT_FALSE(group->IsPauseGame());
    group->ShowScreen(play);
    EXPECT_FALSE(group->IsPauseGame());
    group->ShowScreen(a);
    EXPECT_TRUE(group->IsPauseGame());
    group->HideScreen(a, false);
    EXPECT_FALSE(group->IsPauseGame());
}

TEST_F(ScreenManagerTest, HideOnClickButtonsVanishWhenClickedAndReturnOnShow) {
    eng::Button* close = nullptr;
    eng::Button* other = nullptr;
    BuildThree();
    close = &eng::AddUIObject(a->gameObject(), "close").gameObject().AddComponent<eng::Button>();
    other = &eng::AddUIObject(a->gameObject(), "other").gameObject().AddComponent<eng::Button>();
    a->listButtonHideOnClick = {close};
    int closed = 0, others = 0;
    a->SetEvent(close, [&] { ++closed; });
    a->SetEvent(other, [&] { ++others; });
    a->SetEvent(other, [&] { others += 10; });  // replaces the earlier listener
    // A null button must be ignored: its listener is neither called nor allowed to disturb the
    // others.
    a->SetEvent(nullptr, [&] { ADD_FAILURE(); });

    group->ShowScreen(a);
    ASSERT_TRUE(close->Click());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(close->gameObject().activeSelf());
    ASSERT_TRUE(other->Click());
    // Exactly 10 means that the second listener replaced the first; with both attached the count
    // would be 11.
    EXPECT_EQ(others, 10);
    EXPECT_TRUE(other->gameObject().activeSelf());

    // The clicked button comes back through a new show of its screen, so the screen has to be
    // hidden first.
    group->HideScreen(a, false);
    group->ShowScreen(a);
    EXPECT_TRUE(close->gameObject().activeSelf());
}

TEST_F(ScreenManagerTest, HomeScreenFollowsTheUxVersion) {
    BuildThree();
    group->ScreenHome1 = a;
    group->ScreenHome2 = b;
    struct Case {
        int ux;
        ScreenUI* expected;
    };
    // Version 1 gives the first home screen; 2 gives the second, and so does 3, so higher numbers
    // don't need a screen of their own.
    for (const Case c : {Case{1, a}, Case{2, b}, Case{3, b}}) {
        EXPECT_EQ(group->ScreenHome(c.ux), c.expected) << c.ux;
    }
}

// Shows a screen from its start step, as the game flow shows the home screen.
class ShowsAtStart : public _BaseBehaviour, public IController, public IEventStart {
public:
    ScreenUI* target = nullptr;
    void LocateController() override {}
    bool IsActive() override { return gameObject().activeSelf(); }
    // Shows the target during the controllers' start step, at a time when the group's own start
    // has not run yet.
    void BehaviourStart() override { UI<UIGroup>()->ShowScreen(target); }
};

TEST_F(ScreenManagerTest, AScreenShownInAControllersStartStepIsStacked) {
    Build([&](eng::GameObject& canvas) {
        auto& starter =
            canvas.scene().roots().front()->AddChild("starter").AddComponent<ShowsAtStart>();
        auto& ui = eng::AddUIObject(canvas, "ui").gameObject();
        group = &ui.AddComponent<UIGroup>();
        a = &AddScreen<ScreenA>(ui, "a");
        starter.target = a;
        flow = &canvas.AddChild("flow").AddComponent<FakeGameFlow>();
    });
    app.Step();  // the bus starts before the group does
    EXPECT_TRUE(a->IsShow());
    // Order 1 and the reported state show that the early screen was not lost: a group that took
    // note only of screens shown after its start would leave the order at 0.
    EXPECT_EQ(a->ShowOrder(), 1);
    EXPECT_EQ(flow->state, a);
}

// Borrows the group pointer of the base fixture but builds its own scene, so a, b, c and flow stay
// null in these tests.
class BackKeyTest : public ScreenManagerTest {
protected:
    void BuildBackScreens() {
        Build([&](eng::GameObject& canvas) {
            auto& ui = eng::AddUIObject(canvas, "ui").gameObject();
            group = &ui.AddComponent<UIGroup>();
            inGame = &AddScreen<BackScreen>(ui, "inGame");
            preview = &AddScreen<BackScreenFirst>(ui, "preview");
            preview->rank = BackKeyTarget::PREVIEW;
            for (BackScreen* s : {inGame, static_cast<BackScreen*>(preview)}) {
                s->button = &eng::AddUIObject(s->gameObject(), "back")
                                 .gameObject()
                                 .AddComponent<eng::Button>();
                // The screen pointer is captured by value, as the loop variable is gone by the
                // time a click arrives.
                s->button->onClick.AddListener([s] { ++s->clicks; });
            }
        });
        app.Step();
    }
    BackScreen* inGame = nullptr;
    BackScreenFirst* preview = nullptr;
};

TEST_F(BackKeyTest, HoldingTheBackKeyClicksTheFrontButtonEveryFrame) {
    BuildBackScreens();
    group->ShowScreen(inGame);
    eng::Input::FeedKeyDown(eng::Key::Escape);
    // The key stays down until FeedKeyUp, and the click follows the held state, not the moment of
    // pressing: three frames give three clicks.
    app.RunFrames(3);
    EXPECT_EQ(inGame->clicks, 3);
    eng::Input::FeedKeyUp(eng::Key::Escape);
    app.RunFrames(3);
    EXPECT_EQ(inGame->clicks, 3);
}

TEST_F(BackKeyTest, TheLowestRankedActiveScreenWins) {
    BuildBackScreens();
    group->ShowScreen(inGame);
    group->ShowScreen(preview);
    eng::Input::FeedKeyDown(eng::Key::Escape);
    app.Step();
    // PREVIEW ranks below IN_GAME and so wins, and only one button is clicked in a frame even
    // though both screens are active.
    EXPECT_EQ(preview->clicks, 1);
    EXPECT_EQ(inGame->clicks, 0);

    // Active in the scene means its parents too.
    group->gameObject().SetActive(false);
    app.Step();
    // The key is still held, so the sum staying at 1 means that this second frame clicked nothing.
    EXPECT_EQ(preview->clicks + inGame->clicks, 1);
}

TEST_F(BackKeyTest, NoActiveBackScreenMeansNothing) {
    BuildBackScreens();
    eng::Input::FeedKeyDown(eng::Key::Escape);
    app.RunFrames(2);
    // Both screens exist with working buttons, but neither has been shown, so holding the key
    // finds no target.
    EXPECT_EQ(preview->clicks + inGame->clicks, 0);
}

// ---- popups ----

class PopupTest : public uitest::UiTest {
protected:
    void BuildPopup(bool anim) {
        Build([&](eng::GameObject& canvas) {
            auto& ui = eng::AddUIObject(canvas, "ui").gameObject();
            ui.AddComponent<UIGroup>();
            popup = &AddScreen<BasePopup>(ui, "popup");
            popup->isHaveAnim = anim;
            auto& dim = eng::AddUIObject(popup->gameObject(), "dim");
            panel = &eng::AddUIObject(popup->gameObject(), "panel");
            auto& closeRt = eng::AddUIObject(panel->gameObject(), "close");
            close = &closeRt.gameObject().AddComponent<eng::Button>();
            popup->blackPanel = &dim.gameObject();
            popup->mainPanel = &panel->gameObject();
            // No listener is attached to the button here; the popup itself makes it close, which
            // the test that clicks it relies on.
            popup->btnClose = close;
        });
        app.Step();
        rec.Watch(*popup, "p");
    }
    BasePopup* popup = nullptr;
    eng::RectTransform* panel = nullptr;
    eng::Button* close = nullptr;
    ScreenRecorder rec;
};

TEST_F(PopupTest, WithoutAnimationItShowsAndHidesAtOnceWithDoneFirst) {
    BuildPopup(false);
    popup->Show();
    EXPECT_TRUE(popup->gameObject().activeSelf());
    // With nothing to wait for, the done event comes inside the call and before the others. The
    // focus event still says (fx), since Show asks for an effect whether or not one is played.
    EXPECT_EQ(rec.Take(), (Calls{"p.onShowDone", "p.onShow", "p.onHaveFocus(fx)"}));
    popup->Hide();
    EXPECT_FALSE(popup->gameObject().activeSelf());
    EXPECT_EQ(rec.Take(), (Calls{"p.onHideDone", "p.onHide", "p.onLostFocus(fx)"}));
}

TEST_F(PopupTest, ThePanelScalesInWithEaseInQuadAndOutWithEaseInBack) {
    BuildPopup(true);
    popup->isShowBlackPanel = false;
    popup->Show();
    EXPECT_FALSE(popup->blackPanel->activeSelf());
    EXPECT_EQ(rec.Take(), (Calls{"p.onShow", "p.onHaveFocus(fx)"}));
    app.RunFrames(9);  // 0.15 s of 0.3: ease-in quad is at a quarter
    EXPECT_NEAR(panel->localScale().x, 0.25f, 0.03f);
    // Nineteen frames in all, one past the 18 of the 0.3 s animation.
    app.RunFrames(10);
    EXPECT_FLOAT_EQ(panel->localScale().x, 1.0f);
    EXPECT_EQ(rec.Take(), Calls{"p.onShowDone"});

    popup->Hide();
    app.RunFrames(3);  // ease-in back swells first
    // Ease-in back first goes slightly below zero, so a scale running from 1 to 0 rises above 1
    // before it shrinks.
    EXPECT_GT(panel->localScale().x, 1.0f);
    EXPECT_TRUE(popup->gameObject().activeSelf());
    app.RunFrames(17);
    EXPECT_FLOAT_EQ(panel->localScale().x, 0.0f);
    EXPECT_FALSE(popup->gameObject().activeSelf());
    // With the animation on, onHide and the loss of focus come at once and onHideDone only when
    // the panel has reached scale 0, the reverse of the order without animation.
    EXPECT_EQ(rec.Take(), (Calls{"p.onHide", "p.onLostFocus(fx)", "p.onHideDone"}));
}

TEST_F(PopupTest, ShowingAgainRestartsTheAnimationAndCloseHides) {
    BuildPopup(true);
    popup->Show();
    app.RunFrames(30);
    ASSERT_FLOAT_EQ(panel->localScale().x, 1.0f);
    rec.Take();
    // A popup that is already shown starts again from scale 0 and sends its events again, unlike a
    // plain screen, where a second Show does nothing.
    popup->Show();
    EXPECT_FLOAT_EQ(panel->localScale().x, 0.0f);
    app.RunFrames(30);
    EXPECT_EQ(rec.Take(), (Calls{"p.onShow", "p.onHaveFocus(fx)", "p.onShowDone"}));

    ASSERT_TRUE(close->Click());
    EXPECT_FALSE(popup->IsShow());
    app.RunFrames(30);
    EXPECT_FALSE(popup->gameObject().activeSelf());
}

TEST_F(PopupTest, HidingMidShowStopsTheShowAnimation) {
    BuildPopup(true);
    popup->Show();
    app.RunFrames(6);
    // The show is 6 frames into its 18 and must be stopped here. If it ran on, it would fight the
    // hide over the panel's scale and still send onShowDone.
    popup->Hide();
    app.RunFrames(30);
    EXPECT_FALSE(popup->gameObject().activeSelf());
    auto calls = rec.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "p.onShowDone"), 0);
    EXPECT_EQ(popup->TweenID(), "Anim" + std::to_string(popup->gameObject().GetInstanceID()));
}

TEST_F(PopupTest, DestroyingThePopupStopsItsAnimation) {
    BuildPopup(true);
    popup->Show();
    app.Step();
    EXPECT_TRUE(app.tweens().IsTweening(popup->TweenID()));
    // The id is copied now because it is made from the popup's object, which must not be used
    // after it is destroyed.
    std::string id = popup->TweenID();
    popup->gameObject().Destroy();
    app.Step();
    EXPECT_FALSE(app.tweens().IsTweening(id));
}

}  // namespace
