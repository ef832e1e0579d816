/*
 * Builds the two places where a prompt is typed: the card on the home screen and the popup over a
 * running game. Both builders place their own frame and title, then call BuildPromptBox for the
 * shared field, counter and buttons, and PrimaryButton for the action. Small helpers turn margins
 * into anchors, pivots and sizes. The created parts are stored in the components' fields before
 * the component is returned, so callers get it already wired.
 */
#include "app/home/PromptLayout.h"

#include <string>

#include "app/home/EnterPrompt.h"
#include "app/home/EnterPromptHome.h"
#include "app/home/PopupEnterPromptInGame.h"
#include "app/ui/InteractableLook.h"
#include "app/ui/UIBuild.h"
#include "app/ui/UIStyle.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace {

using eng::Color;
namespace style = UIStyle;
using Qor::UIBuild::Card;
using Qor::UIBuild::Fill;
using Qor::UIBuild::Label;

const Color kField = Color::FromBytes(0xF3, 0xF2, 0xF8);
const Color kClearBg = Color::FromBytes(0xE6, 0xE4, 0xEF);
const Color kPlaceholder = Color::FromBytes(0x9A, 0x9C, 0xAE);
const Color kOffBg = Color::FromBytes(0xE6, 0xE4, 0xF0);
const Color kOffInk = Color::FromBytes(0xA3, 0xA5, 0xB8);
const Color kCountFull = Color::FromBytes(0xE0, 0x3A, 0x4E);
// kPad and kButtonH place the home card's button and also set where the prompt box above it ends,
// so the two stay apart when either value changes.
constexpr float kPad = 32;
constexpr float kButtonH = 112;

// An element inset from its parent's edges (canvas units, y down for `top`).
eng::RectTransform& Inset(eng::GameObject& parent, const std::string& name, float left, float top,
                          float right, float bottom) {
    auto& rt = eng::AddUIObject(parent, name);
    // StretchToParent takes left, bottom, right, top, while this helper takes top second, so the
    // order changes in the call. Negative values make the element larger than its parent.
    rt.StretchToParent(left, bottom, right, top);
    return rt;
}

// A fixed-size element held at a corner: `ax`, `ay` are the corner (0 left/bottom, 1
// right/top), `dx`, `dy` the distance in from it.
eng::RectTransform& Corner(eng::GameObject& parent, const std::string& name, float ax, float ay,
                           float dx, float dy, float w, float h) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.SetAnchors({ax, ay}, {ax, ay});
    // With anchor and pivot on the same corner, the element's own corner is what gets placed. At a
    // right or top edge the distance must count inwards, hence the minus below: `ax` 1 with `dx`
    // 16 gives x -16.
    rt.SetPivot({ax, ay});
    rt.SetSizeDelta({w, h});
    rt.SetAnchoredPosition({ax > 0 ? -dx : dx, ay > 0 ? -dy : dy});
    return rt;
}

// Full width of the parent minus margins, `h` tall, `bottom` above its lower edge.
eng::RectTransform& BottomBar(eng::GameObject& parent, const std::string& name, float margin,
                              float bottom, float h) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.SetAnchors({0, 0}, {1, 0});
    rt.SetPivot({0.5f, 0});
    // Across stretched anchors the width is relative to the parent: margin 32 gives -64, so a
    // parent 1000 wide gets a bar of 936.
    rt.SetSizeDelta({-2 * margin, h});
    rt.SetAnchoredPosition({0, bottom});
    return rt;
}

eng::Icon& IconOn(eng::RectTransform& rt, const std::string& name, float size, Color c) {
    auto& icon = rt.gameObject().AddComponent<eng::Icon>();
    icon.SetName(name);
    icon.SetSize(size);
    icon.SetColor(c);
    return icon;
}

// The parts of one built button, handed back so that the caller can recolour or wire them.
struct Pill {
    eng::Button* button = nullptr;
    eng::Image* background = nullptr;
    eng::Icon* icon = nullptr;
    eng::Text* caption = nullptr;
};

// A rounded button whose icon and caption sit centred together on one line.
Pill PillContent(eng::RectTransform& rt, const std::string& icon, const std::string& caption,
                 Color bg, Color fg, float textSize) {
    // The measures below follow from this height, so `rt` must already have its size set, with a
    // fixed height rather than a stretched one. For 112 they give radius 56, side margins 33.6 and
    // a 51.52 icon in a 56 box.
    const float h = rt.sizeDelta().y;
    Pill pill;
    pill.background = &Fill(rt, bg, eng::ImageShape::RoundedRect, h / 2);
    pill.button = &rt.gameObject().AddComponent<eng::Button>();
    auto& row = Inset(rt.gameObject(), "Content", h * 0.3f, 0, h * 0.3f, 0);
    auto& layout = row.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    layout.SetChildAlignment(eng::ChildAlignment::MiddleCenter);
    layout.SetSpacing(h * 0.14f);
    auto& iconRt = eng::AddUIObject(row.gameObject(), "Icon");
    iconRt.SetSize({h * 0.5f, h * 0.5f});
    pill.icon = &IconOn(iconRt, icon, h * 0.46f, fg);
    auto& textRt = eng::AddUIObject(row.gameObject(), "Caption");
    // The width 10 is only a start: the fitter below sets it to the caption's own width, which
    // lets the row centre icon and text as one group.
    textRt.SetSize({10, h});
    pill.caption =
        &Label(textRt, caption, textSize, fg, eng::TextAlignment::MiddleLeft, eng::FontStyle::Bold);
    pill.caption->SetOverflow(eng::TextOverflow::Overflow);
    textRt.gameObject().AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(
        eng::FitMode::Preferred);
    return pill;
}

