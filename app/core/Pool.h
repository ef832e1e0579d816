#pragma once
// The process-wide registry of groups, screens and shared plain objects, keyed by exact type.
// Main thread only; lives for the process.
//
//   Pool::Set<GamePlayGroup>(this);           // a scene behaviour registers itself (not owned)
//   Pool::Set(typeid(*this), this);           // a screen, under its concrete class
//   Pool::Set<Game>(std::make_shared<Game>()); // a shared plain object (owned by the pool)
//   Game* game = Pool::Get<Game>();           // made with its default constructor when absent
//
// Ownership: objects the pool makes (Get, or Set with a shared_ptr) are kept alive by it until
// they are replaced or cleared. Scene objects set by pointer are not owned; their entry reads as
// absent once the object is freed. Get never makes a scene behaviour: a component exists only on
// a scene object, so an unregistered (or freed) behaviour type logs an error and reads null.
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "app/core/TypeName.h"
#include "app/core/WeakSlot.h"
#include "engine/scene/Component.h"

namespace Qor {

class Pool {
public:
    Pool() = delete;

    // Stores `t` under T, replacing any entry; not owned. Null is reported and stores nothing.
    template <class T>
    static void Set(T* t) {
        if (!t) return LogNullSet();
        Entry entry;
        entry.exact = WeakSlot::Of<T>(t);
        m_Dict()[typeid(T)] = std::move(entry);
    }

    // Stores `t` under T, replacing any entry; the pool shares ownership.
    template <class T>
    static void Set(std::shared_ptr<T> t) {
        if (!t) return LogNullSet();
        Entry entry;
        entry.exact = WeakSlot::Of<T>(t.get());
        entry.owned = std::move(t);
        m_Dict()[typeid(T)] = std::move(entry);
    }

    // Stores a scene object under a run-time type (a screen under its concrete class). A null
    // type or object is reported and stores nothing. Get<T> then answers null when the object is
    // not a T.
    static void Set(const std::type_info* type, eng::Object* obj);
    static void Set(const std::type_info& type, eng::Object* obj) { Set(&type, obj); }

    // The entry for T. When there is none, a new T is made with its parameterless constructor,
    // stored and returned (plain objects only, see above).
    template <class T>
    static T* Get() {
        auto& dict = m_Dict();
        if (auto it = dict.find(typeid(T)); it != dict.end() && it->second.Alive())
            return it->second.template As<T>();
        if constexpr (std::is_base_of_v<eng::Component, T> || !std::is_default_constructible_v<T> ||
                      std::is_abstract_v<T>) {
            LogCannotMake(TypeFullName<T>());
            return nullptr;
        } else {
            auto made = std::make_shared<T>();
            T* raw = made.get();
            Set<T>(std::move(made));
            return raw;
        }
    }

    // The entry for T, or null; never makes one.
    template <class T>
    static T* Find() {
        auto& dict = m_Dict();
        auto it = dict.find(typeid(T));
        return it == dict.end() ? nullptr : it->second.template As<T>();
    }

    template <class T>
    static bool Has() {
        auto& dict = m_Dict();
        auto it = dict.find(typeid(T));
        return it != dict.end() && it->second.Alive();
    }

    // Registers a factory for T, used by GetCreate.
    template <class T>
    static void SetCreate(std::function<std::shared_ptr<T>()> factory) {
        if (!factory) return LogNullSet();
        m_DictCreate()[typeid(T)] = [f = std::move(factory)]() -> std::shared_ptr<void> {
            return f();
        };
    }

    // A fresh T from the registered factory, or from T's parameterless constructor when there is
    // none. Not stored.
    template <class T>
    static std::shared_ptr<T> GetCreate() {
        auto& dict = m_DictCreate();
        if (auto it = dict.find(typeid(T)); it != dict.end())
            return std::static_pointer_cast<T>(it->second());
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T> &&
                      !std::is_base_of_v<eng::Component, T>)
            return std::make_shared<T>();
        else
            return nullptr;
    }

    static void ClearAll();
    static void ClearAllSingle();
    static void ClearAllCreate();

private:
    struct Entry {
        WeakSlot exact;                  // set through the typed overloads
        WeakSlot object;                 // set through the run-time type overload
        eng::Object* dynamic = nullptr;  // the same object, for the checked cast
        std::shared_ptr<void> owned;
        bool Alive() const { return dynamic ? object.Alive() : exact.Alive(); }
        template <class T>
        T* As() const {
            if (!dynamic) return exact.As<T>();
            if (!object.Alive()) return nullptr;
            if constexpr (std::is_polymorphic_v<T> || std::is_base_of_v<eng::Object, T>)
                return dynamic_cast<T*>(dynamic);
            else
                return nullptr;
        }
    };

    static std::unordered_map<std::type_index, Entry>& m_Dict();
    static std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>>&
    m_DictCreate();
    static void LogNullSet();
    static void LogCannotMake(const std::string& typeName);
};

}  // namespace Qor
