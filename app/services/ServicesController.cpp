#include "app/services/ServicesController.h"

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
#include "app/services/ServiceData.h"
#include "app/services/SetUpSdkService.h"
#include "app/services/SupportMail/SaveLog.h"      // support mail
#include "app/services/SupportMail/SupportMail.h"  // support mail
#include "app/services/Time/TimeServerModule.h"    // time and location modules
#include "app/services/Time/UserLocationIP.h"      // time and location modules
#include "app/services/TrackingEvent/AnalyticEvent.h"
#include "app/state/Utilities.h"  // support mail: its message
#include "app/state/data/PlainDataModule.h"
#include "app/state/data/SecureDataModule.h"
#include "engine/core/Log.h"
#include "engine/platform/prefs/FilePreferenceStore.h"

namespace Qor {

// Out of line: the module interfaces are incomplete in the header.
ServicesController::ServicesController() = default;
ServicesController::~ServicesController() = default;

void ServicesController::LocateController() {
    Controllers::Add<ServicesController>(this);
    Controllers::Add<IDataStores>(this);
}

bool ServicesController::IsActive() {
    return gameObject().activeSelf();
}

void ServicesController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    // The analytics and remote-value events are handled once their services exist.
}

void ServicesController::BehaviourAwake() {
    if (isInitAwake) return;
    SaveLog::Capture();  // the captured log of the support mail
    // The main-thread dispatcher and the one-second ticker plug in here with their services.
    InitBindingInjection();
    InitServices();
    // Time-server refresh: the stored address and check type, every 60 seconds.
    m_TimeServer->SetServerURL(
        m_DataSecure->GetString(SERVER_URL_KEY, TimeServerModule::REQUEST_URL()));
    m_TimeServer->SetCheckType(m_ServiceData->timeCheckType);
    m_TimeServer->RequestTimeAuto(TIME_SERVER_PERIOD_SECONDS, OnTimeServerRefreshed);
    isInitAwake = true;
}

void ServicesController::BehaviourStart() {
    m_IsInitializing = false;
    std::vector<std::string> queued;
    queued.swap(m_InitEvents);
    for (const auto& name : queued) EventController::RaiseEvent(name, EventParam(this));
}

void ServicesController::BehaviourUpdate(float deltaTime) {}

void ServicesController::BehaviourPauseApp(bool isPause) {
    if (isPause) SaveData();
}

void ServicesController::BehaviourQuitApp() {
    SaveData();
}

// Time-server refresh: on success the day counters move (with the retention module) and
// "Service.UPDATE_TIME_SERVER" is raised.
void ServicesController::OnTimeServerRefreshed(bool ok) {
    if (!ok) return;
    EventController::RaiseEvent(EventList::Service::UPDATE_TIME_SERVER);
}

void ServicesController::RequestTimeServer() {
    if (auto* time = TimeServer()) time->RequestTimeNow(OnTimeServerRefreshed);
}

// ---- consent gate ----

void ServicesController::RequestCMP() {
    if (RunMode::IsEditor() || m_ConsentGate) return;
    InitBindingInjection();
    const DeploymentSettings& deployment = settings ? *settings : DeploymentSettings::Current();
    m_ConsentFacility =
        std::make_unique<DesktopConsentFacility>(*m_DataNormal, deployment.consentRequired);
    eng::WeakRef<ServicesController> self(this);
    m_ConsentGate = std::make_unique<ConsentGate>(*this, *m_DataNormal, *m_ConsentFacility, [self] {
        if (auto* s = self.Get()) s->RequestATT();
    });
    m_ConsentGate->Start();
}

void ServicesController::RequestATT() {
    // The tracking services (attribution, social app events, the device identifier) start here
    // with the analytics sinks; until they land this marks the moment.
    if (m_IsTrackingStarted) return;
    m_IsTrackingStarted = true;
    eng::Log::Info("consent gate open: the tracking services start");
}

void ServicesController::SendATTAnalytic(const std::string& eventName) {
    SendConsentReport(eventName, config);
}

// ---- support mail ----

void ServicesController::SaveLogToFile() {
    InitBindingInjection();
    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    // The tracking identifier joins once the hub knows it.
    SupportMailOfThisRun(dir, settings ? *settings : DeploymentSettings::Current(), config, {})
        .SaveLogToFile();
}

void ServicesController::SendEmail() {
    InitBindingInjection();
    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    auto outcome =
        SupportMailOfThisRun(dir, settings ? *settings : DeploymentSettings::Current(), config, {})
            .Send();
    if (!outcome.message.empty()) Utilities::Notify(outcome.message);
}

void ServicesController::Init() {
    InitBindingInjection();
}

