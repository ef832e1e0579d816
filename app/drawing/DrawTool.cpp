/*
 * Runs the drawing tool panel: taps on swatches, palette, sizes and tools change the brush
 * objects, the panel's look and the canvas brush. Start fills the items from the game
 * configuration, wires the buttons and picks the defaults through the same tap handlers. A swatch
 * colour goes into Game first, and SetPenColor copies it from there to the icon, the size items
 * and the pen. ChooseTool decides between raising, swapping and opening a size panel, and
 * AnimGroup opens or closes that panel. Update moves the eraser cursor while no panel is open.
 */
#include "app/drawing/DrawTool.h"

#include <cmath>
#include <string>

#include "app/core/config/GameConfig.h"
#include "app/drawing/ChooseColorPalette.h"
#include "app/drawing/ChooseColorUI.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/PopupChooseColor.h"
#include "app/drawing/ToolSizeUI.h"
#include "app/state/Game.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTargets.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

namespace {

float AnimTime(GameConfig* config) {
    return config ? config->timeAnimPopup : 0.3f;
}

// The full-screen hide button stops taking the pointer once its panel starts closing, so a
// press during the closing animation reaches the canvas.
void TakesPointer(eng::Button* button, bool on) {
    if (!button) return;
    if (auto* g = button->gameObject().GetComponent<eng::Graphic>()) g->SetRaycastTarget(on);
}

template <class T>
T* ItemAt(const std::vector<eng::WeakRef<T>>& list, size_t i) {
    return i < list.size() ? list[i].Get() : nullptr;
}

}  // namespace

// ---- set-up ----

const std::vector<ChooseColorUI*>& DrawTool::m_ListChooseColorUI() {
    // Collected once, inactive swatches included; the position in this list is also the index into
    // GameConfig.listColor.
    if (!m_Swatches)
        m_Swatches = gameObject().GetComponentsInChildren<ChooseColorUI>(eng::IncludeInactive::Yes);
    return *m_Swatches;
}

void DrawTool::Start() {
    GameConfig* config = Config();
    const auto& swatches = m_ListChooseColorUI();
    // Items past the end of a configuration list keep their scene look and take no taps: the
    // asset is wrong, and drawing with the rest beats not drawing at all.
    auto tooFew = [](const char* list, size_t have, size_t need) {
        if (have < need)
            eng::Log::Error("GameConfig." + std::string(list) + " has " + std::to_string(have) +
                            " entries for " + std::to_string(need) + " items");
    };
    tooFew("listColor", config ? config->listColor.size() : 0, swatches.size());
    tooFew("listBrushSize", config ? config->listBrushSize.size() : 0, listPenSize.size());
    tooFew("listEraserSize", config ? config->listEraserSize.size() : 0, listEraserSize.size());

    for (size_t i = 0; i < swatches.size(); ++i) {
        ChooseColorUI* swatch = swatches[i];
        if (config && i < config->listColor.size()) swatch->SetColor(config->listColor[i]);
        SetChoose(m_CurrentColorChoose, swatch, false);
        if (auto* b = swatch->btn()) {
            // Cleared first, so one tap runs this handler once even if listeners were there
            // before.
            b->onClick.RemoveAllListeners();
            b->onClick.AddListener([this, i] { OnSwatchTap(i); });
        }
    }
    if (auto* palette = chooseColorPalette.Get())
        if (auto* b = palette->btn.Get()) {
            b->onClick.RemoveAllListeners();
            b->onClick.AddListener([this] { OnPaletteTap(); });
        }
    // While no tool is chosen, this also raises the pen through ChooseTool.
    OnSwatchTap(0);

    // A negative default becomes 0; cast as it is, it would turn into a huge index that the tap
    // handlers refuse.
    const size_t defaultIndex = static_cast<size_t>(std::max(0, Game()->defaultIndex));
    for (size_t i = 0; i < listPenSize.size(); ++i) {
        ToolSizeUI* item = listPenSize[i].Get();
        if (!item) continue;
        SetChoose(m_CurrentPenSize, item, false);
        if (auto* b = item->btn.Get()) {
            b->onClick.RemoveAllListeners();
            // Closing the panel belongs to the tap and not to OnPenSizeTap, which Start also calls
            // for the default size.
            b->onClick.AddListener([this, i] {
                OnPenSizeTap(i);
                ClosePanelAfterPick(penSizeGroup.Get());
            });
        }
    }
    OnPenSizeTap(defaultIndex);
    for (size_t i = 0; i < listEraserSize.size(); ++i) {
        ToolSizeUI* item = listEraserSize[i].Get();
        if (!item) continue;
        SetChoose(m_CurrentEraserSize, item, false);
        if (auto* b = item->btn.Get()) {
            b->onClick.RemoveAllListeners();
            b->onClick.AddListener([this, i] {
                OnEraserSizeTap(i);
                ClosePanelAfterPick(eraserSizeGroup.Get());
            });
        }
    }
    OnEraserSizeTap(defaultIndex);

    if (auto* pen = btnPen.Get()) pen->onClick.AddListener([this] { ChooseTool(btnPen.Get()); });
    if (auto* eraser = btnEraser.Get())
        eraser->onClick.AddListener([this] { ChooseTool(btnEraser.Get()); });
    if (auto* hide = btnHidePanelSize.Get())
        hide->onClick.AddListener([this] {
            AnimGroup(IsCurrentPent() ? penSizeGroup.Get() : eraserSizeGroup.Get(), false);
        });

    SetActive(btnHidePanelSize.Get(), false);
    SetActive(penSizeGroup.Get(), false);
    SetActive(eraserSizeGroup.Get(), false);

    if (auto* canvas = paintCanvas.Get()) canvasRect = canvas->canvasRect();
    if (auto* rect = canvasRect.Get()) m_PaintSize = rect->size();
    SetActive(eraserBorder.Get(), false);
}

