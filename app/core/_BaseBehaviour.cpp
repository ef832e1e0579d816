/*
 * Forwards the three SetActive overloads to GameObject::SetActive, so a component argument
 * switches its whole object, not just that component.
 */
#include "app/core/_BaseBehaviour.h"

namespace Qor {

void _BaseBehaviour::SetActive(bool isActive) {
    gameObject().SetActive(isActive);
}

void _BaseBehaviour::SetActive(eng::GameObject* obj, bool isActive) {
    if (obj) obj->SetActive(isActive);
}

void _BaseBehaviour::SetActive(eng::Component* component, bool isActive) {
    if (component) component->gameObject().SetActive(isActive);
}

}  // namespace Qor
