/*
 * Turns drags, wheel notches and leftover velocity into one number, the distance scrolled, and
 * stores it as the content's anchored position. The pointer handlers, the setters and LateUpdate()
 * go through Apply(), which clamps and reports changes. LateUpdate() measures the velocity while a
 * drag lasts and spends it after release. The viewport and content are weak references, so the
 * methods cope with either being gone.
 */
#include "engine/ui/ScrollView.h"

#include <cmath>

#include "engine/core/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

namespace eng {

namespace {
float FrameDelta() {
    auto* app = Application::Current();
    return app ? app->time().unscaledDeltaTime : 1.0f / 60.0f;
}
}  // namespace

ScrollView& ScrollView::Create(GameObject& parent, std::string name, ScrollAxis axis) {
    auto& root = AddUIObject(parent, std::move(name));
    root.StretchToParent();
    auto& sv = root.gameObject().AddComponent<ScrollView>();
    sv.SetAxis(axis);

    auto& viewport = AddUIObject(root.gameObject(), "Viewport");
    viewport.StretchToParent();
    viewport.gameObject().AddComponent<RectMask>();
    // Transparent, but it catches presses between rows so the whole area drags.
    viewport.gameObject().AddComponent<Image>().SetColor(Color::Clear());

    auto& content = AddUIObject(viewport.gameObject(), "Content");
    if (axis == ScrollAxis::Vertical) {
        // Content spans the viewport's width and is pinned to its top edge, so it grows downwards.
        // Its height stays 0, and nothing scrolls, until something sizes it.
        content.SetAnchors({0, 1}, {1, 1});
        content.SetPivot({0.5f, 1});
        content.SetSizeDelta({0, 0});
    } else {
        content.SetAnchors({0, 0}, {0, 1});
        content.SetPivot({0, 0.5f});
        content.SetSizeDelta({0, 0});
    }
    sv.SetViewport(&viewport);
    sv.SetContent(&content);
    return sv;
}

float ScrollView::ViewportLength() const {
    auto* v = viewport_.Get();
    if (!v) return 0;
    Vector2 s = v->size();
    return axis_ == ScrollAxis::Vertical ? s.y : s.x;
}

float ScrollView::ContentLength() const {
    auto* c = content_.Get();
    if (!c) return 0;
    Vector2 s = c->size();
    return axis_ == ScrollAxis::Vertical ? s.y : s.x;
}

float ScrollView::MaxScroll() const {
    return std::max(0.0f, ContentLength() - ViewportLength());
}

float ScrollView::scrollPosition() const {
    auto* c = content_.Get();
    if (!c) return 0;
    return axis_ == ScrollAxis::Vertical ? c->anchoredPosition().y : -c->anchoredPosition().x;
}

void ScrollView::Apply(float position) {
    auto* c = content_.Get();
    if (!c) return;
    // Content 3000 long in a viewport of 1200 can scroll 1800, so a request for 2000 ends at 1800.
    position = math::Clamp(position, 0.0f, MaxScroll());
    Vector2 a = c->anchoredPosition();
    if (axis_ == ScrollAxis::Vertical)
        a.y = position;
    else
        a.x = -position;
    c->SetAnchoredPosition(a);
    // The initial -1 lies outside the range, so the first call reports even position 0. The value
    // is stored before the event, so a handler that sets the same position again doesn't loop.
    if (position != lastReported_) {
        lastReported_ = position;
        onValueChanged.Invoke(position);
    }
}

void ScrollView::SetScrollPosition(float position) {
    velocity_ = 0;
    Apply(position);
}

float ScrollView::normalizedPosition() const {
    float m = MaxScroll();
    return m > 0 ? scrollPosition() / m : 0;
}

void ScrollView::SetNormalizedPosition(float t) {
    SetScrollPosition(math::Clamp01(t) * MaxScroll());
}

static float PointerScale(const RectTransform* v, ScrollAxis axis) {
    if (!v) return 1;
    Affine2 m = v->LocalToWorld();
    float s = axis == ScrollAxis::Vertical ? m.ScaleY() : m.ScaleX();
    // Pointer travel is divided by this, so a collapsed viewport falls back to 1.
    return s > 1e-4f ? s : 1;
}

void ScrollView::OnBeginDrag(PointerEventData& e) {
    dragging_ = true;
    velocity_ = 0;
    dragStartPosition_ = scrollPosition();
    // Measured from the press, so travel made before the drag was recognised isn't lost.
    dragStartPointer_ = e.pressPosition;
    lastDragPosition_ = dragStartPosition_;
    if (auto* app = Application::Current()) lastDragTime_ = app->time().unscaledTime;
}

void ScrollView::OnDrag(PointerEventData& e) {
    float s = PointerScale(viewport_.Get(), axis_);
    float moved = axis_ == ScrollAxis::Vertical ? (dragStartPointer_.y - e.position.y)
                                                : (dragStartPointer_.x - e.position.x);
    // Computed from the drag's start, not step by step: after overshooting an end, the pointer has
    // to come back as far before the content moves. At scale 0.5, a travel of 100 scrolls 200.
    Apply(dragStartPosition_ + moved / s);
}

void ScrollView::OnEndDrag(PointerEventData& e) {
    dragging_ = false;
    // A finger that stopped before lifting throws nothing.
    auto* app = Application::Current();
    if (app && app->time().unscaledTime - lastDragTime_ > 0.05) velocity_ = 0;
}

void ScrollView::OnScroll(PointerEventData& e) {
    velocity_ = 0;
    float notch = axis_ == ScrollAxis::Vertical ? e.scrollDelta.y : -e.scrollDelta.x;
    // With the default step, a vertical delta of 1 scrolls 120 back towards the start.
    Apply(scrollPosition() - notch * wheelStep_);
}

void ScrollView::LateUpdate() {
    float dt = FrameDelta();
    if (dt <= 0) return;
    float pos = scrollPosition();
    if (dragging_) {
        // Velocity follows the finger's recent motion, so a finger held still flings nothing.
        float v = (pos - lastDragPosition_) / dt;
        if (pos != lastDragPosition_)
            if (auto* app = Application::Current()) lastDragTime_ = app->time().unscaledTime;
        // Smooths out uneven frames: at 60 frames per second each new sample counts for a sixth,
        // and from 0.1 s per frame on it replaces the old velocity.
        velocity_ = math::Lerp(velocity_, v, std::min(1.0f, dt * 10));
        lastDragPosition_ = pos;
        return;
    }
    if (inertia_ && velocity_ != 0) {
        // Raising to dt makes the decay independent of the frame rate: 0.135 leaves 13.5% of the
        // speed after one second.
        velocity_ *= std::pow(deceleration_, dt);
        if (std::fabs(velocity_) < 1) velocity_ = 0;
        float next = pos + velocity_ * dt;
        // Reaching an end stops the fling; Apply() clamps the overshoot.
        if (next <= 0 || next >= MaxScroll()) velocity_ = 0;
        Apply(next);
    } else if (pos > MaxScroll()) {
        Apply(MaxScroll());  // the content shrank
    }
}

}  // namespace eng
