#pragma once
// The tracking-consent report: a form post of the application and device facts and the event
// name to the consent-report host's "/sendAnalyticEvent.php". The answer is not read. Without a
// report host in the deployment settings nothing is sent. Main thread.
#include <string>
#include <utility>
#include <vector>

namespace Qor {

class ServicesConfig;

// The form fields, in order.
std::vector<std::pair<std::string, std::string>> ConsentReportForm(const std::string& eventName,
                                                                   const ServicesConfig* config);
void SendConsentReport(const std::string& eventName, const ServicesConfig* config);

}  // namespace Qor
