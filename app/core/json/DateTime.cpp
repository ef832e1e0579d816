/*
 * Converts between tick counts, calendar parts, Unix seconds and ISO 8601 text. Calendar work goes
 * through a day number: FromParts checks the parts and turns them into days and then ticks, while
 * CivilOf goes back from ticks to year, month and day. Zone work goes through OffsetAtInstant,
 * which asks the C library for the local offset at a UTC instant; LocalUtcOffsetSeconds builds on
 * it for local wall times. ParseIso8601 relies on FromParts to reject impossible dates, and it
 * reports bad text as an empty optional rather than throwing.
 */
#include "app/core/json/DateTime.h"

#include <cstdio>
#include <ctime>

namespace Qor {
namespace {

constexpr int64_t TICKS_PER_DAY = 86'400 * DateTime::TICKS_PER_SECOND;
constexpr int64_t DAYS_TO_UNIX_EPOCH = 719'162;  // 0001-01-01 .. 1970-01-01

// Proleptic Gregorian calendar <-> days since 1970-01-01 (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // shifted first to round down and keep yoe in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month, day;
};

Civil CivilFromDays(int64_t z) {
    // Runs DaysFromCivil backwards, so day 0 becomes 719468: era 4 and doe 135080, which leads
    // back to 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365; otherwise the days they add up to would
    // push late dates into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted in the previous March-based year, so the calendar year is
    // one higher.
    return {y + (m <= 2), m, d};
}

bool IsLeap(int y) {
    // 2000 is a leap year, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

Civil CivilOf(int64_t ticks) {
    return CivilFromDays(ticks / TICKS_PER_DAY - DAYS_TO_UNIX_EPOCH);
}

// Offset of the local zone at UTC instant `unixSeconds`.
int64_t OffsetAtInstant(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    std::tm local{};
    // When the C library can't convert the instant, local time is treated as UTC.
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

// Reads exactly `count` digits at text[pos].
bool Digits(std::string_view text, size_t& pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

// Moves pos only on a match, so a caller can also use it to skip an optional character.
bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute,
                                            int second, int64_t subSecondTicks, DateTimeKind kind) {
    // The month test has to come before DaysInMonth, which would otherwise read outside its table.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || subSecondTicks < 0 || subSecondTicks >= TICKS_PER_SECOND)
        return std::nullopt;
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        DAYS_TO_UNIX_EPOCH;
    const int64_t seconds = hour * 3600 + minute * 60 + second;
    return DateTime(days * TICKS_PER_DAY + seconds * TICKS_PER_SECOND + subSecondTicks, kind);
}

DateTime DateTime::FromUnixSeconds(int64_t seconds) {
    constexpr int64_t kMin = -UNIX_EPOCH_TICKS / TICKS_PER_SECOND;
    constexpr int64_t kMax = (MAX_TICKS - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND;
    // Clamping comes before the multiplication below, because a large count times 10,000,000 would
    // overflow int64_t.
    seconds = seconds < kMin ? kMin : (seconds > kMax ? kMax : seconds);
    return DateTime(UNIX_EPOCH_TICKS + seconds * TICKS_PER_SECOND, DateTimeKind::Utc);
}

int64_t DateTime::ToUnixSeconds() const {
    const int64_t utc = kind_ == DateTimeKind::Utc ? ticks_ : ToUtc().ticks_;
    const int64_t rel = utc - UNIX_EPOCH_TICKS;
    return rel / TICKS_PER_SECOND;  // toward zero: the fraction is dropped
}

int DateTime::Year() const {
    return static_cast<int>(CivilOf(ticks_).year);
}
int DateTime::Month() const {
    return static_cast<int>(CivilOf(ticks_).month);
}
int DateTime::Day() const {
    return static_cast<int>(CivilOf(ticks_).day);
}

int64_t DateTime::LocalUtcOffsetSeconds(int64_t localTicks) {
    // First guess with the offset at the same reading taken as UTC, then correct once: right
    // everywhere except inside a daylight-saving jump, where either side is acceptable.
    const int64_t wall = (localTicks - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND;
    // Take a zone that goes from +1 to +2 hours at 01:00 UTC. For the wall time 01:30 that day,
    // the first guess reads 01:30 UTC and gets +2; the second reads 23:30 UTC the evening before
    // and gets the right +1.
    int64_t offset = OffsetAtInstant(wall);
    offset = OffsetAtInstant(wall - offset);
    return offset;
}

DateTime DateTime::ToUtc() const {
    if (kind_ == DateTimeKind::Utc) return *this;
    return DateTime(ticks_ - LocalUtcOffsetSeconds(ticks_) * TICKS_PER_SECOND, DateTimeKind::Utc);
}

DateTime DateTime::ToLocal() const {
    if (kind_ == DateTimeKind::Local) return *this;
    const int64_t unix = (ticks_ - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND;
    return DateTime(ticks_ + OffsetAtInstant(unix) * TICKS_PER_SECOND, DateTimeKind::Local);
}

std::string DateTime::ToIso8601() const {
    const Civil c = CivilOf(ticks_);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d",
                          static_cast<int>(c.year), c.month, c.day, Hour(), Minute(), Second());
    std::string out(buf, static_cast<size_t>(n));
    int64_t fraction = ticks_ % TICKS_PER_SECOND;
    if (fraction != 0) {
        char digits[24];
        // Seven digits keep the leading zeros, which carry the value: 500 ticks give "0000500",
        // trimmed to "00005", while half a second ends up as "5".
        std::snprintf(digits, sizeof digits, "%07lld", static_cast<long long>(fraction));
        std::string f(digits);
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += '.';
        out += f;
    }
    if (kind_ == DateTimeKind::Utc) {
        out += 'Z';
    } else if (kind_ == DateTimeKind::Local) {
        int64_t offsetMinutes = LocalUtcOffsetSeconds(ticks_) / 60;
        char sign = offsetMinutes < 0 ? '-' : '+';
        // The sign is taken off first, since / and % of a negative number would both give negative
        // parts: -330 minutes becomes "-05:30".
        if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
        std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", sign,
                      static_cast<long long>(offsetMinutes / 60),
                      static_cast<long long>(offsetMinutes % 60));
        out += buf;
    }
    return out;
}

std::optional<DateTime> DateTime::ParseIso8601(std::string_view text) {
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
        return std::nullopt;
    int64_t fraction = 0;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        if (!Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute))
            return std::nullopt;
        // Seconds are optional, so "22:13" is accepted and leaves them at 0.
        if (Expect(text, pos, ':')) {
            if (!Digits(text, pos, 2, second)) return std::nullopt;
            if (Expect(text, pos, '.') || Expect(text, pos, ',')) {
                size_t digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Digits past the seventh are finer than a tick; they are read but dropped,
                    // not rounded, which also keeps fraction from overflowing.
                    if (digits < 7) fraction = fraction * 10 + (text[pos] - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                // Scales short fractions up to ticks: ".5" gives 5, then six more zeros make
                // 5,000,000.
                for (size_t i = digits; i < 7; ++i) fraction *= 10;
            }
        }
    }
    auto wall = FromParts(year, month, day, hour, minute, second, fraction);
    if (!wall) return std::nullopt;
    if (pos == text.size()) return wall;
    if ((text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size())
        return DateTime(wall->Ticks(), DateTimeKind::Utc);
    if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!Digits(text, pos, 2, oh)) return std::nullopt;
    // The colon is optional, so the result is ignored: "+0130" and "+01:30" read alike.
    Expect(text, pos, ':');
    if (!Digits(text, pos, 2, om) || pos != text.size() || oh > 23 || om > 59) return std::nullopt;
    // A zone ahead of UTC shows a later wall time, so its offset is subtracted: 22:13:20 at +01:00
    // is 21:13:20 UTC.
    const int64_t utcTicks = wall->Ticks() - sign * (oh * 3600 + om * 60) * TICKS_PER_SECOND;
    // Near year 1 or 9999 the offset can leave the range, as in "0001-01-01T00:00+01:00". The
    // constructor would clamp that silently to another instant, so it is refused here.
    if (utcTicks < 0 || utcTicks > MAX_TICKS) return std::nullopt;
    return DateTime(utcTicks, DateTimeKind::Utc).ToLocal();
}

}  // namespace Qor
