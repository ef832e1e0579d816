#pragma once
// A screen: a child of UIGroup shown and hidden with the effects of EffectUI, with a place in the
// stack of shown screens (ShowOrder) and a focus flag for the one in front. UIGroup registers it
// in Pool under its concrete class (LocateScreen) and keeps the stack and focus up to date
// through onShow and onHideDone. Main thread only; lives as long as its scene object.
//
// States: hidden -> Show() (showing, IsTweening) -> onShowDone -> shown -> Hide() (hiding,
// IsTweening) -> onHideDone -> hidden. SetActive(bool) jumps between hidden and shown at once.
//
//   screen.onShow.AddListener([this] { Refresh(); });
//   SetEvent(btnClose, [this] { UI()->HideScreen(this, true); });
#include <functional>
#include <string>
#include <vector>

#include "app/ui/ScreenBehaviour.h"
#include "engine/scene/Object.h"
#include "engine/ui/UIEvent.h"

namespace eng {
class Button;
}

namespace Qor {

// What the back key does while a screen is active in the scene: the button to click, and the
// screen's rank among the screens that answer (the lowest rank wins). Rank 0: not a back-key
// screen. The three back-key screens override BackKey():
//   BackKeyTarget ScreenPreview::BackKey() override { return {BackKeyTarget::PREVIEW, btnDraw}; }
//   ... ScreenInGame2: {BackKeyTarget::IN_GAME, btnBack}; ScreenReDraw: {BackKeyTarget::REDRAW,
//   btnBack}
struct BackKeyTarget {
    static constexpr int PREVIEW = 1;
    static constexpr int IN_GAME = 2;
    static constexpr int REDRAW = 3;

    int rank = 0;
    eng::Button* button = nullptr;
};

class ScreenUI : public ScreenBehaviour {
public:
    // Set in the scene.
    bool isHideAllOtherScreen = false;
    std::vector<eng::WeakRef<ScreenUI>> listHideHaveEffect;
    std::vector<eng::WeakRef<ScreenUI>> listHideNoEffect;
    std::vector<eng::WeakRef<eng::Button>> listButtonHideOnClick;

    eng::UIEvent<> onShow, onHide, onShowDone, onHideDone;
    eng::UIEvent<bool> onHaveFocus, onLostFocus;  // true: with a show or hide effect

    bool IsShow() const { return m_IsShow; }
    bool IsHide() const { return !m_IsShow; }
    bool IsTweening() const { return m_IsTweening; }
    bool IsFocus() const { return m_IsFocus; }
    int ShowOrder() const { return m_ShowOrder; }
    void SetShowOrder(int order) { m_ShowOrder = order; }

    // True for a plain screen: while it is shown the game counts as paused.
    virtual bool IS_PAUSE_GAME() const { return true; }

    using _BaseBehaviour::SetActive;
    // Shows or hides at once, without effect.
    void SetActive(bool isActive) override;
    void SetEvent(eng::Button* button, std::function<void()> action) override;
    virtual void LocateScreen();
    virtual void Show();
    virtual void Hide();
    virtual void LostFocus();
    virtual void HaveFocus();
    // The back key's target while this screen is active; none by default.
    virtual BackKeyTarget BackKey() { return {}; }

    void ReleaseTweenLock() { m_IsTweening = false; }
    void TestShow() { Show(); }
    void TestHide() { Hide(); }

    static constexpr double RELEASE_TWEEN_LOCK_DELAY = 0.1;

protected:
    void ScheduleReleaseTweenLock();
    void CancelReleaseTweenLock();
    std::string ReleaseTweenLockID() const;

    bool m_IsShow = false;
    bool m_IsTweening = false;
    bool m_IsFocus = false;
    int m_ShowOrder = 0;
};

}  // namespace Qor
