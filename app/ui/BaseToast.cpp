/*
 * Switches the toast's flag and its object's active state together, so they agree.
 */
#include "app/ui/BaseToast.h"

#include "engine/scene/GameObject.h"

namespace Qor {

void BaseToast::Show() {
    m_IsShowing = true;
    gameObject().SetActive(true);
}

void BaseToast::Hide() {
    m_IsShowing = false;
    gameObject().SetActive(false);
}

}  // namespace Qor
