/*
 * Gives a button a single click action: older listeners are removed first, so wiring it again
 * replaces the action instead of adding a second.
 */
#include "app/ui/ScreenBehaviour.h"

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete

namespace Qor {

void ScreenBehaviour::SetEvent(eng::Button* button, std::function<void()> action) {
    if (!button) return;
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace Qor
