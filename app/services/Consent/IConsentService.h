#pragma once
// The pre-start consent check: whether the user has accepted the privacy terms, or needs no
// consent dialog. Acceptance is the integer preference "IS_ACCEPT_CONSENT" (stored once, saved
// at once). Main thread.
#include <functional>

namespace Qor {

class IConsentService {
public:
    static constexpr const char* IS_ACCEPT_CONSENT = "IS_ACCEPT_CONSENT";
    virtual ~IConsentService() = default;
    // Calls back true when the application may start, false when the user must be asked.
    virtual void CheckConsent(std::function<void(bool)> callback) = 0;
    virtual bool IsHaveConsent() const = 0;
    virtual void SetAcceptConsent() = 0;
};

}  // namespace Qor
