#pragma once
// The colour picker: a board picture of 12 columns by 10 rows of colours; a tap picks the cell
// under the finger and applies its colour at once, for the pen (to the tool panel and the pen
// brush) or for the canvas background (replacing it, which clears the strokes). The chosen cell
// of each purpose is remembered by id (12 x row + column, row 0 at the bottom) in
// Game.penColorId and Game.bgColorId and applied again when the popup shows.
//
// The popup reaches the screen that holds the canvas through IDrawScreen: the one set with
// SetDrawScreen, or else the first behaviour in the scene that implements it.
//
//   picker.SetState(/*isBgColor=*/true);
//   UI()->ShowScreen(&picker);
#include <memory>
#include <string>

#include "app/state/Utilities.h"
#include "app/ui/BasePopup.h"
#include "engine/core/Math.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class Image;
class Text;
}  // namespace eng

namespace Qor {

class IDrawScreen;

class PopupChooseColor : public BasePopup {
public:
    static constexpr int COLUMNS = 12;
    static constexpr int ROWS = 10;
    static constexpr const char* TITLE_BACKGROUND = "Background Color";
    static constexpr const char* TITLE_PEN = "Color";

    // Set in the scene (btnClose is the base popup's).
    eng::WeakRef<eng::Button> btnColorBoard, btnClose2;
    eng::WeakRef<eng::Image> choose;       // the selection mark
    eng::WeakRef<eng::Image> colorChoose;  // preview of the chosen colour
    eng::WeakRef<eng::Text> title;
    std::shared_ptr<eng::Texture> chooseCenter, chooseCorner;  // mark shapes
    eng::WeakRef<eng::Image> m_ColorBoard;  // the board; the image of btnColorBoard when unset

    bool m_IsInit = false;
    eng::Vector2 m_SizeBoard;  // W, H in UI units
    eng::Vector2 m_CellSize;   // W / 12, H / 10
    Vector2Int m_Index;        // chosen column and row
    Vector2Int m_SizeBoardInt{COLUMNS, ROWS};
    bool m_IsBgColor = false;  // purpose: background (true) or pen colour

    void SetState(bool isBgColor) { m_IsBgColor = isBgColor; }
    // `owner` is the object whose death ends the link (usually the screen itself).
    void SetDrawScreen(IDrawScreen* screen, eng::Object* owner);

    void Init();
    void Show() override;
    // The cell under a point of the board's rectangle (origin at its centre); a point on the
    // right or top border (or outside) counts as the nearest cell.
    void CalculateColorChoose(eng::Vector2 localPoint);
    // Places the mark on m_Index, reads the colour there and applies it for the purpose.
    void SetChooseByIndex();
    // The board's colour at a cell centre, as SetChooseByIndex reads it.
    eng::Color ColorAt(Vector2Int cell);

    void Start() override;

private:
    void OnBoardTap();
    IDrawScreen* DrawScreen();

    IDrawScreen* m_DrawScreen = nullptr;
    std::weak_ptr<void> m_DrawScreenLife;
    bool m_DrawScreenSet = false;
};

}  // namespace Qor
