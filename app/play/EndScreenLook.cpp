/*
 * Builds the shared pieces of the small screens as scene objects: each function creates a child
 * under the given parent, adds its components and returns the one the caller goes on to wire. The
 * larger pieces are made from the smaller ones, so EndCard ends in PillButton, which uses Label
 * and IconIn, and those draw on Stretch. No state is kept between calls. Sizes are plain canvas
 * units, with fonts, icons and gaps mostly derived from the width, height or diameter passed in.
 */
#include "app/play/EndScreenLook.h"

#include <algorithm>

#include "app/ui/UIBuild.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor::EndScreenLook {
namespace {

namespace style = UIStyle;

using Qor::UIBuild::Fill;

}  // namespace

eng::RectTransform& Stretch(eng::GameObject& parent, const std::string& name, float inset) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.StretchToParent(inset, inset, inset, inset);
    return rt;
}

// Adds only the stretched rect and its background; a screen component has to be added by the
// caller to the returned object.
eng::RectTransform& ScreenRoot(eng::GameObject& parent, const std::string& name) {
    auto& rt = Stretch(parent, name);
    Fill(rt, style::kBackground);
    return rt;
}

// The Text goes on rt's own object, so call this once per rect. A caller that needs another
// alignment sets it on the returned Text afterwards, as PillButton does.
eng::Text& Label(eng::RectTransform& rt, const std::string& text, float size,
                 const eng::Color& color, bool bold, bool centred) {
    auto& t = rt.gameObject().AddComponent<eng::Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetColor(color);
    t.SetFontStyle(bold ? eng::FontStyle::Bold : eng::FontStyle::Regular);
    t.SetAlignment(centred ? eng::TextAlignment::MiddleCenter : eng::TextAlignment::TopLeft);
    return t;
}

// The glyph gets a stretched child of its own, leaving rt's object free for a fill or a button.
eng::Icon& IconIn(eng::RectTransform& rt, const std::string& name, float size,
                  const eng::Color& color) {
    auto& glyph = Stretch(rt.gameObject(), "Icon");
    auto& icon = glyph.gameObject().AddComponent<eng::Icon>();
    icon.SetName(name);
    icon.SetSize(size);
    icon.SetColor(color);
    return icon;
}

eng::RawImage& PictureCard(eng::GameObject& parent, const std::string& name, float x, float y,
                           float side, eng::GameObject** placeholder,
                           const std::string& emptyText) {
    auto& card = eng::AddUIObjectAt(parent, name, x, y, side, side);
    Card(card, style::kCardRadius);
    auto& empty = Stretch(card.gameObject(), "EmptyPicture", 24);
    Fill(empty, style::kAccentSoft, eng::ImageShape::RoundedRect, style::kCardRadius - 16, false);
    // Insets of 24 on both sides leave this inner square. For a side of 800, inner is 752: the
    // icon box spans 225.6 to 413.6 down and the text box starts at about 436, so the two don't
    // overlap.
    const float inner = side - 48;
    auto& iconRt =
        eng::AddUIObjectAt(empty.gameObject(), "IconBox", 0, inner * 0.3f, inner, inner * 0.25f);
    IconIn(iconRt, "image", side * 0.22f, style::kAccent);
    if (!emptyText.empty()) {
        auto& textRt = eng::AddUIObjectAt(empty.gameObject(), "EmptyText", inner * 0.1f,
                                          inner * 0.58f, inner * 0.8f, 120);
        Label(textRt, emptyText, 38, style::kMuted);
    }
    if (placeholder) *placeholder = &empty.gameObject();
    // Takes the same 24 inset and corner radius as the placeholder and is added after it, so a
    // picture covers it exactly.
    auto& pictureRt = Stretch(card.gameObject(), "Picture", 24);
    auto& picture = pictureRt.gameObject().AddComponent<eng::RawImage>();
    picture.SetCornerRadius(style::kCardRadius - 16);
    picture.SetRaycastTarget(false);
    return picture;
}

eng::Button& RoundButton(eng::GameObject& parent, const std::string& name, const std::string& icon,
                         float x, float y, float d, bool filled) {
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, d, d);
    if (!filled) {
        auto& shadow = Stretch(rt.gameObject(), "Shadow");
        // Replaces the flush insets that Stretch has just set: negative values reach past the
        // button's edge, the positive one stays 2 inside it.
        shadow.StretchToParent(-4, -10, -4, 2);
        Fill(shadow, style::kShadow, eng::ImageShape::Circle, 0, false);
    }
    Fill(rt, filled ? style::kAccent : style::kCard, eng::ImageShape::Circle);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    IconIn(rt, icon, d * 0.5f, filled ? eng::Color::White() : style::kInk);
    return button;
}

