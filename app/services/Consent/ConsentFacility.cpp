/*
 * Derives consent from one stored key and one deployment flag, read afresh on each Status call, so
 * an acceptance stored later shows up without another update; update, load and show each report
 * success before they return.
 */
#include "app/services/Consent/ConsentFacility.h"

#include "app/services/Consent/IConsentService.h"
#include "app/state/data/IDataService.h"

namespace Qor {

void DesktopConsentFacility::RequestConsentInfoUpdate(
    const ConsentRequest& request, std::function<void(const std::string&)> done) {
    m_Request = request;
    if (done) done({});
}

ConsentStatus DesktopConsentFacility::Status() const {
    // The presence of the key decides, whatever value it holds, and outranks m_Required.
    if (m_Data.HasKey(IConsentService::IS_ACCEPT_CONSENT)) return ConsentStatus::Obtained;
    return m_Required ? ConsentStatus::Required : ConsentStatus::NotRequired;
}

bool DesktopConsentFacility::IsConsentFormAvailable() const {
    return Status() == ConsentStatus::Required;
}

void DesktopConsentFacility::LoadForm(std::function<void(const std::string&)> done) {
    if (done) done({});
}

void DesktopConsentFacility::ShowForm(std::function<void(const std::string&)> done) {
    // Dismissed without a decision: the status decides (the gate stays closed until accepted).
    if (done) done({});
}

}  // namespace Qor
