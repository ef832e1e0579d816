/*
 * Builds a loading popup, the loading screen, the toast group and the confetti group in code. Each
 * builder stretches a root over the parent, adds the behaviour to it, creates the children and
 * returns the behaviour. What a behaviour works on is either assigned to its fields here, as for
 * the popup and the loading screen, or found by it among its children, as ToastNotify does with
 * its text. The popup, the loading screen and the toast itself start inactive.
 */
#include "app/ui/UIFactory.h"

#include "app/ui/ConfettiGroup.h"
#include "app/ui/EffectUI.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIBuild.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor::UIFactory {
namespace {

using namespace UIStyle;

eng::RectTransform& Full(eng::GameObject& parent, const std::string& name) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.StretchToParent();
    return rt;
}

using Qor::UIBuild::Fill;

eng::Text& Line(eng::GameObject& parent, const std::string& name, const std::string& text,
                float size, const eng::Color& c, eng::FontStyle style = eng::FontStyle::Regular) {
    // The label takes the whole of its parent, so callers first make a sized object that gives it
    // its place and room.
    auto& t = Full(parent, name).gameObject().AddComponent<eng::Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetColor(c);
    t.SetFontStyle(style);
    t.SetAlignment(eng::TextAlignment::MiddleCenter);
    return t;
}

// A rounded card with a soft shadow, centred, of the given size.
eng::RectTransform& Card(eng::GameObject& parent, const std::string& name, eng::Vector2 size,
                         eng::Vector2 at = {}) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.SetSize(size);
    rt.SetAnchoredPosition(at);
    // Both fills keep the default raycast, so this card catches presses, unlike the one in
    // UIBuild.
    auto& shadow = eng::AddUIObject(rt.gameObject(), "Shadow");
    shadow.StretchToParent(-6, -14, -6, 2);
    Fill(shadow, kShadow, eng::ImageShape::RoundedRect, kCardRadius + 4);
    Fill(Full(rt.gameObject(), "Body"), kCard, eng::ImageShape::RoundedRect, kCardRadius);
    return rt;
}

}  // namespace

PopupLoading& BuildPopupLoading(eng::GameObject& parent) {
    auto& root = Full(parent, "PopupLoading");
    auto& popup = root.gameObject().AddComponent<PopupLoading>();
    auto& dim = Full(root.gameObject(), "BlackPanel");
    // Catches presses over the whole parent, so controls behind the popup do not get them while it
    // is active.
    Fill(dim, kDim);
    auto& card = Card(root.gameObject(), "MainPanel", {520, 420});

    // Offsets count from the card's centre: the icon, 150 high, covers -25 to 125 and the text, 70
    // high, -145 to -75, both inside the card's -210 to 210.
    auto& iconRt = eng::AddUIObject(card.gameObject(), "LoadingIcon");
    iconRt.SetSize({150, 150});
    iconRt.SetAnchoredPosition({0, 50});
    Fill(iconRt, kAccentSoft, eng::ImageShape::Circle);
    // The glyph is a child of the disc, so whatever moves or turns loadingIcon carries both.
    auto& glyph = eng::AddUIObject(iconRt.gameObject(), "Glyph");
    glyph.StretchToParent();
    auto& icon = glyph.gameObject().AddComponent<eng::Icon>();
    icon.SetName("autorenew");
    icon.SetSize(96);
    icon.SetColor(kAccent);

    auto& textRt = eng::AddUIObject(card.gameObject(), "LoadingText");
    textRt.SetSize({460, 70});
    textRt.SetAnchoredPosition({0, -110});
    auto& text =
        Line(textRt.gameObject(), "Text", "Loading...", kBodySize, kInk, eng::FontStyle::Bold);

    popup.blackPanel = &dim.gameObject();
    popup.mainPanel = &card.gameObject();
    // Shown and hidden at once: scaling up from nothing flashed a tiny white square, and the
    // scale-down kept it over the picture for 0.3 s after the answer was shown.
    popup.isHaveAnim = false;
    popup.loadingIcon = &iconRt;
    popup.loadingTxt = &text;
    root.gameObject().SetActive(false);
    return popup;
}

