/*
 * Answers consent checks from the presence of one stored key, calling back before CheckConsent
 * returns.
 */
#include "app/services/Consent/ConsentMock.h"

#include "app/state/data/IDataService.h"
#include "engine/core/Log.h"

namespace Qor {

void ConsentMock::CheckConsent(std::function<void(bool)> callback) {
    if (callback) callback(IsHaveConsent());
}

bool ConsentMock::IsHaveConsent() const {
    return m_Data.HasKey(IS_ACCEPT_CONSENT);
}

void ConsentMock::SetAcceptConsent() {
    m_Data.SetInt(IS_ACCEPT_CONSENT, 1);
    m_Data.Save();
}

void DesktopConsentModule::CheckConsent(std::function<void(bool)> callback) {
    bool ok = IsHaveConsent();
    // Storing acceptance here also turns DesktopConsentFacility's status over the same store to
    // Obtained, and it outlasts a later switch to requiring consent.
    if (!ok && !m_Required) {
        eng::Log::Info("consent: no consent dialog applies to this installation");
        SetAcceptConsent();
        ok = true;
    }
    if (callback) callback(ok);
}

}  // namespace Qor
