/*
 * Asks the user for privacy consent before the application goes on, and builds the screen for it.
 * BuildConsentScreen wires a hidden canvas to a controller; StartGetConsent then shows the spinner
 * and asks a consent service for the current state. A yes leads straight to Finish, a no swaps the
 * spinner for the panel, whose accept button ends in Finish too. Finish hides the canvas and calls
 * the caller's callback, so start-up waits on that one call.
 */
#include "app/services/Consent/ConsentController.h"

#include "app/core/Controllers.h"
#include "app/core/RunMode.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/ABTest/ABTestConfig.h"
#include "app/services/Consent/ConsentMock.h"
#include "app/services/Platform/DesktopLauncher.h"
#include "app/services/ServicesConfig.h"
#include "app/state/data/IDataStores.h"
#include "app/ui/UIBuild.h"
#include "app/ui/UIStyle.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {
namespace {

using eng::Color;
using namespace UIStyle;

// Centred text in the look of the panels.
eng::Text& AddText(eng::RectTransform& rt, const std::string& text, float size, Color color,
                   eng::FontStyle style) {
    return UIBuild::Label(rt, text, size, color, eng::TextAlignment::MiddleCenter, style);
}

eng::Icon& AddIcon(eng::GameObject& parent, const char* name, float size, Color color) {
    auto& rt = eng::AddUIObject(parent, "Icon");
    rt.StretchToParent();
    auto& icon = rt.gameObject().AddComponent<eng::Icon>();
    icon.SetName(name);
    icon.SetSize(size);
    icon.SetColor(color);
    return icon;
}

}  // namespace

ConsentController::ConsentController() = default;
ConsentController::~ConsentController() = default;

// A policy address of blanks counts as none, and so does a null config; both give the default.
std::string ConsentController::PrivacyUrl() const {
    if (m_Config && !IsBlank(m_Config->privacyPolicy)) return m_Config->privacyPolicy;
    return DEFAULT_PRIVACY_URL;
}

// Looks at the whole hierarchy, so a panel left active under a hidden canvas does not count as
// asking.
bool ConsentController::IsAsking() const {
    auto* panel = panelConsent.Get();
    return panel && panel->activeInHierarchy();
}

// The config may be null and is kept as a plain pointer, read again when the link is pressed, so
// it must live as long as the screen can be used.
void ConsentController::StartGetConsent(ServicesConfig* config, std::function<void()> onGetDone) {
    m_Config = config;
    m_OnGetDone = std::move(onGetDone);
    if (auto* canvas = canvasConsent.Get()) canvas->SetActive(true);
    // The panel stays hidden until the service has answered, so a user who has already agreed does
    // not see the question.
    if (auto* panel = panelConsent.Get()) panel->SetActive(false);
    if (auto* spinner = loadingObj.Get()) spinner->gameObject().SetActive(true);

    // A factory that has been set takes precedence over the run mode, and the preference store is
    // then not looked up.
    if (makeService) {
        m_ConsentService = makeService();
    } else {
        auto* stores = Controllers::Get<IDataStores>();
        if (!stores) {
            eng::Log::Error("consent: no preference store; the application starts without asking");
            return Finish();
        }
        if (RunMode::IsEditor())
            m_ConsentService = std::make_unique<ConsentMock>(stores->DataNormal());
        else
            m_ConsentService = std::make_unique<DesktopConsentModule>(
                stores->DataNormal(), DeploymentSettings::Current().consentRequired);
    }
    // The answer may come after this object is destroyed; the weak reference turns it into a no-op
    // then. The button listeners below use the same guard.
    eng::WeakRef<ConsentController> self(this);
    m_ConsentService->CheckConsent([self](bool ok) {
        if (auto* c = self.Get()) c->OnState(ok);
    });
}

void ConsentController::OnState(bool accepted) {
    if (accepted) {
        // Both ways to a yes, this one and the accept button, tell the service before Finish,
        // because the callback may go on with start-up at once.
        m_ConsentService->SetAcceptConsent();
        return Finish();
    }
    if (auto* panel = panelConsent.Get()) panel->SetActive(true);
    if (auto* spinner = loadingObj.Get()) spinner->gameObject().SetActive(false);
    eng::WeakRef<ConsentController> self(this);
    if (auto* link = btnConsentURL.Get()) {
        // OnState can run again after another StartGetConsent. Without the removal each round
        // would add a listener, and one press would open the policy several times.
        link->onClick.RemoveAllListeners();
        link->onClick.AddListener([self] {
            auto* c = self.Get();
            if (!c) return;
            // Opening the policy leaves the panel up: reading it is not consent. A launch that
            // fails is only logged, and the user can still accept.
            auto r = DesktopLauncher::Start("xdg-open", {c->PrivacyUrl()});
            if (!r.started) eng::Log::Warning("privacy policy not opened: " + r.why);
        });
    }
    if (auto* accept = btnAccept.Get()) {
        accept->onClick.RemoveAllListeners();
        accept->onClick.AddListener([self] {
            auto* c = self.Get();
            if (!c || !c->m_ConsentService) return;
            c->m_ConsentService->SetAcceptConsent();
            c->Finish();
        });
    }
}

void ConsentController::Finish() {
    if (auto* canvas = canvasConsent.Get()) canvas->SetActive(false);
    // The callback is moved out and the member cleared before the call, so it runs once at most,
    // even if accept is pressed again. It may also call StartGetConsent itself: the new callback
    // stored then is not wiped afterwards.
    auto done = std::move(m_OnGetDone);
    m_OnGetDone = nullptr;
    if (done) done();
}