eng::Button& PillButton(eng::GameObject& parent, const std::string& name, const std::string& icon,
                        const std::string& caption, float x, float y, float w, float h,
                        bool primary) {
    const eng::Color bg = primary ? style::kAccent : style::kAccentSoft;
    const eng::Color fg = primary ? eng::Color::White() : style::kAccent;
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, w, h);
    Fill(rt, bg, eng::ImageShape::RoundedRect, h / 2);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    // The icon and caption as one centred group: the icon box, a gap, then the caption's width.
    auto& probe = eng::AddUIObjectAt(rt.gameObject(), "Caption", 0, 0, w, h);
    // Measured before it is placed: the caption starts in a box as large as the pill, and its
    // preferred width then decides where the group begins. The font stops growing at 44, which a
    // height of 144 reaches (0.36 x 144 is 51.84).
    auto& text = Label(probe, caption, std::min(h * 0.36f, 44.0f), fg, true, false);
    text.SetAlignment(eng::TextAlignment::MiddleLeft);
    const float iconSize = h * 0.46f;
    const float gap = h * 0.18f;
    const float textWidth = text.PreferredSize().x;
    const float groupWidth = iconSize + gap + textWidth;
    // For a 660 x 144 pill and a caption 300 wide, the icon is 66.24 and the gap 25.92, so the
    // group is 392.16 wide, starts at 133.92 and has its caption at 226.08.
    const float left = (w - groupWidth) / 2;
    auto& iconRt = eng::AddUIObjectAt(rt.gameObject(), "IconBox", left, 0, iconSize, h);
    IconIn(iconRt, icon, iconSize, fg);
    // The 8 extra units keep rounding from making the box narrower than its text. They are left
    // out of the centring.
    probe.SetSize({textWidth + 8, h});
    probe.SetAnchoredPosition({left + iconSize + gap, 0});
    return button;
}

eng::Text& TopBar(eng::GameObject& parent, const std::string& title, eng::Button** back,
                  const std::string& backIcon) {
    auto& btn = RoundButton(parent, "BtnBack", backIcon, 48, 70, 120);
    if (back) *back = &btn;
    // The box runs from 190 to 890, so a centred title sits on the middle of the 1080 canvas,
    // clear of the button that ends at 168.
    auto& titleRt = eng::AddUIObjectAt(parent, "Title", 190, 70, 700, 120);
    return Label(titleRt, title, style::kTitleSize, style::kInk, true);
}

eng::Button& EndCard(eng::GameObject& screen, const std::string& icon, const std::string& title,
                     const std::string& line, const std::string& buttonIcon,
                     const std::string& caption) {
    // Side margins of 90 centre the card on the 1080 canvas; inside it, the 300 badge and the 660
    // button are centred on the 900 width in the same way.
    auto& card = eng::AddUIObjectAt(screen, "Card", 90, 440, 900, 1000);
    Card(card, style::kCardRadius);
    auto& badge = eng::AddUIObjectAt(card.gameObject(), "Badge", 300, 90, 300, 300);
    auto& badgeFill = badge.gameObject().AddComponent<eng::Image>();
    badgeFill.SetColor(style::kAccentSoft);
    badgeFill.SetShape(eng::ImageShape::Circle);
    badgeFill.SetRaycastTarget(false);
    IconIn(badge, icon, 170, style::kAccent);
    auto& titleRt = eng::AddUIObjectAt(card.gameObject(), "Title", 40, 440, 820, 100);
    Label(titleRt, title, 64, style::kInk, true);
    auto& lineRt = eng::AddUIObjectAt(card.gameObject(), "Line", 80, 550, 740, 150);
    Label(lineRt, line, style::kBodySize, style::kMuted);
    // The height of 144 is 9 x 16, as PillButton asks, and leaves 72 below the button in the 1000
    // high card.
    return PillButton(card.gameObject(), "Btn", buttonIcon, caption, 120, 784, 660, 144, true);
}

}  // namespace Qor::EndScreenLook
