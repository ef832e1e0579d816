/*
 * Turns a tap on the colour board into a cell, the cell into a colour, and the colour into game
 * state plus a call on the drawing screen. Init measures the board and Start hooks up the buttons;
 * a tap then runs OnBoardTap, CalculateColorChoose and SetChooseByIndex in turn. Show feeds a
 * remembered id into that last step, so both routes place the mark and apply the colour alike.
 * SetState has to come before Show, because m_IsBgColor selects the title and the stored id.
 */
#include "app/drawing/PopupChooseColor.h"

#include <cmath>

#include "app/drawing/IDrawScreen.h"
#include "app/state/Game.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

// The screen pointer does not own anything; the owner's life token tells whether it may still be
// used. A null owner leaves an empty token, which counts as expired, so DrawScreen then ignores
// the link and searches.
void PopupChooseColor::SetDrawScreen(IDrawScreen* screen, eng::Object* owner) {
    m_DrawScreen = screen;
    m_DrawScreenLife = owner ? owner->LifeToken() : std::weak_ptr<void>();
    m_DrawScreenSet = screen != nullptr;
}

IDrawScreen* PopupChooseColor::DrawScreen() {
    if (m_DrawScreenSet && !m_DrawScreenLife.expired()) return m_DrawScreen;
    // Not linked (or the linked screen is gone): the drawing screen of this scene.
    for (auto* b :
         gameObject().scene().FindObjectsOfType<eng::Behaviour>(eng::IncludeInactive::Yes))
        if (auto* screen = dynamic_cast<IDrawScreen*>(b)) {
            // Keeping the match as the link spares later calls the scene scan for as long as that
            // behaviour lives. When nothing matches, nothing is kept and the next call scans
            // again.
            SetDrawScreen(screen, b);
            return screen;
        }
    return nullptr;
}

void PopupChooseColor::Init() {
    if (m_IsInit) return;
    if (!m_ColorBoard)
        if (auto* b = btnColorBoard.Get())
            m_ColorBoard = b->gameObject().GetComponent<eng::Image>();
    eng::Image* board = m_ColorBoard.Get();
    if (!board) {
        eng::Log::Error("PopupChooseColor: no colour board image");
        return;
    }
    // Set only once a board is found, so a failed Init is tried again by the next Show or Start.
    // After success the size is not measured again, and a board resized later keeps its old cell
    // size. A 960 x 800 board gives cells of 80 x 80.
    m_IsInit = true;
    m_SizeBoard = board->rectTransform()->size();
    m_SizeBoardInt = {COLUMNS, ROWS};
    m_CellSize = {m_SizeBoard.x / m_SizeBoardInt.x, m_SizeBoard.y / m_SizeBoardInt.y};
}

void PopupChooseColor::Start() {
    Init();
    SetEvent(btnColorBoard.Get(), [this] { OnBoardTap(); });
    SetEvent(btnClose.Get(), [this] { Hide(); });
    SetEvent(btnClose2.Get(), [this] { Hide(); });
}

void PopupChooseColor::OnBoardTap() {
    eng::Image* board = m_ColorBoard.Get();
    if (!m_IsInit || !board) return;
    eng::Vector2 local;
    if (!board->rectTransform()->ScreenToLocal(eng::Input::PointerPosition(), &local)) return;
    // Origin at the board's centre, whatever its pivot.
    const eng::Rect r = board->rectTransform()->rect();
    local = local - r.center();
    CalculateColorChoose(local);
    // Show leaves the mark hidden when no colour was chosen before, so the first tap has to bring
    // it up.
    SetActive(choose.Get(), true);
}

void PopupChooseColor::CalculateColorChoose(eng::Vector2 p) {
    if (m_CellSize.x <= 0 || m_CellSize.y <= 0) return;
    // Moves the origin to the bottom-left corner and divides by the cell size. On a board 960 wide
    // with cells of 80, x = -130 gives 350 / 80 = 4.375, column 4; x = 480 gives 12, which the
    // clamp brings back to 11.
    int column = static_cast<int>((p.x + m_SizeBoard.x / 2) / m_CellSize.x);
    int row = static_cast<int>((p.y + m_SizeBoard.y / 2) / m_CellSize.y);
    // A tap exactly on the right or top border lands one past the grid: it belongs to the edge
    // cell, as does anything a hair outside the picture.
    m_Index = {eng::math::Clamp(column, 0, m_SizeBoardInt.x - 1),
               eng::math::Clamp(row, 0, m_SizeBoardInt.y - 1)};
    SetChooseByIndex();
}

