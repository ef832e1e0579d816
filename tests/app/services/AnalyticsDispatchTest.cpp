// The services hub's analytics: the sinks in order with their kept events, the app-analytics
// conversions, the attribution table, the day counters on a manual clock across restarts, the
// disk queue of the desktop service, the tracking identifier and the URL helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/Pool.h"
#include "app/core/json/JsonService.h"
#include "app/services/AnalyticSinks.h"
#include "app/services/AnalyticsCounters.h"
#include "app/services/EventQueue.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/state/LocalTicks.h"
#include "app/state/data/PlainDataModule.h"
#include "engine/core/Application.h"
#include "engine/platform/gallery/DesktopUrlOpener.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

using Qor::AnalyticParams;
using Qor::IAppAnalyticsService;
using Qor::ServicesController;
namespace fs = std::filesystem;

// A tick is 100 nanoseconds: 10,000,000 in a second, times 60.
constexpr int64_t kTicksPerMinute = int64_t{600'000'000};
constexpr int64_t kTicksPerDay = Qor::RetentionModule::TICKS_PER_DAY;
// A midnight, local, in ticks since 0001-01-01 (day 739318).
constexpr int64_t kDay0 = int64_t{739'318} * Qor::RetentionModule::TICKS_PER_DAY;

// Holds the readiness callback until a test calls Answer, so a test decides when, and whether, the
// service becomes available. Everything the sink sends is recorded in order.
class FakeAppAnalytics final : public IAppAnalyticsService {
public:
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
        pending = std::move(done);
    }
    void Answer(DependencyStatus s) {
        // The callback is moved out and the member cleared before the call, so a new request made
        // inside it is not wiped afterwards.
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done(s);
    }
    std::string AppIdForLog() const override { return "fake"; }
    void LogEvent(const std::string& name, const std::vector<Param>& params) override {
        logged.push_back({name, params});
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        properties.push_back(name + "=" + value);
        order.push_back("property " + name);
    }
    void GetAppInstanceId(std::function<void(std::string, std::string)> done) override {
        // Answers inside the call, unlike the dependency check.
        done("instance-1", "");
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& [n, p] : logged) out.push_back(n);
        return out;
    }
    // Gives null when the event lacks the key, but throws when there is no event at that index.
    // The pointer leads into logged and may dangle after the next LogEvent.
    const Param* Find(size_t i, const std::string& key) const {
        for (auto& p : logged.at(i).second)
            if (p.name == key) return &p;
        return nullptr;
    }
    std::function<void(DependencyStatus)> pending;
    std::vector<std::pair<std::string, std::vector<Param>>> logged;
    std::vector<std::string> properties, order;
};

class FakeSocial final : public Qor::ISocialService {
public:
    bool IsInitialized() const override { return initialized; }
    void Init(std::function<void()> done) override { pending = std::move(done); }
    void Finish() {
        // Set before the callback runs, so that code asking IsInitialized from within it gets
        // true.
        initialized = true;
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done();
    }
    void ActivateApp() override {}
    void LogAppEvent(const std::string& name, float, const AnalyticParams&) override {
        names.push_back(name);
    }
    // Becomes true only when both switches are on.
    void SetTrackingSwitches(bool a, bool b) override { switches = a && b; }
    std::string SdkVersion() const override { return "1"; }
    std::string AppIdForLog() const override { return ""; }
    bool initialized = false, switches = false;
    std::function<void()> pending;
    std::vector<std::string> names;
};

class FakeAttribution final : public Qor::IAttributionService {
public:
    void Start(const StartSettings& s) override { started = s.appToken; }
    void TrackEvent(const std::string& token, std::optional<double> revenue) override {
        // The revenue stays optional, so an event sent without revenue can be told from one with a
        // revenue of zero.
        tracked.push_back({token, revenue});
    }
    void EnableThirdPartySharing() override {}
    std::string SdkVersion() const override { return "1"; }
    std::string started;
    std::vector<std::pair<std::string, std::optional<double>>> tracked;
};

