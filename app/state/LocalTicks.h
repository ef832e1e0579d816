#pragma once
// The local clock in 100-nanosecond ticks since 0001-01-01 00:00 local wall time: the unit of
// the play timers, the generation seed and the stored play times. Process-wide; main thread.
// Tests replace the source so nothing waits on real time:
//
//   Qor::LocalTicks::SetSource([&] { return fakeNow; });
//   ...
//   Qor::LocalTicks::SetSource(nullptr);  // the real clock again
#include <cstdint>
#include <functional>

#include "app/core/json/DateTime.h"

namespace Qor {

class LocalTicks {
public:
    static constexpr int64_t PER_SECOND = DateTime::TICKS_PER_SECOND;

    static int64_t Now();
    static DateTime NowDateTime() { return DateTime(Now(), DateTimeKind::Local); }

    static void SetSource(std::function<int64_t()> source);

    // Whole seconds from `fromTicks` to `toTicks`, the fraction dropped (toward zero).
    static int64_t WholeSecondsBetween(int64_t fromTicks, int64_t toTicks) {
        return (toTicks - fromTicks) / PER_SECOND;
    }
    static int64_t FromSeconds(double seconds) {
        return static_cast<int64_t>(seconds * static_cast<double>(PER_SECOND));
    }

private:
    static std::function<int64_t()>& Source();
};

}  // namespace Qor
