/*
 * Moves the loading bar with one tween per screen object. SetFill and OnDestroy both reach it
 * through the id from FillTweenID.
 */
#include "app/ui/ScreenLoading.h"

#include "engine/tween/TweenManager.h"
#include "engine/ui/Image.h"

namespace Qor {

std::string ScreenLoading::FillTweenID() const {
    return "ScreenLoadingFill" + std::to_string(gameObject().GetInstanceID());
}

void ScreenLoading::SetFill(float value, std::function<void()> callback) {
    Show();
    auto& tweens = eng::Tweens();
    tweens.Kill(FillTweenID());
    // Weak, since the tween may outlive the image; it then reads 0 and writes nothing.
    eng::WeakRef<eng::Image> bar = progress;
    auto tween = tweens
                     .To<float>([bar] { return bar ? bar->fillAmount() : 0.0f; },
                                [bar](const float& v) {
                                    if (auto* p = bar.Get()) p->SetFillAmount(v);
                                },
                                value, FILL_TIME, LifeToken())
                     .SetEase(eng::Ease::Linear)
                     .SetId(FillTweenID());
    if (callback) tween.OnComplete(std::move(callback));
}

void ScreenLoading::OnDestroy() {
    eng::Tweens().Kill(FillTweenID());
}

}  // namespace Qor
