#pragma once
// The AB-test service over the plain store and the shipped test list (indexed by key name).
// Draws come from one random engine, seeded from the system unless a test or benchmark seeds
// it. Main thread.
//
//   Qor::AnalyticABTestModule ab(Services()->DataNormal(), tests);
//   ab.SetUpTest(&ab.Configs()[0], /*isNewInstall=*/true, [](const std::string& group) {});
//   int group = ab.GetValue("AB_20240318", 0);
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/services/ABTest/ABTestConfig.h"
#include "app/services/ABTest/IAnalyticABTestService.h"

namespace Qor {

class IDataService;

class AnalyticABTestModule final : public IAnalyticABTestService {
public:
    AnalyticABTestModule(IDataService& data, std::vector<ABTestConfig> tests);

    void SetUpTest(const ABTestConfig* config, bool isNewInstall,
                   const std::function<void(const std::string&)>& actionLog) override;
    bool IsActive(const std::string& key) const override;
    const ABTestConfig* GetConfig(const std::string& key) const override;
    bool HasValue(const std::string& key) const override;
    void SetValue(const std::string& key, int value) override;
    int GetValue(const std::string& key, int defaultValue) const override;
    int GetRandomIndexByRatioList(const std::vector<int>* ratio, int itemLength) override;
    std::vector<ABTestConfig>& Configs() override { return m_Tests; }
    float RandomRange(float min, float max) override;

    void Seed(uint32_t seed) { m_Random.seed(seed); }
    // Invalid test definitions are part of the build: outside the editor they stop the program.
    // Tests may replace that with a hook of their own.
    static void SetInvalidTestHandler(std::function<void(const std::string& key)> handler);

private:
    int RandomIndex(int itemLength);
    // Logs every fault of the definition; true when it is sound.
    bool Validate(const ABTestConfig& config) const;

    IDataService& m_Data;
    std::vector<ABTestConfig> m_Tests;
    std::unordered_map<std::string, size_t> m_ByKey;
    std::mt19937 m_Random;
};

}  // namespace Qor
