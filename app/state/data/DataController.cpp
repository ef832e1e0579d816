#include "app/state/data/DataController.h"

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/config/GameConfig.h"
#include "app/state/Game.h"
#include "app/state/data/SecureDataModule.h"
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

namespace {

// The stored record's text, read member by member over a new record. A record that does not read
// whole is kept as a copy (DAMAGED_COPY_KEY) before anything overwrites it.
std::optional<PlayerSecret> ReadStoredRecord(IDataService& secure, const std::string& key) {
    std::string text = secure.GetString(key, "");
    if (text.empty()) {
        // Stored, but it fails its check: kept as stored (sealed), for inspection.
        if (auto* module = dynamic_cast<SecureDataModule*>(&secure)) {
            const std::string storageKey = module->values().StorageKey(key);
            std::string sealed = module->prefs().GetString(storageKey, "");
            if (!sealed.empty()) {
                module->prefs().SetString(
                    module->values().StorageKey(DataController::DAMAGED_COPY_KEY), sealed);
                eng::Log::Warning(
                    "DataController: the stored player record fails its check; "
                    "a new record is used and the stored one kept aside");
            }
        }
        return std::nullopt;
    }
    std::string why;
    auto tree = secure.Jsoner().Parse(text, &why);
    PlayerSecret record;
    std::vector<std::string> bad;
    if (!tree || !PlayerSecret::ReadLenient(*tree, record, &bad)) {
        secure.SetString(DataController::DAMAGED_COPY_KEY, text);
        eng::Log::Warning("DataController: the stored player record does not read (" +
                          (why.empty() ? std::string("not an object") : why) +
                          "); a new record is used and the stored one kept aside");
        return std::nullopt;
    }
    if (!bad.empty()) {
        secure.SetString(DataController::DAMAGED_COPY_KEY, text);
        std::string names;
        for (const auto& name : bad) names += (names.empty() ? "" : ", ") + name;
        eng::Log::Warning(
            "DataController: player record members that do not read took their "
            "defaults (" +
            names + "); the stored record is kept aside");
    }
    return record;
}

}  // namespace

void DataController::LoadData() {
    auto* services = Controllers::Get<IDataStores>();
    std::optional<PlayerSecret> loaded;
    if (services) {
        loaded = ReadStoredRecord(services->DataSecure(), PLAYER_DATA_KEY);
    } else {
        eng::Log::Error("DataController: no ServicesController; the player record starts new");
    }
    // No stored record, an empty one or one that fails its check: the Pool's record (a new one
    // on a first start) is used.
    m_PlayerSecret =
        std::make_shared<PlayerSecret>(loaded ? std::move(*loaded) : *Pool::Get<PlayerSecret>());
    Pool::Set<PlayerSecret>(m_PlayerSecret);
    // An identifier or token no backend takes would fail every login, run after run.
    for (const auto& name : m_PlayerSecret->DropImplausibleIdentifiers())
        eng::Log::Warning("DataController: the stored " + name +
                          " is not of a usable form; dropped so that login can recover");
    m_PlayerSecret->AddSession();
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