// ---- taps ----

void DrawTool::OnSwatchTap(size_t index) {
    const auto& swatches = m_ListChooseColorUI();
    GameConfig* config = Config();
    if (index >= swatches.size() || !config || index >= config->listColor.size()) return;
    Game()->currentPenColor = config->listColor[index];
    SetPenColor();
    // A negative id means the colour is not from the picker; ResetPalette tests for it.
    Game()->penColorId = -1;
    if (auto* palette = chooseColorPalette.Get()) palette->SetChoose(false);
    SetChoose(m_CurrentColorChoose, swatches[index], true);
    // The check is needed: ChooseTool on the tool already in hand opens its size panel, so without
    // it a colour tap with the pen would do that too.
    if (!IsCurrentPent()) ChooseTool(btnPen.Get());
}

void DrawTool::OnPaletteTap() {
    PopupChooseColor* popup = popupChooseColor.Get();
    // With no popup set in the scene, one is looked up in the pool. It shows itself when there is
    // no UIGroup to do so.
    if (!popup) popup = Pool::Find<PopupChooseColor>();
    if (popup) {
        popup->SetState(false);
        if (auto* ui = Pool::Find<UIGroup>())
            ui->ShowScreen(popup);
        else
            popup->Show();
    } else {
        eng::Log::Warning("DrawTool: there is no colour picker to open");
    }
    if (!IsCurrentPent()) ChooseTool(btnPen.Get());
}

void DrawTool::OnPenSizeTap(size_t index) {
    GameConfig* config = Config();
    ToolSizeUI* item = ItemAt(listPenSize, index);
    if (!item || !config || index >= config->listBrushSize.size()) return;
    brushConfig->size = config->listBrushSize[index];
    SetChoose(m_CurrentPenSize, item, true);
}

void DrawTool::OnEraserSizeTap(size_t index) {
    GameConfig* config = Config();
    ToolSizeUI* item = ItemAt(listEraserSize, index);
    if (!item || !config || index >= config->listEraserSize.size()) return;
    float size = config->listEraserSize[index];
    eraserConfig->size = size;
    if (auto* cursor = eraserBorder.Get()) {
        float s = size * kEraserCursorScalePerSize;
        cursor->SetLocalScale({s, s, s});
    }
    SetChoose(m_CurrentEraserSize, item, true);
}

void DrawTool::ClosePanelAfterPick(eng::CanvasGroup* panel) {
    // A size picked closes its panel, as the hide button would: the next press draws.
    if (IsPanelShown(panel)) AnimGroup(panel, false);
}

// ---- colours ----

void DrawTool::SetPenColor() {
    const eng::Color c = Game()->currentPenColor;
    if (auto* img = imgPenColor.Get()) img->SetColor(c);
    for (auto& item : listPenSize)
        if (auto* i = item.Get()) i->SetColor(c);
    brushConfig->color = c;
}

