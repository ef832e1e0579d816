/*
 * Runs a screen's showing and hiding. Show and Hide set the state flags, hand the visible change
 * to EffectUI and invoke the start and focus events; the effect's callback invokes the done event
 * and schedules the release of the tween lock. Both transitions first cancel a release still
 * pending under the screen's id. SetActive switches at once, without effect or callback.
 */
#include "app/ui/ScreenUI.h"

#include <algorithm>

#include "app/core/Pool.h"
#include "app/ui/EffectUI.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete

namespace Qor {

void ScreenUI::LocateScreen() {
    // typeid of a polymorphic object gives its dynamic class, so the entry is the subclass's own.
    Pool::Set(typeid(*this), this);
    // A screen left active in the scene counts as shown, so a first Show() on it returns at once.
    m_IsShow = gameObject().activeSelf();
}

void ScreenUI::Show() {
    if (m_IsShow) return;
    CancelReleaseTweenLock();
    m_IsShow = m_IsTweening = m_IsFocus = true;
    // Buttons that a click hid during an earlier showing come back here.
    for (auto& b : listButtonHideOnClick)
        if (auto* button = b.Get()) button->gameObject().SetActive(true);
    // The effect may end after the screen is destroyed; the callback then does nothing.
    eng::WeakRef<ScreenUI> self(this);
    EffectUI::DoShowHide(&gameObject(), true, [self](bool) {
        ScreenUI* screen = self.Get();
        if (!screen) return;
        screen->onShowDone.Invoke();
        screen->m_IsTweening = false;
        screen->ScheduleReleaseTweenLock();
    });
    onShow.Invoke();
    onHaveFocus.Invoke(true);
}

void ScreenUI::Hide() {
    if (!m_IsShow) return;
    CancelReleaseTweenLock();
    m_IsShow = m_IsFocus = false;
    m_IsTweening = true;
    eng::WeakRef<ScreenUI> self(this);
    EffectUI::DoShowHide(&gameObject(), false, [self](bool) {
        ScreenUI* screen = self.Get();
        if (!screen) return;
        screen->onHideDone.Invoke();
        screen->ScheduleReleaseTweenLock();
    });
    onHide.Invoke();
    onLostFocus.Invoke(true);
}

std::string ScreenUI::ReleaseTweenLockID() const {
    return "ReleaseTweenLock" + std::to_string(gameObject().GetInstanceID());
}

void ScreenUI::ScheduleReleaseTweenLock() {
    // The lambda holds a plain this; the link to LifeToken ends the call with the object.
    eng::Tweens()
        .DelayedCall(RELEASE_TWEEN_LOCK_DELAY, [this] { ReleaseTweenLock(); })
        .SetLink(LifeToken())
        .SetId(ReleaseTweenLockID());
}

// A release still pending from the previous transition must not end the lock of the next one.
void ScreenUI::CancelReleaseTweenLock() {
    eng::Tweens().Kill(ReleaseTweenLockID());
}

// The old state is not checked: a call with the state already held invokes the events again, the
// done event first.
void ScreenUI::SetActive(bool isActive) {
    m_IsShow = m_IsFocus = isActive;
    gameObject().SetActive(isActive);
    if (isActive) {
        onShowDone.Invoke();
        onShow.Invoke();
        onHaveFocus.Invoke(false);
    } else {
        onHideDone.Invoke();
        onHide.Invoke();
        onLostFocus.Invoke(false);
    }
}

void ScreenUI::HaveFocus() {
    if (m_IsFocus) return;
    m_IsFocus = true;
    onHaveFocus.Invoke(false);
}

void ScreenUI::LostFocus() {
    if (!m_IsFocus) return;
    m_IsFocus = false;
    onLostFocus.Invoke(false);
}

void ScreenUI::SetEvent(eng::Button* button, std::function<void()> action) {
    if (!button) return;
    button->onClick.RemoveAllListeners();
    // The list is read now, not at the click, so it must be filled before the button is wired.
    bool hideOnClick = std::any_of(listButtonHideOnClick.begin(), listButtonHideOnClick.end(),
                                   [button](const auto& b) { return b.Get() == button; });
    if (hideOnClick) {
        eng::WeakRef<eng::Button> weak(button);
        button->onClick.AddListener([weak] {
            if (auto* b = weak.Get()) b->gameObject().SetActive(false);
        });
    }
    button->onClick.AddListener([action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace Qor
