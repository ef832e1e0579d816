#pragma once
// Base of every screen part: a behaviour that wires its buttons through SetEvent, once, when the
// screen first starts; handlers are small closures over the screen.
#include <functional>

#include "app/core/_BaseBehaviour.h"

namespace eng {
class Button;
}

namespace Qor {

class ScreenBehaviour : public _BaseBehaviour {
public:
    // Replaces every click listener of `button` by one that runs `action` (when set). Nothing
    // for a null button.
    virtual void SetEvent(eng::Button* button, std::function<void()> action);
};

}  // namespace Qor
