/*
 * Builds the widget trees of the drawing area and of the colour picker in code, then hands the
 * finished parts to the components that run them. BuildDrawingArea makes the canvas, the hide
 * button, the tray and the size panels in that order, because later siblings lie over earlier
 * ones, and ends by setting DrawTool's references. BuildColorPicker does the same for
 * PopupChooseColor and leaves it inactive. Small helpers place, fill and label the elements.
 * Positions are in layout units with y down from the parent's top-left corner, unless an element
 * is centred or anchored otherwise.
 */
#include "app/drawing/DrawingLayout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/drawing/ChooseColorPalette.h"
#include "app/drawing/ChooseColorUI.h"
#include "app/drawing/ColorBoard.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawTool.h"
#include "app/drawing/DrawingDump.h"
#include "app/drawing/DrawingSprites.h"
#include "app/drawing/EraserCursor.h"
#include "app/drawing/PopupChooseColor.h"
#include "app/drawing/ToolSizeUI.h"
#include "app/ui/UIBuild.h"
#include "engine/paint/Brush.h"
#include "engine/paint/PaintCanvasBinding.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace {

using eng::Color;
using eng::Vector2;
using Qor::UIBuild::Fill;
using Qor::UIBuild::Label;

// The app's look: soft lavender, white cards, one violet accent.
const Color kInk = Color::FromBytes(0x23, 0x24, 0x3A);
const Color kMuted = Color::FromBytes(0x7A, 0x7C, 0x93);
const Color kAccent = Color::FromBytes(0x6C, 0x5C, 0xE7);
const Color kAccentSoft = Color::FromBytes(0xEC, 0xE9, 0xFD);
const Color kItem = Color::FromBytes(0xF1, 0xF0, 0xF7);
const Color kLine = Color::FromBytes(0xE3, 0xE1, 0xEE);
const Color kShadow{0.36f, 0.3f, 0.6f, 0.08f};
const Color kEraserPink = Color::FromBytes(0xFF, 0x9E, 0xB5);

// x, y: the top-left corner from the parent's top-left corner.
// Centred in the parent, offset by (dx, dy) with y down.
eng::RectTransform& Centered(eng::GameObject& parent, const std::string& name, float w, float h,
                             float dx = 0, float dy = 0) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.SetSize({w, h});
    // Anchored Y grows upward, so the downward offset is negated: dy = -40 puts the element 40
    // units above the centre.
    rt.SetAnchoredPosition({dx, -dy});
    return rt;
}

// A fill that takes no taps. Use it for whatever lies on top of a button or the canvas, since a
// plain Fill there would catch the touch meant for the element below.
eng::Image& Decor(eng::RectTransform& rt, Color c,
                  eng::ImageShape shape = eng::ImageShape::Rectangle, float radius = 0) {
    auto& img = Fill(rt, c, shape, radius);
    img.SetRaycastTarget(false);
    return img;
}

// `name` picks the icon's picture; the object itself is called "Icon" whatever is passed. `size`
// is the icon's own size, while w and h give the box it sits in.
eng::Icon& AddIcon(eng::GameObject& parent, const std::string& name, float size, Color c, float w,
                   float h, float dx = 0, float dy = 0) {
    auto& rt = Centered(parent, "Icon", w, h, dx, dy);
    auto& icon = rt.gameObject().AddComponent<eng::Icon>();
    icon.SetName(name);
    icon.SetSize(size);
    icon.SetColor(c);
    return icon;
}

// A white card with a soft shadow, filling `rt`.
void Card(eng::RectTransform& rt, float radius) {
    // The shadow is added before the body so that the body covers its middle and just the rim
    // shows. Negative insets reach past the card's edges, and the radius grows by the same 6 units
    // as the sides, so the two outlines stay parallel at the corners.
    auto& shadow = eng::AddUIObject(rt.gameObject(), "Shadow");
    shadow.StretchToParent(-6, -14, -6, 2);
    Decor(shadow, kShadow, eng::ImageShape::RoundedRect, radius + 6);
    auto& body = eng::AddUIObject(rt.gameObject(), "Body");
    body.StretchToParent();
    Fill(body, Color::White(), eng::ImageShape::RoundedRect, radius);
}

