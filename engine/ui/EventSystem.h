#pragma once
// Turns the primary pointer into UI events (see PointerEvents.h) and keeps the keyboard focus.
// One per scene, usually on the canvas object (Canvas::Create adds none: call AddComponent).
// Its Update runs in the frame's update phase and reads Input.
//
// Hit testing walks every active canvas in drawing order and keeps the top-most graphic under
// the point whose raycastTarget is on, that lies inside every clipping mask above it, and that no
// canvas group with blocksRaycasts off hides. Presses on a selectable that is not interactable
// (its own flag or a canvas group's) are swallowed by it.
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Scene;
class Graphic;

class EventSystem : public Behaviour {
public:
    // Units the pointer must travel before a press becomes a drag.
    static constexpr float kDragThreshold = 12;

    static EventSystem* current();

    void Awake() override;
    void OnDestroy() override;
    void Update() override { Process(); }
    // Reads Input once; Update calls it.
    void Process();

    // Graphics under the screen point, top-most first.
    std::vector<Graphic*> RaycastAll(Vector2 screen) const;
    // The top-most hit object, or null.
    GameObject* Raycast(Vector2 screen) const;

    GameObject* selected() const { return selected_.Get(); }
    // Moves keyboard focus (null clears it); the old and new selected get their calls.
    void SetSelected(GameObject* object);

    GameObject* pressed() const { return pressed_.Get(); }
    bool isDragging() const { return dragging_; }

private:
    WeakRef<GameObject> pressed_;      // object whose handler got the press (or the hit object)
    WeakRef<GameObject> clickTarget_;  // the click handler's object at press time
    WeakRef<GameObject> dragTarget_;
    WeakRef<GameObject> selected_;
    PointerEventData data_;
    bool pressActive_ = false;
    bool dragging_ = false;
};

}  // namespace eng
