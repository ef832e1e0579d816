#pragma once
// Consent services over the plain store. ConsentMock (development runs) answers at once whether
// the user accepted. DesktopConsentModule is the desktop's provider: a user who accepted passes;
// otherwise the deployment decides: when it requires consent the user is asked, else no consent
// dialog applies and acceptance is stored. Main thread.
#include "app/services/Consent/IConsentService.h"

namespace Qor {

class IDataService;

class ConsentMock : public IConsentService {
public:
    explicit ConsentMock(IDataService& data) : m_Data(data) {}
    void CheckConsent(std::function<void(bool)> callback) override;
    bool IsHaveConsent() const override;
    void SetAcceptConsent() override;

protected:
    IDataService& m_Data;
};

class DesktopConsentModule final : public ConsentMock {
public:
    DesktopConsentModule(IDataService& data, bool required)
        : ConsentMock(data), m_Required(required) {}
    void CheckConsent(std::function<void(bool)> callback) override;

private:
    bool m_Required;
};

}  // namespace Qor
