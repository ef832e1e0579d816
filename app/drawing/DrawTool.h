#pragma once
// The tool strip of a drawing screen: pen and eraser buttons, colour swatches, the palette
// button that opens the colour picker, the pen-size and eraser-size panels with the button that
// closes them, and the eraser cursor that follows the finger on the canvas. It configures the
// pen and eraser brushes and sets the canvas's current brush. A behaviour on the panel's root
// object; its references are set when the scene is built (DrawingLayout builds one). Main
// thread only; its tweens end with the objects they move.
//
// State: the current tool (pen or eraser; none only before set-up and inside ResetDraw), the
// selected swatch, pen size and eraser size, and Game.currentPenColor / Game.penColorId
// (-1: the pen colour comes from a swatch; else the picker's cell id).
#include <memory>
#include <optional>
#include <vector>

#include "app/core/_BaseBehaviour.h"
#include "engine/core/Math.h"
#include "engine/paint/Brush.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class CanvasGroup;
class Image;
class RectTransform;
}  // namespace eng

namespace Qor {

class ChooseColorPalette;
class ChooseColorUI;
class DrawCanvas;
class PopupChooseColor;
class ToolSizeUI;

class DrawTool : public _BaseBehaviour {
public:
    // Set in the scene.
    eng::WeakRef<eng::Button> btnPen, btnEraser;
    eng::WeakRef<eng::Button> btnHidePanelSize;
    eng::WeakRef<eng::Button> btnPreview;  // the screen's preview button; may be absent
    eng::WeakRef<eng::Image> imgPenColor;
    std::vector<eng::WeakRef<ToolSizeUI>> listPenSize, listEraserSize;
    eng::WeakRef<eng::CanvasGroup> penSizeGroup, eraserSizeGroup;
    std::shared_ptr<eng::Brush> brushConfig =
        std::make_shared<eng::Brush>(eng::Brush::Pen(eng::Color::Black(), 2));
    std::shared_ptr<eng::Brush> eraserConfig = std::make_shared<eng::Brush>(eng::Brush::Eraser(6));
    eng::WeakRef<DrawCanvas> paintCanvas;
    eng::WeakRef<eng::RectTransform> eraserBorder;
    eng::WeakRef<ChooseColorPalette> chooseColorPalette;
    // The colour picker; when not set, the one registered with the screen manager.
    eng::WeakRef<PopupChooseColor> popupChooseColor;

    // The uniform scale of the eraser cursor per unit of eraser size.
    static constexpr float kEraserCursorScalePerSize = 12;
    // Anchored Y of the tool buttons: raised when selected, lowered when not.
    static constexpr float kToolUpY = 0;
    static constexpr float kToolDownY = -60;

    // Back to the start of a level: pen, swatch 0, palette deselected.
    void ResetDraw();
    // Applies a colour the picker stored in Game.currentPenColor and Game.penColorId.
    void ResetPalette();
    // Game.currentPenColor to the pen colour image, the pen size items and the pen brush.
    void SetPenColor();
    // Selects a tool, or (tapped again) opens its size panel.
    void ChooseTool(eng::Button* tool);
    // Scales a size panel in (true) or out.
    void AnimGroup(eng::CanvasGroup* group, bool isShow);
    // Selection within a group named by its current-item field.
    template <class T>
    static void SetChoose(T*& current, T* choose, bool isChoose) {
        if (current) current->SetChoose(false);
        if (isChoose) current = choose;
        if (choose) choose->SetChoose(isChoose);
    }
    bool IsCurrentPent() const;
    static void SetRectPosY(eng::RectTransform& rect, float y);

    // The swatches under the panel, inactive ones included, in hierarchy order; found once.
    const std::vector<ChooseColorUI*>& m_ListChooseColorUI();

    eng::Button* currentTool() const { return m_CurrentTool.Get(); }
    ChooseColorUI* currentColorChoose() const { return m_CurrentColorChoose; }
    ToolSizeUI* currentPenSize() const { return m_CurrentPenSize; }
    ToolSizeUI* currentEraserSize() const { return m_CurrentEraserSize; }
    eng::Vector2 paintSize() const { return m_PaintSize; }

    void Start() override;
    void Update() override;

private:
    void OnSwatchTap(size_t index);
    void OnPaletteTap();
    void OnPenSizeTap(size_t index);
    void OnEraserSizeTap(size_t index);
    void ClosePanelAfterPick(eng::CanvasGroup* panel);
    // Both size panels and the hide button gone, the preview button usable: the start state.
    void ClosePanelsAtOnce();
    eng::CanvasGroup* PanelOf(eng::Button* tool) const;
    static bool IsPanelShown(const eng::CanvasGroup* group);
    static eng::RectTransform* ImageRect(eng::Button* tool);
    void UpdateEraserCursor();

    eng::WeakRef<eng::Button> m_CurrentTool;
    ChooseColorUI* m_CurrentColorChoose = nullptr;
    ToolSizeUI* m_CurrentPenSize = nullptr;
    ToolSizeUI* m_CurrentEraserSize = nullptr;
    eng::WeakRef<eng::RectTransform> canvasRect;
    eng::Vector2 m_PaintSize;
    std::optional<std::vector<ChooseColorUI*>> m_Swatches;
};

}  // namespace Qor