// The configured sizes, or the engine's presets when there is no config or its list is empty.
// SizePanel dereferences the smallest and largest entry, so this must not return an empty list.
std::vector<float> Sizes(bool eraser) {
    auto* config = Pool::Find<GameConfig>();
    // The conditional yields a temporary copy, which the const reference keeps alive to the end of
    // the function.
    const auto& list = eraser ? (config ? config->listEraserSize : std::vector<float>{})
                              : (config ? config->listBrushSize : std::vector<float>{});
    if (!list.empty()) return list;
    return eraser
               ? std::vector<float>(eng::kEraserSizePresets.begin(), eng::kEraserSizePresets.end())
               : std::vector<float>(eng::kPenSizePresets.begin(), eng::kPenSizePresets.end());
}

// A pill standing in the tray; its own rectangle is what slides between Y 0 and -60.
eng::Button& ToolPill(eng::GameObject& slot, const std::string& name, Color body) {
    auto& rt = eng::AddUIObject(slot, name);
    // Anchor and pivot both sit at the middle of the top edge, so anchored Y is simply how far the
    // pill's top is from the slot's top: 0 is raised, -60 is 60 units lower. The pill starts
    // lowered.
    rt.SetAnchors({0.5f, 1}, {0.5f, 1});
    rt.SetPivot({0.5f, 1});
    rt.SetSize({140, 300});
    rt.SetAnchoredPosition({0, DrawTool::kToolDownY});
    Fill(rt, body, eng::ImageShape::RoundedRect, 70);
    return rt.gameObject().AddComponent<eng::Button>();
}

// One size item: a rounded square and a dot whose diameter grows with the size.
ToolSizeUI& SizeItem(eng::GameObject& row, int index, float dot, Color on, Color off) {
    // Items are 120 wide with gaps of 16, hence the step of 136. The fifth starts at 18 + 4 * 136
    // = 562 and ends at 682, which leaves the same margin of 18 on the right of the 700-unit
    // panel.
    auto& rt =
        eng::AddUIObjectAt(row, "Size" + std::to_string(index), 18 + index * 136.0f, 68, 120, 120);
    auto& bg = Fill(rt, on, eng::ImageShape::RoundedRect, 32);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    auto& iconRt = Centered(rt.gameObject(), "Dot", dot, dot);
    auto& icon = Decor(iconRt, off, eng::ImageShape::Circle);
    auto& item = rt.gameObject().AddComponent<ToolSizeUI>();
    item.colorOn = on;
    item.colorOff = off;
    item.bg = &bg;
    item.icon = &icon;
    item.btn = &button;
    return item;
}

// Builds one size panel 16 units above the tray and appends its items to `items` in the order of
// the sizes, so item i stands for size i. The pivot is on the bottom edge at pivotX, the point
// that stays put when the panel is scaled in or out.
eng::CanvasGroup& SizePanel(eng::GameObject& parent, const std::string& name,
                            const std::string& caption, const eng::Rect& tray, float pivotX,
                            bool eraser, std::vector<eng::WeakRef<ToolSizeUI>>& items) {
    const float w = 700, h = 206;
    auto& rt = eng::AddUIObjectAt(parent, name, tray.x, tray.y - 16 - h, w, h, {pivotX, 0});
    auto& group = rt.gameObject().AddComponent<eng::CanvasGroup>();
    Card(rt, 44);
    auto& title = eng::AddUIObjectAt(rt.gameObject(), "Caption", 30, 14, 400, 50);
    Label(title, caption, 32, kMuted, eng::TextAlignment::MiddleLeft, eng::FontStyle::Bold);
    auto sizes = Sizes(eraser);
    // Taken over the whole list, although the loop shows five items at most; a larger size further
    // on still makes the visible dots smaller.
    const float lo = *std::min_element(sizes.begin(), sizes.end()),
                hi = *std::max_element(sizes.begin(), sizes.end());
    for (int i = 0; i < static_cast<int>(sizes.size()) && i < 5; ++i) {
        // Maps the sizes linearly to dots of 14 to 84 units. Sizes 2, 4 and 10 give t = 0, 0.25
        // and 1, so dots of 14, 31.5 and 84. When all sizes are equal the division would be by
        // zero, so t is 0.5 and the dot is 49.
        float t = hi > lo ? (sizes[i] - lo) / (hi - lo) : 0.5f;
        float dot = 14 + 70 * t;
        Color off = eraser ? Color::FromBytes(0x5A, 0x5C, 0x73) : kInk;
        items.emplace_back(&SizeItem(rt.gameObject(), i, dot, kItem, off));
    }
    return group;
}

}  // namespace

constexpr float kHideReach = 4000;