// A primary button that looks plainly off while it cannot be pressed.
eng::Button& PrimaryButton(eng::RectTransform& rt, const std::string& icon,
                           const std::string& caption) {
    Pill pill = PillContent(rt, icon, caption, style::kAccent, Color::White(), 44);
    // Gets the button to watch and two colours for each part, so code that switches the button
    // only has to call SetInteractable.
    auto& look = rt.gameObject().AddComponent<InteractableLook>();
    look.Watch(*pill.button);
    look.Add(*pill.background, style::kAccent, kOffBg);
    look.Add(*pill.icon, Color::White(), kOffInk);
    look.Add(*pill.caption, Color::White(), kOffInk);
    return *pill.button;
}

// The prompt box inside `box`: field, placeholder, clear button, dice button and counter.
void BuildPromptBox(eng::RectTransform& box, EnterPrompt& prompt, const std::string& hint) {
    auto& g = box.gameObject();
    // Made before the background, so it lies behind it and only a rim 4 wide shows; the radius 40
    // is the background's 36 plus those 4.
    auto& ring = Inset(g, "FocusRing", -4, -4, -4, -4);
    Fill(ring, style::kAccent, eng::ImageShape::RoundedRect, 40, false);
    ring.gameObject().SetActive(false);
    auto& bg = Inset(g, "Background", 0, 0, 0, 0);
    Fill(bg, kField, eng::ImageShape::RoundedRect, 36, false);

    // The field takes the box but its lower strip and the clear button's corner; its mask clips
    // the text there, so a long prompt scrolls under the edge instead of over the buttons.
    auto& field = eng::InputField::Create(g, "InputPrompt", eng::LineType::MultiLine);
    // The 84 at the bottom is the strip of the dice button and counter: 16 up from the edge plus
    // 68 high.
    eng::GetRect(field.gameObject())->StretchToParent(0, 84, 76, 0);
    field.gameObject().GetComponent<eng::Image>()->SetColor(Color::Clear());
    field.SetCharacterLimit(0);  // the box keeps the limit, in characters
    for (eng::Text* t : {field.textComponent(), field.placeholder()}) {
        t->rectTransform()->StretchToParent(36, 8, 8, 28);
        t->SetFontSize(40);
        t->SetLineSpacing(1.05f);
    }
    field.textComponent()->SetColor(style::kInk);
    field.placeholder()->SetText(hint);
    field.placeholder()->SetColor(kPlaceholder);

    auto& clearRt = Corner(g, "BtnClearPrompt", 1, 1, 16, 16, 64, 64);
    Fill(clearRt, kClearBg, eng::ImageShape::Circle);
    auto& clear = clearRt.gameObject().AddComponent<eng::Button>();
    IconOn(Inset(clearRt.gameObject(), "Icon", 0, 0, 0, 0), "close", 38, style::kMuted);

    auto& randomRt = Corner(g, "BtnRandomPrompt", 0, 0, 20, 16, 300, 68);
    Pill random =
        PillContent(randomRt, "casino", "Surprise me", style::kAccentSoft, style::kAccent, 32);

    auto& countRt = Corner(g, "TextCount", 1, 0, 28, 16, 180, 68);
    auto& count = Label(countRt, "0/300", 30, style::kMuted, eng::TextAlignment::MiddleRight,
                        eng::FontStyle::Bold);

    // `prompt` may be the home card's EnterPromptHome or the popup's plain EnterPrompt; only the
    // shared fields are set here, and the action button is left to the builder.
    prompt.inputPrompt = &field;
    prompt.textCount = &count;
    prompt.btnRandomPrompt = random.button;
    prompt.btnClearPrompt = &clear;
    prompt.colorCount = style::kMuted;
    prompt.colorCountFull = kCountFull;
    prompt.focusRing = &ring.gameObject();
    // A tap anywhere on the box starts typing.
    auto& focus = bg.gameObject().AddComponent<eng::Button>();
    // The listener holds a weak reference, so a tap after the field is gone does nothing.
    eng::WeakRef<eng::InputField> weak(&field);
    focus.onClick.AddListener([weak] {
        if (auto* f = weak.Get()) f->ActivateInputField();
    });
    // The button on the background gets taps only if its image takes raycasts.
    bg.gameObject().GetComponent<eng::Image>()->SetRaycastTarget(true);
}

}  // namespace