eng::Color PopupChooseColor::ColorAt(Vector2Int cell) {
    eng::Image* board = m_ColorBoard.Get();
    const auto& texture = board ? board->sprite() : nullptr;
    if (!texture || texture->IsDestroyed() || texture->width() <= 0 || m_SizeBoard.x <= 0 ||
        m_SizeBoard.y <= 0)
        return eng::Color::White();
    const float cx = m_CellSize.x * (cell.x + 0.5f), cy = m_CellSize.y * (cell.y + 0.5f);
    const int tw = texture->width(), th = texture->height();
    // Scales the cell centre from UI units to texels. Column 4 of a 960 wide board has its centre
    // at 360, which is texel 192 in a picture 512 wide.
    int x = static_cast<int>(tw * cx / m_SizeBoard.x);
    int yUp = static_cast<int>(th * cy / m_SizeBoard.y);  // counted from the bottom row
    x = eng::math::Clamp(x, 0, tw - 1);
    yUp = eng::math::Clamp(yUp, 0, th - 1);
    // Our textures keep their rows top to bottom.
    return texture->GetPixel(x, th - 1 - yUp);
}

void PopupChooseColor::SetChooseByIndex() {
    const int column = m_Index.x, row = m_Index.y;
    const eng::Vector2 centre{m_CellSize.x * (column + 0.5f), m_CellSize.y * (row + 0.5f)};
    if (auto* mark = choose.Get()) {
        auto* rect = mark->rectTransform();
        // The position is an offset from the board's centre, so the mark must be anchored there.
        // Cell (0, 0) of a 960 x 800 board lands at (-440, -360).
        rect->SetAnchoredPosition(centre - m_SizeBoard / 2);
        const int lastColumn = m_SizeBoardInt.x - 1, lastRow = m_SizeBoardInt.y - 1;
        // Edge cells count as inner too: column 0, row 5 passes through its row. Only the four
        // corner cells fail both tests.
        const bool inner = (column > 0 && column < lastColumn) || (row > 0 && row < lastRow);
        if (inner) {
            mark->SetSprite(chooseCenter);
        } else {
            mark->SetSprite(chooseCorner);
            // Angles turn counter-clockwise from the top-left shape: bottom-left 90, bottom-right
            // 180, top-right 270.
            float angle = 0;  // top-left
            if (column == 0 && row == 0)
                angle = 90;
            else if (column == lastColumn && row == 0)
                angle = 180;
            else if (column == lastColumn && row == lastRow)
                angle = 270;
            rect->SetRotation(angle);
        }
    }
    const eng::Color color = ColorAt(m_Index);
    if (auto* preview = colorChoose.Get()) preview->SetColor(color);
    const int id = Utilities::ConvertToInt(m_Index, m_SizeBoardInt.x);
    Qor::Game* game = Game();
    IDrawScreen* screen = DrawScreen();
    if (!screen) eng::Log::Warning("PopupChooseColor: no drawing screen to apply the colour to");
    if (m_IsBgColor) {
        // Game is updated before the screen is called, since the screen takes the background
        // colour from there. Without a screen the choice is still remembered.
        game->bgColorId = id;
        game->currentBGColor = color;
        if (screen) screen->SetColorBackground();
    } else {
        game->penColorId = id;
        game->currentPenColor = color;
        if (screen) screen->SetPenColor();
    }
}

void PopupChooseColor::Show() {
    Init();
    BasePopup::Show();
    SetActive(choose.Get(), false);
    const int id = m_IsBgColor ? Game()->bgColorId : Game()->penColorId;
    if (auto* t = title.Get()) t->SetText(m_IsBgColor ? TITLE_BACKGROUND : TITLE_PEN);
    // A negative id means nothing was chosen for this purpose: the preview turns white and no
    // colour is applied.
    if (id < 0) {
        if (auto* preview = colorChoose.Get()) preview->SetColor(eng::Color::White());
        return;
    }
    m_Index = Utilities::ConvertToVector2(id, m_SizeBoardInt.x);
    // An id from an older board of another size still names a cell of this one.
    m_Index = {eng::math::Clamp(m_Index.x, 0, m_SizeBoardInt.x - 1),
               eng::math::Clamp(m_Index.y, 0, m_SizeBoardInt.y - 1)};
    SetActive(choose.Get(), true);
    // Takes the same path as a tap, so opening the popup also calls the screen, and an id that was
    // clamped is written back to Game.
    SetChooseByIndex();
}

}  // namespace Qor