ScreenLoading& BuildScreenLoading(eng::GameObject& parent, const std::string& title,
                                  const std::string& subtitle) {
    auto& root = Full(parent, "ScreenLoading");
    auto& screen = root.gameObject().AddComponent<ScreenLoading>();
    screen.isHideAllOtherScreen = false;
    Fill(root, kBackground);

    // Heights from the centre: badge 170 to 430, title 30 to 130, subtitle -45 to 25, track -164
    // to -136. A change to one has to keep them apart.
    auto& badge = eng::AddUIObject(root.gameObject(), "Badge");
    badge.SetSize({260, 260});
    badge.SetAnchoredPosition({0, 300});
    Fill(badge, kAccent, eng::ImageShape::RoundedRect, 80);
    auto& brush = eng::AddUIObject(badge.gameObject(), "Icon");
    brush.StretchToParent();
    auto& icon = brush.gameObject().AddComponent<eng::Icon>();
    icon.SetName("brush");
    icon.SetSize(150);
    icon.SetColor(eng::Color::White());

    auto& titleRt = eng::AddUIObject(root.gameObject(), "Title");
    titleRt.SetSize({900, 100});
    titleRt.SetAnchoredPosition({0, 80});
    Line(titleRt.gameObject(), "Text", title, 80, kInk, eng::FontStyle::Bold);
    auto& subRt = eng::AddUIObject(root.gameObject(), "Subtitle");
    subRt.SetSize({900, 70});
    subRt.SetAnchoredPosition({0, -10});
    Line(subRt.gameObject(), "Text", subtitle, kBodySize, kMuted);

    auto& track = eng::AddUIObject(root.gameObject(), "Track");
    track.SetSize({640, 28});
    track.SetAnchoredPosition({0, -150});
    Fill(track, kAccentSoft, eng::ImageShape::RoundedRect, 14);
    auto& bar =
        Fill(Full(track.gameObject(), "Progress"), kAccent, eng::ImageShape::RoundedRect, 14);
    bar.SetFillMethod(eng::FillMethod::Horizontal);
    // SetFill starts from the current amount, so the first fill runs from an empty bar.
    bar.SetFillAmount(0);
    screen.progress = &bar;

    // Fades out when the home screen takes over.
    auto& fade = root.gameObject().AddComponent<EffectUI>();
    fade.action = EffectUI::ActionType::HIDE;
    fade.effect = EffectUI::EffectType::GROUP_CANVAS_FADE;
    // LocateScreen copies the active state into the screen's flag; if it found the screen active,
    // the next Show() would do nothing.
    root.gameObject().SetActive(false);
    return screen;
}

ToastGroup& BuildToastGroup(eng::GameObject& parent) {
    auto& root = Full(parent, "ToastGroup");
    auto& group = root.gameObject().AddComponent<ToastGroup>();
    auto& pill = eng::AddUIObject(root.gameObject(), "ToastNotify");
    pill.SetSize({780, 130});
    pill.gameObject().AddComponent<ToastNotify>();
    Fill(Full(pill.gameObject(), "Body"), kToast, eng::ImageShape::RoundedRect, 65);

    auto& iconRt = eng::AddUIObject(pill.gameObject(), "Icon");
    // Anchored to the middle of the left edge, so the x of 80 counts from there and the icon keeps
    // its place when the pill's width changes.
    iconRt.SetAnchors({0, 0.5f}, {0, 0.5f});
    iconRt.SetSize({70, 70});
    iconRt.SetAnchoredPosition({80, 0});
    auto& icon = iconRt.gameObject().AddComponent<eng::Icon>();
    icon.SetName("info");
    icon.SetSize(64);
    icon.SetColor(kAccentSoft);

    auto& textRt = eng::AddUIObject(pill.gameObject(), "Text");
    // The insets of 140 and 60 leave 580 of the pill's 780 for the message. ToastNotify writes to
    // the first text under the pill, so a text added ahead of this one would take the message
    // instead.
    textRt.StretchToParent(140, 0, 60, 0);
    auto& text = textRt.gameObject().AddComponent<eng::Text>();
    text.SetFontSize(kBodySize);
    text.SetColor(eng::Color::White());
    text.SetAlignment(eng::TextAlignment::MiddleLeft);
    pill.gameObject().SetActive(false);
    return group;
}

ConfettiGroup& BuildConfettiGroup(eng::GameObject& parent, int bursts) {
    auto& root = Full(parent, "ConfettiGroup");
    auto& group = root.gameObject().AddComponent<ConfettiGroup>();
    group.areaX = {-360, 360};
    group.areaY = {0, 700};
    group.radiusNoOverlap = 260;
    // With bursts at 3 the children are Burst1 to Burst3 with seeds 1 to 3, so no two share a
    // seed; 0 or less makes none.
    for (int i = 0; i < bursts; ++i) {
        auto& rt = eng::AddUIObject(root.gameObject(), "Burst" + std::to_string(i + 1));
        rt.SetSize({10, 10});
        rt.gameObject().AddComponent<eng::ParticleBurst>().settings().seed =
            static_cast<uint32_t>(i + 1);
    }
    return group;
}

}  // namespace Qor::UIFactory
