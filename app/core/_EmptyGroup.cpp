/*
 * Puts the group in Pool under the type _EmptyGroup, even for a subclass.
 */
#include "app/core/_EmptyGroup.h"

#include "app/core/Pool.h"

namespace Qor {

void _EmptyGroup::LocateGroup() {
    Pool::Set<_EmptyGroup>(this);
}

}  // namespace Qor
