#pragma once
// The counters every analytics event carries: "count" (pushes of the event's name so far,
// EventCountModule) and "Dx" / "Dy" (calendar days with a run, whole days since the first run
// plus one, RetentionModule). Both live in the plain preference store, so they survive
// restarts. Main thread only.
//
//   EventCountModule counts(store);
//   int n = counts.IncreaseCount("play_level");          // 1 on the first push ever
//   RetentionModule days(store, [] { return LocalTicks::Now(); });
//   days.UpdateTimeNow();                                // after each time refresh
#include <cstdint>
#include <functional>
#include <string>

namespace Qor {

class IDataService;

class EventCountModule {
public:
    static constexpr const char* KEY_PREFIX = "EventCount.";
    explicit EventCountModule(IDataService& store) : store_(store) {}
    int GetCount(const std::string& name);
    int IncreaseCount(const std::string& name);
    void ResetCount(const std::string& name);

private:
    IDataService& store_;
};

class RetentionModule {
public:
    static constexpr const char* KEY_FIRST_TIME = "Retention.FirstTime";
    static constexpr const char* KEY_LAST_TIME = "Retention.LastTime";
    static constexpr const char* KEY_COUNT_DATE = "Retention.CountDate";
    static constexpr const char* KEY_COUNT_DAY = "Retention.CountDay";
    static constexpr int64_t TICKS_PER_DAY = int64_t{864'000'000'000};

    // `now`: local ticks (100 ns since 0001-01-01 local wall time), from the time server.
    RetentionModule(IDataService& store, std::function<int64_t()> now)
        : store_(store), now_(std::move(now)) {}

    void UpdateTimeNow();
    int GetCountDate() const { return m_CountDate; }
    int GetCountDay() const { return m_CountDay; }

private:
    int64_t ReadTicks(const char* key, int64_t fallback);

    IDataService& store_;
    std::function<int64_t()> now_;
    int m_CountDate = 1;
    int m_CountDay = 1;
};

}  // namespace Qor
