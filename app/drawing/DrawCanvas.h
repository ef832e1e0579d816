#pragma once
// The drawing canvas of a screen: binds the engine's paint canvas to the raw image on the same
// element, owns the canvas background, and captures the sketch for the generation backend.
// Lives on the raw image's object, beside the PaintCanvasBinding that takes the pointer (added
// at Awake when the scene did not add one). Main thread only. The undo history is the one
// shared history of the application (eng::PaintHistory::Shared()).
//
//   auto& canvas = rt.gameObject().AddComponent<Qor::DrawCanvas>();   // after RawImage
//   canvas.SetBackground(game.currentBGColor);     // fresh layer over a plain colour
//   canvas.ClearHistory();
//   auto sketch = canvas.Capture();                // RGB texture + "data:image/png;base64,..."
#include <functional>
#include <memory>
#include <string>

#include "app/core/_BaseBehaviour.h"
#include "app/drawing/UndoRedoButtons.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"
#include "engine/paint/Brush.h"
#include "engine/paint/LayerSettings.h"

namespace eng {
class PaintCanvas;
class PaintCanvasBinding;
class RawImage;
class RectTransform;
}  // namespace eng

namespace Qor {

// The sketch as the live render loop sends it.
struct SketchCapture {
    std::shared_ptr<eng::Texture> texture;  // 24-bit RGB read-back of the canvas, the layer's size
    std::string dataUrl;                    // "data:image/png;base64," + Base64 of its PNG
    explicit operator bool() const { return texture != nullptr; }
};

class DrawCanvas : public _BaseBehaviour {
public:
    // Settings of the single paint layer (512 x 512, white, bilinear unless the scene sets
    // others). The base image is taken from the raw image at each initialisation.
    eng::LayerSettings layerSettings;

    eng::RawImage* rawImage();
    eng::RectTransform* canvasRect();
    eng::PaintCanvasBinding* binding();
    eng::PaintCanvas& paintCanvas();

    // A new plain texture of the layer's size in that colour (the previous one destroyed), then
    // SetBackground with it.
    void SetBackground(const eng::Color& color);
    // Shows the texture, clears all (one undoable step) and initialises the canvas again, so
    // the texture becomes the base image of a fresh layer. Null: the layer keeps the previous
    // base image.
    void SetBackground(std::shared_ptr<eng::Texture> texture);
    // Drops the layers and adds a fresh one over whatever the raw image shows now.
    void InitCanvas();
    // The texture the last colour background made; null before the first.
    const std::shared_ptr<eng::Texture>& backgroundTexture() const { return m_BackgroundTexture; }

    // The brush of the next strokes (the pen or the eraser object of the tool panel).
    void SetBrush(std::shared_ptr<eng::Brush> brush);
    const std::shared_ptr<eng::Brush>& brush();
    // Called when a stroke begins on the surface (the in-game screen's OnDrawBegin).
    void SetOnStrokeBegin(std::function<void()> onBegin);

    bool Undo();
    bool Redo();
    bool CanUndo();
    bool CanRedo();
    void ClearHistory();
    // The undo/redo buttons' look from the history's state now.
    void SetBtn(const UndoRedoButtons& buttons);

    // The composite read back without alpha and encoded as a PNG data URL; empty when the
    // canvas shows nothing yet.
    SketchCapture Capture();

    void Awake() override;
    void OnDestroy() override;

private:
    std::shared_ptr<eng::Texture> m_BackgroundTexture;
    eng::PaintCanvasBinding* m_Binding = nullptr;
};

}  // namespace Qor
