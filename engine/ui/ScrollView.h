#pragma once
// Scrolls a content element inside a clipped viewport: drag with the pointer (the content
// follows the finger), inertia after release (velocity decays by decelerationRate per second),
// the mouse wheel, and clamping so the content never leaves the viewport's edges. Vertical
// content is anchored to the viewport's top: scrolling down raises its anchored y from 0 up to
// contentHeight - viewportHeight. Time is unscaled.
//
//   auto& sv = eng::ScrollView::Create(parent, "List", eng::ScrollAxis::Vertical);
//   eng::AddUIObject(sv.content()->gameObject(), "Row");   // rows go under content()
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIEvent.h"

namespace eng {

class RectTransform;
class GameObject;

enum class ScrollAxis { Vertical, Horizontal };

class ScrollView : public Behaviour, public IDragHandler, public IScrollHandler {
public:
    // An object with viewport (masked, catches presses) and content children, stretched in the
    // parent by default.
    static ScrollView& Create(GameObject& parent, std::string name, ScrollAxis axis);

    ScrollAxis axis() const { return axis_; }
    void SetAxis(ScrollAxis a) { axis_ = a; }
    RectTransform* viewport() const { return viewport_.Get(); }
    RectTransform* content() const { return content_.Get(); }
    void SetViewport(RectTransform* v) { viewport_ = v; }
    void SetContent(RectTransform* c) { content_ = c; }

    bool inertia() const { return inertia_; }
    void SetInertia(bool on) { inertia_ = on; }
    float decelerationRate() const { return deceleration_; }  // kept per second
    void SetDecelerationRate(float r) { deceleration_ = r; }
    float scrollSensitivity() const { return wheelStep_; }  // units per wheel notch
    void SetScrollSensitivity(float s) { wheelStep_ = s; }

    // Distance scrolled from the start (top or left), in content units, 0..MaxScroll().
    float scrollPosition() const;
    void SetScrollPosition(float position);  // clamped; stops inertia
    float MaxScroll() const;
    // 0 at the start, 1 at the end.
    float normalizedPosition() const;
    void SetNormalizedPosition(float t);
    float velocity() const { return velocity_; }
    void StopMovement() { velocity_ = 0; }
    bool isDragging() const { return dragging_; }

    UIEvent<float> onValueChanged;  // the scroll position

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    void LateUpdate() override;

private:
    float ViewportLength() const;
    float ContentLength() const;
    void Apply(float position);

    WeakRef<RectTransform> viewport_;
    WeakRef<RectTransform> content_;
    ScrollAxis axis_ = ScrollAxis::Vertical;
    bool inertia_ = true;
    float deceleration_ = 0.135f;
    float wheelStep_ = 120;
    float velocity_ = 0;
    float dragStartPosition_ = 0;
    Vector2 dragStartPointer_;
    float lastDragPosition_ = 0;
    double lastDragTime_ = 0;
    bool dragging_ = false;
    float lastReported_ = -1;
};

}  // namespace eng
