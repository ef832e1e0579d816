#pragma once
// The base of every scene behaviour of the application: an engine behaviour with look-up caches,
// so code that runs every frame or for every list cell searches the scene or its components
// once per behaviour and type.
//
//   auto* text = SingleGet<eng::Text>();                  // own object's component, cached
//   auto& screens = SingleCreateIfNotExist<std::vector<ScreenUI*>>(
//       [] { return std::vector<ScreenUI*>{}; }, "ListScreen");
//
// Every cache stores what it found the first time, null included; a cached scene object that is
// freed later reads as null. Main thread only. The find cache is process-wide; the other caches
// belong to the behaviour and die with it.
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "app/core/TypeName.h"
#include "app/core/WeakSlot.h"
#include "engine/core/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

namespace Qor {

// Thrown when a cache entry is read as another type than it was stored with.
class InvalidCacheCast : public std::bad_cast {
public:
    explicit InvalidCacheCast(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class BaseBehaviour : public eng::Behaviour {
public:
    // No name (std::nullopt) and an empty name both mean: key by T's full name.
    using CacheName = std::optional<std::string_view>;

    // The first T in the scene, searched once for the whole process.
    template <class T>
    static T* SingleFind() {
        auto& dict = FindDictionary();
        auto it = dict.find(typeid(T));
        if (it == dict.end()) {
            T* found = nullptr;
            if (auto* app = eng::Application::Current())
                found = app->scene().template FindObjectOfType<T>();
            it = dict.emplace(typeid(T), WeakSlot::Of<T>(found)).first;
        }
        return it->second.template As<T>();
    }

    // The component T of this behaviour's own object, searched once.
    template <class T>
    T* SingleGet() {
        auto it = GetDictionary.find(typeid(T));
        if (it == GetDictionary.end())
            it = GetDictionary
                     .emplace(typeid(T), WeakSlot::Of<T>(gameObject().template GetComponent<T>()))
                     .first;
        return it->second.template As<T>();
    }

    // The first T in this object or its descendants, searched once: the first call's
    // includeInactive decides what is cached.
    template <class T>
    T* SingleGetChild(bool includeInactive = false) {
        auto it = GetChildDictionary.find(typeid(T));
        if (it == GetChildDictionary.end()) {
            auto inactive = includeInactive ? eng::IncludeInactive::Yes : eng::IncludeInactive::No;
            T* found = gameObject().template GetComponentInChildren<T>(inactive);
            it = GetChildDictionary.emplace(typeid(T), WeakSlot::Of<T>(found)).first;
        }
        return it->second.template As<T>();
    }

    // The object stored under the key (customName, or T's full name); made once by createFunc.
    template <class T, class F>
    requires std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, T> T&
    SingleCreateIfNotExist(F&& createFunc, CacheName customName = std::nullopt) {
        std::string key = CreateKey<T>(customName);
        auto it = CreateIfNotExistDictionary.find(key);
        if (it == CreateIfNotExistDictionary.end())
            it = CreateIfNotExistDictionary.emplace(std::move(key), Created::Make<T>(createFunc()))
                     .first;
        return it->second.template Get<T>(it->first);
    }

    template <class T, class F>
    requires std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, T> T&
    SingleCreateIfNotExist(CacheName customName, F&& createFunc) {
        return SingleCreateIfNotExist<T>(std::forward<F>(createFunc), customName);
    }

    // Stores obj under the key rule, replacing any entry.
    template <class T>
    void SetSingleCreateIfNotExist(T obj, CacheName customName = std::nullopt) {
        CreateIfNotExistDictionary.insert_or_assign(CreateKey<T>(customName),
                                                    Created::Make<T>(std::move(obj)));
    }

    // The entry under the key rule, or null when absent.
    template <class T>
    T* GetSingleCreate(CacheName customName = std::nullopt) {
        std::string key = CreateKey<T>(customName);
        auto it = CreateIfNotExistDictionary.find(key);
        return it == CreateIfNotExistDictionary.end() ? nullptr : &it->second.template Get<T>(key);
    }

    // Forgets T's created object (keyed by T's full name) and T's scene-wide find.
    template <class T>
    void SingleClear() {
        CreateIfNotExistDictionary.erase(TypeFullName<T>());
        FindDictionary().erase(typeid(T));
    }
    void SingleClear(std::string_view customName) {
        CreateIfNotExistDictionary.erase(std::string(customName));
    }
    void SingleClearCreateIfNotExist() { CreateIfNotExistDictionary.clear(); }
    static void SingleClearFind() { FindDictionary().clear(); }

protected:
    // A created object with the type it was stored as; read back only as that type.
    class Created {
    public:
        template <class T>
        static Created Make(T value) {
            Created c;
            c.value_ = std::make_shared<T>(std::move(value));
            c.type_ = &typeid(T);
            return c;
        }
        template <class T>
        T& Get(const std::string& key) const {
            if (*type_ != typeid(T))
                throw InvalidCacheCast("cached '" + key + "' is a " + DemangledName(*type_) +
                                       ", not a " + TypeFullName<T>());
            return *static_cast<T*>(value_.get());
        }

    private:
        std::shared_ptr<void> value_;
        const std::type_info* type_ = &typeid(void);
    };

    template <class T>
    static std::string CreateKey(CacheName customName) {
        return customName && !customName->empty() ? std::string(*customName) : TypeFullName<T>();
    }

    static std::unordered_map<std::type_index, WeakSlot>& FindDictionary();
    std::unordered_map<std::type_index, WeakSlot> GetDictionary;
    std::unordered_map<std::type_index, WeakSlot> GetChildDictionary;
    std::unordered_map<std::string, Created> CreateIfNotExistDictionary;
};

}  // namespace Qor
