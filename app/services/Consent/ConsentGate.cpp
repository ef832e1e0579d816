/*
 * Runs two things side by side: a host routine that waits for a settled state, and a chain of
 * facility callbacks (update, load, show) that can settle it. They meet in m_IsCMPDontShow and in
 * the facility's status, which the routine polls. The chain does not open the gate itself: it sets
 * the flag, and the routine then opens the gate and calls onOpen.
 */
#include "app/services/Consent/ConsentGate.h"

#include "app/services/ABTest/ABTestConfig.h"
#include "app/state/data/IDataService.h"
#include "engine/async/Waits.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"

namespace Qor {

ConsentGate::ConsentGate(eng::Behaviour& host, IDataService& plain, IConsentFacility& facility,
                         std::function<void()> onOpen)
    : m_Host(host), m_Plain(plain), m_Facility(facility), m_OnOpen(std::move(onOpen)) {}

ConsentGate::~ConsentGate() {
    // The routine and its condition use this, so they must not outlive the gate.
    m_CheckConsentStatus.Stop();
}

void ConsentGate::Start() {
    const std::string testId = m_Plain.GetString(CMP_DEVICE_HASHED_ID, "");
    // A warning only when a test device is set: an ordinary start has nothing to warn about.
    if (IsBlank(testId))
        eng::Log::Info("CMP Test Id:" + testId);
    else
        eng::Log::Warning("CMP Test Id:" + testId);
    ConsentRequest request;
    request.tagForUnderAgeOfConsent = false;
    if (!IsBlank(testId)) {
        eng::Log::Warning("Enable CMP Test");
        request.testGeographyEea = true;
        request.testDeviceHashedId = testId;
    }
    m_CheckConsentStatus = eng::StartRoutine(m_Host, [this]() -> eng::Task<void> {
        auto settled = [this] {
            return m_IsCMPDontShow || m_Facility.Status() == ConsentStatus::Obtained;
        };
        co_await eng::WaitUntil(settled);
        m_IsOpen = true;
        if (m_OnOpen) m_OnOpen();
    });
    m_Facility.RequestConsentInfoUpdate(request, [this](const std::string& error) {
        if (!error.empty()) {
            eng::Log::Error("consent information update: " + error);
            m_IsCMPDontShow = true;
        } else if (m_Facility.IsConsentFormAvailable()) {
            LoadForm();
        } else {
            m_IsCMPDontShow = true;
        }
    });
}

void ConsentGate::LoadForm() {
    m_Facility.LoadForm([this](const std::string& error) {
        if (!error.empty()) {
            m_IsCMPDontShow = true;
            eng::Log::Error("consent form load: " + error);
            return;
        }
        // The status is read again after loading, because only Required calls for a form; another
        // status settles the gate without one.
        if (m_Facility.Status() != ConsentStatus::Required) {
            m_IsCMPDontShow = true;
            return;
        }
        m_Facility.ShowForm([this](const std::string& showError) {
            // A form closed without an error leaves the flag alone: with DesktopConsentFacility
            // the status is still Required, so the routine keeps waiting until acceptance is
            // stored.
            if (showError.empty()) return;
            m_IsCMPDontShow = true;
            eng::Log::Error("consent form show: " + showError);
        });
    });
}

}  // namespace Qor
