#pragma once
// The services hub's side of AB testing: reading the shipped tests out of ServicesConfig, the
// platform filter and version switch, and the assignment call with its group report (the
// "AB_..." event and the "AB_Version" user property). Main thread.
//
//   auto module = Qor::MakeABTestModule(services.DataNormal(), config);
//   Qor::SetActiveAbByVersion(config, *module);
//   for (auto& test : module->Configs()) Qor::SetUpAbTest(services, &test, isNewInstall);
#include <memory>
#include <string>
#include <vector>

#include "app/services/ABTest/ABTestConfig.h"

namespace Qor {

class IAnalyticABTestService;
class IDataService;
class ServicesConfig;
class ServicesController;

// The tests of config.abTestConfigs; none (logged) when the list does not read.
std::vector<ABTestConfig> ReadAbTestConfigs(const ServicesConfig* config);
std::shared_ptr<IAnalyticABTestService> MakeABTestModule(IDataService& data,
                                                         const ServicesConfig* config);

// Every test, or, with isVersionByPlatform, those of config.platform.
std::vector<const ABTestConfig*> GetListAbTestConfig(const ServicesConfig& config,
                                                     IAnalyticABTestService& ab);
// With isVersionByPlatform: exactly the platform version's abTest is active.
void SetActiveAbByVersion(const ServicesConfig& config, IAnalyticABTestService& ab);

// Draws the user's group in `test` (logged error for none) and reports it.
void SetUpAbTest(ServicesController& services, const ABTestConfig* test, bool isNewInstall);

// The report of a drawn group: the event named after the test with the group's version as
// value and "version" = group name, and the user property "AB_Version".
void ReportAbGroup(ServicesController& services, const std::string& key,
                   const std::string& groupName);

// The third "_"-separated part of a group name without its first character ("2" for
// "AB_20240318_v2"); empty when there is no third part.
std::string AbVersionText(const std::string& groupName);

}  // namespace Qor
