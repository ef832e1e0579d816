#pragma once
// The outside services the services hub drives, each behind the narrowest interface the hub
// needs. A mobile build plugs the vendors' libraries in behind these; the desktop build uses
// DesktopOutsideServices (DesktopServices.h). Every callback runs on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/services/TrackingEvent/AnalyticParams.h"

namespace Qor {

// The app-analytics service.
class IAppAnalyticsService {
public:
    enum class DependencyStatus { Available, Missing, UpdateRequired, Error };
    // One parameter of a logged event, in the service's three types.
    struct Param {
        std::string name;
        std::variant<int64_t, double, std::string> value;
    };
    static constexpr const char* PARAM_VALUE = "value";
    static constexpr const char* PARAM_CURRENCY = "currency";

    virtual ~IAppAnalyticsService() = default;
    // Asynchronous: the answer comes on the main thread on a later frame.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
    // Text safe to log about the app id (never the id itself).
    virtual std::string AppIdForLog() const = 0;
    virtual void LogEvent(const std::string& name, const std::vector<Param>& params) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    // Asynchronous; `error` is empty on success.
    virtual void GetAppInstanceId(std::function<void(std::string id, std::string error)> done) = 0;
};

// The social app-events service.
class ISocialService {
public:
    virtual ~ISocialService() = default;
    virtual bool IsInitialized() const = 0;
    // Asynchronous; `done` runs on the main thread once initialisation has ended either way.
    virtual void Init(std::function<void()> done) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogAppEvent(const std::string& name, float valueToSum,
                             const AnalyticParams& params) = 0;
    virtual void SetTrackingSwitches(bool autoLogAppEvents, bool advertiserIdCollection) = 0;
    virtual std::string SdkVersion() const = 0;
    // Empty when none.
    virtual std::string AppIdForLog() const = 0;
};

// The attribution service.
class IAttributionService {
public:
    struct StartSettings {
        std::string appToken;
        bool sandbox = false;
        bool allowSuppressLogLevel = true;
        bool suppressLogs = true;
        bool preinstallTracking = true;
        bool sendInBackground = false;
        bool eventBuffering = false;
        bool launchDeferredDeepLink = false;
    };
    virtual ~IAttributionService() = default;
    virtual void Start(const StartSettings& settings) = 0;
    // Revenue in USD when the event carries it.
    virtual void TrackEvent(const std::string& eventToken, std::optional<double> revenueUsd) = 0;
    virtual void EnableThirdPartySharing() = 0;
    virtual std::string SdkVersion() const = 0;
};

// The device's advertising identifier. Throws std::exception when the platform has none.
class IAdvertisingIdSource {
public:
    virtual ~IAdvertisingIdSource() = default;
    virtual std::string GetAdvertisingId() = 0;
};

// Opens an address in the system browser; false when nothing could be opened.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual bool Open(const std::string& url) = 0;
};

// Something the hub ticks every frame (uploads, retries).
class IFrameTicked {
public:
    virtual ~IFrameTicked() = default;
    virtual void Tick() = 0;
};

// The set the hub is given; any member may be null (no such service on this build).
struct OutsideServices {
    std::shared_ptr<IAppAnalyticsService> appAnalytics;
    std::shared_ptr<ISocialService> social;
    std::shared_ptr<IAttributionService> attribution;
    std::shared_ptr<IAdvertisingIdSource> advertisingId;
    std::shared_ptr<IUrlOpener> urlOpener;
};

}  // namespace Qor
