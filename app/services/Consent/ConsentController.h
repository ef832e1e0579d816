#pragma once
// The pre-start consent step: a screen of its own canvas that holds the application's start
// until the user accepts the privacy terms (or no consent dialog applies). While the consent
// service answers a spinner turns; when the user must be asked, a card explains what is kept,
// links to the privacy policy and has the accept button. Acceptance is stored for good, so later
// launches pass at once. BuildConsentScreen makes the screen and its behaviour. Main thread.
//
//   Qor::BuildConsentScreen(scene);   // the event bus finds it and waits for it
#include <functional>
#include <memory>
#include <string>

#include "app/core/IPreStartConsent.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class RectTransform;
class Scene;
}  // namespace eng

namespace Qor {

class IConsentService;

class ConsentController : public _BaseBehaviour, public IPreStartConsent {
public:
    static constexpr const char* DEFAULT_PRIVACY_URL = "https://sketchbloom.app/privacy";
    static constexpr float SPIN_DEGREES_PER_SECOND = 150;

    // Set by the builder.
    eng::WeakRef<eng::GameObject> canvasConsent;
    eng::WeakRef<eng::GameObject> panelConsent;
    eng::WeakRef<eng::RectTransform> loadingObj;
    eng::WeakRef<eng::Button> btnConsentURL;
    eng::WeakRef<eng::Button> btnAccept;
    // Replaces the consent service (tests); null: the platform's.
    std::function<std::unique_ptr<IConsentService>()> makeService;

    ConsentController();
    ~ConsentController() override;

    void StartGetConsent(ServicesConfig* config, std::function<void()> onGetDone) override;
    void Update() override;
    bool IsAsking() const;
    // The address the link button opens.
    std::string PrivacyUrl() const;

private:
    void OnState(bool accepted);
    void Finish();

    std::unique_ptr<IConsentService> m_ConsentService;
    std::function<void()> m_OnGetDone;
    ServicesConfig* m_Config = nullptr;
};

ConsentController& BuildConsentScreen(eng::Scene& scene);

}  // namespace Qor
