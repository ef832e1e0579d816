#pragma once
// A light stripe that sweeps across a button: it moves to twice its own width plus 80 to the
// right over 1.5 seconds (ease-in quad), waits 5 seconds, and starts again, for ever.
#include <string>

#include "app/core/_BaseBehaviour.h"

namespace Qor {

class LightRayEffect : public _BaseBehaviour {
public:
    static constexpr float SWEEP_TIME = 1.5f;
    static constexpr float PAUSE_TIME = 5.0f;
    static constexpr float EXTRA_TRAVEL = 80;

    std::string TweenID() const;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Qor
