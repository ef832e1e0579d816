#pragma once
// What the event system tells UI components about the primary pointer. A component receives an
// event by deriving from the handler interface; the event system looks for the handler on the
// object that was hit and then up its ancestors (the first one found takes it).
//   press  -> OnPointerDown on the hit object's handler
//   move past the drag threshold -> OnBeginDrag/OnDrag/OnEndDrag on the first drag handler up
//                                   the tree (a started drag cancels the click)
//   release -> OnPointerUp on the pressed handler; OnPointerClick when released over the same
//              click handler that was pressed
//   wheel   -> OnScroll on the first scroll handler over the pointer
#include "engine/core/Math.h"

namespace eng {

class GameObject;

struct PointerEventData {
    Vector2 position;  // screen point, canvas units
    Vector2 pressPosition;
    Vector2 delta;  // movement since the last event of this press
    Vector2 scrollDelta;
    GameObject* pressed = nullptr;  // the object whose handler took the press
    bool dragging = false;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) {}
    virtual void OnDrag(PointerEventData& e) = 0;
    virtual void OnEndDrag(PointerEventData& e) {}
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
// Focus for keyboard input (input fields).
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
    virtual void OnDeselect() = 0;
};

}  // namespace eng
