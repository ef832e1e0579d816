/*
 * Builds the drawing playground in code and runs its screen. BuildCanvasPlayground puts the
 * drawing settings in Pool, creates the objects and hands the screen weak references to the
 * canvas, the tool and the buttons. Start later connects the handlers and prepares an empty page.
 * Finished strokes, undo and redo lead to SetBtn, which lets the canvas update the two buttons.
 * The page colour is kept in the shared Game object, and SetColorBackground copies it to the
 * canvas.
 */
#include "app/scene/CanvasPlayground.h"

#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawTool.h"
#include "app/drawing/PopupChooseColor.h"
#include "app/state/Game.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/paint/Brush.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace {

using eng::Color;

const Color kBackground = Color::FromBytes(0xF4, 0xF2, 0xFA);
const Color kInk = Color::FromBytes(0x23, 0x24, 0x3A);
const Color kMuted = Color::FromBytes(0x7A, 0x7C, 0x93);
const Color kAccent = Color::FromBytes(0x6C, 0x5C, 0xE7);
const Color kAccentSoft = Color::FromBytes(0xEC, 0xE9, 0xFD);
// Muted, not pale: a pale icon on the greyed-out button read as grey on grey.
const Color kDisabled = kMuted;

eng::Text& Label(eng::GameObject& parent, const std::string& name, float x, float y, float w,
                 float h, const std::string& text, float size, Color c,
                 eng::FontStyle style = eng::FontStyle::Regular) {
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, w, h);
    auto& t = rt.gameObject().AddComponent<eng::Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetColor(c);
    t.SetAlignment(eng::TextAlignment::MiddleLeft);
    t.SetFontStyle(style);
    return t;
}

eng::GameObject& IconIn(eng::GameObject& parent, const std::string& name, const std::string& icon,
                        float size, Color c) {
    auto& rt = eng::AddUIObject(parent, name);
    // The object fills its parent while the icon keeps its own size, so the same helper serves
    // buttons of any diameter.
    rt.StretchToParent();
    auto& i = rt.gameObject().AddComponent<eng::Icon>();
    i.SetName(icon);
    i.SetSize(size);
    i.SetColor(c);
    return rt.gameObject();
}

// A round white button with a soft shadow; `look` gets the icon.
eng::Button& RoundButton(eng::GameObject& parent, const std::string& name, float x, float y,
                         float d) {
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, d, d);
    auto& shadow = eng::AddUIObject(rt.gameObject(), "Shadow");
    shadow.StretchToParent(-4, -10, -4, 0);
    auto& s = shadow.gameObject().AddComponent<eng::Image>();
    s.SetColor(Color(0.36f, 0.3f, 0.6f, 0.1f));
    s.SetShape(eng::ImageShape::Circle);
    s.SetRaycastTarget(false);
    auto& body = eng::AddUIObject(rt.gameObject(), "Body");
    body.StretchToParent();
    auto& img = body.gameObject().AddComponent<eng::Image>();
    img.SetColor(Color::White());
    img.SetShape(eng::ImageShape::Circle);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    // Press colours go to the body alone; the shadow and the icon keep theirs.
    button.SetTargetGraphic(&img);
    // The icon tells enabled from disabled; the body stays white.
    button.SetColors({Color::White(), Color::FromBytes(0xE6, 0xE4, 0xF2), Color::White()});
    return button;
}

// Undo or redo: the enabled and disabled looks are two icons, one shown at a time.
void LookPair(eng::Button& button, const std::string& icon, eng::WeakRef<eng::GameObject>& enabled,
              eng::WeakRef<eng::GameObject>& disabled) {
    // Both icons fill the same button and neither is hidden here, so SetBtn has to run before the
    // pair looks right.
    enabled = &IconIn(button.gameObject(), "Enable", icon, 64, kInk);
    disabled = &IconIn(button.gameObject(), "Disable", icon, 64, kDisabled);
}

std::shared_ptr<GameConfig> LoadConfig() {
    std::string why;
    // A settings file that fails to load is logged with its reason and replaced by the built-in
    // settings, so the caller gets a config either way.
    if (auto config = LoadGameConfig(GameConfigPath(), &why))
        return std::make_shared<GameConfig>(std::move(*config));
    eng::Log::Error("GameConfig: " + why + "; using built-in drawing settings");
    return std::make_shared<GameConfig>(GameConfig::BuiltIn());
}

}  // namespace

void CanvasPlayground::SetColorBackground() {
    if (auto* c = canvas.Get()) c->SetBackground(Game()->currentBGColor);
}

void CanvasPlayground::SetPenColor() {
    if (auto* t = drawTool.Get()) t->ResetPalette();
}

void CanvasPlayground::SetBtn() {
    // The canvas owns the history, so it receives the whole button set and decides what can be
    // undone or redone.
    if (auto* c = canvas.Get()) c->SetBtn(undoRedo);
}

