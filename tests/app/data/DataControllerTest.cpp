/*
 * Tests how the player record, service data and init events live through starts, saves and quits
 * of a whole application. Load builds a scene with a bus and the services, data and probe
 * controllers as its children, over a scratch directory that stays the same within a test. Launch
 * adds the first frame, which runs the start steps, and Close quits and so saves. Tests change the
 * record in the pool, raise SAVE_DATA or pause, and then compare memory with what StoredRecord
 * reads from disk or with the state after another Launch.
 */
#include "app/state/data/DataController.h"

#include <gtest/gtest.h>

#include "app/core/BaseBehaviour.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/config/GameConfig.h"
#include "app/core/json/JsonService.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesController.h"
#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/data/SecureDataModule.h"
#include "engine/core/Application.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

using Qor::DataController;
using Qor::EventController;
using Qor::EventList;
using Qor::PlayerSecret;
using Qor::ServicesController;

// Records the events delivered on the bus.
class EventProbe : public Qor::_BaseBehaviour, public Qor::IController, public Qor::IEventListener {
public:
    void LocateController() override { Qor::Controllers::Add<EventProbe>(this); }
    bool IsActive() override { return gameObject().activeSelf(); }
    void OnEventRaise(const std::string& gameEvent, Qor::EventParam param) override {
        events.push_back(gameEvent);
        senders.push_back(param.sender.has_value());
    }
    std::vector<std::string> events;
    std::vector<bool> senders;
};

// Runs the application as a process would: each Launch is one start of the program over the
// same data directory, with fresh registries; Close quits it (which saves).
class DataControllerTest : public ::testing::Test {
protected:
    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    int64_t now = 638'000'000'000'000'000;
    std::unique_ptr<eng::Application> app;
    ServicesController* services = nullptr;
    DataController* data = nullptr;
    EventProbe* probe = nullptr;

    DataControllerTest() {
        // The source reads the member at each call, so a test moves the clock by changing now. It
        // captures this, which is why the destructor has to remove it.
        Qor::LocalTicks::SetSource([this] { return now; });
    }
    ~DataControllerTest() override {
        // Quitting saves and the save reads the clock, so the application must close while the
        // source is still set.
        Close();
        Qor::LocalTicks::SetSource(nullptr);
    }

    // Loads the scene (awake steps run); the start steps come with the first frame.
    void Load() {
        // A previous run has to quit and save before its registries are emptied; with no
        // application this does nothing.
        Close();
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<EventController>();
            services = &bus.AddChild("services").AddComponent<ServicesController>();
            // The directory has to be set before the first data access, since that is when the
            // modules are bound to a store.
            services->dataDirectory = dir.path();
            data = &bus.AddChild("data").AddComponent<DataController>();
            data->m_GameConfig = std::make_shared<Qor::GameConfig>();
            probe = &bus.AddChild("probe").AddComponent<EventProbe>();
        });
    }
    void Launch() {
        Load();
        app->Step();
    }
    void Close() {
        if (!app) return;
        // Quit comes before the reset and the clearing because the save still needs the live
        // controllers and the pooled record.
        app->Quit();
        app.reset();
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
    }
    PlayerSecret& Record() { return *Qor::Pool::Get<PlayerSecret>(); }
    // What is on disk now, read the way the next start reads it.
    std::optional<PlayerSecret> StoredRecord() {
        // A new store is opened over the directory, so values the running application holds in
        // memory but has not written do not show up.
        Qor::SecureDataModule stored(
            std::make_shared<Qor::JsonService>(), eng::FilePreferenceStore::Open(dir.path()),
            Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults()));
        return stored.GetObject<PlayerSecret>(DataController::PLAYER_DATA_KEY);
    }
};

TEST_F(DataControllerTest, FirstStartMakesANewRecordAndRegistersTheConfig) {
    Launch();
    PlayerSecret& p = Record();
    EXPECT_EQ(data->playerSecret(), &p);
    EXPECT_EQ(p.session, 1);
    EXPECT_TRUE(p.IsFirstTime());
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(p._seed, -1) << "the seed is settled at the first save";
    EXPECT_EQ(p.lastVersion, "1.0.0");
    EXPECT_TRUE(log.Contains("Application.version 1.0.0"));
    EXPECT_TRUE(Qor::Pool::Has<Qor::GameConfig>());
    EXPECT_EQ(log.Count(eng::LogLevel::Warning) + log.Count(eng::LogLevel::Error), 0);
}

TEST_F(DataControllerTest, TheRecordSurvivesARestart) {
    Launch();
    Record().level = 5;
    Record().dictLevelStatus[5].isLike = true;
    EventController::RaiseEvent(EventList::SAVE_DATA);
    app->Step();
    // Both are read after the save: the seed is -1 until then and takes the clock's ticks, here
    // 638'000'000'000'000'000.
    const std::string uuid = *Record()._uuid;
    const int64_t seed = Record()._seed;
    EXPECT_EQ(seed, now);
    Close();

    Launch();
    // The session counts starts: 1 for the new record, 2 once the stored one is read again.
    EXPECT_EQ(Record().session, 2);
    EXPECT_FALSE(Record().IsFirstTime());
    EXPECT_EQ(Record().level, 5);
    EXPECT_TRUE(Record().dictLevelStatus[5].isLike);
    EXPECT_EQ(Record()._uuid, uuid);
    EXPECT_EQ(Record()._seed, seed);
}

