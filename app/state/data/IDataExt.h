#pragma once
// The shared-object accessors for any IData, from the same registries as _BaseBehaviour's:
//
//   if (IDataExt::Game(*this)->IsHaveRecentTab()) ...
//
// Templates over their usual type, so this header needs only forward declarations; include the
// type's header where an accessor is used.
#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/state/data/IData.h"

namespace Qor {

class ServicesController;
class Game;
class GamePlayGroup;
class PlayerSecret;
class UIGroup;
class GameConfig;

struct IDataExt {
    template <class T = Qor::ServicesController>
    static T* Services(const IData&) {
        return Controllers::Get<T>();
    }
    template <class T = Qor::Game>
    static T* Game(const IData&) {
        return Pool::Get<T>();
    }
    template <class T = Qor::GamePlayGroup>
    static T* GamePlay(const IData&) {
        return Pool::Get<T>();
    }
    template <class T = Qor::PlayerSecret>
    static T* PlayerData(const IData&) {
        return Pool::Get<T>();
    }
    template <class T = Qor::UIGroup>
    static T* UI(const IData&) {
        return Pool::Get<T>();
    }
    template <class T = Qor::GameConfig>
    static T* Config(const IData&) {
        return Pool::Get<T>();
    }
};

}  // namespace Qor
