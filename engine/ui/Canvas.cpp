/*
 * Builds canvas objects, refreshes the lists and layout below them, and computes how the reference
 * area fits an output.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"

namespace eng {

Canvas& Canvas::Create(Scene& scene, std::string name, Vector2 referenceSize) {
    auto& go = scene.CreateObject(std::move(name));
    auto& rt = go.AddComponent<RectTransform>();
    auto& canvas = go.AddComponent<Canvas>();
    canvas.SetReferenceSize(referenceSize);
    go.AddComponent<CanvasScaler>();
    rt.StretchToParent();
    return canvas;
}

void Canvas::RebuildLayout() {
    auto* rt = gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    // Lists first: the rows they create take part in the layout pass.
    for (auto* list : gameObject().GetComponentsInChildren<ListView>()) list->Refresh();
    LayoutRebuilder::ForceRebuild(*rt);
}

CanvasScaler::Fit CanvasScaler::Compute(Vector2 ref, int w, int h) {
    Fit f;
    // A size of zero or less yields the default fit, scale 1 without offset, and keeps the
    // divisions below valid.
    if (ref.x <= 0 || ref.y <= 0 || w <= 0 || h <= 0) return f;
    // The smaller ratio lets both sides fit: 1080 x 1920 in 1080 x 2400 gives scale 1 and offset
    // (0, 240).
    f.scale = std::min(w / ref.x, h / ref.y);
    f.offset = {(w - ref.x * f.scale) / 2, (h - ref.y * f.scale) / 2};
    return f;
}

}  // namespace eng
