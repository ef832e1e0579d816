/*
 * Reads the owner's name, so owner_ must already be set.
 */
#include "engine/scene/Component.h"

#include "engine/scene/GameObject.h"

namespace eng {

const std::string& Component::name() const {
    return owner_->name();
}

}  // namespace eng
