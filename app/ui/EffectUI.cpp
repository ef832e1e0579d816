/*
 * Runs a show or hide transition on an object. DoShowHide picks the component for the wanted
 * direction, kills what is running under both ids and hands over to Play. Play sets the starting
 * look, appends the tween to a sequence and closes it with a callback that finishes the transition
 * and reports it.
 */
#include "app/ui/EffectUI.h"

#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTargets.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

const char* ActionName(EffectUI::ActionType action) {
    return action == EffectUI::ActionType::SHOW ? "SHOW" : "HIDE";
}

std::string EffectUI::EffectID(ActionType action, const eng::GameObject& object) {
    return std::string("EffectUI_") + ActionName(action) + std::to_string(object.GetInstanceID());
}

std::string EffectUI::EffectID() const {
    return EffectID(action, gameObject());
}

void EffectUI::DoShowHide(eng::GameObject* obj, bool isShow, std::function<void(bool)> onDone) {
    if (!obj) return;
    const ActionType wanted = isShow ? ActionType::SHOW : ActionType::HIDE;
    EffectUI* chosen = nullptr;
    for (auto* fx : obj->GetComponents<EffectUI>())
        if (fx->action == wanted) chosen = fx;

    // Whatever runs on this object now, in either direction, is over.
    eng::Tweens().Kill(EffectID(ActionType::SHOW, *obj));
    eng::Tweens().Kill(EffectID(ActionType::HIDE, *obj));

    if (!chosen) {
        obj->SetActive(isShow);
        if (onDone) onDone(isShow);
        return;
    }
    // Replaced on every run, even by an empty function, so the callback of an earlier run is not
    // called again.
    chosen->onDone = std::move(onDone);
    chosen->Play(isShow);
}

void EffectUI::Play(bool isShow) {
    eng::GameObject& obj = gameObject();
    if (effect == EffectType::INSTANTLY) {
        obj.SetActive(isShow);
        // A copy is called, because the callback may start another transition that replaces onDone
        // while it is still running.
        if (auto done = onDone) done(isShow);
        return;
    }
    // A hide needs this too, since its tween can be seen only on an active object.
    if (!obj.activeSelf()) obj.SetActive(true);

    auto sequence = eng::Tweens().Sequence().SetId(EffectID()).SetLink(obj.LifeToken());
    const double duration = time;

    switch (effect) {
        case EffectType::GROUP_CANVAS_FADE: {
            auto* group = obj.GetComponent<eng::CanvasGroup>();
            if (!group) group = &obj.AddComponent<eng::CanvasGroup>();
            // The fade starts from the full opposite value, so a hide that interrupts a
            // half-finished show begins at alpha 1.
            group->SetAlpha(isShow ? 0.0f : 1.0f);
            sequence.Append(eng::TweenAlpha(*group, isShow ? 1.0f : 0.0f, duration).SetEase(ease));
            break;
        }
        case EffectType::SLIDE_RIGHT_LEFT:
        case EffectType::SLIDE_BOTTOM_TOP: {
            auto* rt = eng::GetRect(obj);
            // Without a rect the sequence holds only the closing callback, so the transition still
            // completes and reports.
            if (!rt) break;
            // New anchors can alter the size of a stretched rect, so it is read first and put back
            // afterwards.
            const eng::Vector2 size = rt->size();
            const bool horizontal = effect == EffectType::SLIDE_RIGHT_LEFT;
            if (horizontal)
                rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            else
                rt->SetAnchors({0, 0}, {1, 0});
            rt->SetSize(size);
            const float extent = horizontal ? size.x : size.y;
            // Right-left: in from the right, out to the left. Bottom-top: in from below, out below.
            const float from = isShow ? (horizontal ? extent : -extent) : 0.0f;
            // A screen 400 wide slides in from 400 to 0 and out from 0 to -400. One 800 tall rises
            // from -800 to 0 and goes back down to -800.
            const float to = isShow ? 0.0f : -extent;
            eng::Vector2 start = rt->anchoredPosition();
            (horizontal ? start.x : start.y) = from;
            rt->SetAnchoredPosition(start);
            auto slide = horizontal ? eng::TweenAnchorPosX(*rt, to, duration)
                                    : eng::TweenAnchorPosY(*rt, to, duration);
            sequence.Append(slide.SetEase(ease));
            break;
        }
        // Already handled before the switch; listed so that every effect type has a case.
        case EffectType::INSTANTLY:
            break;
    }

    eng::WeakRef<EffectUI> self(this);
    sequence.AppendCallback([self, isShow] {
        EffectUI* fx = self.Get();
        if (!fx) return;
        // The object is switched off before the report, so the caller finds it in its final state.
        if (!isShow) fx->gameObject().SetActive(false);
        if (auto done = fx->onDone) done(isShow);
    });
}

void EffectUI::TestEffect() {
    eng::Tweens().Kill(EffectID(ActionType::SHOW, gameObject()));
    eng::Tweens().Kill(EffectID(ActionType::HIDE, gameObject()));
    // Cleared so that a trial run does not report to the caller of an earlier one.
    onDone = nullptr;
    Play(action == ActionType::SHOW);
}

void EffectUI::OnDestroy() {
    eng::Tweens().Kill(EffectID());
}

}  // namespace Qor
