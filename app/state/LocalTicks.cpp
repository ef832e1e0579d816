/*
 * Gives local wall time in ticks from a replaceable source or, without one, from the system clock,
 * moved from the Unix epoch to year 1 and then to local time.
 */
#include "app/state/LocalTicks.h"

#include <chrono>

namespace Qor {

std::function<int64_t()>& LocalTicks::Source() {
    static std::function<int64_t()> source;
    return source;
}

void LocalTicks::SetSource(std::function<int64_t()> source) {
    Source() = std::move(source);
}

int64_t LocalTicks::Now() {
    // An empty function tests false, so SetSource(nullptr) brings the system clock back.
    if (auto& source = Source()) return source();
    using namespace std::chrono;
    const int64_t unix100ns =
        duration_cast<duration<int64_t, std::ratio<1, DateTime::TICKS_PER_SECOND>>>(
            system_clock::now().time_since_epoch())
            .count();
    const DateTime utc(DateTime::UNIX_EPOCH_TICKS + unix100ns, DateTimeKind::Utc);
    return utc.ToLocal().Ticks();
}

}  // namespace Qor