TEST_F(DataControllerTest, SaveDataRaisedThreeTimesInOneFrameSavesOnceAtItsEnd) {
    Launch();
    const int64_t t1 = now;
    EventController::RaiseEvent(EventList::SAVE_DATA);
    EventController::RaiseEvent(EventList::SAVE_DATA);
    EventController::RaiseEvent(EventList::SAVE_DATA);
    EXPECT_FALSE(StoredRecord().has_value()) << "nothing is written before the end of the frame";
    // Raising the event only sets this flag. The save at the end of the frame clears it, so three
    // raises lead to one save.
    EXPECT_TRUE(data->isNeedSaveData());
    app->Step();
    EXPECT_FALSE(data->isNeedSaveData());
    // One save moves the start time to now and leaves the previous one at 0; a second save
    // would have moved the start time into lastTickPlayTime.
    EXPECT_EQ(Record().lastTickPlayTime, 0);
    EXPECT_EQ(Record().startTickPlayTime, t1);
    auto stored = StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->startTickPlayTime, t1);

    now += 1000;
    app->Step();
    EXPECT_EQ(Record().startTickPlayTime, t1) << "no save without the event";
    // This save shifts the pair of times: t1 moves into lastTickPlayTime and startTickPlayTime
    // becomes t1 + 1000.
    EventController::RaiseEvent(EventList::SAVE_DATA);
    app->Step();
    EXPECT_EQ(Record().lastTickPlayTime, t1);
    EXPECT_EQ(Record().startTickPlayTime, now);
}

TEST_F(DataControllerTest, GoingToTheBackgroundAndQuittingSave) {
    Launch();
    Record().level = 9;
    // Pausing saves at once, with neither the event nor a frame in between, so the disk can be
    // checked right away.
    app->SetPaused(true);
    ASSERT_TRUE(StoredRecord().has_value());
    EXPECT_EQ(StoredRecord()->level, 9);

    Record().level = 10;
    app->SetPaused(false);
    EXPECT_EQ(StoredRecord()->level, 9) << "coming back does not save";

    Record().level = 11;
    Close();
    EXPECT_EQ(StoredRecord()->level, 11);
}

TEST_F(DataControllerTest, AnAlteredStoredRecordStartsANewOne) {
    Launch();
    Record().level = 7;
    Close();
    {
        auto prefs = eng::FilePreferenceStore::Open(dir.path());
        Qor::SecureValueStore values(
            Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults()));
        // The record lies under a name derived from its key, so the plain key would not find the
        // text to alter.
        std::string key = values.StorageKey(DataController::PLAYER_DATA_KEY);
        std::string text = prefs->GetString(key);
        ASSERT_FALSE(text.empty());
        // Writes Q, or R where a Q already stands, so that one character is sure to differ while
        // the length stays the same.
        text[text.size() / 2] = text[text.size() / 2] == 'Q' ? 'R' : 'Q';
        prefs->SetString(key, text);
        ASSERT_TRUE(prefs->Save());
    }
    // Counting just before the launch limits the check to messages from reading the altered
    // record. Level 7 had been saved, so level 1 afterwards shows that the whole record was
    // dropped.
    int before = log.Count(eng::LogLevel::Warning) + log.Count(eng::LogLevel::Error);
    Launch();
    EXPECT_EQ(Record().session, 1);
    EXPECT_EQ(Record().level, 1);
    EXPECT_EQ(log.Count(eng::LogLevel::Warning) + log.Count(eng::LogLevel::Error), before)
        << "no message";
}

TEST_F(DataControllerTest, AfterADebugResetNothingIsSavedAndTheNextStartIsNew) {
    Launch();
    Record().level = 4;
    EventController::RaiseEvent(EventList::SAVE_DATA);
    app->Step();
    ASSERT_EQ(StoredRecord()->level, 4);

    // What the debug menu does.
    services->DataSecure().SetString(DataController::PLAYER_DATA_KEY, "");
    // This flag holds back the later saves. Without it the event, the pause and the quit would
    // each store the record with level 6.
    Qor::Pool::Get<Qor::Game>()->isDebugReset = true;
    Record().level = 6;
    EventController::RaiseEvent(EventList::SAVE_DATA);
    app->Step();
    app->SetPaused(true);
    app->SetPaused(false);
    Close();
    EXPECT_FALSE(StoredRecord().has_value()) << "the empty text stays";

    Launch();
    EXPECT_EQ(Record().session, 1);
    EXPECT_EQ(Record().level, 1);
}

