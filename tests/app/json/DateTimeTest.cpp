// ISO 8601 text and the tick calendar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/core/json/DateTime.h"

namespace {

using Qor::DateTime;
using Qor::DateTimeKind;

// Runs a test in a fixed zone and puts the old one back.
class InZone : public ::testing::Test {
protected:
    // Call this at most once per test: a second call would save the first test zone as the old
    // one, and TearDown would then put that back.
    void Use(const char* tz) {
        // The value is copied into a string before setenv runs, because setenv may invalidate the
        // pointer that getenv returned.
        const char* old = std::getenv("TZ");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override {
        // An unset TZ and an empty one are different states, so a variable that was not there is
        // removed again instead of being set to empty text.
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(DateTime, TicksFollowTheCalendarFromYearOne) {
    EXPECT_EQ(DateTime::FromParts(1, 1, 1)->Ticks(), 0);
    EXPECT_EQ(DateTime::FromParts(1970, 1, 1)->Ticks(), DateTime::UNIX_EPOCH_TICKS);
    // The last argument counts ticks of 100 nanoseconds, so 9'999'999 is the final tick of the
    // second.
    EXPECT_EQ(DateTime::FromParts(9999, 12, 31, 23, 59, 59, 9'999'999)->Ticks(),
              DateTime::MAX_TICKS);
    // 1700000000 is 19675 whole days of 86400 seconds plus 80000 seconds, and 80000 seconds are
    // 22:13:20.
    auto t = DateTime::FromUnixSeconds(1700000000);
    EXPECT_EQ(t.ToIso8601(), "2023-11-14T22:13:20Z");
    EXPECT_EQ(t.Year(), 2023);
    EXPECT_EQ(t.Month(), 11);
    EXPECT_EQ(t.Day(), 14);
    EXPECT_EQ(t.ToUnixSeconds(), 1700000000);
}

TEST(DateTime, InvalidPartsGiveNothing) {
    EXPECT_FALSE(DateTime::FromParts(2023, 2, 29));
    EXPECT_TRUE(DateTime::FromParts(2024, 2, 29));
    // 1900 divides by 100 but not by 400, so it has no 29 February.
    EXPECT_FALSE(DateTime::FromParts(1900, 2, 29));
    EXPECT_FALSE(DateTime::FromParts(0, 1, 1));
    EXPECT_FALSE(DateTime::FromParts(2024, 13, 1));
    EXPECT_FALSE(DateTime::FromParts(2024, 4, 31));
    EXPECT_FALSE(DateTime::FromParts(2024, 1, 1, 24));
    EXPECT_FALSE(DateTime::FromParts(2024, 1, 1, 0, 0, 60));
}

TEST(DateTime, Iso8601Table) {
    // Fraction digits past the seventh are cut, not rounded: .123456789 comes back as .1234567,
    // where rounding would give .1234568.
    struct Case {
        const char* text;
        std::optional<std::string> canonical;  // what it writes back; none = unreadable
    } cases[] = {
        {"2024-05-06T07:08:09", "2024-05-06T07:08:09"},
        {"2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
        {"2024-05-06t07:08:09z", "2024-05-06T07:08:09Z"},
        {"2024-05-06 07:08", "2024-05-06T07:08:00"},
        {"2024-05-06", "2024-05-06T00:00:00"},
        {"2024-05-06T07:08:09.1234567Z", "2024-05-06T07:08:09.1234567Z"},
        {"2024-05-06T07:08:09.123456789Z", "2024-05-06T07:08:09.1234567Z"},
        {"2024-05-06T07:08:09.5", "2024-05-06T07:08:09.5"},
        {"0001-01-01T00:00:00", "0001-01-01T00:00:00"},
        {"2024-5-06", std::nullopt},
        {"2024-05-06T7:08", std::nullopt},
        {"2024-05-06T07:08:09.", std::nullopt},
        {"2024-05-06T07:08:09+1", std::nullopt},
        {"2024-05-06T07:08:09Zjunk", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = DateTime::ParseIso8601(c.text);
        // Stops the test on a mismatch, so that *c.canonical below is read only when it holds
        // text.
        ASSERT_EQ(parsed.has_value(), c.canonical.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->ToIso8601(), *c.canonical) << c.text;
        }
    }
}

TEST_F(InZone, LocalTimesCarryTheirOffset) {
    // POSIX offsets count westward, so -1 puts standard time one hour ahead of UTC. Summer time
    // runs from the last Sunday in March to the last Sunday in October, which gives July +02:00
    // and January +01:00.
    Use("CET-1CEST,M3.5.0,M10.5.0/3");
    auto summer = DateTime::FromParts(2024, 7, 1, 12, 0, 0, 0, DateTimeKind::Local);
    auto winter = DateTime::FromParts(2024, 1, 1, 12, 0, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(summer->ToIso8601(), "2024-07-01T12:00:00+02:00");
    EXPECT_EQ(winter->ToIso8601(), "2024-01-01T12:00:00+01:00");
    EXPECT_EQ(summer->ToUtc().ToIso8601(), "2024-07-01T10:00:00Z");
    EXPECT_EQ(DateTime::FromUnixSeconds(1700000000).ToLocal().ToIso8601(),
              "2023-11-14T23:13:20+01:00");
}

TEST_F(InZone, AnOffsetIsReadAsTheLocalTimeOfThatInstant) {
    Use("UTC+5");  // POSIX sign: five hours behind UTC
    // 10:30 at +01:00 is 09:30 UTC, and five hours less is 04:30 local. Only the instant survives
    // the reading; the +01:00 itself is not kept.
    auto t = DateTime::ParseIso8601("2024-03-01T10:30:00+01:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Kind(), DateTimeKind::Local);
    EXPECT_EQ(t->ToIso8601(), "2024-03-01T04:30:00-05:00");
    EXPECT_EQ(t->ToUtc().ToIso8601(), "2024-03-01T09:30:00Z");
    auto compact = DateTime::ParseIso8601("2024-03-01T10:30:00+0100");
    ASSERT_TRUE(compact);
    EXPECT_EQ(*compact, *t);
}

TEST(DateTime, ConstructionClampsToTheCalendar) {
    EXPECT_EQ(DateTime(-5).Ticks(), 0);
    EXPECT_EQ(DateTime(INT64_MAX).Ticks(), DateTime::MAX_TICKS);
}

}  // namespace
