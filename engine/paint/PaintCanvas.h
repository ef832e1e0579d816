#pragma once
// A paint canvas: layers of paint over a ground (background colour and base image), strokes in
// normalised coordinates, clear-all, the shared undo/redo history, and the composited texture.
// Owned by whoever shows it (e.g. the app's canvas adapter); main thread only. It owns its
// layers; the history it shares outlives it.
//
// Coordinates: a point (u, v) in 0..1, u from the left edge, v from the TOP edge; points outside
// are clamped to the edge, points that are not numbers are ignored. Sizes: see Brush.h.
//
// The texture (RGBA8, straight alpha, the size of the layers) is made when the first layer is
// added; every change recomputes only the rectangles it touched and marks them for upload.
// The ground comes from the bottom layer's settings; layers above contribute their paint only.
//
//   eng::PaintCanvas canvas;                      // uses PaintHistory::Shared()
//   canvas.onTextureChanged = [&](auto& tex) { rawImage.SetTexture(tex); };
//   canvas.AddLayer(settings);                    // 512 x 512 white by default
//   canvas.SetBrush(pen);
//   canvas.BeginStroke({0.2f, 0.3f}); canvas.ExtendStroke({0.4f, 0.35f}); canvas.EndStroke();
//   canvas.Undo();
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/graphics/Texture.h"
#include "engine/paint/Brush.h"
#include "engine/paint/LayerSettings.h"
#include "engine/paint/PaintHistory.h"
#include "engine/paint/PaintLayer.h"

namespace eng {

class StrokePath;
class StrokeSurface;

class PaintCanvas {
public:
    explicit PaintCanvas(std::shared_ptr<PaintHistory> history = PaintHistory::Shared());
    ~PaintCanvas();
    PaintCanvas(const PaintCanvas&) = delete;
    PaintCanvas& operator=(const PaintCanvas&) = delete;

    // ---- layers ----
    // Adds a layer on top and makes it the one strokes paint on. The first layer fixes the
    // canvas size; a later layer of another size is refused (null, logged). Sizes are truncated
    // to whole pixels and clamped to 1..kMaxLayerSide.
    PaintLayer* AddLayer(const LayerSettings& settings);
    // Drops every layer (ending a stroke in progress); their history steps expire.
    void RemoveAllLayers();
    size_t layerCount() const { return layers_.size(); }
    PaintLayer* layer(size_t index) const {
        return index < layers_.size() ? layers_[index].get() : nullptr;
    }
    void SetActiveLayer(size_t index);
    PaintLayer* activeLayer() const { return layer(active_); }
    int width() const { return width_; }
    int height() const { return height_; }

    // ---- brush ----
    // Strokes read the brush's colour and size when they begin. Null restores the default pen
    // (black, size 2).
    void SetBrush(std::shared_ptr<Brush> brush);
    const std::shared_ptr<Brush>& brush() const { return brush_; }

    // ---- strokes ----
    // Begins a stroke on the active layer (ending one in progress), records it as a history
    // step, paints the first dab and then calls onStrokeBegin. False (nothing happens) without
    // layers or for a point that is not a number.
    bool BeginStroke(Vector2 point);
    // Extends the stroke to the point of this frame; nothing without a stroke.
    void ExtendStroke(Vector2 point);
    void EndStroke();
    bool IsStroking() const { return stroke_ != nullptr; }

    // Records the paint of every layer as one step, then clears every layer's paint, so only
    // the ground shows.
    void ClearAll();
    // ClearAll that also puts a new ground under the layers: `baseImage` (null keeps the
    // present one) becomes the bottom layer's base image. One step: undo brings back the paint
    // and the previous ground, redo clears and changes it again. The layers stay, so their
    // earlier steps stay undoable. False, doing nothing, without layers.
    bool ClearAllOnNewGround(std::shared_ptr<Texture> baseImage);

    // ---- history (shared: these act on the last step of any canvas) ----
    bool Undo() { return history_->Undo(); }
    bool Redo() { return history_->Redo(); }
    bool CanUndo() const { return history_->CanUndo(); }
    bool CanRedo() const { return history_->CanRedo(); }
    void ClearHistory() { history_->Clear(); }
    PaintHistory& history() const { return *history_; }

    // ---- what is shown ----
    // The composite; null before the first layer. Kept when layers are dropped.
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    // The ground's pixel (background colour and base image) as shown, straight alpha.
    Color GroundAt(int x, int y) const;

    // Called after a stroke has begun (the first dab is already in the texture).
    std::function<void()> onStrokeBegin;
    // Called when a layer is added, with the texture that now shows the canvas.
    std::function<void(const std::shared_ptr<Texture>&)> onTextureChanged;

    // The brush radius in layer pixels for a size on this canvas.
    float RadiusPixels(float size) const { return BrushRadiusPixels(size, width_); }
    Vector2 ToPixels(Vector2 point) const;

private:
    friend class PaintLayer;
    struct Stroke;
    void LayerPixelsChanged(const std::vector<IntRect>& rects);
    void Recomposite(const std::vector<IntRect>& rects);
    void RecompositeAll();
    std::vector<const PaintLayer*> LayerView() const;
    static std::optional<Vector2> Normalise(Vector2 point);

    std::shared_ptr<PaintHistory> history_;
    std::vector<std::shared_ptr<PaintLayer>> layers_;
    size_t active_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> ground_;
    std::shared_ptr<Texture> texture_;
    std::shared_ptr<Brush> brush_;
    std::unique_ptr<Stroke> stroke_;
};

}  // namespace eng
