#pragma once
// Binds a PaintCanvas to the RawImage on the same UI object: the raw image shows the canvas's
// composite, and the primary pointer draws on it. A behaviour owned by that object; it owns its
// canvas (which uses the shared history). Main thread only.
//
// Input: a press that the event system delivers to this object (so overlays, masks and canvas
// groups are respected) begins a stroke and, through the canvas, calls onStrokeBegin; every
// frame while the pointer is held, its position extends the stroke; releasing the pointer, or
// moving it off the surface, ends it (the stroke is first drawn to the point where the pointer
// left, clamped to the edge). Positions map into the raw image's rectangle and its uvRect, so
// (0, 0) is the top-left pixel of what is shown. Drags that begin here stay here: parents do
// not scroll while someone draws.
//
//   auto& rt = eng::AddUIObject(screen, "DrawImage");
//   rt.gameObject().AddComponent<eng::RawImage>();
//   auto& paint = rt.gameObject().AddComponent<eng::PaintCanvasBinding>();
//   paint.canvas().onStrokeBegin = [&] { OnDrawBegin(); };
//   paint.Initialise(settings);     // shows the composite from now on
#include <memory>
#include <optional>

#include "engine/core/Math.h"
#include "engine/paint/LayerSettings.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class RawImage;
class RectTransform;

class PaintCanvasBinding : public Behaviour, public IPointerDownHandler, public IDragHandler {
public:
    explicit PaintCanvasBinding(std::shared_ptr<PaintHistory> history = PaintHistory::Shared());
    ~PaintCanvasBinding() override;

    PaintCanvas& canvas() { return *canvas_; }
    const PaintCanvas& canvas() const { return *canvas_; }
    RawImage* rawImage() const;

    // Starts over with one fresh layer: drops the layers; if the raw image shows a texture now,
    // it becomes `settings.baseImage` (kept there for the next time); adds a layer built from
    // the settings. The raw image then shows the composite.
    PaintLayer* Initialise(LayerSettings& settings);

    // Screen point (canvas units, y down) -> normalised canvas point, or nothing when the
    // element has no area. Not clamped: `inside` tells whether it fell on the surface.
    std::optional<Vector2> ScreenToCanvas(Vector2 screen, bool* inside = nullptr) const;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override {}

private:
    void ShowTexture(const std::shared_ptr<Texture>& texture);

    std::unique_ptr<PaintCanvas> canvas_;
    bool drawing_ = false;  // a stroke we began from the pointer is open
};

}  // namespace eng