EnterPromptHome& BuildEnterPromptHome(eng::RectTransform& parent) {
    auto& root = Inset(parent.gameObject(), "EnterPromptHome", 0, 0, 0, 0);
    Card(root, style::kCardRadius);
    auto& entry = root.gameObject().AddComponent<EnterPromptHome>();
    auto& g = root.gameObject();

    auto& badge = Corner(g, "Badge", 0, 1, kPad, 30, 72, 72);
    Fill(badge, style::kAccentSoft, eng::ImageShape::Circle, 0, false);
    IconOn(Inset(badge.gameObject(), "Icon", 0, 0, 0, 0), "edit_note", 44, style::kAccent);
    auto& title = eng::AddUIObject(g, "Title");
    title.SetAnchors({0, 1}, {1, 1});
    title.SetPivot({0, 1});
    // The title starts at 124: margin 32, badge 72 and a gap of 20. The width takes off 156, those
    // 124 and the right margin of 32.
    title.SetSizeDelta({-(2 * kPad + 92), 72});
    title.SetAnchoredPosition({kPad + 92, -30});
    Label(title, "Draw your own idea", 42, style::kInk, eng::TextAlignment::MiddleLeft,
          eng::FontStyle::Bold);

    // The top, 130, is 28 below the badge, which ends at 102. The bottom inset is 172: margin 32,
    // button 112 and again 28 between them.
    auto& box = Inset(g, "PromptBox", kPad, 130, kPad, kPad + kButtonH + 28);
    BuildPromptBox(box, entry,
                   "Describe a picture: a fox reading under a lamp, a castle of clouds...");

    auto& startRt = BottomBar(g, "BtnStartDrawing", kPad, kPad, kButtonH);
    entry.btnStartDrawing = &PrimaryButton(startRt, "brush", "Start drawing");
    entry.btnStartDrawing->SetInteractable(false);
    return entry;
}

PopupEnterPromptInGame& BuildPopupEnterPromptInGame(eng::GameObject& parent) {
    auto& root = Inset(parent, "PopupEnterPromptInGame", 0, 0, 0, 0);
    auto& popup = root.gameObject().AddComponent<PopupEnterPromptInGame>();
    auto& dim = Inset(root.gameObject(), "BlackPanel", 0, 0, 0, 0);
    Fill(dim, style::kDim);

    // High on the screen: the keyboard takes the lower half.
    const float w = 980, h = 800;
    // Centred across the canvas: (1080 - 980) / 2 leaves 50 on both sides.
    auto& panel =
        eng::AddUIObjectAt(root.gameObject(), "MainPanel", (1080 - w) / 2, 200, w, h, {0.5f, 0.5f});
    Card(panel, 56);
    auto& g = panel.gameObject();
    // Ends at 800, short of the close button, which begins at 824.
    auto& titleRt = eng::AddUIObjectAt(g, "Title", 60, 48, w - 240, 76);
    Label(titleRt, "Edit your prompt", 52, style::kInk, eng::TextAlignment::MiddleLeft,
          eng::FontStyle::Bold);
    auto& subRt = eng::AddUIObjectAt(g, "Subtitle", 60, 126, w - 120, 50);
    Label(subRt, "Your drawing stays, the picture follows the words", 32, style::kMuted);
    auto& closeRt = eng::AddUIObjectAt(g, "BtnClose", w - 60 - 96, 44, 96, 96);
    Fill(closeRt, kField, eng::ImageShape::Circle);
    auto& close = closeRt.gameObject().AddComponent<eng::Button>();
    IconOn(Inset(closeRt.gameObject(), "Icon", 0, 0, 0, 0), "close", 56, style::kInk);

    auto& boxRt = eng::AddUIObjectAt(g, "PromptBox", 48, 206, w - 96, 400);
    auto& box = boxRt.gameObject().AddComponent<EnterPrompt>();
    BuildPromptBox(boxRt, box, "Describe the picture you want");

    // The top is 800 - 48 - 112 = 640, which leaves 34 below the prompt box ending at 606.
    auto& updateRt = eng::AddUIObjectAt(g, "BtnUpdate", 48, h - 48 - kButtonH, w - 96, kButtonH);
    popup.btnUpdate = &PrimaryButton(updateRt, "auto_awesome", "Update picture");

    popup.blackPanel = &dim.gameObject();
    popup.mainPanel = &panel.gameObject();
    popup.btnClose = &close;
    popup.enterPrompt = &box;
    // Done last, when the fields are set, so the scene begins with the popup closed.
    root.gameObject().SetActive(false);
    return popup;
}

}  // namespace Qor
