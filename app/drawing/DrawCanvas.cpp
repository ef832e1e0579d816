/*
 * Puts one paint layer on the raw image of the same object and drives it: background, brush and
 * history calls go to the engine's PaintCanvas, reached through binding(). The size in
 * layerSettings decides whether a new background keeps the present layer or rebuilds it. A colour
 * background first becomes a plain texture, then takes the same path as a given texture. Capture
 * works from what the raw image shows, not from the layer itself.
 */
#include "app/drawing/DrawCanvas.h"

#include <cmath>

#include "app/state/Utilities.h"
#include "engine/core/Log.h"
#include "engine/graphics/PngDataUrl.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/paint/PaintCanvasBinding.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

namespace {

// The layer's side as the paint canvas will make it, so the background always covers it.
int LayerSide(float v) {
    // NaN fails each comparison below and would reach the cast, whose result is then undefined, so
    // it goes first. Other sides are clamped and cut to whole pixels: 0.4 gives 1, 300.7 gives
    // 300.
    if (std::isnan(v)) return 512;
    if (v < 1) return 1;
    if (v > eng::kMaxLayerSide) return eng::kMaxLayerSide;
    return static_cast<int>(v);
}

}  // namespace

eng::RawImage* DrawCanvas::rawImage() {
    return SingleGet<eng::RawImage>();
}
eng::RectTransform* DrawCanvas::canvasRect() {
    return SingleGet<eng::RectTransform>();
}

eng::PaintCanvasBinding* DrawCanvas::binding() {
    // Found or added on first use and then kept, so the canvas can be reached before Awake has
    // run.
    if (!m_Binding) {
        m_Binding = gameObject().GetComponent<eng::PaintCanvasBinding>();
        if (!m_Binding) m_Binding = &gameObject().AddComponent<eng::PaintCanvasBinding>();
    }
    return m_Binding;
}

eng::PaintCanvas& DrawCanvas::paintCanvas() {
    return binding()->canvas();
}

void DrawCanvas::Awake() {
    if (!rawImage())
        eng::Log::Error("DrawCanvas on '" + gameObject().name() +
                        "' needs a RawImage on the same object");
    InitCanvas();
}

void DrawCanvas::OnDestroy() {
    Utilities::SaveDestroy(m_BackgroundTexture);
    m_BackgroundTexture = nullptr;
}

void DrawCanvas::InitCanvas() {
    binding()->Initialise(layerSettings);
}

void DrawCanvas::SetBackground(const eng::Color& color) {
    Utilities::SaveDestroy(m_BackgroundTexture);
    auto texture =
        eng::Texture::Create(LayerSide(layerSettings.defaultSize.x),
                             LayerSide(layerSettings.defaultSize.y), eng::PixelFormat::RGBA8);
    texture->Fill(color);
    // The member keeps a share of the texture because the next call moves the local pointer away.
    m_BackgroundTexture = texture;
    SetBackground(std::move(texture));
}

void DrawCanvas::SetBackground(std::shared_ptr<eng::Texture> texture) {
    eng::PaintCanvas& paint = paintCanvas();
    const bool sameSize = paint.layerCount() > 0 &&
                          paint.width() == LayerSide(layerSettings.defaultSize.x) &&
                          paint.height() == LayerSide(layerSettings.defaultSize.y);
    if (sameSize) {
        // The layer stays and the change is one step of the history: undo brings back the
        // strokes and the previous background, redo the change.
        if (texture) layerSettings.baseImage = texture;
        paint.ClearAllOnNewGround(std::move(texture));
        // The image shows the paint canvas's own texture here, not the background handed in.
        if (auto* image = rawImage()) image->SetTexture(paint.texture());
        return;
    }
    // The raw image takes the new texture first, because InitCanvas gets its base image from
    // there.
    if (auto* image = rawImage()) image->SetTexture(texture);
    paint.ClearAll();
    InitCanvas();
}

void DrawCanvas::SetBrush(std::shared_ptr<eng::Brush> brush) {
    paintCanvas().SetBrush(std::move(brush));
}
const std::shared_ptr<eng::Brush>& DrawCanvas::brush() {
    return paintCanvas().brush();
}

void DrawCanvas::SetOnStrokeBegin(std::function<void()> onBegin) {
    paintCanvas().onStrokeBegin = std::move(onBegin);
}

bool DrawCanvas::Undo() {
    return paintCanvas().Undo();
}
bool DrawCanvas::Redo() {
    return paintCanvas().Redo();
}
bool DrawCanvas::CanUndo() {
    return paintCanvas().CanUndo();
}
bool DrawCanvas::CanRedo() {
    return paintCanvas().CanRedo();
}
void DrawCanvas::ClearHistory() {
    paintCanvas().ClearHistory();
}

void DrawCanvas::SetBtn(const UndoRedoButtons& buttons) {
    buttons.Refresh(CanUndo(), CanRedo());
}

SketchCapture DrawCanvas::Capture() {
    auto* image = rawImage();
    SketchCapture out;
    out.texture = Utilities::ToTexture(image ? image->texture() : nullptr);
    // No raw image, or nothing on it, gives an empty capture, which tests false.
    if (!out.texture) return {};
    out.dataUrl = eng::EncodePngDataUrl(*out.texture, eng::PngThreading::JobPool);
    return out;
}

}  // namespace Qor
