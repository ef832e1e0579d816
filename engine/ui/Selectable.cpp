/*
 * Keeps a pressed flag from pointer events and tints the target graphic to match. LateUpdate()
 * repeats the tint, so a change made elsewhere, such as in a canvas group, shows without a
 * notification.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace eng {

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() &&
           CanvasGroup::EffectiveInteractable(gameObject());
}

Graphic* Selectable::targetGraphic() const {
    if (auto* g = target_.Get()) return g;
    return gameObject().GetComponent<Graphic>();
}

void Selectable::OnPointerDown(PointerEventData& e) {
    pressed_ = IsInteractable();
    ApplyLook();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    pressed_ = false;
    ApplyLook();
}

void Selectable::OnDisable() {
    pressed_ = false;
    ApplyLook();
}

void Selectable::ApplyLook() {
    Graphic* g = targetGraphic();
    if (!g) return;
    // Disabled wins over pressed, so a widget switched off while held looks disabled at once.
    g->SetStateTint(!IsInteractable() ? colors_.disabled
                    : pressed_        ? colors_.pressed
                                      : colors_.normal);
}

bool Button::Click() {
    // Checked here too, so calls from code obey the same rule as pointer clicks.
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

}  // namespace eng
