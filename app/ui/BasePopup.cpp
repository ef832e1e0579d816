/*
 * Moves a popup between shown and hidden with a scale tween on its main panel. Show and Hide both
 * kill the tween under the shared id before they act, so a reversal replaces the running animation
 * instead of competing with it. onShow and onHide fire inside the call; the done events wait for
 * the tween, or fire just before them when nothing is animated.
 */
#include "app/ui/BasePopup.h"

#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTargets.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RectTransform.h"

namespace Qor {

std::string BasePopup::TweenID() const {
    return "Anim" + std::to_string(gameObject().GetInstanceID());
}

void BasePopup::Awake() {
    SetEvent(btnClose.Get(), [this] { OnHideClick(); });
}

void BasePopup::OnHideClick() {
    Hide();
}

void BasePopup::Show() {
    eng::Tweens().Kill(TweenID());
    m_IsShow = m_IsFocus = true;
    gameObject().SetActive(true);
    if (auto* dim = blackPanel.Get()) dim->SetActive(isShowBlackPanel);
    eng::RectTransform* panel = mainPanel ? eng::GetRect(*mainPanel.Get()) : nullptr;
    if (panel) {
        // A finished hide leaves the scale at zero, so it is restored before the fitter runs and
        // for popups that show without animation.
        panel->SetLocalScale({1, 1, 1});
        if (auto* fitter = panel->gameObject().GetComponent<eng::AspectRatioFitter>())
            fitter->UpdateRect();
    }
    if (isHaveAnim && panel) {
        panel->SetLocalScale({0, 0, 1});
        eng::WeakRef<BasePopup> self(this);
        eng::TweenScale(*panel, {1, 1, 1}, TWEEN_TIME)
            .SetEase(eng::Ease::InQuad)
            .SetId(TweenID())
            .OnComplete([self] {
                // The popup may be gone when the tween ends, so the callback reaches it through a
                // weak reference.
                if (auto* p = self.Get()) p->onShowDone.Invoke();
            });
    } else {
        onShowDone.Invoke();
    }
    onShow.Invoke();
    onHaveFocus.Invoke(true);
}

void BasePopup::Hide() {
    eng::Tweens().Kill(TweenID());
    // The flags drop at once, although an animated popup stays active for the 0.3 seconds it takes
    // to shrink.
    m_IsShow = m_IsFocus = false;
    eng::RectTransform* panel = mainPanel ? eng::GetRect(*mainPanel.Get()) : nullptr;
    if (isHaveAnim && panel) {
        eng::WeakRef<BasePopup> self(this);
        // No start scale is set here, so a hide that interrupts a show shrinks from the size
        // reached so far.
        eng::TweenScale(*panel, {0, 0, 1}, TWEEN_TIME)
            .SetEase(eng::Ease::InBack)
            .SetId(TweenID())
            .OnComplete([self] {
                if (auto* p = self.Get()) {
                    p->gameObject().SetActive(false);
                    p->onHideDone.Invoke();
                }
            });
    } else {
        gameObject().SetActive(false);
        onHideDone.Invoke();
    }
    onHide.Invoke();
    onLostFocus.Invoke(true);
}

void BasePopup::OnDestroy() {
    eng::Tweens().Kill(TweenID());
}

}  // namespace Qor
