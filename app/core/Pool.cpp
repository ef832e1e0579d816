/*
 * Holds the pool's two tables and the untyped parts of its work: storing under a run-time type,
 * clearing and logging. The typed templates in the header use the same tables.
 */
#include "app/core/Pool.h"

#include "engine/core/Log.h"

namespace Qor {

// Built on first use, so registering during static initialisation finds a ready table.
std::unordered_map<std::type_index, Pool::Entry>& Pool::m_Dict() {
    static std::unordered_map<std::type_index, Entry> dict;
    return dict;
}

std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>>& Pool::m_DictCreate() {
    static std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>> dict;
    return dict;
}

void Pool::Set(const std::type_info* type, eng::Object* obj) {
    if (!type || !obj) return LogNullSet();
    Entry entry;
    entry.object = WeakSlot::Of<eng::Object>(obj);
    // A set pointer here makes Entry judge life by the object slot and answer through a checked
    // cast.
    entry.dynamic = obj;
    m_Dict()[std::type_index(*type)] = std::move(entry);
}

void Pool::ClearAll() {
    ClearAllSingle();
    ClearAllCreate();
}

void Pool::ClearAllSingle() {
    m_Dict().clear();
}

void Pool::ClearAllCreate() {
    m_DictCreate().clear();
}

void Pool::LogNullSet() {
    eng::Log::Error("Cannot set null object to Pool");
}

void Pool::LogCannotMake(const std::string& typeName) {
    eng::Log::Error("Pool: no " + typeName +
                    " registered and none can be made here; a scene behaviour must be located "
                    "before it is used");
}

}  // namespace Qor
