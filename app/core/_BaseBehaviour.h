#pragma once
// The base most scene behaviours derive from: BaseBehaviour plus SetActive helpers and the
// static accessors of the shared objects, read from the registries at every call.
//
//   class ScreenHome : public _BaseBehaviour { void Start() override { Game()->title ...; } };
//
// The accessors are templates over their usual type so that this header needs only forward
// declarations: the type is completed where an accessor is used (include its header there).
// Inside a class derived from this one, the accessor names hide the class names: write
// Qor::Game, Qor::DataController ... when the type is meant.
#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"

namespace Qor {

class ServicesController;
class DataController;
class Game;
class PlayerSecret;
class GameConfig;
class ServiceData;
class UIGroup;
class GamePlayGroup;
class NetworkGroup;
class ToastGroup;

class _BaseBehaviour : public BaseBehaviour {
public:
    // The flag of this behaviour's own object.
    virtual void SetActive(bool isActive);
    // The flag of that object, or of the component's object; nothing when null.
    virtual void SetActive(eng::GameObject* obj, bool isActive);
    virtual void SetActive(eng::Component* component, bool isActive);

protected:
    template <class T = Qor::ServicesController>
    static T* Services() {
        return Controllers::Get<T>();
    }
    template <class T = Qor::DataController>
    static T* DataController() {
        return Controllers::Get<T>();
    }
    template <class T = Qor::Game>
    static T* Game() {
        return Pool::Get<T>();
    }
    template <class T = Qor::PlayerSecret>
    static T* PlayerData() {
        return Pool::Get<T>();
    }
    template <class T = Qor::GameConfig>
    static T* Config() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ServiceData>
    static T* ServiceData() {
        return Pool::Get<T>();
    }
    template <class T = Qor::UIGroup>
    static T* UI() {
        return Pool::Get<T>();
    }
    template <class T = Qor::GamePlayGroup>
    static T* GamePlay() {
        return Pool::Get<T>();
    }
    template <class T = Qor::NetworkGroup>
    static T* Network() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ToastGroup>
    static T* ToastGroup() {
        return Pool::Get<T>();
    }
};

}  // namespace Qor