class FakeIdSource final : public Qor::IAdvertisingIdSource {
public:
    std::string GetAdvertisingId() override {
        // Counted before the throw, so failed requests show up in the total too.
        ++asked;
        if (id.empty()) throw std::runtime_error("no identifier client");
        return id;
    }
    std::string id;
    int asked = 0;
};

class FakeOpener final : public Qor::IUrlOpener {
public:
    bool Open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Counts the events delivered on the bus.
class Probe final : public Qor::_BaseBehaviour,
                    public Qor::IController,
                    public Qor::IEventListener {
public:
    void LocateController() override { Qor::Controllers::Add<Probe>(this); }
    bool IsActive() override { return gameObject().activeSelf(); }
    // Counts per event name. Reading a name that was not raised inserts it with zero, which lets
    // the tests compare without a lookup first.
    void OnEventRaise(const std::string& gameEvent, Qor::EventParam) override { ++seen[gameEvent]; }
    std::map<std::string, int> seen;
};

// Runs the services hub in a small scene with recording services around it. Launch can be called
// repeatedly to act as a restart: the data directory, clock, configuration, identifier source and
// opener carry over, while the other three outside services are new each time.
class AnalyticsDispatchTest : public ::testing::Test {
protected:
    AnalyticsDispatchTest() {
        // The source is process-wide and reads now through this, so moving the member moves the
        // time for the whole program. The destructor has to remove it again.
        Qor::LocalTicks::SetSource([this] { return now; });
        config->platform = "android";
        config->attributionConfig.androidID = "app-token-android";
        // The rows cover a token without revenue, a token with revenue, and an event with no token
        // that is also kept from app analytics.
        config->attributionEventConfig = Qor::json::Value::parse(R"({"listData": [
            {"gameEvent": "play_level", "android": {"attributionEventId": "tok1",
             "isPushEventAppAnalytic": true, "isAttributionRev": false}},
            {"gameEvent": "level_completed", "android": {"attributionEventId": "tok2",
             "isPushEventAppAnalytic": true, "isAttributionRev": true}},
            {"gameEvent": "quiet_event", "android": {"attributionEventId": "",
             "isPushEventAppAnalytic": false, "isAttributionRev": false}}]})");
    }
    ~AnalyticsDispatchTest() override {
        // Closes first, so that anything reading the time while quitting still has this fixture's
        // clock.
        Close();
        Qor::LocalTicks::SetSource(nullptr);
    }
    // One start of the program over the same data directory, with fresh outside services.
    void Launch() {
        Close();
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        appAnalytics = std::make_shared<FakeAppAnalytics>();
        social = std::make_shared<FakeSocial>();
        attribution = std::make_shared<FakeAttribution>();
        // The bus object gets its EventController before the services and the probe are added
        // below it. The fields are filled within this callback, ahead of the first Step.
        app->scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>();
            services = &bus.AddChild("services").AddComponent<ServicesController>();
            services->dataDirectory = dir.path();
            // A plain pointer to the fixture's object, so a test can change the configuration
            // after the launch and the hub sees it.
            services->config = config.get();
            services->outside =
                Qor::OutsideServices{appAnalytics, social, attribution, idSource, opener};
            probe = &bus.AddChild("probe").AddComponent<Probe>();
        });
        app->Step();
    }
    // Shuts the program down as at exit, then empties the process-wide registries, which would
    // otherwise hand pointers to destroyed objects to the next launch. It does nothing when no
    // program is running, so Launch and the destructor can both call it.
    void Close() {
        if (!app) return;
        app->Quit();
        app.reset();
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
    }
    Qor::AppAnalyticModule& AppSink() {
        // The cast is unchecked and rests on the app-analytics sink being third in the list; a
        // change to the order of the sinks must be matched here.
        return static_cast<Qor::AppAnalyticModule&>(*services->Sinks().at(2));
    }
    int64_t IntParam(size_t i, const std::string& key) {
        const auto* p = appAnalytics->Find(i, key);
        // An absent parameter reads as -999, which no test expects. A parameter of another type
        // makes std::get throw, so the type is tested along with the value.
        return p ? std::get<int64_t>(p->value) : -999;
    }

    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    // Noon of the first day, well away from a change of date unless a test moves it.
    int64_t now = kDay0 + 12 * 60 * kTicksPerMinute;
    std::shared_ptr<Qor::ServicesConfig> config = std::make_shared<Qor::ServicesConfig>();
    std::unique_ptr<eng::Application> app;
    ServicesController* services = nullptr;
    Probe* probe = nullptr;
    std::shared_ptr<FakeAppAnalytics> appAnalytics;
    std::shared_ptr<FakeSocial> social;
    std::shared_ptr<FakeAttribution> attribution;
    std::shared_ptr<FakeIdSource> idSource = std::make_shared<FakeIdSource>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
};

