/*
 * Builds the report's form fields and posts them without waiting for the answer: the response
 * handler is empty, so the caller learns nothing of the outcome.
 */
#include "app/services/Consent/ConsentReport.h"

#include "app/core/settings/DeploymentSettings.h"
#include "app/services/Platform/AppFacts.h"
#include "app/services/ServicesConfig.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"

namespace Qor {

std::vector<std::pair<std::string, std::string>> ConsentReportForm(const std::string& eventName,
                                                                   const ServicesConfig* config) {
    // A null config still yields the version field, with an empty value, so the form keeps its
    // five entries in the same order.
    return {
        {"data[bundleId]", AppFacts::IDENTIFIER},
        {"data[eventName]", eventName},
        {"data[deviceModel]", AppFacts::DeviceModel()},
        {"data[deviceVersion]", AppFacts::OperatingSystem()},
        {"data[appVersion]", config ? config->GetPlatformVersion().version : std::string()},
    };
}

void SendConsentReport(const std::string& eventName, const ServicesConfig* config) {
    std::string host = DeploymentSettings::Current().consentReportUrl;
    if (host.empty()) {
        eng::Log::Info("consent report not sent: no report host is set");
        return;
    }
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Trailing slashes are gone by now, so a setting of "host//" gives
    // "host/sendAnalyticEvent.php" with a single slash.
    eng::HttpRequest request{.method = "POST", .url = host + "/sendAnalyticEvent.php"};
    request.form = ConsentReportForm(eventName, config);
    request.timeoutSeconds = 30;
    eng::HttpClient::Shared().Send(std::move(request), [](eng::HttpResponse) {});
}

}  // namespace Qor
