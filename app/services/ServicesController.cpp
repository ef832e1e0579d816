/*
 * Builds the services hub in two guarded stages, then routes events, time refreshes, consent and
 * saving through it. InitBindingInjection makes the stores, the time server and the counters;
 * InitServices builds on those and adds the outside services, the analytics sinks and the AB
 * tests. Accessors such as DataNormal run the first stage themselves, so they work before
 * BehaviourAwake. Service events that arrive during start-up wait in m_InitEvents until
 * BehaviourStart releases them. Callbacks given to the time, consent and SDK requests hold weak
 * references, so an answer that comes after the controller is gone does nothing.
 */
#include "app/services/ServicesController.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/RunMode.h"
#include "app/core/json/JsonService.h"
#include "app/core/settings/DataDirectory.h"
#include "app/services/ABTest/ABTestSetUp.h"             // AB module
#include "app/services/ABTest/IAnalyticABTestService.h"  // AB module
#include "app/services/Consent/ConsentFacility.h"        // consent gate
#include "app/services/Consent/ConsentGate.h"            // consent gate
#include "app/services/Consent/ConsentReport.h"          // consent gate
#include "app/services/DesktopServices.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesConfig.h"
#include "app/services/SetUpModules.h"
#include "app/services/SetUpSdkService.h"
#include "app/services/SupportMail/SaveLog.h"      // support mail
#include "app/services/SupportMail/SupportMail.h"  // support mail
#include "app/services/Time/TimeServerModule.h"    // time and location modules
#include "app/services/Time/UserLocationIP.h"      // time and location modules
#include "app/services/TrackingEvent/AnalyticEvent.h"
#include "app/services/TrackingEvent/AttributionEventConfig.h"
#include "app/state/LocalTicks.h"
#include "app/state/Utilities.h"  // support mail: its message
#include "app/state/data/PlainDataModule.h"
#include "app/state/data/SecureDataModule.h"
#include "engine/async/Waits.h"
#include "engine/core/Log.h"
#include "engine/platform/prefs/FilePreferenceStore.h"

