/*
 * Combines group settings by walking from the object itself up through its parents at each call,
 * so a changed group or parent counts from the next query.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/scene/GameObject.h"

namespace eng {

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
    float a = 1;
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (auto* g = o->GetComponent<CanvasGroup>()) {
            // Multiplied before the stop is tested, so a group that ignores its parents still
            // applies its own alpha.
            a *= g->alpha();
            if (g->ignoreParentGroups()) break;
        }
    }
    return a;
}

bool CanvasGroup::EffectiveInteractable(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (auto* g = o->GetComponent<CanvasGroup>()) {
            // One refusal settles it, whatever the groups above say.
            if (!g->interactable()) return false;
            if (g->ignoreParentGroups()) break;
        }
    }
    return true;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (auto* g = o->GetComponent<CanvasGroup>()) {
            if (!g->blocksRaycasts()) return false;
            if (g->ignoreParentGroups()) break;
        }
    }
    return true;
}

}  // namespace eng
