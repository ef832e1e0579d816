/*
 * Start builds one endless sequence of a sweep and a pause that drives the object's x position,
 * and destroying the object ends it.
 */
#include "app/ui/LightRayEffect.h"

#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

std::string LightRayEffect::TweenID() const {
    return "LightRay" + std::to_string(gameObject().GetInstanceID());
}

void LightRayEffect::Start() {
    auto* rt = eng::GetRect(gameObject());
    if (!rt) return;
    auto& tweens = eng::Tweens();
    eng::WeakRef<eng::RectTransform> r(rt);
    // A stripe 100 wide travels to x = 100 * 2 + 80 = 280. The width is read once, so a later
    // resize does not change the end point.
    const float endX = rt->size().x * 2 + EXTRA_TRAVEL;
    auto sweep = tweens
                     .To<float>([r] { return r ? r->localPosition().x : 0.0f; },
                                [r](const float& x) {
                                    if (auto* p = r.Get()) {
                                        // The position is read afresh at each step, so only x is
                                        // driven and changes made elsewhere to y or z survive.
                                        auto pos = p->localPosition();
                                        pos.x = x;
                                        p->SetLocalPosition(pos);
                                    }
                                },
                                endX, SWEEP_TIME, LifeToken())
                     .SetEase(eng::Ease::InQuad);
    tweens.Sequence()
        .SetId(TweenID())
        .SetLink(LifeToken())
        .Append(sweep)
        .AppendInterval(PAUSE_TIME)
        .SetLoops(eng::kLoopForever, eng::LoopType::Restart);
}

void LightRayEffect::OnDestroy() {
    eng::Tweens().Kill(TweenID());
}

}  // namespace Qor
