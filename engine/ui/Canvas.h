#pragma once
// The root of a UI tree: its reference size (the 1080 x 1920 portrait canvas the screens are
// authored on) and, with a CanvasScaler, how that area is fitted to an output surface. The
// renderer draws every active Canvas in scene order; later canvases draw on top (sortOrder
// first). Owned by its GameObject; main thread only.
//
//   auto& canvas = eng::Canvas::Create(scene, "UICanvas");   // object + RectTransform + scaler
//   auto& panel = eng::AddUIObject(canvas.gameObject(), "Panel");
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace eng {

class Scene;
class RectTransform;

class Canvas : public Behaviour {
public:
    static constexpr Vector2 kReferenceSize{1080, 1920};

    // A root object holding a stretched RectTransform, a Canvas and a CanvasScaler.
    static Canvas& Create(Scene& scene, std::string name, Vector2 referenceSize = kReferenceSize);

    Vector2 referenceSize() const { return referenceSize_; }
    void SetReferenceSize(Vector2 size) { referenceSize_ = size; }
    int sortOrder() const { return sortOrder_; }
    void SetSortOrder(int order) { sortOrder_ = order; }

    // Runs layout groups, fitters and list views of this tree. The renderer calls it before a
    // frame is drawn; tests call it after building a tree to read positions.
    void RebuildLayout();
    void LateUpdate() override { RebuildLayout(); }

private:
    Vector2 referenceSize_ = kReferenceSize;
    int sortOrder_ = 0;
};

// Fits the canvas's reference area into an output of any size: uniform scale, centred, the rest
// letterboxed.
class CanvasScaler : public Component {
public:
    struct Fit {
        float scale = 1;   // output pixels per canvas unit
        Vector2 offset{};  // output pixel of the canvas's top-left corner
    };
    static Fit Compute(Vector2 referenceSize, int outputWidth, int outputHeight);
};

}  // namespace eng
