#pragma once
// PLACEHOLDER, to be replaced by the tween work.
#include "engine/core/Time.h"

namespace eng {

class TweenManager {
public:
    void Tick(const Time& time) {}
};

}  // namespace eng
