/*
 * Holds the process-wide find cache, created on the first call.
 */
#include "app/core/BaseBehaviour.h"

namespace Qor {

std::unordered_map<std::type_index, WeakSlot>& BaseBehaviour::FindDictionary() {
    static std::unordered_map<std::type_index, WeakSlot> dict;
    return dict;
}

}  // namespace Qor
