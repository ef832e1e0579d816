#pragma once
// The consent facility behind the services' consent gate: it updates the consent information,
// may offer a form, and reports a status. On the desktop the status follows the pre-start step:
// obtained once the user accepted, required while the deployment requires consent and the user
// has not accepted, not required otherwise. The desktop has no second form: the pre-start screen
// is where the user decides. Main thread; callbacks run inside the calls.
#include <functional>
#include <string>

namespace Qor {

class IDataService;

enum class ConsentStatus { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };

struct ConsentRequest {
    bool tagForUnderAgeOfConsent = false;
    // Test settings, attached when a test device id is set.
    bool testGeographyEea = false;
    std::string testDeviceHashedId;
};

class IConsentFacility {
public:
    virtual ~IConsentFacility() = default;
    // error: empty on success.
    virtual void RequestConsentInfoUpdate(const ConsentRequest& request,
                                          std::function<void(const std::string& error)> done) = 0;
    virtual bool IsConsentFormAvailable() const = 0;
    virtual void LoadForm(std::function<void(const std::string& error)> done) = 0;
    virtual void ShowForm(std::function<void(const std::string& error)> done) = 0;
    virtual ConsentStatus Status() const = 0;
};

class DesktopConsentFacility final : public IConsentFacility {
public:
    DesktopConsentFacility(IDataService& data, bool required)
        : m_Data(data), m_Required(required) {}
    void RequestConsentInfoUpdate(const ConsentRequest& request,
                                  std::function<void(const std::string&)> done) override;
    bool IsConsentFormAvailable() const override;
    void LoadForm(std::function<void(const std::string&)> done) override;
    void ShowForm(std::function<void(const std::string&)> done) override;
    ConsentStatus Status() const override;
    const ConsentRequest& lastRequest() const { return m_Request; }

private:
    IDataService& m_Data;
    bool m_Required;
    ConsentRequest m_Request;
};

}  // namespace Qor
