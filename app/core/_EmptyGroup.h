#pragma once
// The shape every group follows: registered in Pool under its own class when the bus locates
// groups.
#include "app/core/IGroup.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace eng {
class RectTransform;
}

namespace Qor {

class _EmptyGroup : public _BaseBehaviour, public IGroup {
public:
    eng::WeakRef<eng::GameObject> emptyObject;        // set in the scene
    eng::WeakRef<eng::RectTransform> emptyTransform;  // set in the scene

    void LocateGroup() override;
};

}  // namespace Qor
