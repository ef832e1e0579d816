#pragma once
// The services hub: binds the service modules once (JSON service, plain and secure data
// services over one preference store in the data directory, and the seams for time, location
// and AB testing), reads and saves the services record, and queues service events raised
// before the start call. A controller under the event bus; reached through Services().
// Main thread only.
//
// Every module accessor first runs the binding if it has not run, so any controller may use a
// store in its own awake step, whatever the awake order:
//
//   auto& secure = Services()->DataSecure();
//   secure.SetObject("PlayerData", *record);
//   Services()->SaveData();   // writes "ServiceData", flushes the stores
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/TrackingEvent/AnalyticParams.h"
#include "app/state/data/IDataStores.h"

namespace eng {
class IPreferenceStore;
}

namespace Qor {

class IJsonService;
class IDataService;
class ServiceData;
class ServicesConfig;
// Modules whose implementations come with the time, location and AB-test services.
class ITimeService;
class ITimeServer;
class IUserLocation;
class IAnalyticABTestService;
class ISetUpSdkService;
class IConsentFacility;  // consent gate
class ConsentGate;       // consent gate
namespace TrackingEvent {
class AnalyticEvent;
}

class ServicesController : public _BaseBehaviour,
                           public IDataStores,
                           public IController,
                           public IEventListener,
                           public IEventAwake,
                           public IEventStart,
                           public IEventUpdate,
                           public IEventPauseApp,
                           public IEventQuitApp {
public:
    static constexpr const char* SERVICE_DATA_KEY = "ServiceData";
    static constexpr const char* SERVICE_FIRST_TIME_KEY = "ServiceFirstTime";
    // Time server: the secure-store key of its address and the refresh period.
    static constexpr const char* SERVER_URL_KEY = "ServerUrl";
    static constexpr float TIME_SERVER_PERIOD_SECONDS = 60;

    // Set in the scene.
    ServicesConfig* config = nullptr;
    // Where the preference store lives; empty means DataDirectory::Current().
    std::filesystem::path dataDirectory;
    // Pass phrases and salt of the secure store; empty means DeploymentSettings::Current().
    std::optional<DeploymentSettings> settings;
    // Start-up of the app-analytics service; when it reports ready, "Service.ANALYTICS_LOADED"
    // is raised (queued until the start call). None: no such service, nothing is raised.
    std::shared_ptr<ISetUpSdkService> appAnalyticSetUp;

    ServicesController();
    ~ServicesController() override;

    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string& gameEvent, EventParam param) override;
    void BehaviourAwake() override;
    void BehaviourStart() override;
    void BehaviourUpdate(float deltaTime) override;
    void BehaviourPauseApp(bool isPause) override;
    void BehaviourQuitApp() override;

    // Runs the module binding only.
    void Init();

    IJsonService& Json();
    IDataService& DataNormal() override;
    IDataService& DataSecure() override;
    // The plain store again, from the service start on; null before it.
    IDataService* DataRemote();
    // Null until their services are bound.
    ITimeService* Time();
    IUserLocation* Location();
    ITimeServer* TimeServer();
    IAnalyticABTestService* ABTest();

    bool IsNewInstall() const { return m_IsNewInstall; }
    // Queued until the start call, raised at once after it (sender: this controller).
    void RaiseInitEvent(const std::string& name);
    // Writes the services record to the secure store, then flushes the plain and secure stores.
    void SaveData() override;

    // The preference store both data services share (after the binding).
    eng::IPreferenceStore& Prefs();

    // ---- analytics ----
    // Every analytics report goes through PushEvent. It adds "count" (pushes of that name so
    // far, this one included, kept in the plain store under "EventCount." + name), "Dx" and
    // "Dy" (day counters, 1 until the server time refreshes them) and any parameters a provider
    // registered in ServiceData gives for the name, then hands the event to the sinks. The
    // logging sink writes "AnalyticMockEvent <name>: <parameters as JSON>" (information level).
    //
    //   Qor::TrackingEvent::PlayLevel evt;
    //   Services()->PushEvent(evt);
    //   Services()->PushEvent("play_level_7", 1, nullptr);
    void PushEvent(TrackingEvent::AnalyticEvent& evt);
    void PushEvent(const std::string& eventName, float value, AnalyticParamsRef params);
    // Logged as "AnalyticMock SetUserProperty: <name>; <value>".
    void SetUserProperty(const std::string& name, const std::string& value);
    // Pushes of that name so far (0 when never pushed).
    int GetEventCount(const std::string& eventName);
    // The app-analytics instance id for the callback ("testId" in the editor; empty where the
    // platform has no such service), then "Service.LOAD_ID_DONE" is raised (no sender).
    void RequestAppInstanceID(std::function<void(std::string)> callback);

    // One time-server refresh, with the automatic refresh's success action.
    void RequestTimeServer();

    // ---- consent ----
    // Starts the consent gate (skipped in development runs: tracking never starts there).
    void RequestCMP();
    // The gate opened: the tracking services start (attribution, social events, identifier).
    void RequestATT();
    bool IsTrackingStarted() const { return m_IsTrackingStarted; }
    const ConsentGate* Gate() const { return m_ConsentGate.get(); }
    // The tracking-consent report form.
    void SendATTAnalytic(const std::string& eventName);

    // ---- support mail ----
    // Writes "log.txt" in the data directory, then opens the mail composer with it attached;
    // without a composer the user is told where to write.
    void SendEmail();
    void SaveLogToFile();

private:
    static void OnTimeServerRefreshed(bool ok);
    void InitBindingInjection();
    void InitServices();

    std::shared_ptr<Qor::ServiceData> m_ServiceData;
    bool isInit = false;
    bool isInitAllServices = false;
    bool isInitAwake = false;
    bool m_IsNewInstall = true;
    bool m_IsInitializing = true;
    std::vector<std::string> m_InitEvents;

    std::shared_ptr<IJsonService> m_Json;
    std::shared_ptr<eng::IPreferenceStore> m_Prefs;
    std::shared_ptr<IDataService> m_DataNormal;
    std::shared_ptr<IDataService> m_DataSecure;
    IDataService* m_DataRemote = nullptr;
    std::shared_ptr<ITimeService> m_Time;
    std::shared_ptr<ITimeServer> m_TimeServer;
    std::shared_ptr<IUserLocation> m_Location;
    std::shared_ptr<IAnalyticABTestService> m_ABTest;
    // Consent gate.
    std::unique_ptr<IConsentFacility> m_ConsentFacility;
    std::unique_ptr<ConsentGate> m_ConsentGate;
    bool m_IsTrackingStarted = false;
};

}  // namespace Qor