void CanvasPlayground::Start() {
    auto* c = canvas.Get();
    // The references are filled after this component is added, so Start must run later than
    // BuildCanvasPlayground. With no canvas it returns before connecting any handler.
    if (!c) return;
    c->SetOnStrokeBegin([this] { m_IsDrawing = true; });
    SetEvent(undoRedo.btnUndo.Get(), [this] {
        if (auto* cv = canvas.Get()) cv->Undo();
        // One undo can change both buttons: it may use up the last step back and make a redo
        // possible.
        SetBtn();
    });
    SetEvent(undoRedo.btnRedo.Get(), [this] {
        if (auto* cv = canvas.Get()) cv->Redo();
        SetBtn();
    });
    SetEvent(btnChangeBgColor.Get(), [] {
        // Looked up at the click, because the picker is built after this screen. If either lookup
        // fails, the click does nothing.
        auto* picker = Pool::Find<PopupChooseColor>();
        auto* ui = Pool::Find<UIGroup>();
        if (!picker || !ui) return;
        picker->SetState(true);
        ui->ShowScreen(picker);
    });
    // A level start: a white page, no history.
    Qor::Game* game = Game();
    // Zero alpha is treated as no colour chosen yet. White is written back to Game so that a later
    // SetColorBackground reads the same colour; a colour already set is kept.
    if (game->currentBGColor.a <= 0) game->currentBGColor = Color::White();
    c->SetBackground(game->currentBGColor);
    c->ClearHistory();
    // Last, so the buttons reflect the emptied history.
    SetBtn();
}

void CanvasPlayground::Update() {
    // The release counts wherever the pointer is, so a stroke that ends off the page still
    // refreshes the buttons. The flag keeps releases that follow no stroke from doing so.
    if (m_IsDrawing && eng::Input::PointerReleasedThisFrame()) {
        m_IsDrawing = false;
        SetBtn();
    }
}

void BuildCanvasPlayground(eng::Scene& scene) {
    // Stored before any drawing object exists, so components created below can find the settings.
    Pool::Set<GameConfig>(LoadConfig());

    auto& canvas = eng::Canvas::Create(scene, "PlaygroundCanvas");
    auto& root = canvas.gameObject();
    root.AddComponent<eng::EventSystem>();
    auto& bg = eng::AddUIObject(root, "Background");
    bg.StretchToParent();
    auto& bgImage = bg.gameObject().AddComponent<eng::Image>();
    bgImage.SetColor(kBackground);
    bgImage.SetRaycastTarget(false);

    auto& groupRt = eng::AddUIObject(root, "UIGroup");
    groupRt.StretchToParent();
    auto& group = groupRt.gameObject().AddComponent<UIGroup>();

    auto& screenRt = eng::AddUIObject(groupRt.gameObject(), "CanvasPlayground");
    screenRt.StretchToParent();
    auto& screen = screenRt.gameObject().AddComponent<CanvasPlayground>();
    // Despite its name this is the whole screen object: the drawing area and the hint go into it
    // too.
    auto& header = screenRt.gameObject();
    Label(header, "Title", 64, 78, 600, 84, "Free drawing", 64, kInk, eng::FontStyle::Bold);
    Label(header, "Subtitle", 64, 160, 600, 50, "Sketch anything you like", 36, kMuted);
    // The three buttons are 116 wide and start 140 apart, which leaves gaps of 24: 624 + 116 =
    // 740, and the next starts at 764.
    auto& bgButton = RoundButton(header, "BtnChangeBgColor", 624, 88, 116);
    IconIn(bgButton.gameObject(), "Icon", "format_color_fill", 60, kAccent);
    auto& undo = RoundButton(header, "BtnUndo", 764, 88, 116);
    LookPair(undo, "undo", screen.undoRedo.enableUndo, screen.undoRedo.disableUndo);
    auto& redo = RoundButton(header, "BtnRedo", 904, 88, 116);
    LookPair(redo, "redo", screen.undoRedo.enableRedo, screen.undoRedo.disableRedo);
    screen.undoRedo.btnUndo = &undo;
    screen.undoRedo.btnRedo = &redo;
    screen.btnChangeBgColor = &bgButton;

    DrawingArea area = BuildDrawingArea(header);
    screen.canvas = area.canvas;
    screen.drawTool = area.drawTool;

    // A friendly hint under the tray.
    auto& hint = eng::AddUIObjectAt(header, "Hint", 40, 1664, 1000, 110);
    auto& hintBg = hint.gameObject().AddComponent<eng::Image>();
    hintBg.SetColor(kAccentSoft);
    // A radius of 55 is half the height of 110, which makes the ends full half circles.
    hintBg.SetShape(eng::ImageShape::RoundedRect, 55);
    hintBg.SetRaycastTarget(false);
    auto& bulb = eng::AddUIObjectAt(hint.gameObject(), "Icon", 36, 25, 60, 60);
    auto& bulbIcon = bulb.gameObject().AddComponent<eng::Icon>();
    bulbIcon.SetName("lightbulb");
    bulbIcon.SetSize(52);
    bulbIcon.SetColor(kAccent);
    // Starts 20 after the bulb's box (36 + 60 + 20 = 116). The box is as tall as the hint, so the
    // text is centred on the same line as the bulb.
    Label(hint.gameObject(), "Text", 116, 0, 860, 110,
          "Tap the pen or the eraser again to pick its size", 34, kInk);

    // A sibling of the playground screen under the group, created before LocateGroup so that both
    // screens are there to register.
    auto& picker = BuildColorPicker(groupRt.gameObject());
    // The playground is both a ScreenUI and an IDrawScreen, so one object fills both parameters.
    picker.SetDrawScreen(&screen, &screen);

    // No event bus here: the group registers its screens itself.
    group.LocateGroup();
}

}  // namespace Qor
