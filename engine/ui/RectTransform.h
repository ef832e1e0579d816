#pragma once
// Where a UI element sits: anchors in its parent's rectangle, a pivot, an anchored position, a
// size delta, scale and rotation. One per UI GameObject (AddUIObject adds it); owned by the
// object, main thread only.
//
// Spaces:
//   local   this element's own space, origin at its pivot, y up (rect() is in it)
//   world   canvas units, origin at the canvas's bottom-left corner, y up
//   screen  canvas units, origin at the canvas's TOP-left corner, y down: what pointers, input
//           scripts and screenshots (scaled to their size) use
//
//   auto& rt = eng::AddUIObject(parent, "Card");
//   rt.SetAnchors({0.5f, 1}, {0.5f, 1});   // top centre of the parent
//   rt.SetPivot({0.5f, 1});
//   rt.SetSize({900, 400});
//   rt.SetAnchoredPosition({0, -120});     // 120 below the parent's top edge
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Affine2.h"

namespace eng {

class Canvas;
class GameObject;

enum class Axis { Horizontal = 0, Vertical = 1 };

class RectTransform : public Component {
public:
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return {anchored_.x, anchored_.y}; }
    Vector3 anchoredPosition3D() const { return anchored_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector3 localScale() const { return scale_; }
    Vector3 localEulerAngles() const { return euler_; }  // only z turns the picture

    void SetAnchorMin(Vector2 v) { anchorMin_ = v; }
    void SetAnchorMax(Vector2 v) { anchorMax_ = v; }
    void SetAnchors(Vector2 min, Vector2 max) { anchorMin_ = min, anchorMax_ = max; }
    void SetPivot(Vector2 v) { pivot_ = v; }
    void SetAnchoredPosition(Vector2 v) { anchored_.x = v.x, anchored_.y = v.y; }
    void SetAnchoredPosition3D(Vector3 v) { anchored_ = v; }
    void SetSizeDelta(Vector2 v) { sizeDelta_ = v; }
    void SetLocalScale(Vector3 v) { scale_ = v; }
    void SetLocalEulerAngles(Vector3 v) { euler_ = v; }
    void SetRotation(float degreesZ) { euler_.z = degreesZ; }

    // Size of the rectangle whatever the anchors: sets the size delta that gives it.
    void SetSize(Vector2 size);
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors at the parent's corners, inset by the given margins (left, bottom, right, top).
    void StretchToParent(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // The rectangle in local space (its pivot at the origin).
    Rect rect() const;
    // The same, given the parent's rectangle (saves the walk up the tree).
    Rect RectIn(const Rect& parentRect) const;
    Vector2 size() const;
    // The parent's rectangle in the parent's local space (the canvas area for a root element).
    Rect ParentRect() const;

    // The pivot in the parent's local space; setting it moves the anchored position.
    Vector3 localPosition() const;
    void SetLocalPosition(Vector3 p);
    // The pivot in world space.
    Vector3 position() const;
    void SetPosition(Vector3 p);

    Affine2 LocalToParent() const { return LocalToParent(ParentRect()); }
    Affine2 LocalToParent(const Rect& parentRect) const;
    Affine2 LocalToWorld() const;

    // The nearest ancestor element (objects without a RectTransform are skipped), or null.
    RectTransform* parentRectTransform() const;
    Canvas* canvas() const;
    // Reference size of the enclosing canvas (1080 x 1920 without one).
    Vector2 CanvasSize() const;

    // Screen <-> local. False when the element is collapsed (scale 0) and has no inverse.
    bool ScreenToLocal(Vector2 screen, Vector2* local) const;
    Vector2 LocalToScreen(Vector2 local) const;
    bool ContainsScreenPoint(Vector2 screen) const;
    // Axis-aligned bounds of the element on screen.
    Rect ScreenRect() const;

    Vector2 WorldToScreen(Vector2 world) const { return {world.x, CanvasSize().y - world.y}; }
    Vector2 ScreenToWorld(Vector2 screen) const { return {screen.x, CanvasSize().y - screen.y}; }

private:
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector3 anchored_{};
    Vector2 sizeDelta_{100, 100};
    Vector3 scale_{1, 1, 1};
    Vector3 euler_{};
};

// A child object with a RectTransform, centred in its parent, 100 x 100.
RectTransform& AddUIObject(GameObject& parent, std::string name);
// A child placed by its top-left corner (x, y down from the parent's top-left) and its size, in
// canvas units, as screen layouts are written; `pivot` only moves what scale and rotation turn
// about.
RectTransform& AddUIObjectAt(GameObject& parent, std::string name, float x, float y, float w,
                             float h, Vector2 pivot = {0, 1});
// Parent's RectTransform of an object, or null.
RectTransform* GetRect(const GameObject& object);

}  // namespace eng
