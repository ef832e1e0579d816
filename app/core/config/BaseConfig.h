#pragma once
// The base of the configuration assets: a by-name store of objects the asset makes lazily, with
// the same key rule as the behaviours' create cache (the given name, or T's full name when the
// name is missing or empty). Main thread only; the objects live as long as the asset.
//
//   auto& table = config.SingleCreateIfNotExist<std::vector<int>>([] { return std::vector<int>{1,
//   2}; });
#include <any>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/core/TypeName.h"

namespace Qor {

class BaseConfig {
public:
    using CacheName = std::optional<std::string_view>;

    BaseConfig() = default;
    BaseConfig(const BaseConfig&) = default;
    BaseConfig(BaseConfig&&) = default;
    BaseConfig& operator=(const BaseConfig&) = default;
    BaseConfig& operator=(BaseConfig&&) = default;
    virtual ~BaseConfig() = default;

    // The object under the key; made once by createFunc. Asking for another type than the one
    // stored under the key throws std::bad_any_cast: two callers share one name by mistake.
    template <class T, class F>
    requires std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, T> T&
    SingleCreateIfNotExist(F&& createFunc, CacheName customName = std::nullopt) {
        std::string key = Key<T>(customName);
        auto it = CreateIfNotExistDictionary.find(key);
        if (it == CreateIfNotExistDictionary.end())
            it =
                CreateIfNotExistDictionary.emplace(std::move(key), std::any(T(createFunc()))).first;
        return std::any_cast<T&>(it->second);
    }
    template <class T, class F>
    requires std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, T> T&
    SingleCreateIfNotExist(CacheName customName, F&& createFunc) {
        return SingleCreateIfNotExist<T>(std::forward<F>(createFunc), customName);
    }

    template <class T>
    void SetSingleCreateIfNotExist(T obj, CacheName customName = std::nullopt) {
        CreateIfNotExistDictionary.insert_or_assign(Key<T>(customName), std::any(std::move(obj)));
    }

    template <class T>
    void SingleClear() {
        CreateIfNotExistDictionary.erase(TypeFullName<T>());
    }
    void SingleClear(std::string_view customName) {
        CreateIfNotExistDictionary.erase(std::string(customName));
    }

    // Marks the asset changed and saves it: an authoring-time action, nothing at run time.
    void SetDirtyAndSave() {}

protected:
    std::unordered_map<std::string, std::any> CreateIfNotExistDictionary;

private:
    template <class T>
    static std::string Key(CacheName customName) {
        return customName && !customName->empty() ? std::string(*customName) : TypeFullName<T>();
    }
};

}  // namespace Qor