// The rectangles in `layout` are relative to the area's root, which fills `parent`. The returned
// pointers refer to objects in the scene tree, so they are valid just as long as those objects
// live.
DrawingArea BuildDrawingArea(eng::GameObject& parent, const DrawingAreaLayout& layout) {
    RegisterDrawingDump();
    DrawingArea out;
    auto& root = eng::AddUIObject(parent, "DrawingArea");
    root.StretchToParent();
    out.root = &root;
    auto& tool = root.gameObject().AddComponent<DrawTool>();
    out.drawTool = &tool;

    // ---- the canvas ----
    const eng::Rect& cc = layout.canvasCard;
    auto& card =
        eng::AddUIObjectAt(root.gameObject(), "CanvasCard", cc.x, cc.y, cc.width, cc.height);
    Card(card, 48);
    out.canvasCard = &card;
    const float pad = layout.canvasPadding;
    // The padding is taken off on both sides, so the card must be larger than twice canvasPadding
    // in each direction.
    const float cw = cc.width - 2 * pad, ch = cc.height - 2 * pad;
    // Pivot at the centre: the eraser cursor works in this element's local space.
    auto& surface =
        eng::AddUIObjectAt(card.gameObject(), "DrawImage", pad, pad, cw, ch, {0.5f, 0.5f});
    auto& raw = surface.gameObject().AddComponent<eng::RawImage>();
    out.drawImage = &raw;
    surface.gameObject().AddComponent<eng::PaintCanvasBinding>();
    auto& canvas = surface.gameObject().AddComponent<DrawCanvas>();
    out.canvas = &canvas;

    // Rounded corners laid over the canvas (cheaper than rounding the live picture each frame).
    const float corner = 28;
    // One picture serves all four corners; each copy is turned about its centre, which is why the
    // pieces below get a centred pivot and stay in their squares.
    auto piece = DrawingSprites::CornerPiece(56);
    // Each mask reaches past the canvas's edges by `bleed` (over the card, the same white), so
    // rounding on screen cannot leave a pixel of the page outside the corner; the arc keeps its
    // centre.
    const float bleed = 2, side = corner + bleed;
    // Angles grow counter-clockwise from the top-left corner. With a corner of 28 and a bleed of 2
    // each square is 30 wide: the left ones run from pad - 2 to pad + 28, the right ones from pad
    // + cw - 28 to pad + cw + 2.
    const struct {
        float x, y, angle;
    } corners[] = {{pad - bleed, pad - bleed, 0},
                   {pad - bleed, pad + ch - corner, 90},
                   {pad + cw - corner, pad + ch - corner, 180},
                   {pad + cw - corner, pad - bleed, 270}};
    for (auto& c : corners) {
        auto& rt =
            eng::AddUIObjectAt(card.gameObject(), "Corner", c.x, c.y, side, side, {0.5f, 0.5f});
        rt.SetRotation(c.angle);
        // Being Decor, the corner lets touches through to the canvas beneath it.
        Decor(rt, Color::White()).SetSprite(piece);
    }

    // The cursor is sized so that the scale the tool panel gives it (size x 12) makes it
    // exactly as wide as the band the eraser removes.
    const float base = eng::CursorBaseDiameter(cw, DrawTool::kEraserCursorScalePerSize);
    auto& cursor = Centered(surface.gameObject(), "EraserCursor", base, base);
    Decor(cursor, Color::White());
    cursor.gameObject().AddComponent<EraserCursor>();
    cursor.gameObject().SetActive(false);

    // ---- the hide-panel button: catches taps outside the tray while a size panel is open ----
    auto& hide = eng::AddUIObject(root.gameObject(), "BtnHidePanelSize");
    // Past the drawing block's edges on every side, so the dim covers the whole screen and not
    // only its lower part (the screen clips the rest).
    hide.StretchToParent(-kHideReach, -kHideReach, -kHideReach, -kHideReach);
    Fill(hide, Color(0.14f, 0.12f, 0.3f, 0.12f));
    auto& hideButton = hide.gameObject().AddComponent<eng::Button>();
    // The same white tint for each state, so the dim does not change shade when it is pressed.
    hideButton.SetColors({Color::White(), Color::White(), Color::White()});

    // ---- the tray ----
    const eng::Rect& tr = layout.tray;
    auto& tray = eng::AddUIObjectAt(root.gameObject(), "Tray", tr.x, tr.y, tr.width, tr.height);
    Card(tray, 56);
    out.tray = &tray;

    // Tools stand in the tray and sink into its bottom edge when not in use.
    auto& mask = eng::AddUIObjectAt(tray.gameObject(), "Tools", 0, 0, 380, tr.height);
    mask.gameObject().AddComponent<eng::RectMask>();
    auto& penSlot = eng::AddUIObjectAt(mask.gameObject(), "PenSlot", 50, 40, 140, 300);
    auto& pen = ToolPill(penSlot.gameObject(), "BtnPen", kAccentSoft);
    AddIcon(pen.gameObject(), "brush", 76, kInk, 140, 100, 0, -40);
    // A white disc 16 units wider than the colour dot on it, which leaves a rim of 8 so that a pen
    // colour close to the pill's own still stands out.
    auto& tipRing = Centered(pen.gameObject(), "ColorRing", 76, 76, 0, -100);
    Decor(tipRing, Color::White(), eng::ImageShape::Circle);
    auto& tip = Centered(pen.gameObject(), "ImgPenColor", 60, 60, 0, -100);
    // Starts as ink; DrawTool receives this image as imgPenColor and recolours it in SetPenColor.
    auto& penColor = Decor(tip, kInk, eng::ImageShape::Circle);

    auto& eraserSlot = eng::AddUIObjectAt(mask.gameObject(), "EraserSlot", 210, 40, 140, 300);
    auto& eraser =
        ToolPill(eraserSlot.gameObject(), "BtnEraser", Color::FromBytes(0xFD, 0xEC, 0xF0));
    // An eraser block drawn from two rounded bars, tilted.
    auto& block = Centered(eraser.gameObject(), "EraserIcon", 96, 52, 0, -72);
    // The sleeve is a child of the block, so it turns with it; its x of 52 and width of 44 end
    // exactly at the block's right edge of 96.
    block.SetRotation(40);
    Decor(block, kEraserPink, eng::ImageShape::RoundedRect, 14);
    auto& sleeve = eng::AddUIObjectAt(block.gameObject(), "Sleeve", 52, 0, 44, 52);
    Decor(sleeve, kInk, eng::ImageShape::RoundedRect, 14);

    auto& divider = eng::AddUIObjectAt(tray.gameObject(), "Divider", 392, 40, 3, tr.height - 80);
    Decor(divider, kLine);

    // Swatches: two rows of six slots; the palette button takes the last two.
    auto* config = Pool::Find<GameConfig>();
    // Never more than ten, since slots 10 and 11 belong to the palette button. A config with three
    // colours gives three swatches; a missing config or an empty list gives ten.
    const size_t swatchCount =
        config && !config->listColor.empty() ? std::min<size_t>(config->listColor.size(), 10) : 10;
    const float gx = 420, gy = 60, slot = 84, gap = 10, rowGap = 30;
    auto& caption = eng::AddUIObjectAt(tray.gameObject(), "Caption", gx + 4, 10, 400, 44);
    Label(caption, "Colors", 30, kMuted, eng::TextAlignment::MiddleLeft, eng::FontStyle::Bold);
    auto ringSprite = DrawingSprites::Outline(100, 100, 50, 6);
    for (size_t i = 0; i < swatchCount; ++i) {
        // Slot 7 is column 1 of row 1: x = 420 + 94 = 514, y = 60 + 114 = 174. The sixth column
        // ends at 420 + 5 * 94 + 84 = 974, so the tray has to be wider than that.
        float x = gx + (i % 6) * (slot + gap), y = gy + (i / 6) * (slot + rowGap);
        auto& s =
            eng::AddUIObjectAt(tray.gameObject(), "Swatch" + std::to_string(i), x, y, slot, slot);
        auto& border = Centered(s.gameObject(), "Border", 76, 76);
        Decor(border, kLine, eng::ImageShape::Circle);
        auto& dot = Centered(s.gameObject(), "Color", 70, 70);
        // Fill rather than Decor, because this dot carries the button and has to take the tap.
        // White is just the starting colour.
        Fill(dot, Color::White(), eng::ImageShape::Circle);
        dot.gameObject().AddComponent<eng::Button>();
        // The swatches are not passed to DrawTool in a list. It collects them from the tree in
        // hierarchy order, so the order of creation in this loop decides each swatch's index;
        // swatch 0 is the one ResetDraw selects.
        auto& swatch = dot.gameObject().AddComponent<ChooseColorUI>();
        auto& mark = Centered(dot.gameObject(), "Choose", 96, 96);
        auto& ring = Decor(mark, kAccent);
        ring.SetSprite(ringSprite);
        swatch.choose = &mark.gameObject();
    }
    {
        // Starts at column 4 of the second row, x = 420 + 4 * 94 = 796, y = 174. Two slots and the
        // gap between them make it 178 wide, so it ends at 974, flush with the last swatch column.
        float x = gx + 4 * (slot + gap), y = gy + (slot + rowGap);
        auto& p = eng::AddUIObjectAt(tray.gameObject(), "Palette", x, y, 2 * slot + gap, slot);
        Fill(p, kItem, eng::ImageShape::RoundedRect, slot / 2);
        auto& button = p.gameObject().AddComponent<eng::Button>();
        auto& palette = p.gameObject().AddComponent<ChooseColorPalette>();
        AddIcon(p.gameObject(), "palette", 50, kInk, 60, 60, -36, 0);
        auto& colorRt = Centered(p.gameObject(), "ChooseColor", 50, 50, 40, 0);
        auto& color = Decor(colorRt, kInk, eng::ImageShape::Circle);
        // Not in use: a small picture of the board stands for "any colour".
        auto& offRt = Centered(p.gameObject(), "UnChoose", 50, 50, 40, 0);
        auto& off = Decor(offRt, Color::White(), eng::ImageShape::Circle);
        // A coarse board of 8 pixels per cell with square corners is enough for a picture 50 units
        // wide. It lies exactly over the chosen-colour dot, so it hides that dot while it is
        // active.
        off.SetSprite(ColorBoard::MakeTexture(8, 0));
        auto& onRt = Centered(p.gameObject(), "Choose", 2 * slot + gap + 16, slot + 16);
        auto& on = Decor(onRt, kAccent);
        // The sprite is made at the size of its rectangle so the outline is not stretched: 2 * 89
        // + 16 = 194 by 100. Radius 42 + 8 = 50 is half the height, which gives fully round ends
        // like the button's.
        on.SetSprite(DrawingSprites::Outline(2 * static_cast<int>(slot + gap / 2) + 16,
                                             static_cast<int>(slot) + 16, slot / 2 + 8, 6));
        palette.btn = &button;
        palette.chooseColor = &color;
        palette.choose = &onRt.gameObject();
        palette.unChoose = &offRt.gameObject();
        tool.chooseColorPalette = &palette;
    }

    // ---- size panels, above the tray, growing out of their tool ----
    auto& penPanel = SizePanel(root.gameObject(), "PenSizeGroup", "Pen size", tr, 0.17f, false,
                               tool.listPenSize);
    auto& eraserPanel = SizePanel(root.gameObject(), "EraserSizeGroup", "Eraser size", tr, 0.4f,
                                  true, tool.listEraserSize);

    // DrawTool was added before its parts existed, so the references are filled in here. The size
    // lists and the palette were set on the way; btnPreview and popupChooseColor are left unset
    // for the screen to fill in if it has them.
    tool.btnPen = &pen;
    tool.btnEraser = &eraser;
    tool.btnHidePanelSize = &hideButton;
    tool.imgPenColor = &penColor;
    tool.penSizeGroup = &penPanel;
    tool.eraserSizeGroup = &eraserPanel;
    tool.paintCanvas = &canvas;
    tool.eraserBorder = &cursor;
    return out;
}

