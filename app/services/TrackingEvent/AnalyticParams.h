#pragma once
// The parameters of one analytics event: keys in insertion order, each with a boxed value. A key
// set again keeps its first place and takes the new value, so an event class that overwrites a
// parameter of its base does not move it. Shared by reference (std::shared_ptr): the dispatch
// hands the same map to every sink, and a sink that caches an event keeps that very map.
// Main thread only.
//
//   auto params = std::make_shared<AnalyticParams>();
//   params->Set("level", 7);                 // a 32-bit integer
//   params->Set("home_feature", "recent");
//   std::string text = params->ToJson().dump();   // {"level":7,"home_feature":"recent"}
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/json/JsonValue.h"

namespace Qor {

class AnalyticParams {
public:
    using Value = std::variant<int32_t, int64_t, float, double, bool, std::string>;
    using Entry = std::pair<std::string, Value>;

    void Set(const std::string& key, Value value);
    void Set(const std::string& key, int32_t value) { Set(key, Value(value)); }
    void Set(const std::string& key, bool value) { Set(key, Value(value)); }
    void Set(const std::string& key, const char* value) { Set(key, Value(std::string(value))); }
    void Set(const std::string& key, std::string value) { Set(key, Value(std::move(value))); }

    // Null when the key is absent.
    const Value* Find(const std::string& key) const;
    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // The keys in order.
    std::vector<std::string> Keys() const;

    // A JSON object with the entries in order (what the logging sink writes).
    json::Value ToJson() const;
    // The name of a value's type as the sinks log it: "Int32", "Int64", "Single", "Double",
    // "Boolean", "String".
    static const char* TypeName(const Value& value);

private:
    std::vector<Entry> entries_;
};

using AnalyticParamsRef = std::shared_ptr<AnalyticParams>;

}  // namespace Qor
