#pragma once
// A calendar date and time as 100-nanosecond ticks since 0001-01-01 00:00, with a kind saying
// whether the wall time is local, UTC or unspecified. This is the tick unit the player record and
// the retention counters store, and the form the JSON service writes as ISO 8601 text.
//
//   auto t = Qor::DateTime::FromUnixSeconds(1700000000);
//   t.ToIso8601();                          // "2023-11-14T22:13:20Z"
//   Qor::DateTime::ParseIso8601("2023-11-14T22:13:20.5+01:00");  // local time, kind Local
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Qor {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
public:
    static constexpr int64_t TICKS_PER_SECOND = 10'000'000;
    // Ticks of 1970-01-01 00:00.
    static constexpr int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;
    static constexpr int64_t MAX_TICKS = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : ticks_(ticks < 0 ? 0 : (ticks > MAX_TICKS ? MAX_TICKS : ticks)), kind_(kind) {}

    static constexpr DateTime MinValue() { return DateTime(); }
    // Whole days are checked: month 1..12, day within the month, time of day within 24 h.
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0,
                                             int64_t subSecondTicks = 0,
                                             DateTimeKind kind = DateTimeKind::Unspecified);
    // The UTC date-time `seconds` after 1970-01-01 00:00:00 UTC.
    static DateTime FromUnixSeconds(int64_t seconds);
    // Whole seconds since 1970-01-01 00:00:00 UTC, fraction dropped (local values are converted).
    int64_t ToUnixSeconds() const;

    constexpr int64_t Ticks() const { return ticks_; }
    constexpr DateTimeKind Kind() const { return kind_; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(ticks_ / (3600 * TICKS_PER_SECOND) % 24); }
    int Minute() const { return static_cast<int>(ticks_ / (60 * TICKS_PER_SECOND) % 60); }
    int Second() const { return static_cast<int>(ticks_ / TICKS_PER_SECOND % 60); }

    // Local <-> UTC through the machine's time zone rules. Unspecified counts as local for
    // ToUtc and as UTC for ToLocal, so a converted value always has the asked-for kind.
    DateTime ToUtc() const;
    DateTime ToLocal() const;
    // The local zone's offset from UTC at this local wall time, in seconds.
    static int64_t LocalUtcOffsetSeconds(int64_t localTicks);

    // "YYYY-MM-DDThh:mm:ss[.fffffff]" then "Z" for UTC, "+hh:mm" for local, nothing for
    // unspecified. The fraction has as many digits as it needs, none when whole.
    std::string ToIso8601() const;
    // Reads the form above (also a space for "T", a lower-case "z", and "+hhmm"). A "Z" gives a
    // UTC value, an offset gives the local time of that instant, no suffix gives unspecified.
    static std::optional<DateTime> ParseIso8601(std::string_view text);

    // Ticks differ; kind is not compared (as the usual date-time arithmetic does).
    constexpr bool operator==(const DateTime& o) const { return ticks_ == o.ticks_; }
    constexpr auto operator<=>(const DateTime& o) const { return ticks_ <=> o.ticks_; }

private:
    int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace Qor
