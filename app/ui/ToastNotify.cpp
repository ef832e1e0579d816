/*
 * Shows a toast as a single tween sequence that ends by hiding it. Show puts position, scale and
 * alpha back to their start values, then runs fade, rise and growth together; the growth is the
 * longest and so sets the time of the hide. The sequence, or the plain delay used without a
 * rectangle, carries the id from TweenID, by which Hide and OnDestroy kill it.
 */
#include "app/ui/ToastNotify.h"

#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTargets.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

eng::Text* ToastNotify::text() {
    return SingleGetChild<eng::Text>(true);
}

std::string ToastNotify::TweenID() const {
    return "ToastNotify" + std::to_string(gameObject().GetInstanceID());
}

ToastNotify& ToastNotify::SetContent(const std::string& content) {
    if (auto* t = text()) t->SetText(content);
    return *this;
}

void ToastNotify::Show() {
    // A call while showing leaves the running sequence alone, so new content does not extend the
    // time.
    if (m_IsShowing) return;
    BaseToast::Show();
    auto* rt = eng::GetRect(gameObject());
    eng::WeakRef<ToastNotify> self(this);
    if (!rt) {
        // Nothing to move or fade; it still goes after the same time.
        eng::Tweens()
            .DelayedCall(GROW_TIME,
                         [self] {
                             if (auto* toast = self.Get()) toast->Hide();
                         })
            .SetId(TweenID())
            .SetLink(LifeToken());
        return;
    }
    rt->SetLocalPosition({0, 0, 0});
    // Every showing grows from full size; without this the second toast would start at 1.1.
    rt->SetLocalScale({1, 1, 1});
    // The group is added when the object has none and found again at later showings.
    auto* group = gameObject().GetComponent<eng::CanvasGroup>();
    if (!group) group = &gameObject().AddComponent<eng::CanvasGroup>();

    auto& tweens = eng::Tweens();
    auto life = LifeToken();
    eng::WeakRef<eng::RectTransform> r(rt);
    // The rise ends one tenth of the canvas height above its centre.
    const float riseTo = rt->CanvasSize().y * 0.6f;
    auto sequence = tweens.Sequence().SetId(TweenID()).SetLink(life);
    group->SetAlpha(0);
    sequence.Insert(0, eng::TweenAlpha(*group, 1.0f, FADE_TIME).SetEase(eng::Ease::InOutQuad));
    // With a canvas 1920 high riseTo is 1152, 192 above the middle at 960. Only y is changed, so x
    // and z stay.
    sequence.Insert(0, tweens
                           .To<float>([r] { return r ? r->position().y : 0.0f; },
                                      [r](const float& y) {
                                          if (auto* p = r.Get()) {
                                              auto pos = p->position();
                                              pos.y = y;
                                              p->SetPosition(pos);
                                          }
                                      },
                                      riseTo, FADE_TIME, life)
                           .SetEase(eng::Ease::InOutQuad));
    sequence.Insert(
        0,
        eng::TweenScale(*rt, {GROW_SCALE, GROW_SCALE, 1}, GROW_TIME).SetEase(eng::Ease::OutQuad));
    sequence.OnComplete([self] {
        if (auto* toast = self.Get()) toast->Hide();
    });
}

void ToastNotify::Hide() {
    // Ends the sequence first: after an early Hide, its completion could otherwise hide a toast
    // shown again in the meantime.
    eng::Tweens().Kill(TweenID());
    BaseToast::Hide();
}

void ToastNotify::OnDestroy() {
    eng::Tweens().Kill(TweenID());
}

}  // namespace Qor
