#pragma once
// Frame timing as behaviours read it. Owned by the Application; read-only to everyone else.
#include <cstdint>

namespace eng {

struct Time {
    float deltaTime = 0;          // scaled step of this frame, seconds
    float unscaledDeltaTime = 0;  // real step of this frame
    float fixedDeltaTime = 1.0f / 50.0f;
    double time = 0;          // scaled time since start
    double unscaledTime = 0;  // unscaled time since start
    double realtimeSinceStartup = 0;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;  // a long stall does not become one huge step
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

}  // namespace eng
