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
#include "app/services/AnalyticSinks.h"
#include "app/services/AnalyticsCounters.h"
#include "app/services/OutsideServices.h"
#include "app/services/TrackingEvent/AnalyticParams.h"
#include "app/state/data/IDataStores.h"
#include "engine/async/MainThreadDispatcher.h"
#include "engine/async/RoutineScheduler.h"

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
    // is raised (queued until the start call). None: made over the app-analytics service of
    // `outside`; with neither, nothing is raised.
    std::shared_ptr<ISetUpSdkService> appAnalyticSetUp;
    // The outside services (any may be null). With useDesktopServices and none given, the
    // desktop ones over the data directory and the backend of the deployment settings.
    std::optional<OutsideServices> outside;
    bool useDesktopServices = false;
    // Seconds of real time between time refreshes.
    double timeRefreshSeconds = 60;
    // Bound by the time service when it lands; null: refreshes succeed from the local clock.
    std::shared_ptr<ITimeServer> timeServerModule;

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

    // The device tracking identifier: asked of the platform while unknown; a failure leaves it
    // empty with a warning. Never logged in the clear.
    void RequestUserIdfa();
    const std::string& UserIDFA() const { return m_UserIDFA; }
    bool IsHaveIDFA() const { return !m_UserIDFA.empty(); }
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
    // One time refresh with the automatic refresh's success action.
    void RequestTimeServer();

    // The addresses of the services configuration, in the system browser; blank: nothing.
    void OpenPrivacyPolicyURL();
    void OpenTermOfUseURL();
    // URL escaping with spaces as "%20".
    static std::string MyEscapeURL(const std::string& url);
    // "13.4" -> 13004: minor + 1000 x major; a missing or unreadable part counts as 0.
    static int GetIntDeviceVerion(const std::string& version);

    // The sinks in push order (log, social, app analytics, attribution); empty before the start.
    const std::vector<std::shared_ptr<IAnalyticEvent>>& Sinks() const { return m_ListAnalytics; }
    RetentionModule* Retention() { return m_Retention.get(); }
    // The service events seen so far, in order (the one-second tick left out), whether the
    // app-analytics service was ready when "Service.LOAD_ID_DONE" came, and what the caching
    // sinks keep: for scene dumps.
    json::Value StartRecord() const;
    // Work from the outside services' callbacks, run in this controller's update.
    eng::MainThreadDispatcher& Dispatcher() { return m_Dispatcher; }

private:
    void InitBindingInjection();
    void InitServices();
    void InitSDKAfterATT(bool isTracking);
    void OpenUrl(const std::string& url);
    void OnTimeRefreshed(bool ok);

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

    eng::MainThreadDispatcher m_Dispatcher;
    int m_LogReceiver = 0;
    std::unique_ptr<EventCountModule> m_EventCount;
    std::unique_ptr<RetentionModule> m_Retention;
    std::vector<std::shared_ptr<IAnalyticEvent>> m_ListAnalytics;
    std::shared_ptr<AppAnalyticModule> m_AppAnalytic;
    std::shared_ptr<AttributionAnalyticModule> m_AttributionAnalytic;
    std::shared_ptr<ISetUpSdkService> m_SetUpSocial;
    bool m_IsCMPDontShow = false;
    std::string m_UserIDFA;
    std::vector<IFrameTicked*> m_Ticked;
    std::vector<std::string> m_SeenServiceEvents;
    std::optional<bool> m_ReadyAtLoadIdDone;

    // Consent gate.
    std::unique_ptr<IConsentFacility> m_ConsentFacility;
    std::unique_ptr<ConsentGate> m_ConsentGate;
    bool m_IsTrackingStarted = false;
};

}  // namespace Qor