// Turns the spinner only while it is visible. Unscaled time keeps it moving when the game's time
// scale is 0.
void ConsentController::Update() {
    auto* spinner = loadingObj.Get();
    auto* app = eng::Application::Current();
    if (!spinner || !app || !spinner->gameObject().activeInHierarchy()) return;
    // About the back axis: a clockwise turn on the screen.
    spinner->SetRotation(spinner->localEulerAngles().z -
                         SPIN_DEGREES_PER_SECOND * app->time().unscaledDeltaTime);
}

// Builds everything in code and returns the controller with its references set. Nothing shows
// until StartGetConsent is called on it.
ConsentController& BuildConsentScreen(eng::Scene& scene) {
    auto& canvas = eng::Canvas::Create(scene, "ConsentCanvas");
    // The event system sits on the canvas object, so it is switched on and off together with the
    // screen.
    canvas.gameObject().AddComponent<eng::EventSystem>();
    auto& root = eng::AddUIObject(canvas.gameObject(), "Consent");
    root.StretchToParent();
    root.gameObject().AddComponent<eng::Image>().SetColor(kBackground);

    // Spinner and panel are siblings under the root, which lets OnState hide one and show the
    // other.
    auto& spinner = UIBuild::Centered(root.gameObject(), "Loading", 0, 160, 160);
    AddIcon(spinner.gameObject(), "autorenew", 120, kAccent);

    auto& panel = eng::AddUIObject(root.gameObject(), "PanelConsent");
    panel.StretchToParent();

    // The shadow is 20 units larger than the card in both sizes, 940 by 1200 against 920 by 1180,
    // so a rim of it shows around the card.
    auto& shadow = UIBuild::Centered(panel.gameObject(), "Shadow", -8, 940, 1200);
    auto& shadowImage = shadow.gameObject().AddComponent<eng::Image>();
    shadowImage.SetColor(kShadow);
    shadowImage.SetShape(eng::ImageShape::RoundedRect, 64);
    auto& card = UIBuild::Centered(panel.gameObject(), "Card", 0, 920, 1180);
    auto& cardImage = card.gameObject().AddComponent<eng::Image>();
    cardImage.SetColor(kCard);
    cardImage.SetShape(eng::ImageShape::RoundedRect, kCardRadius + 12);

    auto& badge = UIBuild::Centered(card.gameObject(), "Badge", 410, 200, 200);
    auto& badgeImage = badge.gameObject().AddComponent<eng::Image>();
    badgeImage.SetColor(kAccentSoft);
    badgeImage.SetShape(eng::ImageShape::Circle);
    AddIcon(badge.gameObject(), "lock", 120, kAccent);

    auto& title = UIBuild::Centered(card.gameObject(), "Title", 240, 800, 90);
    AddText(title, "Your privacy", kTitleSize + 8, kInk, eng::FontStyle::Bold);
    auto& body = UIBuild::Centered(card.gameObject(), "Message", 40, 800, 280);
    AddText(body,
            "Sketchbloom sends your sketches to make pictures, and counts how the app is used "
            "so we can make it better. You can read how we handle your data at any time.",
            kBodySize - 2, kMuted, eng::FontStyle::Regular);

    auto& linkRt = UIBuild::Centered(card.gameObject(), "BtnConsentURL", -190, 640, 110);
    auto& linkImage = linkRt.gameObject().AddComponent<eng::Image>();
    linkImage.SetColor(kAccentSoft);
    // A radius of 55 is half of the button's 110, which makes its ends fully round; the accept
    // button does the same with 70 and 140.
    linkImage.SetShape(eng::ImageShape::RoundedRect, 55);
    auto& link = linkRt.gameObject().AddComponent<eng::Button>();
    auto& linkLabel = eng::AddUIObject(linkRt.gameObject(), "Label");
    linkLabel.StretchToParent();
    AddText(linkLabel, "Read the privacy policy", kBodySize, kAccent, eng::FontStyle::Bold);

    auto& acceptRt = UIBuild::Centered(card.gameObject(), "BtnAccept", -380, 680, 140);
    auto& acceptImage = acceptRt.gameObject().AddComponent<eng::Image>();
    acceptImage.SetColor(kAccent);
    acceptImage.SetShape(eng::ImageShape::RoundedRect, 70);
    auto& accept = acceptRt.gameObject().AddComponent<eng::Button>();
    auto& row = eng::AddUIObject(acceptRt.gameObject(), "Content");
    row.StretchToParent();
    auto& layout = row.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    layout.SetChildAlignment(eng::ChildAlignment::MiddleCenter);
    // Icon, gap and label add up to 60 + 20 + 470 = 550, which fits the button's 680. A longer
    // label needs both widths checked.
    layout.SetSpacing(20);
    auto& checkRt = eng::AddUIObject(row.gameObject(), "Check");
    checkRt.SetSize({60, 60});
    auto& check = checkRt.gameObject().AddComponent<eng::Icon>();
    check.SetName("check");
    check.SetSize(56);
    check.SetColor(Color::White());
    auto& acceptLabel = eng::AddUIObject(row.gameObject(), "Label");
    acceptLabel.SetSize({470, 70});
    AddText(acceptLabel, "Accept and continue", 42, Color::White(), eng::FontStyle::Bold);

    // On an object of its own that stays active, so the bus finds it while the canvas is hidden.
    auto& controller = scene.CreateObject("ConsentController").AddComponent<ConsentController>();
    controller.canvasConsent = &canvas.gameObject();
    controller.panelConsent = &panel.gameObject();
    controller.loadingObj = &spinner;
    controller.btnConsentURL = &link;
    controller.btnAccept = &accept;
    // StartGetConsent activates the canvas but leaves the panel to OnState, so both start hidden.
    panel.gameObject().SetActive(false);
    canvas.gameObject().SetActive(false);
    return controller;
}

}  // namespace Qor