// Goes back to the first colour and the pen without animation. The tool is cleared before
// OnSwatchTap, so that ChooseTool sees no current tool and sets the pen up at once instead of
// sliding it. ResetPalette comes after the tap because an accepted tap sets penColorId to -1, and
// the palette mark follows that id.
void DrawTool::ResetDraw() {
    if (auto* rect = ImageRect(m_CurrentTool.Get())) {
        // A slide still running would overwrite the position set next.
        eng::Tweens().KillTarget(rect);
        SetRectPosY(*rect, kToolDownY);
    }
    m_CurrentTool.Reset();
    SetActive(eraserBorder.Get(), false);
    ClosePanelsAtOnce();
    OnSwatchTap(0);
    ResetPalette();
}

// Undoes by hand what AnimGroup may have left half done: scale, interactable flags and the hide
// button's pointer target. The tween is killed before the scale is set, as a stopped one can leave
// a panel at, say, 0.4.
void DrawTool::ClosePanelsAtOnce() {
    for (eng::CanvasGroup* group : {penSizeGroup.Get(), eraserSizeGroup.Get()}) {
        if (!group) continue;
        if (auto* rect = eng::GetRect(group->gameObject())) {
            eng::Tweens().KillTarget(rect);
            rect->SetLocalScale({1, 1, 1});
        }
        group->SetInteractable(true);
        group->gameObject().SetActive(false);
    }
    if (auto* hide = btnHidePanelSize.Get()) {
        hide->SetInteractable(true);
        TakesPointer(hide, true);
        SetActive(hide, false);
    }
    if (auto* preview = btnPreview.Get()) preview->SetInteractable(true);
}

void DrawTool::ResetPalette() {
    // Id 0 already counts as a picker colour. The swatches then lose their marks, since two
    // selections would otherwise show at once.
    const bool fromPicker = Game()->penColorId >= 0;
    auto* palette = chooseColorPalette.Get();
    if (palette) palette->SetChoose(fromPicker);
    if (fromPicker)
        for (auto* swatch : m_ListChooseColorUI()) swatch->SetChoose(false);
    if (palette) palette->SetColor();
    SetPenColor();
}

// ---- tools ----

bool DrawTool::IsCurrentPent() const {
    auto* tool = m_CurrentTool.Get();
    // The null test matters: with no tool and no pen button, two nulls would compare equal.
    return tool != nullptr && tool == btnPen.Get();
}

eng::CanvasGroup* DrawTool::PanelOf(eng::Button* tool) const {
    // Whatever is not the pen, null included, maps to the eraser panel.
    return tool != nullptr && tool == btnPen.Get() ? penSizeGroup.Get() : eraserSizeGroup.Get();
}

bool DrawTool::IsPanelShown(const eng::CanvasGroup* group) {
    // A panel being closed still counts as shown, since AnimGroup deactivates it when the
    // animation ends.
    return group != nullptr && group->gameObject().activeSelf();
}

eng::RectTransform* DrawTool::ImageRect(eng::Button* tool) {
    return tool ? eng::GetRect(tool->gameObject()) : nullptr;
}

void DrawTool::SetRectPosY(eng::RectTransform& rect, float y) {
    rect.SetAnchoredPosition({rect.anchoredPosition().x, y});
}

// Three cases: the first tool jumps to its place, a different tool swaps by two slides and closes
// the old tool's panel, and the same tool opens its size panel. Tapping pen, pen, eraser from no
// tool raises the pen, opens its sizes, then closes them while the eraser slides up.
void DrawTool::ChooseTool(eng::Button* tool) {
    if (!tool) return;
    eng::Button* current = m_CurrentTool.Get();
    if (!current) {
        m_CurrentTool = tool;
        if (auto* rect = ImageRect(tool)) {
            eng::Tweens().KillTarget(rect);
            SetRectPosY(*rect, kToolUpY);
        }
    } else if (tool != current) {
        const double time = AnimTime(Config());
        // A tap during the slide takes over from it rather than fighting it.
        if (auto* rect = ImageRect(current)) {
            eng::Tweens().KillTarget(rect);
            eng::TweenAnchorPosY(*rect, kToolDownY, time).SetEase(eng::Ease::Linear);
        }
        if (auto* rect = ImageRect(tool)) {
            eng::Tweens().KillTarget(rect);
            eng::TweenAnchorPosY(*rect, kToolUpY, time).SetEase(eng::Ease::Linear);
        }
        // AnimGroup activates the panel and starts closing from full scale, so calling it for a
        // hidden panel would make that panel appear.
        if (auto* panel = PanelOf(current); IsPanelShown(panel)) AnimGroup(panel, false);
        m_CurrentTool = tool;
    } else {
        SetActive(btnHidePanelSize.Get(), true);
        if (auto* panel = PanelOf(current); panel && !IsPanelShown(panel)) AnimGroup(panel, true);
    }
    // Comes after m_CurrentTool is updated, because IsCurrentPent reads it.
    if (auto* canvas = paintCanvas.Get())
        canvas->SetBrush(IsCurrentPent() ? brushConfig : eraserConfig);
}

