/*
 * Connects the shipped configuration, the test module and analytics. The tests are read once into
 * the module, which then owns them; the filter and the version switch work on that same list
 * through references. SetUpAbTest hands the draw to the module, and its callback brings the group
 * name back to ReportAbGroup.
 */
#include "app/services/ABTest/ABTestSetUp.h"

#include <charconv>

#include "app/services/ABTest/AnalyticABTestModule.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/services/TrackingEvent/AnalyticParams.h"
#include "engine/core/Log.h"

namespace Qor {

std::vector<ABTestConfig> ReadAbTestConfigs(const ServicesConfig* config) {
    std::vector<ABTestConfig> tests;
    if (!config || config->abTestConfigs.is_null()) return tests;
    try {
        json::Codec<std::vector<ABTestConfig>>::Read(config->abTestConfigs, tests);
    } catch (const std::exception& e) {
        eng::Log::Error(std::string("AB tests do not read: ") + e.what());
        // Drops tests read before the exception, so a broken list gives no tests instead of a
        // partial set.
        tests.clear();
    }
    return tests;
}

std::shared_ptr<IAnalyticABTestService> MakeABTestModule(IDataService& data,
                                                         const ServicesConfig* config) {
    return std::make_shared<AnalyticABTestModule>(data, ReadAbTestConfigs(config));
}

std::vector<const ABTestConfig*> GetListAbTestConfig(const ServicesConfig& config,
                                                     IAnalyticABTestService& ab) {
    std::vector<const ABTestConfig*> list;
    // The pointers refer to the module's own tests, so they hold only as long as the module and
    // its list do.
    for (const auto& test : ab.Configs())
        if (!config.isVersionByPlatform || test.IsPlatform(config.platform)) list.push_back(&test);
    return list;
}

void SetActiveAbByVersion(const ServicesConfig& config, IAnalyticABTestService& ab) {
    if (!config.isVersionByPlatform) return;
    const std::string& active = config.GetPlatformVersion().abTest;
    // Writes both ways: tests with another key are switched off, even if they were shipped active.
    for (auto& test : ab.Configs()) test.IsActive = test.KeyName == active;
}

// "AB_20240318_v2_x" gives "2", because the part ends at the next "_".
std::string AbVersionText(const std::string& groupName) {
    size_t first = groupName.find('_');
    if (first == std::string::npos) return {};
    size_t second = groupName.find('_', first + 1);
    if (second == std::string::npos) return {};
    size_t third = groupName.find('_', second + 1);
    std::string part = groupName.substr(
        second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    // The empty check is needed for a name such as "AB_20240318_", since substr(1) on an empty
    // string throws.
    return part.empty() ? part : part.substr(1);
}

void ReportAbGroup(ServicesController& services, const std::string& key,
                   const std::string& groupName) {
    eng::Log::Info("AB Test event:" + groupName);
    const std::string text = AbVersionText(groupName);
    int version = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), version);
    // The whole text must be a number, so "2b", an empty part or an overflow is reported as
    // version 1. The "version" parameter still carries the full group name.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        version = 1;
        eng::Log::Error("Version Ab is not a number");
    }
    eng::Log::Warning("AbTest event value:" + std::to_string(version));
    auto params = std::make_shared<AnalyticParams>();
    params->Set("version", groupName);
    services.PushEvent(key, static_cast<float>(version), params);
    services.SetUserProperty("AB_Version", groupName);
}

void SetUpAbTest(ServicesController& services, const ABTestConfig* test, bool isNewInstall) {
    if (!test) {
        eng::Log::Error("AB Test config is null");
        return;
    }
    IAnalyticABTestService* ab = services.ABTest();
    if (!ab) return;
    // The callback holds a weak reference and its own copy of the key, so it does not depend on
    // the lifetime of either and skips the report if the services are gone.
    eng::WeakRef<ServicesController> self(&services);
    const std::string key = test->KeyName;
    ab->SetUpTest(test, isNewInstall, [self, key](const std::string& group) {
        if (auto* s = self.Get()) ReportAbGroup(*s, key, group);
    });
}

}  // namespace Qor
