#pragma once
// The process-wide registry of controllers, keyed by exact type: a controller added under its
// own class is not found under a base or derived class. Filled by the event bus as it locates
// controllers (each LocateController names its own class); read through the accessors of
// _BaseBehaviour. Main thread only; lives for the process.
//
//   void GameController::LocateController() { Controllers::Add<GameController>(this); }
//   auto* game = Controllers::Get<GameController>();   // null when absent or freed
//
// Entries do not own their controllers (the scene does). An entry whose scene object has been
// freed reads as absent.
#include <typeindex>
#include <unordered_map>

#include "app/core/WeakSlot.h"

namespace Qor {

class Controllers {
public:
    Controllers() = delete;

    // Stores `controller` under T, replacing any entry. A null controller is reported as an
    // error and stored all the same.
    template <class T>
    static void Add(T* controller) {
        if (!controller) LogNullAdd();
        m_Dict()[typeid(T)] = WeakSlot::Of<T>(controller);
    }

    // The entry for T, or null.
    template <class T>
    static T* Get() {
        auto& dict = m_Dict();
        auto it = dict.find(typeid(T));
        return it == dict.end() ? nullptr : it->second.template As<T>();
    }

    template <class T>
    static bool Has() {
        return m_Dict().count(typeid(T)) != 0;
    }

    template <class T>
    static void Remove() {
        m_Dict().erase(typeid(T));
    }

    static void Clear() { m_Dict().clear(); }

private:
    static std::unordered_map<std::type_index, WeakSlot>& m_Dict();
    static void LogNullAdd();
};

}  // namespace Qor
