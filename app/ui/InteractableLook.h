#pragma once
// A plain disabled look for a button: while it cannot be pressed, each listed graphic takes its
// "off" colour (a pale icon, a flat background), and its "on" colour again once it can. The
// button's own disabled tint is turned off so the two do not stack. Checked every late frame;
// colours are set only when the state changes. Main thread.
//
//   auto& look = button.gameObject().AddComponent<Qor::InteractableLook>();
//   look.Watch(button);
//   look.Add(icon, ink, pale);
#include <vector>

#include "engine/graphics/Color.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"

namespace eng {
class Graphic;
class Selectable;
}  // namespace eng

namespace Qor {

class InteractableLook : public eng::Behaviour {
public:
    void Watch(eng::Selectable& button);
    void Add(eng::Graphic& graphic, const eng::Color& on, const eng::Color& off);
    // Applies the look of the button's state now.
    void Refresh();

    void LateUpdate() override { Apply(false); }

private:
    struct Entry {
        eng::WeakRef<eng::Graphic> graphic;
        eng::Color on, off;
    };
    void Apply(bool force);

    eng::WeakRef<eng::Selectable> button_;
    std::vector<Entry> entries_;
    int shown_ = -1;  // -1: nothing applied yet, else 0 off / 1 on
};

}  // namespace Qor
