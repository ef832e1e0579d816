#pragma once
// The persistent container: the scene part kept across scene loads, whose node
// staticControllersParent holds the controllers that must outlive a scene. The first bus keeps
// the first container it finds; containers that later scenes bring along are destroyed.
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace Qor {

class StaticObjectsContainer : public _BaseBehaviour {
public:
    eng::WeakRef<eng::GameObject> staticControllersParent;  // set in the scene
};

}  // namespace Qor
