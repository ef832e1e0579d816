#pragma once
// PLACEHOLDER, to be replaced by the async work: routines hosted by behaviours.
#include "engine/core/Time.h"

namespace eng {

class RoutineScheduler {
public:
    // Resumes routines whose waits are over (scaled, real-time, next frame, wait-until).
    void Tick(const Time& time) {}
    // Resumes routines waiting for the end of the frame.
    void EndOfFrame() {}
};

}  // namespace eng
