/*
 * Holds the one registry map, created on first use, and logs null additions without rejecting
 * them.
 */
#include "app/core/Controllers.h"

#include "engine/core/Log.h"

namespace Qor {

std::unordered_map<std::type_index, WeakSlot>& Controllers::m_Dict() {
    static std::unordered_map<std::type_index, WeakSlot> dict;
    return dict;
}

void Controllers::LogNullAdd() {
    eng::Log::Error("add null controller");
}

}  // namespace Qor