// Builds the picker to fill `parent` and returns it hidden. The dim backdrop is made first, so it
// lies behind the panel and covers the rest of the parent.
PopupChooseColor& BuildColorPicker(eng::GameObject& parent) {
    auto& rt = eng::AddUIObject(parent, "PopupChooseColor");
    rt.StretchToParent();
    auto& popup = rt.gameObject().AddComponent<PopupChooseColor>();

    auto& dim = eng::AddUIObject(rt.gameObject(), "BlackPanel");
    dim.StretchToParent();
    Fill(dim, Color(0.08f, 0.07f, 0.18f, 0.45f));

    const float w = 980, h = 1180;
    auto& panel = Centered(rt.gameObject(), "MainPanel", w, h, 0, 40);
    Card(panel, 56);

    auto& titleRt = eng::AddUIObjectAt(panel.gameObject(), "Title", 60, 44, 700, 80);
    auto& title = Label(titleRt, PopupChooseColor::TITLE_PEN, 56, kInk,
                        eng::TextAlignment::MiddleLeft, eng::FontStyle::Bold);
    auto& subtitleRt = eng::AddUIObjectAt(panel.gameObject(), "Subtitle", 60, 118, 760, 50);
    Label(subtitleRt, "Tap a color: it is used at once", 34, kMuted);

    // The right edge is 60 units from the panel's, mirroring the title's left margin: 980 - 60 -
    // 96 = 824.
    auto& closeRt = eng::AddUIObjectAt(panel.gameObject(), "BtnClose", w - 60 - 96, 48, 96, 96);
    Fill(closeRt, kItem, eng::ImageShape::Circle);
    auto& close = closeRt.gameObject().AddComponent<eng::Button>();
    AddIcon(closeRt.gameObject(), "close", 56, kInk, 96, 96);

    // The board: 12 x 10 cells of 75 units.
    const float bw = 900, bh = 750;
    auto& boardRt = eng::AddUIObjectAt(panel.gameObject(), "ColorBoard", (w - bw) / 2, 196, bw, bh);
    auto& board = Fill(boardRt, Color::White());
    // Drawn at 80 pixels per cell with corners rounded by 28 pixels; the corner mark at the end of
    // this function is computed from the same two numbers, so change them together.
    board.SetSprite(ColorBoard::MakeTexture(80, 28));
    // One button covers all 120 cells, so the tapped cell has to be worked out from the position
    // of the tap. The equal tints below keep a press from shifting the colours on show.
    auto& boardButton = boardRt.gameObject().AddComponent<eng::Button>();
    boardButton.SetColors({Color::White(), Color::White(), Color::White()});
    // A hairline frame, so the white cell of the grey row still has an edge.
    auto& frame = Centered(boardRt.gameObject(), "Frame", bw + 4, bh + 4);
    Decor(frame, kLine)
        .SetSprite(
            DrawingSprites::Outline(static_cast<int>(bw) + 4, static_cast<int>(bh) + 4, 30, 2));
    // 900 / 12 = 75. The mark is 14 larger, 89, and so overlaps its cell by 7 units on each side.
    const float cell = bw / PopupChooseColor::COLUMNS;
    auto& markRt = Centered(boardRt.gameObject(), "Choose", cell + 14, cell + 14);
    auto& mark = Decor(markRt, Color::White());
    // The popup keeps this sprite as well as the corner one, because the single mark image has to
    // switch between them depending on the cell.
    popup.chooseCenter = DrawingSprites::ChooseCenter(112);
    mark.SetSprite(popup.chooseCenter);
    markRt.gameObject().SetActive(false);

    // The chosen colour and the done button.
    const float fy = 196 + bh + 50;
    auto& swatchRing = eng::AddUIObjectAt(panel.gameObject(), "ColorChooseRing", 60, fy, 124, 124);
    Decor(swatchRing, kLine, eng::ImageShape::Circle);
    auto& swatchRt = Centered(swatchRing.gameObject(), "ColorChoose", 108, 108);
    auto& swatch = Decor(swatchRt, Color::White(), eng::ImageShape::Circle);
    auto& hintRt = eng::AddUIObjectAt(panel.gameObject(), "Hint", 210, fy, 380, 124);
    Label(hintRt, "Your color", 36, kInk, eng::TextAlignment::MiddleLeft, eng::FontStyle::Bold);
    auto& doneRt =
        eng::AddUIObjectAt(panel.gameObject(), "BtnClose2", w - 60 - 300, fy + 7, 300, 110);
    Fill(doneRt, kAccent, eng::ImageShape::RoundedRect, 55);
    auto& done = doneRt.gameObject().AddComponent<eng::Button>();
    AddIcon(doneRt.gameObject(), "check", 52, Color::White(), 60, 60, -70, 0);
    auto& doneText = Centered(doneRt.gameObject(), "Label", 160, 110, 30, 0);
    Label(doneText, "Done", 42, Color::White(), eng::TextAlignment::MiddleCenter,
          eng::FontStyle::Bold);

    // Both the cross and Done go into close fields: as the subtitle says, a colour is used as soon
    // as it is tapped, so Done has nothing left to confirm.
    popup.btnClose = &close;
    popup.btnClose2 = &done;
    popup.blackPanel = &dim.gameObject();
    popup.mainPanel = &panel.gameObject();
    popup.btnColorBoard = &boardButton;
    popup.m_ColorBoard = &board;
    popup.choose = &mark;
    popup.colorChoose = &swatch;
    popup.title = &title;
    // The corner mark follows the board's rounded corner (28 of 80 pixels per cell), 7 units
    // further out since the mark overlaps the cell by that much.
    const float cornerUnits = cell * 28 / 80 + 7;
    popup.chooseCorner = DrawingSprites::ChooseCorner(112, cornerUnits * 112 / (cell + 14));
    // Deactivated last, once all parts and references are in place.
    rt.gameObject().SetActive(false);
    return popup;
}

}  // namespace Qor
