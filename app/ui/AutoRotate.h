#pragma once
// Turns its object every frame by rotateVector degrees per second. The UI turns pictures about
// the depth axis only, where turning about the object's own axes (Local) and the world's
// (World) are the same motion; both spaces are kept for scenes authored with either.
#include "app/core/_BaseBehaviour.h"
#include "engine/core/Math.h"

namespace Qor {

class AutoRotate : public _BaseBehaviour {
public:
    enum class spaceEnum { Local = 0, World = 1 };

    // Set in the scene.
    eng::Vector3 rotateVector{0, 0, -90};
    spaceEnum rotateSpace = spaceEnum::Local;

    void Update() override;
};

}  // namespace Qor
