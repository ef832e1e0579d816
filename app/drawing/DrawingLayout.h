#pragma once
// The drawing area of a screen, built in code: the canvas on a card, the tool tray under it
// (pen and eraser standing in the tray, ten swatches and the palette button), the two size
// panels that pop up over the tray, the hide-panel button and the eraser cursor; and the colour
// picker popup. The in-game screen and the drawing playground both build theirs with these.
// Positions are in the parent's units on the 1080 x 1920 reference canvas, from its top-left
// corner, y down.
//
//   auto area = Qor::BuildDrawingArea(screen.gameObject(), {});
//   area.drawTool->btnPreview = btnPreview;                 // the screen's own buttons
//   auto& picker = Qor::BuildColorPicker(uiGroup.gameObject());
#include "engine/core/Math.h"

namespace eng {
class GameObject;
class RawImage;
class RectTransform;
}  // namespace eng

namespace Qor {

class DrawCanvas;
class DrawTool;
class PopupChooseColor;

struct DrawingAreaLayout {
    eng::Rect canvasCard{40, 250, 1000, 1000};  // the card; the canvas sits inside its padding
    float canvasPadding = 20;
    eng::Rect tray{40, 1290, 1000, 330};
};

struct DrawingArea {
    eng::RectTransform* root = nullptr;  // stretched over the parent; carries the DrawTool
    DrawTool* drawTool = nullptr;
    DrawCanvas* canvas = nullptr;  // on the drawing surface (the raw image taking strokes)
    eng::RawImage* drawImage = nullptr;
    eng::RectTransform* canvasCard = nullptr;
    eng::RectTransform* tray = nullptr;
};

DrawingArea BuildDrawingArea(eng::GameObject& parent, const DrawingAreaLayout& layout = {});

// The colour picker, inactive, stretched over `parent` (the screen manager's object).
PopupChooseColor& BuildColorPicker(eng::GameObject& parent);

}  // namespace Qor
