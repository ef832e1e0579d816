/*
 * Measures seconds since construction on the monotonic steady clock and paces frames by sleeping
 * until a given reading.
 */
#include "engine/core/Clock.h"

#include <thread>

namespace eng {

double RealClock::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RealClock::WaitUntil(double when) {
    double left = when - Now();
    if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

}  // namespace eng
