/*
 * Turns pointer positions into paint on the active layer and keeps the shown texture in step. A
 * stroke runs from BeginStroke through ExtendStroke to EndStroke: the path returns the rectangles
 * each point touched, and Recomposite rebuilds those from ground_ and the layers. A history step
 * stays open for that whole time. Calls that clear or drop layers end a running stroke first, so
 * its step is filled before they go on.
 */
#include "engine/paint/PaintCanvas.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/paint/Compositor.h"
#include "engine/paint/StrokePath.h"
#include "engine/paint/StrokeSurface.h"

namespace eng {

// What lives from BeginStroke to EndStroke. The path is built on a reference to the surface, so it
// is declared after it and destroyed before it. Step 0 means none, as the history counts from 1.
struct PaintCanvas::Stroke {
    std::weak_ptr<PaintLayer> layer;
    std::unique_ptr<StrokeSurface> surface;
    std::unique_ptr<StrokePath> path;
    PaintHistory::StepId step = 0;
};

namespace {

int SideFrom(float value) {
    // A broken size in a settings asset gets the usual canvas rather than a single pixel.
    if (!std::isfinite(value)) {
        Log::Warning("PaintCanvas: layer size is not a number; using 512");
        return 512;
    }
    // Clamped before the cast because converting an out-of-range float to int is undefined. 300.7
    // gives 300, 0.4 gives 1, 5000 gives 4096.
    return static_cast<int>(std::clamp(value, 1.0f, static_cast<float>(kMaxLayerSide)));
}

}  // namespace

PaintCanvas::PaintCanvas(std::shared_ptr<PaintHistory> history)
    : history_(history ? std::move(history) : PaintHistory::Shared()),
      brush_(std::make_shared<Brush>()) {}

PaintCanvas::~PaintCanvas() {
    // The open step's closer captures this canvas, so the step must be completed before the canvas
    // goes. DropExpired would also keep a step that is still open.
    EndStroke();
    for (auto& l : layers_) l->owner_ = nullptr;
    layers_.clear();
    history_->DropExpired();
}

PaintLayer* PaintCanvas::AddLayer(const LayerSettings& settings) {
    const int w = SideFrom(settings.defaultSize.x), h = SideFrom(settings.defaultSize.y);
    // Without layers the check is skipped, so the size left over from dropped layers does not bind
    // the next one.
    if (!layers_.empty() && (w != width_ || h != height_)) {
        Log::Error("PaintCanvas::AddLayer: a " + std::to_string(w) + "x" + std::to_string(h) +
                   " layer does not fit a " + std::to_string(width_) + "x" +
                   std::to_string(height_) +
                   " canvas; drop the layers first (RemoveAllLayers) to change the size");
        return nullptr;
    }
    auto layer = std::make_shared<PaintLayer>(w, h, settings);
    layer->owner_ = this;
    const bool first = layers_.empty();
    layers_.push_back(layer);
    active_ = layers_.size() - 1;
    if (first) {
        width_ = w;
        height_ = h;
        ground_ = BuildGround(w, h, settings);
        // A texture of the right size is reused, so those who hold it keep seeing the canvas after
        // its layers are replaced.
        if (!texture_ || texture_->IsDestroyed() || texture_->width() != w ||
            texture_->height() != h)
            texture_ = Texture::Create(w, h, PixelFormat::RGBA8);
    }
    RecompositeAll();
    if (onTextureChanged) onTextureChanged(texture_);
    return layer.get();
}

void PaintCanvas::RemoveAllLayers() {
    EndStroke();
    for (auto& l : layers_) l->owner_ = nullptr;
    layers_.clear();
    active_ = 0;
    history_->DropExpired();
}

void PaintCanvas::SetActiveLayer(size_t index) {
    if (index < layers_.size()) active_ = index;
}

void PaintCanvas::SetBrush(std::shared_ptr<Brush> brush) {
    brush_ = brush ? std::move(brush) : std::make_shared<Brush>();
}

std::optional<Vector2> PaintCanvas::Normalise(Vector2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return Vector2{math::Clamp01(p.x), math::Clamp01(p.y)};
}

Vector2 PaintCanvas::ToPixels(Vector2 point) const {
    return {point.x * static_cast<float>(width_), point.y * static_cast<float>(height_)};
}

bool PaintCanvas::BeginStroke(Vector2 point) {
    EndStroke();
    auto p = Normalise(point);
    std::shared_ptr<PaintLayer> layer = active_ < layers_.size() ? layers_[active_] : nullptr;
    if (!p || !layer) return false;

    auto stroke = std::make_unique<Stroke>();
    stroke->layer = layer;
    stroke->surface = std::make_unique<StrokeSurface>(*layer, Ink::From(*brush_));
    stroke->path = std::make_unique<StrokePath>(*stroke->surface, RadiusPixels(brush_->size));
    // Opening discards the redo steps, whose XOR deltas would no longer fit once the first dab
    // changes the pixels.
    stroke->step = history_->Open([this] { EndStroke(); });
    auto rects = stroke->path->Begin(ToPixels(*p));
    stroke_ = std::move(stroke);
    Recomposite(rects);
    if (onStrokeBegin) onStrokeBegin();
    return true;
}

void PaintCanvas::ExtendStroke(Vector2 point) {
    if (!stroke_) return;
    auto p = Normalise(point);
    if (!p) return;
    Recomposite(stroke_->path->Extend(ToPixels(*p)));
}

void PaintCanvas::EndStroke() {
    if (!stroke_) return;
    // Taken out first: Complete may run code that asks whether we are stroking.
    std::unique_ptr<Stroke> stroke = std::move(stroke_);
    // End returns rectangles of its own to show, so it runs before Finish collects the tiles for
    // the step.
    Recomposite(stroke->path->End());
    std::vector<LayerChange> changes;
    changes.push_back({stroke->layer, stroke->surface->Finish()});
    history_->Complete(stroke->step, std::move(changes));
}

void PaintCanvas::ClearAll() {
    // The stroke becomes its own step below the clear: the first undo restores the cleared paint,
    // the second takes back the stroke.
    EndStroke();
    if (layers_.empty()) return;
    std::vector<LayerChange> changes;
    for (auto& l : layers_) changes.push_back({l, l->TakeAndClear()});
    history_->Push(std::move(changes));
    RecompositeAll();
}

bool PaintCanvas::ClearAllOnNewGround(std::shared_ptr<Texture> baseImage) {
    EndStroke();
    if (layers_.empty()) return false;
    std::shared_ptr<PaintLayer> bottom = layers_.front();
    if (!baseImage) baseImage = bottom->settings_.baseImage;
    LayerSettings settings = bottom->settings_;
    settings.baseImage = baseImage;
    struct Ground {
        std::vector<uint32_t> pixels;
        std::shared_ptr<Texture> baseImage;
    };
    auto before = std::make_shared<const Ground>(Ground{ground_, bottom->settings_.baseImage});
    auto after =
        std::make_shared<const Ground>(Ground{BuildGround(width_, height_, settings), baseImage});

    std::vector<LayerChange> changes;
    for (auto& l : layers_) changes.push_back({l, l->TakeAndClear()});
    std::weak_ptr<PaintLayer> weakBottom = bottom;
    // Runs on undo, on redo and once below. It reaches the canvas through the bottom layer, not
    // through `this`, because the step sits in a history that can outlive the canvas; if the layer
    // is gone or has no owner, it does nothing.
    auto swap = [weakBottom, before, after](bool undo) {
        auto layer = weakBottom.lock();
        PaintCanvas* canvas = layer ? layer->owner_ : nullptr;
        if (!canvas) return;
        const Ground& g = undo ? *before : *after;
        canvas->ground_ = g.pixels;
        layer->settings_.baseImage = g.baseImage;
        canvas->RecompositeAll();
    };
    // The step holds both grounds, so both count against the budget: at 512 x 512, 2 x 262144
    // pixels x 4 bytes = 2 MiB.
    const size_t bytes = (before->pixels.size() + after->pixels.size()) * sizeof(uint32_t);
    history_->Push(std::move(changes), swap, bytes);
    swap(false);
    return true;
}

Color PaintCanvas::GroundAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || ground_.empty()) return Color::Clear();
    // Alpha is the top byte, red the lowest. Dividing by alpha undoes the premultiplication:
    // 0x80000040 gives alpha 128/255 and red 64/128 = 0.5. Alpha 0 returns early to avoid dividing
    // by zero.
    const uint32_t p = ground_[static_cast<size_t>(y) * width_ + x];
    const float a = (p >> 24) / 255.0f;
    if (a == 0) return Color::Clear();
    return {(p & 0xff) / 255.0f / a, (p >> 8 & 0xff) / 255.0f / a, (p >> 16 & 0xff) / 255.0f / a,
            a};
}

// Bare pointers, bottom first as CompositeArea needs them; they must not be kept across a change
// to layers_.
std::vector<const PaintLayer*> PaintCanvas::LayerView() const {
    std::vector<const PaintLayer*> view;
    view.reserve(layers_.size());
    for (auto& l : layers_) view.push_back(l.get());
    return view;
}

void PaintCanvas::LayerPixelsChanged(const std::vector<IntRect>& rects) {
    Recomposite(rects);
}

void PaintCanvas::Recomposite(const std::vector<IntRect>& rects) {
    if (!texture_ || rects.empty()) return;
    const auto view = LayerView();
    for (const IntRect& r : rects) CompositeArea(r, ground_, view, *texture_);
}

void PaintCanvas::RecompositeAll() {
    Recomposite({IntRect{0, 0, width_, height_}});
}

}  // namespace eng
