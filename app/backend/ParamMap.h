#pragma once
// Query parameters in insertion order: a key set again keeps its first position, so a query
// string built from the map lists its parameters in the order they were first set. Values are
// integers or texts. Main thread; owned by whoever builds the query.
//
//   ParamMap params{{"page", 1}, {"pageSize", 200}, {"order", "-level"}};
//   params.Set("page", 2);                  // still first
//   NetworkGroup::SetParamLink(url, &params) -> url + "?page=2&pageSize=200&order=-level"
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Qor {

class ParamMap {
public:
    using Value = std::variant<int64_t, std::string>;
    using Entry = std::pair<std::string, Value>;

    ParamMap() = default;
    ParamMap(std::initializer_list<std::pair<std::string, Value>> entries) {
        for (const auto& [k, v] : entries) Set(k, v);
    }

    void Set(const std::string& key, Value value) {
        for (auto& entry : entries_)
            if (entry.first == key) return void(entry.second = std::move(value));
        entries_.emplace_back(key, std::move(value));
    }
    void Set(const std::string& key, int value) { Set(key, Value(static_cast<int64_t>(value))); }
    void Set(const std::string& key, const char* value) { Set(key, Value(std::string(value))); }

    const Value* Find(const std::string& key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Integers in decimal, texts as they are.
    static std::string PlainText(const Value& value) {
        if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
        return std::get<std::string>(value);
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace Qor
