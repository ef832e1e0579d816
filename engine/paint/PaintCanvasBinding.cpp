#include "engine/paint/PaintCanvasBinding.h"

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace eng {

PaintCanvasBinding::PaintCanvasBinding(std::shared_ptr<PaintHistory> history)
    : canvas_(std::make_unique<PaintCanvas>(std::move(history))) {
    canvas_->onTextureChanged = [this](const std::shared_ptr<Texture>& t) { ShowTexture(t); };
}

PaintCanvasBinding::~PaintCanvasBinding() = default;

RawImage* PaintCanvasBinding::rawImage() const {
    return GetComponent<RawImage>();
}

void PaintCanvasBinding::Awake() {
    // A canvas already built before the behaviour joined the scene shows at once.
    if (canvas_->texture() && canvas_->layerCount() > 0) ShowTexture(canvas_->texture());
}

void PaintCanvasBinding::ShowTexture(const std::shared_ptr<Texture>& texture) {
    if (auto* image = rawImage()) image->SetTexture(texture);
}

PaintLayer* PaintCanvasBinding::Initialise(LayerSettings& settings) {
    drawing_ = false;
    canvas_->RemoveAllLayers();
    if (auto* image = rawImage()) {
        const auto& shown = image->texture();
        // The composite itself is not a base image: re-initialising over it would freeze the
        // old strokes into the ground.
        if (shown && !shown->IsDestroyed() && shown != canvas_->texture())
            settings.baseImage = shown;
    }
    return canvas_->AddLayer(settings);
}

std::optional<Vector2> PaintCanvasBinding::ScreenToCanvas(Vector2 screen, bool* inside) const {
    auto* rt = GetComponent<RectTransform>();
    Vector2 local;
    if (!rt || !rt->ScreenToLocal(screen, &local)) return std::nullopt;
    const Rect r = rt->rect();
    if (r.width <= 0 || r.height <= 0) return std::nullopt;
    // Local space has y up; the canvas counts v from the top.
    const float u = (local.x - r.x) / r.width;
    const float v = 1 - (local.y - r.y) / r.height;
    if (inside) *inside = u >= 0 && u <= 1 && v >= 0 && v <= 1;
    const Rect uv = rawImage() ? rawImage()->uvRect() : Rect{0, 0, 1, 1};
    return Vector2{uv.x + u * uv.width, uv.y + v * uv.height};
}

void PaintCanvasBinding::OnPointerDown(PointerEventData& e) {
    if (!isActiveAndEnabled()) return;
    auto p = ScreenToCanvas(e.position);
    if (!p) return;
    // Set before the canvas calls onStrokeBegin, which may end the stroke itself.
    drawing_ = true;
    if (!canvas_->BeginStroke(*p)) drawing_ = false;
}

void PaintCanvasBinding::Update() {
    if (!drawing_) return;
    if (!canvas_->IsStroking()) {  // ended elsewhere (undo, clear-all, re-initialise)
        drawing_ = false;
        return;
    }
    bool inside = false;
    if (auto p = ScreenToCanvas(Input::PointerPosition(), &inside)) canvas_->ExtendStroke(*p);
    if (!Input::PointerHeld() || !inside) {
        drawing_ = false;
        canvas_->EndStroke();
    }
}

void PaintCanvasBinding::OnDisable() {
    if (drawing_) canvas_->EndStroke();
    drawing_ = false;
}

}  // namespace eng