// Grows the panel from scale 0 to 1 or shrinks it back. Panel, hide button and preview are not
// interactable during the animation; after opening, the preview stays off until the panel has
// closed.
void DrawTool::AnimGroup(eng::CanvasGroup* group, bool isShow) {
    if (!group) return;
    const float from = isShow ? 0.0f : 1.0f, to = isShow ? 1.0f : 0.0f;
    auto* hide = btnHidePanelSize.Get();
    SetActive(hide, true);
    if (hide) hide->SetInteractable(false);
    TakesPointer(hide, isShow);
    group->SetInteractable(false);
    if (auto* preview = btnPreview.Get()) preview->SetInteractable(false);
    group->gameObject().SetActive(true);
    eng::RectTransform* rect = eng::GetRect(group->gameObject());
    if (!rect) return;
    // An opening cut short by a closing must not go on scaling the panel.
    eng::Tweens().KillTarget(rect);
    rect->SetLocalScale({from, from, from});
    // Weak references, because the tool or the panel can be destroyed before the tween completes;
    // the callback then does nothing.
    eng::WeakRef<DrawTool> self(this);
    eng::WeakRef<eng::CanvasGroup> weakGroup(group);
    eng::TweenScale(*rect, {to, to, to}, AnimTime(Config()))
        .SetEase(eng::Ease::Linear)
        .OnComplete([self, weakGroup, isShow] {
            DrawTool* tool = self.Get();
            eng::CanvasGroup* g = weakGroup.Get();
            if (!tool || !g) return;
            auto* hideButton = tool->btnHidePanelSize.Get();
            if (hideButton) hideButton->SetInteractable(true);
            g->SetInteractable(true);
            if (!isShow) {
                tool->SetActive(hideButton, false);
                if (auto* preview = tool->btnPreview.Get()) preview->SetInteractable(true);
                g->gameObject().SetActive(false);
            }
        });
}

// ---- every frame ----

void DrawTool::Update() {
    UpdateEraserCursor();
}

void DrawTool::UpdateEraserCursor() {
    eng::RectTransform* cursor = eraserBorder.Get();
    eng::RectTransform* area = canvasRect.Get();
    if (!cursor || !area) return;
    auto* hide = btnHidePanelSize.Get();
    const bool panelOpen = hide && hide->gameObject().activeSelf();
    // The hide button's active state stands for a panel that is open or still moving, so a press
    // meant for the panel does not bring up the cursor.
    if (eng::Input::PointerHeld() && m_CurrentTool.Get() && !IsCurrentPent() && !panelOpen) {
        eng::Vector2 local;
        if (area->ScreenToLocal(eng::Input::PointerPosition(), &local)) {
            const float hw = m_PaintSize.x / 2, hh = m_PaintSize.y / 2;
            // The local point is relative to the canvas's pivot; the cursor sits on the same
            // origin when the pivot is the centre, which canvasRect has.
            if (cursor->gameObject().activeSelf()) {
                // A visible cursor is held at the edge, while a hidden one appears once the point
                // is inside. On a 600 x 400 canvas hw is 300: at x = 350 the first stays at 300
                // and the second stays hidden.
                cursor->SetLocalPosition(
                    {eng::math::Clamp(local.x, -hw, hw), eng::math::Clamp(local.y, -hh, hh), 0});
            } else if (std::fabs(local.x) <= hw && std::fabs(local.y) <= hh) {
                cursor->SetLocalPosition({local.x, local.y, 0});
                cursor->gameObject().SetActive(true);
            }
        }
    }
    // Runs whatever the tool, so a cursor shown before a tool change goes away too.
    if (eng::Input::PointerReleasedThisFrame()) cursor->gameObject().SetActive(false);
}

}  // namespace Qor
