#pragma once
// A scene for trying the drawing tools (sketchbloom --canvas): the canvas with the tool tray,
// undo, redo and background colour buttons, and the colour picker; nothing else of the
// application. The playground screen plays the in-game screen's part for the drawing code: it
// applies the picker's colours (IDrawScreen) and refreshes the undo/redo buttons.
#include "app/drawing/DrawingLayout.h"
#include "app/drawing/IDrawScreen.h"
#include "app/drawing/UndoRedoButtons.h"
#include "app/ui/ScreenUI.h"

namespace eng {
class Button;
class Scene;
}  // namespace eng

namespace Qor {

class DrawCanvas;
class DrawTool;

class CanvasPlayground : public ScreenUI, public IDrawScreen {
public:
    eng::WeakRef<DrawCanvas> canvas;
    eng::WeakRef<DrawTool> drawTool;
    eng::WeakRef<eng::Button> btnChangeBgColor;
    UndoRedoButtons undoRedo;

    bool IS_PAUSE_GAME() const override { return false; }
    void SetColorBackground() override;
    void SetPenColor() override;
    // Undo and redo buttons from the history.
    void SetBtn();

    void Start() override;
    void Update() override;

private:
    bool m_IsDrawing = false;
};

void BuildCanvasPlayground(eng::Scene& scene);

}  // namespace Qor