void ServicesController::InitBindingInjection() {
    if (isInit) return;
    isInit = true;

    m_Json = std::make_shared<JsonService>();

    const std::filesystem::path dir =
        dataDirectory.empty() ? DataDirectory::Current() : dataDirectory;
    m_Prefs = eng::FilePreferenceStore::Open(dir);
    m_DataNormal = std::make_shared<PlainDataModule>(m_Json, m_Prefs);
    const DeploymentSettings& deployment = settings ? *settings : DeploymentSettings::Current();
    m_DataSecure = std::make_shared<SecureDataModule>(m_Json, m_Prefs,
                                                      SecureValueStore::Secrets::From(deployment));

    // Location and time-server modules, hosted by this controller.
    m_Location = std::make_shared<UserLocationIP>();
    m_TimeServer = std::make_shared<TimeServerModule>(*this);
    // The analytics counters over the plain store are created here when their services land.

    m_ServiceData = std::make_shared<Qor::ServiceData>(
        m_DataSecure->GetObject<Qor::ServiceData>(SERVICE_DATA_KEY, Qor::ServiceData()));
    m_ServiceData->Init();
    Pool::Set<Qor::ServiceData>(m_ServiceData);
}

void ServicesController::InitServices() {
    if (isInitAllServices) return;
    InitBindingInjection();
    isInitAllServices = true;

    m_IsNewInstall = m_DataNormal->GetBool(SERVICE_FIRST_TIME_KEY, true);
    if (m_IsNewInstall) m_DataNormal->SetBool(SERVICE_FIRST_TIME_KEY, false);

    if (appAnalyticSetUp) {
        eng::WeakRef<ServicesController> self(this);
        appAnalyticSetUp->Init([self](bool ready) {
            if (auto* services = self.Get(); services && ready)
                services->RaiseInitEvent(EventList::Service::ANALYTICS_LOADED);
        });
    }
    // AB module: made over the plain store and the shipped tests.
    m_ABTest = MakeABTestModule(*m_DataNormal, config);
    // The analytics sinks are built here when their services land.
    m_DataRemote = m_DataNormal.get();
    RequestCMP();  // consent gate
    // AB assignment: the platform version first, then every shipped test in asset order.
    if (config) SetActiveAbByVersion(*config, *m_ABTest);
    for (auto& test : m_ABTest->Configs()) SetUpAbTest(*this, &test, m_IsNewInstall);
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

IAnalyticABTestService* ServicesController::ABTest() {
    InitBindingInjection();
    return m_ABTest.get();
}

eng::IPreferenceStore& ServicesController::Prefs() {
    InitBindingInjection();
    return *m_Prefs;
}

void ServicesController::RaiseInitEvent(const std::string& name) {
    if (m_IsInitializing) {
        m_InitEvents.push_back(name);
        return;
    }
    EventController::RaiseEvent(name, EventParam(this));
}

// ---- analytics ----

namespace {
constexpr const char* kEventCountPrefix = "EventCount.";
}

void ServicesController::PushEvent(TrackingEvent::AnalyticEvent& evt) {
    PushEvent(evt.Name(), evt.GetValue(), evt.GetParams());
}

void ServicesController::PushEvent(const std::string& eventName, float value,
                                   AnalyticParamsRef params) {
    if (!params) params = std::make_shared<AnalyticParams>();
    IDataService& counters = DataNormal();
    const std::string countKey = kEventCountPrefix + eventName;
    const int count = counters.GetInt(countKey, 0) + 1;
    counters.SetInt(countKey, count);
    params->Set("count", static_cast<int32_t>(count));
    // The day counters move with the server-time refresh; until it has run they are 1.
    params->Set("Dx", static_cast<int32_t>(1));
    params->Set("Dy", static_cast<int32_t>(1));
    if (m_ServiceData && m_ServiceData->dictCustomParams) {
        auto it = m_ServiceData->dictCustomParams->find(eventName);
        if (it != m_ServiceData->dictCustomParams->end() && it->second)
            for (auto& [key, extra] : it->second()) params->Set(key, extra);
    }
    // The logging sink; the outside services' sinks take the same map when they land.
    eng::Log::Info("AnalyticMockEvent " + eventName + ": " + params->ToJson().dump());
}

void ServicesController::SetUserProperty(const std::string& name, const std::string& value) {
    eng::Log::Info("AnalyticMock SetUserProperty: " + name + "; " + value);
}

int ServicesController::GetEventCount(const std::string& eventName) {
    return DataNormal().GetInt(kEventCountPrefix + eventName, 0);
}

void ServicesController::RequestAppInstanceID(std::function<void(std::string)> callback) {
    std::string id;
    if (RunMode::IsEditor())
        id = "testId";
    else
        eng::Log::Info("no app-analytics service on this platform: the app instance id is empty");
    if (callback) callback(id);
    EventController::RaiseEvent(EventList::Service::LOAD_ID_DONE);
}

void ServicesController::SaveData() {
    InitBindingInjection();
    m_DataSecure->SetObject(SERVICE_DATA_KEY, *m_ServiceData);
    m_DataNormal->Save();
    m_DataSecure->Save();
}

}  // namespace Qor
