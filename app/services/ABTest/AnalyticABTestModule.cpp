/*
 * Owns the tests and keeps each user's group as an integer in the data service under the test's
 * key. SetUpTest validates a test, draws a group by weight, stores it and reports it through a
 * callback; a stored group is not drawn again. GetValue later turns the stored number into a group
 * index. Keys that belong to no test pass straight through to the data service, which is how other
 * draws can be kept there.
 */
#include "app/services/ABTest/AnalyticABTestModule.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>

#include "app/core/RunMode.h"
#include "app/state/data/IDataService.h"
#include "engine/core/Log.h"

namespace Qor {
namespace {

// One handler shared by the module's instances, built on first use so it can be set before a
// module exists.
std::function<void(const std::string&)>& InvalidHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

}  // namespace

void AnalyticABTestModule::SetInvalidTestHandler(std::function<void(const std::string&)> handler) {
    InvalidHandler() = std::move(handler);
}

AnalyticABTestModule::AnalyticABTestModule(IDataService& data, std::vector<ABTestConfig> tests)
    : m_Data(data), m_Tests(std::move(tests)), m_Random(std::random_device{}()) {
    // Stores positions, not pointers. With a duplicate key emplace keeps the first test, so
    // GetConfig does not return the later one.
    for (size_t i = 0; i < m_Tests.size(); ++i) m_ByKey.emplace(m_Tests[i].KeyName, i);
}

bool AnalyticABTestModule::IsActive(const std::string& key) const {
    const ABTestConfig* config = GetConfig(key);
    return config && config->IsActive;
}

// The pointer refers into m_Tests, so it becomes invalid if that vector is resized or the module
// is destroyed.
const ABTestConfig* AnalyticABTestModule::GetConfig(const std::string& key) const {
    auto it = m_ByKey.find(key);
    return it == m_ByKey.end() ? nullptr : &m_Tests[it->second];
}

bool AnalyticABTestModule::HasValue(const std::string& key) const {
    return m_Data.HasKey(key);
}

void AnalyticABTestModule::SetValue(const std::string& key, int value) {
    m_Data.SetInt(key, value);
}

// A forced value beats the stored one without changing it. For other tests the caller's default
// gives way to DefaultValue, and the result is wrapped to the present number of groups: a stored 3
// with two groups gives 1. Negative values come back as they are, so callers must check before
// indexing.
int AnalyticABTestModule::GetValue(const std::string& key, int defaultValue) const {
    const ABTestConfig* config = GetConfig(key);
    if (!config) return m_Data.GetInt(key, defaultValue);
    if (config->IsForceValue) return config->ForceValue;
    const int value = m_Data.GetInt(key, config->DefaultValue);
    if (value < 0) return value;
    const int groups = static_cast<int>(config->ListEventsAB.size());
    return groups > 0 ? value % groups : value;
}

int AnalyticABTestModule::RandomIndex(int itemLength) {
    // Guards the distribution, whose upper bound would otherwise fall below its lower one.
    if (itemLength <= 0) return 0;
    return std::uniform_int_distribution<int>(0, itemLength - 1)(m_Random);
}

float AnalyticABTestModule::RandomRange(float min, float max) {
    // Both ends included: the upper bound is the next float above max, exclusive.
    return std::uniform_real_distribution<float>(min, std::nextafter(max, INFINITY))(m_Random);
}

// Walks the running sum of the weights until it reaches r. With weights 50, 0, 50 the total is
// 100: r = 50 gives index 0 and r = 70 gives index 2.
int AnalyticABTestModule::GetRandomIndexByRatioList(const std::vector<int>* ratio, int itemLength) {
    if (!ratio || ratio->empty()) return RandomIndex(itemLength);
    float total = 0;
    for (int w : *ratio) total += static_cast<float>(w);
    const float r = RandomRange(0, total);
    float sum = 0;
    for (size_t i = 0; i < ratio->size(); ++i) {
        // Without this skip a draw of exactly 0 would pick a leading group of weight 0, as its sum
        // of 0 already reaches r.
        if ((*ratio)[i] <= 0) continue;
        sum += static_cast<float>((*ratio)[i]);
        if (sum >= r) return static_cast<int>(i);
    }
    // Reached when no weight is positive; the groups then get equal chances.
    return RandomIndex(itemLength);
}

// Runs through the checks without stopping at the first failure, so one pass logs each problem
// found.
bool AnalyticABTestModule::Validate(const ABTestConfig& config) const {
    bool sound = true;
    const std::string& key = config.KeyName;
    if (IsBlank(key)) {
        eng::Log::Error("AB Key name is empty");
        sound = false;
    }
    std::set<std::string> seen;
    for (const auto& name : config.ListEventsAB) {
        if (IsBlank(name)) {
            eng::Log::Error("AB event name is empty:" + key);
            sound = false;
        } else if (!seen.insert(name).second) {
            eng::Log::Error("AB Duplicate event name:" + key);
            sound = false;
        }
    }
    if (config.ListEventsAB.size() != config.ListRandomRatio.size()) {
        eng::Log::Error("AB Event array and ratio array are not same size:" + key);
        sound = false;
    }
    // A single zero weight is accepted with a warning, as it just keeps a group out of the
    // weighted draw. The name lookup checks i because the two lists may differ in length here.
    for (size_t i = 0; i < config.ListRandomRatio.size(); ++i)
        if (config.ListRandomRatio[i] == 0)
            eng::Log::Warning(
                "AB ratio = 0: " + key + "," +
                (i < config.ListEventsAB.size() ? config.ListEventsAB[i] : std::string()) +
                " (warning)");
    const long sum =
        std::accumulate(config.ListRandomRatio.begin(), config.ListRandomRatio.end(), 0L);
    if (config.ListRandomRatio.empty() || sum == 0) {
        eng::Log::Error("AB Sum ratio = 0:" + key);
        sound = false;
    }
    if (config.IsForceValue &&
        (config.ForceValue < 0 ||
         config.ForceValue >= static_cast<int>(config.ListEventsAB.size()))) {
        // A forced group outside the list would index past it when the group is reported.
        eng::Log::Error("AB Force value is not a group:" + key);
        sound = false;
    }
    return sound;
}

void AnalyticABTestModule::SetUpTest(const ABTestConfig* config, bool isNewInstall,
                                     const std::function<void(const std::string&)>& actionLog) {
    if (!config) return;
    // Comes before the IsActive check, so a malformed test is caught even while switched off. The
    // editor carries on after the log, a set handler takes over next, and without one the process
    // aborts.
    if (!Validate(*config)) {
        if (RunMode::IsEditor()) return;
        if (auto& handler = InvalidHandler()) return handler(config->KeyName);
        std::abort();
    }
    const int groups = static_cast<int>(config->ListEventsAB.size());
    if (!config->IsActive || groups == 0 || (config->IsOnlyNewInstall && !isNewInstall)) return;
    // Keeps the user in the first group drawn, even if the weights or the forced value change
    // later.
    if (m_Data.HasKey(config->KeyName)) return;

    const int index = GetRandomIndexByRatioList(&config->ListRandomRatio, groups);
    // Validation has ensured that a forced value is a valid group and that both lists have the
    // same length, so value can index ListEventsAB below.
    const int value = config->IsForceValue ? config->ForceValue : index % groups;
    m_Data.SetInt(config->KeyName, value);
    m_Data.SetInt("Ver" + config->KeyName, 1);
    // Called after the group is stored, so a callback that reads the value back finds it.
    if (actionLog) actionLog(config->ListEventsAB[value]);
    eng::Log::Info("AB Test: " + config->KeyName);
    eng::Log::Info("AB Value: " + std::to_string(value));
}

}  // namespace Qor
