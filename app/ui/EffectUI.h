#pragma once
// The show and hide effects a screen plays: placed on the screen's object, one for showing and
// one for hiding at most (the last of each kind counts). Every tween of an effect is tagged
// EffectID ("EffectUI_SHOW<object id>" / "EffectUI_HIDE<object id>"). Starting any effect on an
// object stops the running ones of both kinds first, so a hide started while a show slides in
// takes over cleanly and the show never reports done. Main thread only.
//
//   auto& fx = screen.AddComponent<EffectUI>();
//   fx.action = EffectUI::ActionType::SHOW;
//   fx.effect = EffectUI::EffectType::SLIDE_BOTTOM_TOP;
//   EffectUI::DoShowHide(&screen, true, [](bool shown) { ... });
#include <functional>
#include <string>

#include "app/core/_BaseBehaviour.h"
#include "engine/tween/Ease.h"

namespace Qor {

class EffectUI : public _BaseBehaviour {
public:
    enum class ActionType { SHOW = 0, HIDE = 1 };
    enum class EffectType {
        INSTANTLY = 0,
        GROUP_CANVAS_FADE = 1,
        SLIDE_RIGHT_LEFT = 2,
        SLIDE_BOTTOM_TOP = 3
    };

    // Set in the scene.
    ActionType action = ActionType::SHOW;
    EffectType effect = EffectType::INSTANTLY;
    eng::Ease ease = eng::Ease::InQuad;
    float time = 0.3f;
    // Set by the caller of each run.
    std::function<void(bool)> onDone;

    std::string EffectID() const;
    static std::string EffectID(ActionType action, const eng::GameObject& object);

    // Plays the object's effect for the transition, or switches the object at once when it has
    // none; onDone(isShow) runs when it is over (inside the call when at once).
    static void DoShowHide(eng::GameObject* obj, bool isShow, std::function<void(bool)> onDone);
    // Plays its own transition on its own object.
    void TestEffect();

    void OnDestroy() override;

private:
    void Play(bool isShow);
};

const char* ActionName(EffectUI::ActionType action);

}  // namespace Qor
