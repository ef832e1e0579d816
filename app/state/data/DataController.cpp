#include "app/state/data/DataController.h"

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/config/GameConfig.h"
#include "app/state/Game.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace Qor {

void DataController::LocateController() {
    Controllers::Add<DataController>(this);
}

bool DataController::IsActive() {
    return gameObject().activeSelf();
}

void DataController::BehaviourAwake() {
    Pool::Set<GameConfig>(m_GameConfig);
    m_GameData = Game();
    LoadData();
}

void DataController::BehaviourStart() {
    EventController::RaiseEvent(EventList::NONE);
}

void DataController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    if (gameEvent == EventList::SAVE_DATA) {
        if (m_IsNeedSaveData) return;  // already due this frame
        m_IsNeedSaveData = true;
        auto* app = eng::Application::Current();
        if (!app) {
            SaveData();
            return;
        }
        eng::WeakRef<DataController> self(this);
        app->RunAtEndOfFrame([self] {
            if (auto* c = self.Get(); c && c->m_IsNeedSaveData) c->SaveData();
        });
    } else if (gameEvent == EventList::GamePlay::APPLY_AB_TEST) {
        m_GameData = Game();
    }
}

void DataController::BehaviourPauseApp(bool isPause) {
    if (isPause) SaveData();
}

void DataController::BehaviourQuitApp() {
    SaveData();
}

void DataController::LoadData() {
    auto* services = Controllers::Get<IDataStores>();
    std::optional<PlayerSecret> loaded;
    if (services) {
        loaded = services->DataSecure().GetObject<PlayerSecret>(PLAYER_DATA_KEY);
    } else {
        eng::Log::Error("DataController: no ServicesController; the player record starts new");
    }
    // No stored record, an empty one or one that fails its check: the Pool's record (a new one
    // on a first start) is used, without a message.
    m_PlayerSecret =
        std::make_shared<PlayerSecret>(loaded ? std::move(*loaded) : *Pool::Get<PlayerSecret>());
    Pool::Set<PlayerSecret>(m_PlayerSecret);
    m_PlayerSecret->session += 1;
    m_PlayerSecret->lastVersion = applicationVersion;
    eng::Log::Info("Application.version " + applicationVersion);
}

void DataController::SaveData() {
    m_IsNeedSaveData = false;
    if (auto* game = Game(); game && game->isDebugReset) return;
    PlayerSecret* record = PlayerData();
    auto* services = Controllers::Get<IDataStores>();
    if (!record || !services) {
        eng::Log::Error(
            "DataController: cannot save the player record without it and the ServicesController");
        return;
    }
    record->SaveLastPlayTime();
    // Stored fields and the written read-only values must agree, or the next start would make a
    // new identifier.
    record->FillIdentifiers();
    IDataService& secure = services->DataSecure();
    secure.SetObject(PLAYER_DATA_KEY, *record);
    for (const auto& [key, write] : m_DictAutoSave) write(secure, key);
    services->SaveData();
}

}  // namespace Qor
