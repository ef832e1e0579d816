/*
 * Stores event parameters as a flat list searched from the front, which keeps insertion order and
 * makes each key unique as long as every write goes through Set.
 */
#include "app/services/TrackingEvent/AnalyticParams.h"

namespace Qor {

void AnalyticParams::Set(const std::string& key, Value value) {
    for (auto& entry : entries_)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    entries_.emplace_back(key, std::move(value));
}

const AnalyticParams::Value* AnalyticParams::Find(const std::string& key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

std::vector<std::string> AnalyticParams::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return keys;
}

json::Value AnalyticParams::ToJson() const {
    json::Value out = json::Value::object();
    // The visitor assigns the value with its held type, so numbers and booleans are not turned
    // into text.
    for (const auto& [key, value] : entries_)
        std::visit([&out, &key](const auto& v) { out[key] = v; }, value);
    return out;
}

const char* AnalyticParams::TypeName(const Value& value) {
    // Must follow the order of the alternatives in Value, because index() selects the name: a
    // float has index 2 and gives "Single".
    static constexpr const char* kNames[] = {"Int32",  "Int64",   "Single",
                                             "Double", "Boolean", "String"};
    return kNames[value.index()];
}

}  // namespace Qor
