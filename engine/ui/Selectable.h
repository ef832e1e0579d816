#pragma once
// Base of widgets that take presses (Button, InputField). Interactable when its own flag is on,
// the object is active, and no canvas group above turns interaction off. Looks: the target
// graphic is tinted by the state colour (normal, pressed, disabled).
#include "engine/graphics/Color.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Graphic;

struct SelectableColors {
    Color normal = Color::White();
    Color pressed{0.86f, 0.86f, 0.86f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

class Selectable : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on) { interactable_ = on; }
    bool IsInteractable() const;

    // The graphic that shows the state; defaults to the first graphic on the same object.
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* g) { target_ = g; }
    SelectableColors colors() const { return colors_; }
    void SetColors(const SelectableColors& c) { colors_ = c; }

    bool isPressed() const { return pressed_; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void LateUpdate() override { ApplyLook(); }
    void OnDisable() override;

protected:
    void ApplyLook();

private:
    WeakRef<Graphic> target_;
    SelectableColors colors_;
    bool interactable_ = true;
    bool pressed_ = false;
};

}  // namespace eng
