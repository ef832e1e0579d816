#pragma once
// Loads the player record at awake (a new one when none is stored or it fails its check),
// keeps it in Pool, and writes it back: once at the end of a frame in which "SAVE_DATA" was
// raised, however often; at once on going to the background and on quitting. A controller under
// the event bus; main thread only. Saving is synchronous.
//
// After the debug menu has reset the player data (empty text stored, Game.isDebugReset set) no
// save happens for the rest of the run, so the next start begins with a new record.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/Pool.h"
#include "app/core/_BaseBehaviour.h"
#include "app/state/data/IDataService.h"
#include "app/state/data/IDataStores.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor {

class GameConfig;

class DataController : public _BaseBehaviour,
                       public IController,
                       public IEventListener,
                       public IEventAwake,
                       public IEventStart,
                       public IEventPauseApp,
                       public IEventQuitApp {
public:
    static constexpr const char* PLAYER_DATA_KEY = "PlayerData";
    // A stored record that did not read whole, as it was stored (secure store), for inspection.
    static constexpr const char* DAMAGED_COPY_KEY = "PlayerData.damaged";

    // Set in the scene.
    std::shared_ptr<GameConfig> m_GameConfig;
    // The application version recorded at every load.
    std::string applicationVersion = "1.0.0";

    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string& gameEvent, EventParam param) override;
    void BehaviourAwake() override;
    void BehaviourStart() override;
    void BehaviourPauseApp(bool isPause) override;
    void BehaviourQuitApp() override;

    void LoadData();
    void SaveData();

    // Written under `key` on every save, replacing an earlier object of that key.
    template <class T>
    void SetAutoSaveObject(const std::string& key, std::shared_ptr<T> obj) {
        m_DictAutoSave[key] = [obj = std::move(obj)](IDataService& data, const std::string& k) {
            if (obj) data.SetObject(k, *obj);
        };
    }

    // The record stored under `key`, or a copy of the Pool's T when none reads back. Not
    // registered anywhere.
    template <class T>
    T LoadData(const std::string& key) {
        auto* services = Controllers::Get<IDataStores>();
        auto loaded = services ? services->DataSecure().GetObject<T>(key) : std::nullopt;
        if (loaded) return std::move(*loaded);
        T* fallback = Pool::Get<T>();
        return fallback ? *fallback : T{};
    }

    PlayerSecret* playerSecret() const { return m_PlayerSecret.get(); }
    bool isNeedSaveData() const { return m_IsNeedSaveData; }

private:
    Qor::Game* m_GameData = nullptr;
    std::shared_ptr<PlayerSecret> m_PlayerSecret;
    bool m_IsNeedSaveData = false;
    std::map<std::string, std::function<void(IDataService&, const std::string&)>> m_DictAutoSave;
};

}  // namespace Qor
