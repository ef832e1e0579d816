/*
 * Pins down a tick clock that counts local wall time from year one, can be fed from a replaceable
 * source, and measures gaps in whole seconds. The source is shared static state, so the test that
 * sets one clears it again.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "app/state/LocalTicks.h"

namespace {

using Qor::DateTime;
using Qor::LocalTicks;

TEST(LocalTicks, RealClockIsLocalWallTimeSinceYearOne) {
    const time_t before = std::time(nullptr);
    const int64_t ticks = LocalTicks::Now();
    const time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    const int64_t lo =
        DateTime::UNIX_EPOCH_TICKS + (before + local.tm_gmtoff) * LocalTicks::PER_SECOND;
    // std::time drops the fraction of a second, so the ticks may lie up to a second past after;
    // hence the + 1 and the strict upper bound.
    const int64_t hi =
        DateTime::UNIX_EPOCH_TICKS + (after + local.tm_gmtoff + 1) * LocalTicks::PER_SECOND;
    EXPECT_GE(ticks, lo);
    EXPECT_LT(ticks, hi);
    EXPECT_EQ(LocalTicks::NowDateTime().Kind(), Qor::DateTimeKind::Local);
}

TEST(LocalTicks, ASourceReplacesTheClockUntilCleared) {
    LocalTicks::SetSource([] { return int64_t{42}; });
    EXPECT_EQ(LocalTicks::Now(), 42);
    EXPECT_EQ(LocalTicks::NowDateTime().Ticks(), 42);
    LocalTicks::SetSource(nullptr);
    EXPECT_GT(LocalTicks::Now(), DateTime::UNIX_EPOCH_TICKS);
}

TEST(LocalTicks, WholeSecondsDropTheFraction) {
    EXPECT_EQ(LocalTicks::WholeSecondsBetween(0, 599'999'999), 59);
    EXPECT_EQ(LocalTicks::WholeSecondsBetween(10, 10), 0);
    // The gap is -2.5 s, cut towards zero to -2 rather than floored to -3.
    EXPECT_EQ(LocalTicks::WholeSecondsBetween(LocalTicks::FromSeconds(2.5), 0), -2);
}

}  // namespace