TEST_F(AnalyticsDispatchTest, EventsPushedBeforeReadinessReachEachServiceOnceInOrderAfterIt) {
    Launch();
    // Pushed while neither service has answered. Each sink keeps its own copy, which is why the
    // same three events can go out at two different times below.
    services->PushEvent("first", 1, nullptr);
    services->SetUserProperty("Level", "3");
    services->PushEvent("second", 1, nullptr);
    services->PushEvent("third", 1, nullptr);
    EXPECT_TRUE(appAnalytics->logged.empty());
    EXPECT_TRUE(social->names.empty());

    appAnalytics->Answer(IAppAnalyticsService::DependencyStatus::Available);
    app->Step();  // Service.ANALYTICS_LOADED: the kept events go out
    EXPECT_EQ(appAnalytics->Names(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(appAnalytics->properties, std::vector<std::string>{"Level=3"})
        << "a kept property follows the kept events";
    EXPECT_TRUE(social->names.empty()) << "the social service is not ready yet";

    // The app-analytics sink has already sent its events, and the social one must still have all
    // three.
    social->Finish();
    app->RunFrames(2);  // its answer comes through the dispatcher, then APP_EVENTS_LOADED
    EXPECT_EQ(social->names, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(social->switches);

    // With both services ready a new event goes straight on, and the full lists show that the kept
    // ones were not sent twice.
    services->PushEvent("fourth", 1, nullptr);
    app->RunFrames(3);
    EXPECT_EQ(appAnalytics->Names(),
              (std::vector<std::string>{"first", "second", "third", "fourth"}));
    EXPECT_EQ(social->names, (std::vector<std::string>{"first", "second", "third", "fourth"}));
    EXPECT_EQ(AppSink().cache().size(), 0u);
}

TEST_F(AnalyticsDispatchTest, ASinkWhoseServiceNeverBecomesReadyKeepsItsEventsAcrossRestarts) {
    Launch();
    services->PushEvent("play_level", 1, nullptr);
    services->PushEvent("play_level", 1, nullptr);
    services->PushEvent("game_over", 1, nullptr);
    // Half a second of frames without an answer must not make the sink give up its events.
    app->RunFrames(30);
    Launch();  // the service never answered in the first run
    EXPECT_EQ(AppSink().cache().size(), 3u);
    // Queued behind the three events read back from disk, so it must come out last.
    services->PushEvent("play_level", 1, nullptr);
    appAnalytics->Answer(IAppAnalyticsService::DependencyStatus::Available);
    app->Step();
    EXPECT_EQ(appAnalytics->Names(),
              (std::vector<std::string>{"play_level", "play_level", "game_over", "play_level"}));
    // The count is fixed at the push and stored with the event: play_level gets 1 and 2 in the
    // first run and 3 in the second, with game_over counted apart.
    EXPECT_EQ(IntParam(0, "count"), 1);
    EXPECT_EQ(IntParam(1, "count"), 2);
    EXPECT_EQ(IntParam(3, "count"), 3) << "the count went on across the restart";
    // A third start over the same directory shows that sending also cleared the file and not just
    // the list in memory.
    Launch();
    EXPECT_EQ(AppSink().cache().size(), 0u) << "sent events are not kept again";
}

TEST_F(AnalyticsDispatchTest, AFailedStartKeepsEventsAndRaisesNothing) {
    Launch();
    services->PushEvent("kept", 1, nullptr);
    appAnalytics->Answer(IAppAnalyticsService::DependencyStatus::Missing);
    app->RunFrames(3);
    EXPECT_FALSE(services->StartRecord()["readyWhenIdDone"].is_boolean());
    // Kept in a variable so that the loop does not walk into a temporary that has already been
    // destroyed.
    const auto record = services->StartRecord();
    for (const auto& e : record["events"]) EXPECT_NE(e, Qor::EventList::Service::ANALYTICS_LOADED);
    // A failed answer leaves the event in the cache, where a later start can still send it.
    EXPECT_EQ(AppSink().cache().size(), 1u);
    EXPECT_TRUE(log.Contains("dependencies missing"));
}

TEST(CachedEvents, PastTheBoundTheOldestGoWithACountAndTheRestSurviveAReopen) {
    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    const fs::path file = dir.path() / "cache.jsonl";
    {
        Qor::CachedEvents cache(file, 5);
        // Eight events against a bound of five: e0, e1 and e2 go, and e3 to e7 stay.
        for (int i = 0; i < 8; ++i) {
            auto p = std::make_shared<AnalyticParams>();
            p->Set("i", i);
            p->Set("f", AnalyticParams::Value(2.5));
            p->Set("b", true);
            cache.Add({"e" + std::to_string(i), 1, p});
        }
        EXPECT_EQ(cache.size(), 5u);
    }
    EXPECT_TRUE(log.Contains("dropped the oldest event"));
    // The first cache has left its scope, so what is found here was read from the file.
    Qor::CachedEvents reopened(file, 5);
    ASSERT_EQ(reopened.size(), 5u);
    EXPECT_EQ(reopened.events().front().eventName, "e3");
    const auto& p = *reopened.events().back().param;
    // std::get throws on the wrong alternative, so each of these lines tests the type read back
    // from JSON as well as the value.
    EXPECT_EQ(std::get<int32_t>(*p.Find("i")), 7) << "types come back as they were pushed";
    EXPECT_EQ(std::get<double>(*p.Find("f")), 2.5);
    EXPECT_TRUE(std::get<bool>(*p.Find("b")));
}

TEST_F(AnalyticsDispatchTest, TheAppAnalyticsServiceGetsItsOwnNamesTypesAndTable) {
    Launch();
    appAnalytics->Answer(IAppAnalyticsService::DependencyStatus::Available);
    app->Step();
    auto p = std::make_shared<AnalyticParams>();
    p->Set("level", 7);
    p->Set("result", true);
    p->Set("home_feature", "recent");
    // The pushed value of 2.5 differs from the level of 7, so the checks below can tell which of
    // them each service received.
    services->PushEvent("level_completed", 2.5f, p);
    services->PushEvent("a b-c", 1, nullptr);
    services->PushEvent("quiet_event", 1, nullptr);
    services->PushEvent("play_level", 1, nullptr);

    EXPECT_EQ(appAnalytics->Names(),
              (std::vector<std::string>{"level_completed", "a_b_c", "play_level"}))
        << "spaces and hyphens become underscores; the table keeps quiet_event away";
    // For app analytics the value is taken from the level and sent as a double, while level itself
    // goes as an integer and the boolean result as 1.
    EXPECT_EQ(std::get<double>(appAnalytics->Find(0, "value")->value), 7.0);
    EXPECT_EQ(IntParam(0, "level"), 7);
    EXPECT_EQ(IntParam(0, "result"), 1);
    EXPECT_EQ(std::get<std::string>(appAnalytics->Find(0, "currency")->value), "USD");
    EXPECT_EQ(std::get<std::string>(appAnalytics->Find(0, "home_feature")->value), "recent");
    EXPECT_EQ(services->GetEventCount("quiet_event"), 1) << "still counted";

    // Attribution: tokens from the table, revenue for the revenue rows, nothing without one.
    ASSERT_EQ(attribution->tracked.size(), 2u);
    // Two of the four pushes are tracked: "a b-c" has no row in the table and the token of
    // quiet_event is empty.
    EXPECT_EQ(attribution->tracked[0].first, "tok2");
    EXPECT_EQ(attribution->tracked[0].second, 2.5) << "the pushed value, not the level";
    EXPECT_EQ(attribution->tracked[1].first, "tok1");
    EXPECT_FALSE(attribution->tracked[1].second.has_value());
    EXPECT_EQ(attribution->started, "app-token-android") << "started when the gate opened";
    // Searches all captured lines, since the tokens were in use by the start of attribution and by
    // both tracked events.
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("app-token-android"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tok1"), std::string::npos) << line.text;
    }
    // The logging sink saw every event with the common parameters.
    EXPECT_TRUE(log.Contains(R"(AnalyticMockEvent quiet_event: {"count":1,"Dx":1,"Dy":1})"));
}

TEST_F(AnalyticsDispatchTest, DxAndDyFollowTheTimeRefreshAcrossDaysAndRestarts) {
    // One minute before midnight, so that two minutes later the date has changed though hardly any
    // time has passed.
    now = kDay0 + (23 * 60 + 59) * kTicksPerMinute;  // first run at 23:59
    Launch();
    app->Step();  // the first refresh on the first frame
    // PushEvent adds the two counters to the caller's own object, so they are read from it after
    // the push.
    auto pushed = [&] {
        auto p = std::make_shared<AnalyticParams>();
        services->PushEvent("play_level", 1, p);
        return std::make_pair(std::get<int32_t>(*p->Find("Dx")), std::get<int32_t>(*p->Find("Dy")));
    };
    EXPECT_EQ(pushed(), std::make_pair(1, 1));
    now += 2 * kTicksPerMinute;  // 00:01 the next day
    Launch();
    app->Step();
    EXPECT_EQ(pushed(), std::make_pair(2, 1)) << "a new calendar day, zero whole days";
    services->RequestTimeServer();  // a second refresh the same day
    EXPECT_EQ(pushed(), std::make_pair(2, 1));
    // 25 hours after 23:59 is 00:59 two dates later: the third calendar day, with one whole day
    // gone by.
    now = kDay0 + (23 * 60 + 59) * kTicksPerMinute + 25 * 60 * kTicksPerMinute;
    Launch();
    app->Step();
    EXPECT_EQ(pushed(), std::make_pair(3, 2)) << "25 hours after the first run";
    // The automatic refresh, every 60 s of real time, moves them within a run too.
    now += kTicksPerDay;
    // At 60 frames a second this is 60 seconds and two frames, enough for the next automatic
    // refresh.
    app->RunFrames(60 * 60 + 2);
    EXPECT_EQ(pushed(), std::make_pair(4, 3));
}

TEST_F(AnalyticsDispatchTest, TheTickerAndTheTimeRefreshRunOnRealTimeWhateverTheTimeScale) {
    Launch();              // the awake and the first frame
    app->SetTimeScale(0);  // a paused game clock does not hold them
    // Together with the frame inside Launch this stays just short of one second.
    app->RunFrames(57);
    EXPECT_EQ(probe->seen["Service.COUNT_ONE_SEC"], 0) << "the first tick one second in";
    EXPECT_EQ(probe->seen["Service.UPDATE_TIME_SERVER"], 1) << "the first refresh, first frame";
    app->RunFrames(3);
    EXPECT_EQ(probe->seen["Service.COUNT_ONE_SEC"], 1);
    // Another 60 seconds bring 60 more ticks, 61 in all, and one more refresh.
    app->RunFrames(60 * 60);
    EXPECT_EQ(probe->seen["Service.COUNT_ONE_SEC"], 61);
    EXPECT_EQ(probe->seen["Service.UPDATE_TIME_SERVER"], 2) << "then every 60 s";
}

// The three module objects share one store and stand for three runs: the first at 10:00, the next
// three days later with a count of 4, and the last with the clock behind the first run.
TEST(RetentionModule, AClockSetBackKeepsOrResetsTheDayCount) {
    struct Case {
        const char* name;
        int64_t back;
        int dayAfter;
    };
    // The rows sit on either side of a whole day. Measured from the first run and cut towards
    // zero, the gaps are -1 and 0 days.
    const Case cases[] = {
        {"set back more than a day: Dy stays", kTicksPerDay + kTicksPerMinute, 4},
        {"set back less than a day: Dy is 1", kTicksPerDay - kTicksPerMinute, 1},
    };
    for (const auto& c : cases) {
        sbtest::ScratchDir dir;
        auto store = std::make_shared<Qor::PlainDataModule>(
            std::make_shared<Qor::JsonService>(), eng::FilePreferenceStore::Open(dir.path()));
        int64_t now = kDay0 + 10 * 60 * kTicksPerMinute;
        const int64_t first = now;
        Qor::RetentionModule(*store, [&] { return now; }).UpdateTimeNow();
        now = first + 3 * kTicksPerDay;
        Qor::RetentionModule later(*store, [&] { return now; });
        later.UpdateTimeNow();
        EXPECT_EQ(later.GetCountDay(), 4) << c.name;
        // Counted back from the first run and not from the later one, so the clock lies before
        // anything the store has seen.
        now = first - c.back;
        Qor::RetentionModule back(*store, [&] { return now; });
        back.UpdateTimeNow();
        EXPECT_EQ(back.GetCountDay(), c.dayAfter) << c.name;
    }
}

TEST(EventQueue, ABatchFormedBeforeACrashGoesAgainWithTheSameKeyAndThenTheRest) {
    sbtest::ScratchDir dir;
    // Puts the batch's id and its lines into one text, so comparing bodies shows both which events
    // were sent and under which key.
    auto body = [](const std::vector<std::string>& lines, const std::string& id) {
        std::string b = id + ":";
        for (auto& l : lines) b += l + ";";
        return b;
    };
    std::string firstId, firstBody;
    {
        Qor::EventQueue q(dir.path());
        for (int i = 0; i < 5; ++i) q.Append("e" + std::to_string(i));
        const auto* batch = q.CurrentBatch(3, body);
        ASSERT_NE(batch, nullptr);
        // Copied, because the batch belongs to the queue and goes with it at the end of the block.
        firstId = batch->id;
        firstBody = batch->body;
        // Forming a batch of three takes it out of the waiting events, though nothing has been
        // acknowledged yet.
        EXPECT_EQ(q.Waiting(), 2u);
    }  // the process dies with the batch in flight
    {
        // The temporary stream closes at the end of this statement, so the partial line is on disk
        // before the queue opens the file.
        std::ofstream(dir.path() / "queue.jsonl", std::ios::app) << "half a li";  // cut short
        Qor::EventQueue q(dir.path());
        EXPECT_EQ(q.Waiting(), 2u) << "the cut line is dropped, the batch not formed again";
        const auto* again = q.CurrentBatch(3, body);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->id, firstId);
        EXPECT_EQ(again->body, firstBody);
        EXPECT_EQ(firstBody, firstId + ":e0;e1;e2;");
        // Until this call the same batch is handed out again; afterwards a new one may be formed
        // with a new id.
        q.AckBatch();
        q.Append("e5");
        // The limit of 10 is above what waits, so the batch takes all three: e3 and e4 from the
        // first run and e5 from this one.
        const auto* next = q.CurrentBatch(10, body);
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next->id, firstId);
        EXPECT_EQ(next->body, next->id + ":e3;e4;e5;");
        q.AckBatch();
        EXPECT_EQ(q.CurrentBatch(10, body), nullptr);
    }
    EXPECT_EQ(fs::file_size(dir.path() / "queue.jsonl"), 0u) << "emptied once all is sent";
}

TEST(EventQueue, PastItsLimitTheOldestTenthGoesWithTheNumberLogged) {
    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    Qor::EventQueue q(dir.path(), 100);
    // The 101st event goes over the limit, a tenth of 100 is dropped and 91 remain; four more make
    // 95, with e10 now the oldest.
    for (int i = 0; i < 105; ++i) q.Append("e" + std::to_string(i));
    EXPECT_EQ(q.Waiting(), 95u);
    EXPECT_EQ(q.dropped(), 10u);
    EXPECT_TRUE(log.Contains("dropped the 10 oldest"));
    const auto* batch =
        q.CurrentBatch(1, [](const auto& lines, const auto&) { return lines.at(0); });
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->body, "e10");
}

