/*
 * Adds a request count to the popup's show and hide, and keeps the loading icon turning.
 */
#include "app/ui/PopupLoading.h"

#include "engine/tween/TweenManager.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

void PopupLoading::Show() {
    BasePopup::Show();
    ++m_CountShow;
}

void PopupLoading::CheckHide() {
    // After two Show calls the count goes 2, 1, 0, and only the second CheckHide hides the popup.
    if (m_CountShow > 1) {
        --m_CountShow;
        return;
    }
    m_CountShow = 0;
    // A direct Hide may have closed it already, and hiding again would repeat the hide events.
    if (IsShow()) Hide();
}

void PopupLoading::Start() {
    eng::WeakRef<eng::RectTransform> icon = loadingIcon;
    eng::Tweens()
        .RepeatingCall(SPIN_PERIOD,
                       [icon] {
                           if (auto* rt = icon.Get()) {
                               auto angles = rt->localEulerAngles();
                               angles.z -= SPIN_STEP_DEGREES;
                               rt->SetLocalEulerAngles(angles);
                           }
                       })
        .SetLink(LifeToken());
}

}  // namespace Qor
