/*
 * Counts pushes per event name and the user's days of use, going through the preference store on
 * every call so a restart continues from the last number. UpdateTimeNow compares the current tick
 * with the two stored ones and refreshes what the getters return; until it runs both give 1.
 */
#include "app/services/AnalyticsCounters.h"

#include <charconv>

#include "app/state/data/IDataService.h"

namespace Qor {

int EventCountModule::GetCount(const std::string& name) {
    return store_.GetInt(KEY_PREFIX + name, 0);
}

int EventCountModule::IncreaseCount(const std::string& name) {
    const std::string key = KEY_PREFIX + name;
    const int count = store_.GetInt(key, 0) + 1;
    store_.SetInt(key, count);
    return count;
}

void EventCountModule::ResetCount(const std::string& name) {
    store_.SetInt(KEY_PREFIX + name, 0);
}

int64_t RetentionModule::ReadTicks(const char* key, int64_t fallback) {
    const std::string text = store_.GetString(key, "");
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number: "12x" gives the fallback, as does a value beyond int64.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return fallback;
    return v;
}

void RetentionModule::UpdateTimeNow() {
    const int64_t now = now_();
    int64_t first = now;
    int64_t last = now;
    if (store_.HasKey(KEY_FIRST_TIME)) {
        first = ReadTicks(KEY_FIRST_TIME, now);
        last = ReadTicks(KEY_LAST_TIME, now);
    } else {
        store_.SetString(KEY_FIRST_TIME, std::to_string(now));
        store_.SetString(KEY_LAST_TIME, std::to_string(now));
    }
    m_CountDate = store_.GetInt(KEY_COUNT_DATE, 1);
    m_CountDay = store_.GetInt(KEY_COUNT_DAY, 1);
    // Local ticks start at midnight, so the day number is the calendar date.
    if (last / TICKS_PER_DAY != now / TICKS_PER_DAY) m_CountDate += 1;
    store_.SetString(KEY_LAST_TIME, std::to_string(now));
    // Truncated toward zero: a clock set back by less than a day still gives 0.
    const int64_t wholeDays = (now - first) / TICKS_PER_DAY;
    // First run at 23:00, next at 01:00: the date count becomes 2, but two hours are no whole day,
    // so this stays 1.
    if (wholeDays >= 0) m_CountDay = static_cast<int>(wholeDays + 1);
    store_.SetInt(KEY_COUNT_DATE, m_CountDate);
    store_.SetInt(KEY_COUNT_DAY, m_CountDay);
}

}  // namespace Qor