TEST_F(AnalyticsDispatchTest, TheTrackingIdentifierFailsQuietlyOrStaysOutOfTheLog) {
    Launch();
    EXPECT_FALSE(services->IsHaveIDFA());
    EXPECT_TRUE(log.Contains("advertising identifier unavailable: no identifier client"));
    // The launch itself has asked once, and the exception from the source ended as a log line.
    EXPECT_EQ(idSource->asked, 1);
    services->RequestUserIdfa();
    EXPECT_EQ(idSource->asked, 2) << "asked again while unknown";
    // From here the source answers, so the third request succeeds and the fourth finds the value
    // already known.
    idSource->id = "38400000-8cf0-11bd-b23e-10b96e40000d";
    services->RequestUserIdfa();
    EXPECT_EQ(services->UserIDFA(), idSource->id);
    services->RequestUserIdfa();
    EXPECT_EQ(idSource->asked, 3) << "known: not asked again";
    // The identifier is written to the log on purpose: its absence below shows that the log takes
    // it out of any message, not just that the services avoid writing it.
    eng::Log::Warning("debug: " + idSource->id);
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find(idSource->id), std::string::npos) << line.text;
}

TEST_F(AnalyticsDispatchTest, AddressesOpenOnlyWhenSetAndEscapeWithPercentTwenty) {
    Launch();
    services->OpenPrivacyPolicyURL();
    // A text of spaces counts as not set, just like the empty policy address before it.
    config->termOfUse = "   ";
    services->OpenTermOfUseURL();
    EXPECT_TRUE(opener->opened.empty());
    // Changed after the launch and picked up at once, because the hub reads the shared
    // configuration when the address is opened.
    config->privacyPolicy = "https://example.org/privacy";
    services->OpenPrivacyPolicyURL();
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.org/privacy"});

    // A space becomes %20 and not a plus, a real plus becomes %2B, and the accented letter is
    // escaped as its two UTF-8 bytes.
    EXPECT_EQ(ServicesController::MyEscapeURL("a b+c&d/é"), "a%20b%2Bc%26d%2F%C3%A9");
    struct V {
        const char* text;
        int value;
    };
    // The major number times 1000 plus the minor: 13.4 gives 13004 and a lone 12 gives 12000. Text
    // that is not a number gives 0.
    for (const V& v : {V{"13.4", 13004}, V{"7.0", 7000}, V{"12", 12000}, V{"x.y", 0}})
        EXPECT_EQ(ServicesController::GetIntDeviceVerion(v.text), v.value) << v.text;

    // The desktop opener takes web addresses only, as one argument.
    eng::DesktopUrlOpener desktop({.opener = "/nonexistent/opener"});
    for (const char* bad : {"file:///etc/passwd", "-h", "https://a b", "javascript:alert(1)"})
        EXPECT_FALSE(desktop.Open(bad)) << bad;
}

}  // namespace