TEST_F(DataControllerTest, AutoSaveObjectsAreWrittenWithEverySave) {
    Launch();
    auto extra = std::make_shared<Qor::LevelStatus>(Qor::LevelStatus{true, true});
    // The object is handed over once with its key; the save requested next writes it without a
    // further call.
    data->SetAutoSaveObject("Extra", extra);
    EventController::RaiseEvent(EventList::SAVE_DATA);
    app->Step();
    auto read = data->LoadData<Qor::LevelStatus>("Extra");
    EXPECT_EQ(read, (Qor::LevelStatus{true, true}));
    // A key with nothing stored gives a default LevelStatus, with both flags false.
    EXPECT_EQ(data->LoadData<Qor::LevelStatus>("Missing"), (Qor::LevelStatus{false, false}));
}

TEST_F(DataControllerTest, ServiceDataAndTheNewInstallFlagPersist) {
    Launch();
    EXPECT_TRUE(services->IsNewInstall());
    auto* serviceData = Qor::Pool::Get<Qor::ServiceData>();
    ASSERT_NE(serviceData, nullptr);
    EXPECT_EQ(serviceData->timeCheckType, Qor::TimeCheckType::AllOffline);
    serviceData->abVersionName = "AB_20220414_v2";
    serviceData->abVersion = "2";
    serviceData->timeCheckType = Qor::TimeCheckType::Mix;
    // A provider is a function and has no stored form. One is set here so that the null after the
    // restart means something.
    serviceData->SetDictEventParam("level_start", [] {
        return std::map<std::string, std::string>{{"a", "b"}};
    });
    Close();

    Launch();
    EXPECT_FALSE(services->IsNewInstall());
    serviceData = Qor::Pool::Get<Qor::ServiceData>();
    EXPECT_EQ(serviceData->abVersionName, "AB_20220414_v2");
    EXPECT_EQ(serviceData->abVersion, "2");
    EXPECT_EQ(serviceData->timeCheckType, Qor::TimeCheckType::Mix);
    EXPECT_EQ(serviceData->dictCustomParams, nullptr) << "providers are not stored";
    // The remote accessor is null until the service start has run; in this setup it then gives the
    // same module as DataNormal.
    EXPECT_EQ(services->DataRemote(), &services->DataNormal());
}

TEST_F(DataControllerTest, InitEventsWaitForTheStartCallThenGoOutAtOnce) {
    // Load without a frame leaves the start step pending, so the two events raised next are held
    // back. The first Step runs the start and delivers them in the order they were raised.
    Load();
    services->RaiseInitEvent("Service.FIRST");
    services->RaiseInitEvent("Service.SECOND");
    auto delivered = [&] {
        std::vector<std::string> out;
        // The hub's own timers (server time, one-second ticks) raise their events meanwhile.
        for (auto& e : probe->events)
            if (e == "Service.FIRST" || e == "Service.SECOND" || e == "Service.THIRD")
                out.push_back(e);
        return out;
    };
    EXPECT_TRUE(delivered().empty());
    app->Step();
    EXPECT_EQ(delivered(), (std::vector<std::string>{"Service.FIRST", "Service.SECOND"}));
    // After the start nothing is queued: the probe has this event before another frame runs.
    services->RaiseInitEvent("Service.THIRD");
    EXPECT_EQ(delivered(),
              (std::vector<std::string>{"Service.FIRST", "Service.SECOND", "Service.THIRD"}));
    app->RunFrames(3);
    EXPECT_EQ(delivered().size(), 3u) << "each queued event is raised once";
}

TEST(ServicesControllerTest, AccessorsBindTheModulesOnFirstUse) {
    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    // The pool is shared by the tests in this program, so it is emptied at both ends: first for
    // the check that ServiceData is absent, and last so that the object does not reach a later
    // test.
    Qor::Pool::ClearAll();
    eng::Application app(std::make_unique<eng::ManualClock>());
    // No frame is ever run here, so the start step never happens and whatever gets bound is bound
    // by the accessors.
    auto& services = app.scene().CreateObject("services").AddComponent<ServicesController>();
    services.dataDirectory = dir.path();
    EXPECT_FALSE(Qor::Pool::Has<Qor::ServiceData>());
    // This first access binds the modules and puts ServiceData in the pool, as the next check
    // shows.
    services.DataSecure().SetString("ServerUrl", "http://127.0.0.1:9/helper/get_time_utc");
    EXPECT_TRUE(Qor::Pool::Has<Qor::ServiceData>());
    EXPECT_EQ(services.DataRemote(), nullptr) << "bound at the service start only";
    services.DataNormal().SetString("SERVER_TYPE", "DEV");
    services.SaveData();

    // A second store shows how the values lie on disk: normal ones under their plain key, secure
    // ones under a derived key and readable only through SecureValueStore.
    auto prefs = eng::FilePreferenceStore::Open(dir.path());
    Qor::SecureValueStore values(
        Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults()));
    EXPECT_EQ(prefs->GetString("SERVER_TYPE"), "DEV");
    EXPECT_TRUE(prefs->HasKey(values.StorageKey("ServiceData")));
    EXPECT_EQ(values.Get(*prefs, "ServerUrl"), "http://127.0.0.1:9/helper/get_time_utc");
    Qor::Pool::ClearAll();
}

}  // namespace
