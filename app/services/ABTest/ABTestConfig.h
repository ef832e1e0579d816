#pragma once
// One dated AB test as shipped in ServicesConfig.abTestConfigs: its key ("AB_" + yyyymmdd), its
// groups ("AB_yyyymmdd_v<N>") with their weights, and the flags that say who is drawn into it.
// Read once at start; the start-up may switch IsActive (SetActiveAbByVersion). Main thread.
//
//   Qor::ABTestConfig t;  t.KeyName = "AB_20240125";
//   t.ListEventsAB = {"AB_20240125_v1", "AB_20240125_v2"};
//   t.Date();                      // 20240125
//   t.GetVersion(1);               // 2
//   t.GetUpdateAbTestAction();     // "UpdateAb20240125" unless customUpdateAction is set
#include <string>
#include <vector>

namespace Qor {

class ABTestConfig;

// A test with one of its groups, as the application step compares them.
struct ABTestDate {
    const ABTestConfig* config = nullptr;
    int date = 0;
    int version = 0;

    bool IsApplyResult(const ABTestDate& current, int overrideDate) const {
        if (overrideDate >= 0 && overrideDate >= date) return true;
        return date < current.date;
    }
    bool IsApplyUpdate(int overrideDate) const { return date >= overrideDate; }
};

class ABTestConfig {
public:
    static constexpr const char* RESULT_PREFIX = "ResultAb";
    static constexpr const char* UPDATE_PREFIX = "UpdateAb";

    std::string KeyName;
    bool IsActive = false;
    bool IsOnlyNewInstall = false;
    bool IsOverride = false;  // authoring note only
    std::vector<std::string> ListEventsAB;
    std::vector<int> ListRandomRatio;
    int DefaultValue = 0;
    bool IsForceValue = false;
    int ForceValue = 0;
    std::string platform;  // empty: every platform
    std::string customResultAction;
    std::string customUpdateAction;
    bool isSemiOverride = false;
    float percentOverride = 0;

    // The integer after the last "_" of KeyName; 0 when there is none.
    int Date() const;
    // The integer after the last "v" of that group's name; 0 when there is none.
    int GetVersion(int index) const;
    ABTestDate GetAbTestDate(int index) const { return {this, Date(), GetVersion(index)}; }
    std::string GetUpdateAbTestAction() const;
    std::string GetResultAbTestAction() const;
    std::string GetAbTestAction(const std::string& prefix) const {
        return prefix == UPDATE_PREFIX ? GetUpdateAbTestAction() : GetResultAbTestAction();
    }
    // True when either name is blank, else whether they match ignoring case.
    bool IsPlatform(const std::string& name) const;

    static void Describe(auto& v, auto& self) {
        v.Field("KeyName", self.KeyName);
        v.Field("IsActive", self.IsActive);
        v.Field("IsOnlyNewInstall", self.IsOnlyNewInstall);
        v.Field("IsOverride", self.IsOverride);
        v.Field("ListEventsAB", self.ListEventsAB);
        v.Field("ListRandomRatio", self.ListRandomRatio);
        v.Field("DefaultValue", self.DefaultValue);
        v.Field("IsForceValue", self.IsForceValue);
        v.Field("ForceValue", self.ForceValue);
        v.Field("platform", self.platform);
        v.Field("customResultAction", self.customResultAction);
        v.Field("customUpdateAction", self.customUpdateAction);
        v.Field("isSemiOverride", self.isSemiOverride);
        v.Field("percentOverride", self.percentOverride);
    }
};

bool IsBlank(const std::string& text);

}  // namespace Qor
