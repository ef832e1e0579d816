/*
 * Builds the start-up failure card and runs its show, hide and retry cycle. The builder leaves the
 * panel inactive; Show stores a message and a callback and activates it, and a button click
 * reaches Retry through a weak reference. The object's active state serves as the "showing" flag,
 * so no separate one has to be kept in step.
 */
#include "app/backend/StartupFailurePanel.h"

#include "app/ui/UIBuild.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {
namespace {

using eng::Color;

using namespace UIStyle;
constexpr char32_t kCloudOff = 0xe2c1;  // Material "cloud_off"

// Centred text in the look of the panels.
eng::Text& AddText(eng::RectTransform& rt, const std::string& text, float size, Color color,
                   eng::FontStyle style) {
    return UIBuild::Label(rt, text, size, color, eng::TextAlignment::MiddleCenter, style);
}

}  // namespace

// Calling this while the panel is already showing replaces both the message and the pending
// callback.
void StartupFailurePanel::Show(const std::string& message, std::function<void()> onRetry) {
    m_Message = message;
    m_OnRetry = std::move(onRetry);
    // The label is held weakly and may be gone; message() still returns the text from m_Message.
    if (auto* text = txtMessage.Get()) text->SetText(message);
    gameObject().SetActive(true);
}

// Drops the callback without running it, releasing whatever it captured. The message is kept, so
// message() still returns the last one shown.
void StartupFailurePanel::Hide() {
    m_OnRetry = nullptr;
    gameObject().SetActive(false);
}

// Asks about the whole hierarchy, so an inactive ancestor also makes this false, and Retry then
// does nothing.
bool StartupFailurePanel::IsShowing() const {
    return gameObject().activeInHierarchy();
}

bool StartupFailurePanel::Retry() {
    if (!IsShowing()) return false;
    // The order matters: Hide clears m_OnRetry, so the callback is moved out first. It runs last
    // because it may fail at once and call Show again; hiding after it would close the new panel
    // and drop its callback.
    auto retry = std::move(m_OnRetry);
    Hide();
    if (retry) retry();
    return true;
}

StartupFailurePanel& BuildStartupFailurePanel(eng::GameObject& uiParent) {
    auto& root = eng::AddUIObject(uiParent, "StartupFailurePanel");
    root.StretchToParent();
    auto& scrim =
        root.gameObject().AddComponent<eng::Image>();  // also keeps taps off the screen below
    scrim.SetColor(kDim);

    // Added before the card so that it lies beneath it. At 920 by 820 against 900 by 800, it shows
    // as a rim of about 10 units, shifted by the -6 offset.
    auto& shadow = UIBuild::Centered(root.gameObject(), "Shadow", -6, 920, 820);
    auto& shadowImage = shadow.gameObject().AddComponent<eng::Image>();
    shadowImage.SetColor(kShadow);
    shadowImage.SetShape(eng::ImageShape::RoundedRect, 64);

    auto& card = UIBuild::Centered(root.gameObject(), "Card", 0, 900, 800);
    auto& cardImage = card.gameObject().AddComponent<eng::Image>();
    cardImage.SetColor(kCard);
    cardImage.SetShape(eng::ImageShape::RoundedRect, 60);

    auto& badge = UIBuild::Centered(card.gameObject(), "Badge", 230, 200, 200);
    auto& badgeImage = badge.gameObject().AddComponent<eng::Image>();
    badgeImage.SetColor(kAccentSoft);
    badgeImage.SetShape(eng::ImageShape::Circle);
    auto& iconRt = eng::AddUIObject(badge.gameObject(), "Icon");
    iconRt.StretchToParent();
    auto& icon = iconRt.gameObject().AddComponent<eng::Icon>();
    icon.SetCodepoint(kCloudOff);
    icon.SetSize(110);
    icon.SetColor(kAccent);

    auto& title = UIBuild::Centered(card.gameObject(), "Title", 60, 780, 80);
    AddText(title, "Can't get started", 56, kInk, eng::FontStyle::Bold);

    auto& messageRt = UIBuild::Centered(card.gameObject(), "Message", -60, 760, 150);
    auto& message = AddText(messageRt, "", 40, kMuted, eng::FontStyle::Regular);

    auto& buttonRt = UIBuild::Centered(card.gameObject(), "BtnRetry", -250, 560, 140);
    auto& buttonImage = buttonRt.gameObject().AddComponent<eng::Image>();
    buttonImage.SetColor(kAccent);
    // Radius 70 is half the height of 140, which gives the button fully rounded ends.
    buttonImage.SetShape(eng::ImageShape::RoundedRect, 70);
    auto& button = buttonRt.gameObject().AddComponent<eng::Button>();
    auto& row = eng::AddUIObject(buttonRt.gameObject(), "Content");
    row.StretchToParent();
    auto& layout = row.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    layout.SetChildAlignment(eng::ChildAlignment::MiddleCenter);
    layout.SetSpacing(20);
    auto& retryIconRt = eng::AddUIObject(row.gameObject(), "Icon");
    retryIconRt.SetSize({60, 60});
    auto& retryIcon = retryIconRt.gameObject().AddComponent<eng::Icon>();
    retryIcon.SetName("refresh");
    retryIcon.SetSize(56);
    retryIcon.SetColor(Color::White());
    auto& labelRt = eng::AddUIObject(row.gameObject(), "Label");
    labelRt.SetSize({240, 70});
    AddText(labelRt, "Try again", 44, Color::White(), eng::FontStyle::Bold);

    auto& panel = root.gameObject().AddComponent<StartupFailurePanel>();
    panel.txtMessage = &message;
    panel.btnRetry = &button;
    // The weak reference makes a click do nothing once the panel is gone, where a captured plain
    // pointer would dangle.
    button.onClick.AddListener([weak = eng::WeakRef<StartupFailurePanel>(&panel)] {
        if (auto* p = weak.Get()) p->Retry();
    });
    root.gameObject().SetActive(false);
    return panel;
}

}  // namespace Qor
