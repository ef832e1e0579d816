/*
 * Works out an element's place by walking up the tree at each call, with nothing cached.
 * ParentRect() and rect() call each other up to the root, where the canvas area ends the
 * recursion; LocalToWorld() then chains one transform per level, and the position, screen and hit
 * test methods build on that matrix. Setters that take a size or a position read the parent as it
 * is at the call, so the parent has to be laid out first.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace eng {

RectTransform* GetRect(const GameObject& object) {
    return object.GetComponent<RectTransform>();
}

RectTransform& AddUIObject(GameObject& parent, std::string name) {
    return parent.AddChild(std::move(name)).AddComponent<RectTransform>();
}

RectTransform& AddUIObjectAt(GameObject& parent, std::string name, float x, float y, float w,
                             float h, Vector2 pivot) {
    auto& rt = AddUIObject(parent, std::move(name));
    rt.SetAnchors({0, 1}, {0, 1});
    rt.SetPivot(pivot);
    rt.SetSize({w, h});
    // The stored offset is the pivot's, from the parent's top-left corner with y up: x 10, y 20,
    // size 100 x 50 and a centred pivot give (60, -45).
    rt.SetAnchoredPosition({x + pivot.x * w, -y - (1 - pivot.y) * h});
    return rt;
}

RectTransform* RectTransform::parentRectTransform() const {
    for (GameObject* p = gameObject().parent(); p; p = p->parent())
        if (auto* rt = p->GetComponent<RectTransform>()) return rt;
    return nullptr;
}

Canvas* RectTransform::canvas() const {
    return gameObject().GetComponentInParent<Canvas>();
}

Vector2 RectTransform::CanvasSize() const {
    Canvas* c = canvas();
    return c ? c->referenceSize() : Canvas::kReferenceSize;
}

Rect RectTransform::ParentRect() const {
    if (auto* p = parentRectTransform()) return p->rect();
    Vector2 s = CanvasSize();
    return {0, 0, s.x, s.y};
}

Rect RectTransform::rect() const {
    return RectIn(ParentRect());
}

Rect RectTransform::RectIn(const Rect& pr) const {
    // The anchors claim a share of the parent and the size delta adds to it: anchors 0 to 1 in a
    // parent 1080 wide with a delta of -40 give 1040, and a pivot of 0.5 puts the left edge at
    // -520.
    float w = (anchorMax_.x - anchorMin_.x) * pr.width + sizeDelta_.x;
    float h = (anchorMax_.y - anchorMin_.y) * pr.height + sizeDelta_.y;
    return {-pivot_.x * w, -pivot_.y * h, w, h};
}

Vector2 RectTransform::size() const {
    Rect r = rect();
    return {r.width, r.height};
}

void RectTransform::SetSize(Vector2 size) {
    Rect pr = ParentRect();
    // Only the delta is stored, so with anchors apart the size still follows later changes of the
    // parent.
    sizeDelta_ = {size.x - (anchorMax_.x - anchorMin_.x) * pr.width,
                  size.y - (anchorMax_.y - anchorMin_.y) * pr.height};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Vector2 s = this->size();
    if (axis == Axis::Horizontal)
        s.x = size;
    else
        s.y = size;
    SetSize(s);
}

void RectTransform::StretchToParent(float left, float bottom, float right, float top) {
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    // offsetMin = (left, bottom), offsetMax = (-right, -top)
    sizeDelta_ = {-(left + right), -(bottom + top)};
    // The offset gives back the pivot's share of the margins: left 20, right 40 and pivot 0.5 give
    // 20 - 60 * 0.5 = -10.
    anchored_.x = left + sizeDelta_.x * pivot_.x;
    anchored_.y = bottom + sizeDelta_.y * pivot_.y;
}

static Vector2 PivotInParent(const RectTransform& rt, const Rect& pr) {
    Vector2 amin = rt.anchorMin(), amax = rt.anchorMax(), pv = rt.pivot();
    // The reference point lies between the anchors in proportion to the pivot. In a 1080 x 1920
    // root area, anchors at (0.5, 1) and an offset of (0, -120) put the pivot at (540, 1800).
    float ax = pr.x + (amin.x + (amax.x - amin.x) * pv.x) * pr.width;
    float ay = pr.y + (amin.y + (amax.y - amin.y) * pv.y) * pr.height;
    return {ax + rt.anchoredPosition().x, ay + rt.anchoredPosition().y};
}

Vector3 RectTransform::localPosition() const {
    Vector2 p = PivotInParent(*this, ParentRect());
    return {p.x, p.y, anchored_.z};
}

void RectTransform::SetLocalPosition(Vector3 p) {
    Vector3 cur = localPosition();
    anchored_.x += p.x - cur.x;
    anchored_.y += p.y - cur.y;
    anchored_.z = p.z;
}

Affine2 RectTransform::LocalToParent(const Rect& parentRect) const {
    return Affine2::TRS(PivotInParent(*this, parentRect), euler_.z, {scale_.x, scale_.y});
}

Affine2 RectTransform::LocalToWorld() const {
    Affine2 m = LocalToParent();
    if (auto* p = parentRectTransform()) return p->LocalToWorld() * m;
    return m;
}

Vector3 RectTransform::position() const {
    Vector2 w = LocalToWorld().Apply({0, 0});
    return {w.x, w.y, anchored_.z};
}

void RectTransform::SetPosition(Vector3 p) {
    Affine2 parentWorld = Affine2::Identity();
    if (auto* parent = parentRectTransform()) parentWorld = parent->LocalToWorld();
    // A parent collapsed to scale 0 has no inverse, so the element stays where it is.
    if (!parentWorld.Invertible()) return;
    Vector2 local = parentWorld.Inverse().Apply({p.x, p.y});
    SetLocalPosition({local.x, local.y, p.z});
}

bool RectTransform::ScreenToLocal(Vector2 screen, Vector2* local) const {
    Affine2 m = LocalToWorld();
    if (!m.Invertible()) return false;
    *local = m.Inverse().Apply(ScreenToWorld(screen));
    return true;
}

Vector2 RectTransform::LocalToScreen(Vector2 local) const {
    return WorldToScreen(LocalToWorld().Apply(local));
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
    Vector2 local;
    if (!ScreenToLocal(screen, &local)) return false;
    Rect r = rect();
    // Compared in local space, so a rotated element is hit by its turned shape; points on an edge
    // count as inside.
    return local.x >= r.x && local.x <= r.xMax() && local.y >= r.y && local.y <= r.yMax();
}

Rect RectTransform::ScreenRect() const {
    Rect r = rect();
    // After a rotation any corner can be the outermost, so all four go into the bounds.
    Vector2 c[4] = {LocalToScreen({r.x, r.y}), LocalToScreen({r.xMax(), r.y}),
                    LocalToScreen({r.x, r.yMax()}), LocalToScreen({r.xMax(), r.yMax()})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace eng
