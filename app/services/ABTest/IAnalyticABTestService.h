#pragma once
// Stores and draws the user's AB groups: one weighted draw per test, kept for ever in the plain
// store under the test's key. Bound by the services hub (Services()->ABTest()). Main thread.
#include <functional>
#include <string>
#include <vector>

namespace Qor {

class ABTestConfig;

class IAnalyticABTestService {
public:
    virtual ~IAnalyticABTestService() = default;

    // Validates the test and, when it is active and the user has no group in it yet, draws
    // one, stores it and reports the group's name through actionLog.
    virtual void SetUpTest(const ABTestConfig* config, bool isNewInstall,
                           const std::function<void(const std::string&)>& actionLog) = 0;
    virtual bool IsActive(const std::string& key) const = 0;
    virtual const ABTestConfig* GetConfig(const std::string& key) const = 0;
    virtual bool HasValue(const std::string& key) const = 0;
    virtual void SetValue(const std::string& key, int value) = 0;
    // For a test's key: the forced group, else the stored (or default) one modulo the groups.
    virtual int GetValue(const std::string& key, int defaultValue) const = 0;
    virtual int GetRandomIndexByRatioList(const std::vector<int>* ratio, int itemLength) = 0;

    // Every shipped test in asset order (the start-up may switch their IsActive).
    virtual std::vector<ABTestConfig>& Configs() = 0;
    // A uniform float in [min, max], both ends included.
    virtual float RandomRange(float min, float max) = 0;
};

}  // namespace Qor