namespace Qor {

namespace {

constexpr const char* kServerUrlKey = "ServerUrl";
// The debug menu's switch for the attribution service's sandbox.
constexpr const char* kAttributionSandboxKey = "AttributionSandbox";
// The plain preference that picks the backend (as the backend client reads it).
constexpr const char* kServerTypeKey = "SERVER_TYPE";

std::string Lower(std::string s) {
    // tolower is undefined for negative values, so bytes above 127 must pass through unsigned char
    // first.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Out of line: the module interfaces are incomplete in the header.
ServicesController::ServicesController() = default;
ServicesController::~ServicesController() {
    if (m_LogReceiver) eng::Log::RemoveReceiver(m_LogReceiver);
}

void ServicesController::LocateController() {
    // Registered under both types, so code that needs only the stores can ask for IDataStores
    // without knowing this class.
    Controllers::Add<ServicesController>(this);
    Controllers::Add<IDataStores>(this);
}

bool ServicesController::IsActive() {
    return gameObject().activeSelf();
}

void ServicesController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    using S = EventList::Service;
    // rfind from position 0 can match only at the start, which makes this a prefix test. The
    // one-second tick is left out because it alone would fill the 256 places in 256 seconds.
    if (gameEvent.rfind("Service.", 0) == 0 && gameEvent != S::COUNT_ONE_SEC &&
        m_SeenServiceEvents.size() < 256)
        m_SeenServiceEvents.push_back(gameEvent);
    // Only the first LOAD_ID_DONE is recorded; later ones leave the stored answer as it was.
    if (gameEvent == S::LOAD_ID_DONE && !m_ReadyAtLoadIdDone)
        m_ReadyAtLoadIdDone = appAnalyticSetUp && appAnalyticSetUp->IsReady();
    if (gameEvent == S::APP_EVENTS_LOADED) {
        for (auto& sink : m_ListAnalytics) sink->PushCachedEvents();
    } else if (gameEvent == S::ANALYTICS_LOADED) {
        for (auto& sink : m_ListAnalytics) sink->PushCachedEvents();
        // The plain store never reports loaded, so no remote values arrive from it.
        eng::WeakRef<ServicesController> self(this);
        if (m_DataRemote)
            m_DataRemote->Load([self] {
                if (auto* s = self.Get()) s->RaiseInitEvent(S::REMOTE_CONFIG_LOADED);
            });
    }
}

void ServicesController::BehaviourAwake() {
    if (isInitAwake) return;
    SaveLog::Capture();  // the captured log of the support mail
    // m_Dispatcher takes the outside services' answers; BehaviourUpdate pumps it.
    InitBindingInjection();
    InitServices();

    // Time-server refresh: the stored address and check type, then one refresh on the next
    // frame and one per period of real time; each success moves the day counters.
    const std::string timeUrl = m_DataSecure->GetString(
        kServerUrlKey, (settings ? *settings : DeploymentSettings::Current()).timeServerUrl);
    // The address and the check type are set before the automatic refresh is requested, so its
    // first request already uses them.
    m_TimeServer->SetServerURL(timeUrl);
    m_TimeServer->SetCheckType(m_ServiceData->timeCheckType);
    eng::WeakRef<ServicesController> self(this);
    m_TimeServer->RequestTimeAuto(static_cast<float>(timeRefreshSeconds), [self](bool ok) {
        if (auto* s = self.Get()) s->OnTimeRefreshed(ok);
    });
    // The loop has no exit of its own; it lasts as long as the routine started on this controller.
    eng::StartRoutine(*this, [this]() -> eng::Task<void> {
        for (;;) {
            co_await eng::WaitSecondsRealtime(1);
            EventController::RaiseEvent(EventList::Service::COUNT_ONE_SEC, EventParam(this));
        }
    });
    isInitAwake = true;
}

json::Value ServicesController::StartRecord() const {
    json::Value out = json::Value::object();
    out["events"] = m_SeenServiceEvents;
    out["analyticsReady"] = appAnalyticSetUp && appAnalyticSetUp->IsReady();
    // Null means that LOAD_ID_DONE has not been seen yet, while false means it came before the
    // analytics service was ready.
    out["readyWhenIdDone"] = m_ReadyAtLoadIdDone ? json::Value(*m_ReadyAtLoadIdDone) : nullptr;
    out["appAnalyticsKept"] = m_AppAnalytic ? m_AppAnalytic->cache().size() : 0;
    out["hasIdfa"] = IsHaveIDFA();
    out["dx"] = m_Retention ? m_Retention->GetCountDate() : 1;
    out["dy"] = m_Retention ? m_Retention->GetCountDay() : 1;
    return out;
}

void ServicesController::RequestTimeServer() {
    InitBindingInjection();
    if (!m_TimeServer) {
        // No time service bound: the offline check, which succeeds at once from the local clock.
        OnTimeRefreshed(true);
        return;
    }
    eng::WeakRef<ServicesController> self(this);
    m_TimeServer->RequestTimeNow([self](bool ok) {
        if (auto* s = self.Get()) s->OnTimeRefreshed(ok);
    });
}

void ServicesController::OnTimeRefreshed(bool ok) {
    // A failed refresh leaves the day counters alone and raises no event.
    if (!ok) return;
    // The counters move before the event goes out, so its listeners already read the new day.
    if (m_Retention) m_Retention->UpdateTimeNow();
    EventController::RaiseEvent(EventList::Service::UPDATE_TIME_SERVER);
}

void ServicesController::BehaviourStart() {
    // The flag drops first, so an event raised by a handler in the loop below is sent at once
    // instead of joining a queue that is no longer drained. The swap leaves the member empty, and
    // the queued events go out in the order they came.
    m_IsInitializing = false;
    std::vector<std::string> queued;
    queued.swap(m_InitEvents);
    for (const auto& name : queued) EventController::RaiseEvent(name, EventParam(this));
}

void ServicesController::BehaviourUpdate(float deltaTime) {
    // Posted answers run ahead of the ticks, so a ticked service sees their effects within the
    // same frame.
    m_Dispatcher.Pump();
    for (auto* ticked : m_Ticked) ticked->Tick();
}

void ServicesController::BehaviourPauseApp(bool isPause) {
    // Only going into pause saves; resuming writes nothing.
    if (isPause) SaveData();
}

void ServicesController::BehaviourQuitApp() {
    SaveData();
}

// ---- consent gate ----

void ServicesController::RequestCMP() {
    // The gate pointer doubles as the once-only mark: a second call returns here. In the editor no
    // gate is made, so RequestATT is not reached this way.
    if (RunMode::IsEditor() || m_ConsentGate) return;
    InitBindingInjection();
    const DeploymentSettings& deployment = settings ? *settings : DeploymentSettings::Current();
    m_ConsentFacility =
        std::make_unique<DesktopConsentFacility>(*m_DataNormal, deployment.consentRequired);
    eng::WeakRef<ServicesController> self(this);
    m_ConsentGate = std::make_unique<ConsentGate>(*this, *m_DataNormal, *m_ConsentFacility, [self] {
        if (auto* s = self.Get()) s->RequestATT();
    });
    // Start comes after the assignment, so if the gate opens at once, code run from its callback
    // already finds m_ConsentGate set.
    m_ConsentGate->Start();
}

void ServicesController::RequestATT() {
    // Once: the tracking services (attribution, social app events, the device identifier).
    if (m_IsTrackingStarted) return;
    // Set before the services start, so a call that comes back in while they are starting cannot
    // start them twice.
    m_IsTrackingStarted = true;
    eng::Log::Info("consent gate open: the tracking services start");
    InitSDKAfterATT(true);
}

void ServicesController::SendATTAnalytic(const std::string& eventName) {
    SendConsentReport(eventName, config);
}

// ---- support mail ----

void ServicesController::SaveLogToFile() {
    InitBindingInjection();
    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    // The mail object is built anew for each call and so carries the advertising identifier as
    // known now, which is empty until RequestUserIdfa has obtained one.
    SupportMailOfThisRun(dir, settings ? *settings : DeploymentSettings::Current(), config,
                         m_UserIDFA)
        .SaveLogToFile();
}

void ServicesController::SendEmail() {
    InitBindingInjection();
    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    auto outcome = SupportMailOfThisRun(dir, settings ? *settings : DeploymentSettings::Current(),
                                        config, m_UserIDFA)
                       .Send();
    // An empty message means there is nothing to tell the user.
    if (!outcome.message.empty()) Utilities::Notify(outcome.message);
}

void ServicesController::Init() {
    InitBindingInjection();
}

void ServicesController::InitBindingInjection() {
    if (isInit) return;
    // Set before any module is made. A module that calls back into an accessor while being built
    // therefore does not restart the set-up, but it finds only the members made so far, so the
    // order of the steps below matters.
    isInit = true;

    m_Json = std::make_shared<JsonService>();

    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    // Both data stores are made over this one preference store and share m_Json, so these two come
    // first.
    m_Prefs = eng::FilePreferenceStore::Open(dir);
    m_DataNormal = std::make_shared<PlainDataModule>(m_Json, m_Prefs);
    const DeploymentSettings& deployment = settings ? *settings : DeploymentSettings::Current();
    m_DataSecure = std::make_shared<SecureDataModule>(m_Json, m_Prefs,
                                                      SecureValueStore::Secrets::From(deployment));

    // Location and time-server modules, hosted by this controller (a test may bind its own
    // time server).
    m_Location = std::make_shared<UserLocationIP>();
    m_TimeServer = timeServerModule ? timeServerModule : std::make_shared<TimeServerModule>(*this);
    m_EventCount = std::make_unique<EventCountModule>(*m_DataNormal);
    // The lambda asks the time server at each call, so the day counts follow later refreshes
    // instead of a time fixed at construction. It captures this, which holds because the
    // controller owns the retention module.
    m_Retention = std::make_unique<RetentionModule>(
        *m_DataNormal, [this]() -> int64_t { return m_TimeServer->GetTimeNowToLocal().Ticks(); });

    m_ServiceData = std::make_shared<Qor::ServiceData>(
        m_DataSecure->GetObject<Qor::ServiceData>(SERVICE_DATA_KEY, Qor::ServiceData()));
    // Run before the record is put in Pool, so nobody who fetches it there sees it half prepared.
    m_ServiceData->Init();
    Pool::Set<Qor::ServiceData>(m_ServiceData);
}

void ServicesController::InitServices() {
    if (isInitAllServices) return;
    InitBindingInjection();
    isInitAllServices = true;

    // A missing key reads as true, so the first run counts as a new install. The stored value
    // turns false at once, while m_IsNewInstall keeps the answer for the AB set-up at the end of
    // this method.
    m_IsNewInstall = m_DataNormal->GetBool(SERVICE_FIRST_TIME_KEY, true);
    if (m_IsNewInstall) m_DataNormal->SetBool(SERVICE_FIRST_TIME_KEY, false);

    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    // Services supplied beforehand win over the desktop set.
    if (useDesktopServices && !outside) {
        const DeploymentSettings& deployment = settings ? *settings : DeploymentSettings::Current();
        outside = DesktopOutsideServices(
            dir, deployment.BaseUrlFor(m_DataNormal->GetString(kServerTypeKey, "LIVE")),
            m_Dispatcher.poster());
    }
    // From here on outside holds a value, so its members can be read directly; a null member means
    // that this service is absent.
    if (!outside) outside.emplace();
    // m_Ticked keeps a raw pointer, so the analytics service must stay alive as long as
    // BehaviourUpdate runs; the shared pointer in outside keeps it so.
    if (auto* t = dynamic_cast<IFrameTicked*>(outside->appAnalytics.get())) m_Ticked.push_back(t);

    if (!appAnalyticSetUp && outside->appAnalytics)
        appAnalyticSetUp = std::make_shared<SetUpAppAnalyticModule>(outside->appAnalytics);
    if (appAnalyticSetUp) {
        eng::WeakRef<ServicesController> self(this);
        // Only a ready answer raises the event. If it comes while start-up is still going on,
        // RaiseInitEvent queues it.
        appAnalyticSetUp->Init([self](bool ready) {
            if (auto* services = self.Get(); services && ready)
                services->RaiseInitEvent(EventList::Service::ANALYTICS_LOADED);
        });
    }
    // AB module: made over the plain store and the shipped tests.
    m_ABTest = MakeABTestModule(*m_DataNormal, config);

    // The event table: which events skip the app-analytics service, the attribution tokens, the
    // revenue events.
    const bool android = !config || Lower(config->platform) != "ios";
    // Without a table, or with an unreadable one, both lists stay empty and tokens stays null; the
    // sinks are still built and start-up goes on.
    std::vector<std::string> ignored, revenue;
    std::shared_ptr<std::map<std::string, std::string>> tokens;
    if (config && !config->attributionEventConfig.is_null()) {
        std::string why;
        if (auto table = AttributionEventConfig::FromJson(config->attributionEventConfig, &why)) {
            for (const auto& row : table->listData) {
                const auto& platform = android ? row.android : row.iOS;
                // The two tests are independent: a row with isPushEventAppAnalytic false and
                // isAttributionRev true lands in both lists, so it is withheld from app analytics
                // and still treated as revenue by attribution.
                if (!platform.isPushEventAppAnalytic) ignored.push_back(row.gameEvent);
                if (platform.isAttributionRev) revenue.push_back(row.gameEvent);
            }
            tokens = std::make_shared<std::map<std::string, std::string>>(table->GetDictEvent());
        } else {
            eng::Log::Error("attribution event table unreadable: " + why);
        }
    }
    const std::filesystem::path cacheDir = dir / "analytics";
    std::error_code ec;
    // The error_code form keeps a folder that cannot be made from throwing and stopping the start.
    std::filesystem::create_directories(cacheDir, ec);
    auto mock = std::make_shared<AnalyticEventMock>();
    auto social =
        std::make_shared<SocialAnalyticEvent>(outside->social, cacheDir / "social-cache.jsonl");
    // A sink whose service is absent is still built and listed, only disabled, so the loops over
    // m_ListAnalytics need no null tests.
    social->IsDisable = !outside->social;
    m_AppAnalytic = std::make_shared<AppAnalyticModule>(
        appAnalyticSetUp, outside->appAnalytics, ignored, cacheDir / "app-analytics-cache.jsonl");
    m_AppAnalytic->IsDisable = !appAnalyticSetUp;
    m_AttributionAnalytic =
        std::make_shared<AttributionAnalyticModule>(outside->attribution, tokens);
    m_AttributionAnalytic->SetListEventRev(revenue);
    m_AttributionAnalytic->IsDisable = !outside->attribution;
    // PushEvent and SetUserProperty take a non-empty list as the sign that the services have
    // started; until then they use a temporary AnalyticEventMock.
    m_ListAnalytics = {mock, social, m_AppAnalytic, m_AttributionAnalytic};
    if (config && !config->appAnalyticSDKVersion.empty())
        eng::Log::Warning("app analytics SDK " + config->appAnalyticSDKVersion);
    // The remote source is the plain store itself, held as a raw pointer that m_DataNormal keeps
    // valid.
    m_DataRemote = m_DataNormal.get();

    // Asked for only once the sinks exist: a gate that opens at once leads through RequestATT to
    // InitSDKAfterATT, which needs m_AttributionAnalytic and would skip attribution if it were
    // still null.
    RequestCMP();  // consent gate
    for (auto& sink : m_ListAnalytics) sink->Init();
    // AB assignment: the platform version first, then every shipped test in asset order.
    if (config) SetActiveAbByVersion(*config, *m_ABTest);
    // The install flag comes from the member, because the stored value has already been turned to
    // false above.
    for (auto& test : m_ABTest->Configs()) SetUpAbTest(*this, &test, m_IsNewInstall);
}

void ServicesController::InitSDKAfterATT(bool isTracking) {
    // Attribution takes its identifiers from the config, so without one it is not started. Its
    // platform flag is true for everything but "ios", and the sandbox is on only when the stored
    // value is exactly 1; an absent key reads as 0.
    if (m_AttributionAnalytic && config)
        m_AttributionAnalytic->InitAttribution(
            config->attributionConfig.androidID, config->attributionConfig.iosID,
            Lower(config->platform) != "ios", m_DataNormal->GetInt(kAttributionSandboxKey, 0) == 1);
    std::shared_ptr<ISocialService> social = outside ? outside->social : nullptr;
    m_SetUpSocial = std::make_shared<SetUpSocialModule>(social, m_Dispatcher.poster());
    eng::WeakRef<ServicesController> self(this);
    // Weak: the service may keep this callback, and must not keep itself alive through it.
    std::weak_ptr<ISocialService> weakSocial = social;
    m_SetUpSocial->Init([self, weakSocial, isTracking](bool) {
        // The switches are set before the event is raised, because the event makes the sinks push
        // their cached events. With no social service lock gives null and the switches are
        // skipped, but the event still goes out, whatever result the set-up reports.
        if (auto social = weakSocial.lock()) social->SetTrackingSwitches(isTracking, isTracking);
        if (auto* s = self.Get()) s->RaiseInitEvent(EventList::Service::APP_EVENTS_LOADED);
    });
    RequestUserIdfa();
}

void ServicesController::RequestUserIdfa() {
    // A known identifier is not fetched again. After an empty answer or an exception the member is
    // blank, so the next call, for example from RequestAppInstanceID, tries once more.
    if (!IsBlank(m_UserIDFA)) {
        eng::Log::Warning("advertisingId known");  // the identifier itself stays out of the log
        return;
    }
    std::shared_ptr<IAdvertisingIdSource> source = outside ? outside->advertisingId : nullptr;
    if (!source) {
        eng::Log::Info("no advertising identifier on this build");
        return;
    }
    try {
        std::string id = source->GetAdvertisingId();
        // Registered as a secret before it is stored, so log lines written from then on can mask
        // it.
        if (!id.empty()) eng::Log::AddSecret(id);
        m_UserIDFA = std::move(id);
    } catch (const std::exception& e) {
        m_UserIDFA.clear();
        eng::Log::Warning(std::string("advertising identifier unavailable: ") + e.what());
    }
}

void ServicesController::OpenPrivacyPolicyURL() {
    if (config) OpenUrl(config->privacyPolicy);
}

void ServicesController::OpenTermOfUseURL() {
    if (config) OpenUrl(config->termOfUse);
}

void ServicesController::OpenUrl(const std::string& url) {
    if (IsBlank(url)) return;
    std::shared_ptr<IUrlOpener> opener = outside ? outside->urlOpener : nullptr;
    if (!opener) {
        eng::Log::Info("no browser on this build: " + url);
        return;
    }
    opener->Open(url);
}

// Escapes byte by byte, so a multi-byte UTF-8 character becomes several groups. "a b&c" gives
// "a%20b%26c": '&' is 0x26, whose high half 2 and low half 6 index kHex. The unsigned type keeps
// both indexes within 0 to 15 for bytes above 127.
std::string ServicesController::MyEscapeURL(const std::string& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += "%20";  // form escaping gives '+'; addresses want %20
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Packs major and minor into one comparable number: "14.2" gives 2 + 1000 * 14 = 14002. "14.2.1"
// gives the same, since from_chars stops at the second dot, and "14" gives 14000. A part that is
// not a number, or is too large for int, counts as 0. The order holds while minor stays below
// 1000.
int ServicesController::GetIntDeviceVerion(const std::string& version) {
    auto part = [](std::string_view text) {
        int v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        return ec == std::errc() ? v : 0;
    };
    const size_t dot = version.find('.');
    const int major = part(std::string_view(version).substr(0, dot));
    const int minor =
        dot == std::string::npos ? 0 : part(std::string_view(version).substr(dot + 1));
    return minor + 1000 * major;
}

IJsonService& ServicesController::Json() {
    InitBindingInjection();
    return *m_Json;
}

IDataService& ServicesController::DataNormal() {
    InitBindingInjection();
    return *m_DataNormal;
}

IDataService& ServicesController::DataSecure() {
    InitBindingInjection();
    return *m_DataSecure;
}

// Null until InitServices has run, because the first stage does not set it; callers must test the
// result.
IDataService* ServicesController::DataRemote() {
    InitBindingInjection();
    return m_DataRemote;
}

ITimeService* ServicesController::Time() {
    InitBindingInjection();
    return m_Time.get();
}

IUserLocation* ServicesController::Location() {
    InitBindingInjection();
    return m_Location.get();
}

ITimeServer* ServicesController::TimeServer() {
    InitBindingInjection();
    return m_TimeServer.get();
}

// Like DataRemote, this stays null until InitServices has made the module.
IAnalyticABTestService* ServicesController::ABTest() {
    InitBindingInjection();
    return m_ABTest.get();
}

eng::IPreferenceStore& ServicesController::Prefs() {
    InitBindingInjection();
    return *m_Prefs;
}

void ServicesController::RaiseInitEvent(const std::string& name) {
    // Only the name is queued; the parameter with this controller is attached when BehaviourStart
    // sends it.
    if (m_IsInitializing) {
        m_InitEvents.push_back(name);
        return;
    }
    EventController::RaiseEvent(name, EventParam(this));
}

// ---- analytics ----

void ServicesController::PushEvent(TrackingEvent::AnalyticEvent& evt) {
    PushEvent(evt.Name(), evt.GetValue(), evt.GetParams());
}

void ServicesController::PushEvent(const std::string& eventName, float value,
                                   AnalyticParamsRef params) {
    InitBindingInjection();
    // Events cached earlier are pushed first, so they do not fall behind the new one.
    for (auto& sink : m_ListAnalytics) sink->PushCachedEvents();
    // Null parameters get a fresh set. A set passed in is extended in place, so a caller who
    // reuses it will find the added keys in it.
    if (!params) params = std::make_shared<AnalyticParams>();
    // The count goes up before the sinks are looked at, so an event counts even when every sink is
    // disabled or none exists yet.
    params->Set("count", static_cast<int32_t>(m_EventCount->IncreaseCount(eventName)));
    params->Set("Dx", static_cast<int32_t>(m_Retention->GetCountDate()));
    params->Set("Dy", static_cast<int32_t>(m_Retention->GetCountDay()));
    if (m_ServiceData && m_ServiceData->dictCustomParams) {
        // The provider runs at each push, so its values are current. It is tested again although
        // SetDictEventParam refuses null ones, because the map is a public member and can be
        // filled directly.
        auto it = m_ServiceData->dictCustomParams->find(eventName);
        if (it != m_ServiceData->dictCustomParams->end() && it->second)
            for (auto& [key, extra] : it->second()) params->Set(key, extra);
    }
    if (m_ListAnalytics.empty()) {
        // Before the service start only the log sees it.
        AnalyticEventMock().PushEvent(eventName, value, params);
        return;
    }
    for (auto& sink : m_ListAnalytics) sink->PushEvent(eventName, value, params);
}

void ServicesController::SetUserProperty(const std::string& name, const std::string& value) {
    // Does not run the first stage, since it touches only the sinks, and those come from
    // InitServices.
    if (m_ListAnalytics.empty()) {
        AnalyticEventMock().SetUserProperty(name, value);
        return;
    }
    for (auto& sink : m_ListAnalytics) sink->SetUserProperty(name, value);
}

int ServicesController::GetEventCount(const std::string& eventName) {
    InitBindingInjection();
    return m_EventCount->GetCount(eventName);
}

// In each path the callback runs before LOAD_ID_DONE is raised, so listeners to that event can
// rely on whatever the callback stored. Without an analytics service the callback gets empty text,
// so a caller is not left waiting.
void ServicesController::RequestAppInstanceID(std::function<void(std::string)> callback) {
    if (RunMode::IsEditor()) {
        if (callback) callback("testId");
        EventController::RaiseEvent(EventList::Service::LOAD_ID_DONE);
        return;
    }
    RequestUserIdfa();
    // The sink is null before InitServices and disabled when no analytics set-up exists; both
    // count as having no service.
    if (!m_AppAnalytic || m_AppAnalytic->IsDisable) {
        eng::Log::Info("no app-analytics service: the app instance id is empty");
        if (callback) callback("");
        EventController::RaiseEvent(EventList::Service::LOAD_ID_DONE);
        return;
    }
    m_AppAnalytic->RequestAppInstanceID([callback](std::string id) {
        // Registered before the callback runs, so a line the callback logs is already covered by
        // the masking.
        if (!id.empty()) eng::Log::AddSecret(id);
        if (callback) callback(std::move(id));
        EventController::RaiseEvent(EventList::Service::LOAD_ID_DONE);
    });
}

void ServicesController::SaveData() {
    // Makes sure m_ServiceData exists, so pausing or quitting before the start writes back the
    // loaded record instead of failing on a null pointer.
    InitBindingInjection();
    // The record goes into the secure store before the saves below, so they include its latest
    // state.
    m_DataSecure->SetObject(SERVICE_DATA_KEY, *m_ServiceData);
    m_DataNormal->Save();
    m_DataSecure->Save();
}

}  // namespace Qor
