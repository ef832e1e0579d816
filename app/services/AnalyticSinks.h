#pragma once
// The analytics sinks, in the order every event reaches them: the log, the social app-events
// service, the app-analytics service, the attribution service. A sink whose service is not ready
// keeps the events it is handed, in order, and sends them ahead of newer ones once it is.
// Those caches are also written to a file in the data directory, so a run that ends before the
// service became ready loses none: the next run starts with them. Each cache is bounded; past
// the bound the oldest events go, with the number dropped logged. Main thread only.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services/OutsideServices.h"
#include "app/services/TrackingEvent/AnalyticParams.h"

namespace Qor {

class ISetUpSdkService;

// An event a sink keeps until its service is ready; shares the map it was pushed with.
struct AnalyticEventData {
    std::string eventName;
    float value = 1;
    AnalyticParamsRef param;
};

class IAnalyticEvent {
public:
    virtual ~IAnalyticEvent() = default;
    bool IsDisable = false;  // a disabled sink drops everything and caches nothing
    virtual void Init() {}
    virtual void PushCachedEvents() {}
    virtual void PushEvent(const std::string& eventName, float value,
                           const AnalyticParamsRef& params) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) {}
};

// The events a sink keeps, in memory and in a JSON-lines file (none: memory only).
class CachedEvents {
public:
    static constexpr size_t kDefaultLimit = 5000;
    explicit CachedEvents(std::filesystem::path file = {}, size_t limit = kDefaultLimit);

    void Add(AnalyticEventData event);
    // Everything kept, the file emptied: the caller sends them or adds them back.
    std::vector<AnalyticEventData> TakeAll();
    size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }
    const std::deque<AnalyticEventData>& events() const { return events_; }

private:
    void Rewrite();
    std::filesystem::path file_;
    size_t limit_;
    std::deque<AnalyticEventData> events_;
};

class AnalyticEventMock final : public IAnalyticEvent {
public:
    void PushEvent(const std::string& eventName, float value,
                   const AnalyticParamsRef& params) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
};

class SocialAnalyticEvent final : public IAnalyticEvent {
public:
    SocialAnalyticEvent(std::shared_ptr<ISocialService> service, std::filesystem::path cacheFile);
    void PushCachedEvents() override;
    void PushEvent(const std::string& eventName, float value,
                   const AnalyticParamsRef& params) override;
    const CachedEvents& cache() const { return m_ListCachedEvents; }

private:
    bool IsReady() const { return m_Service && m_Service->IsInitialized(); }
    std::shared_ptr<ISocialService> m_Service;
    CachedEvents m_ListCachedEvents;
};

class AppAnalyticModule final : public IAnalyticEvent {
public:
    AppAnalyticModule(std::shared_ptr<ISetUpSdkService> setUp,
                      std::shared_ptr<IAppAnalyticsService> service,
                      std::vector<std::string> ignoredEvents, std::filesystem::path cacheFile);
    void PushCachedEvents() override;
    void PushEvent(const std::string& eventName, float value,
                   const AnalyticParamsRef& params) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void RequestAppInstanceID(std::function<void(std::string)> callback);
    const CachedEvents& cache() const { return m_ListCachedEvents; }

    // The service's name of an event: spaces and hyphens become underscores.
    static std::string ServiceEventName(const std::string& name);

private:
    bool IsReady() const;
    std::shared_ptr<ISetUpSdkService> m_AppAnalyticSDK;
    std::shared_ptr<IAppAnalyticsService> m_Service;
    std::vector<std::string> m_ListIgnoredEvent;
    CachedEvents m_ListCachedEvents;
    std::map<std::string, std::string> m_CacheSetProperty;
};

class AttributionAnalyticModule final : public IAnalyticEvent {
public:
    // `dictEvent` null: no table, nothing is sent.
    AttributionAnalyticModule(std::shared_ptr<IAttributionService> service,
                              std::shared_ptr<std::map<std::string, std::string>> dictEvent);
    void PushEvent(const std::string& eventName, float value,
                   const AnalyticParamsRef& params) override;
    void InitAttribution(const std::string& androidID, const std::string& iosID, bool android,
                         bool sandbox);
    void SetListEventRev(std::vector<std::string> list) { m_ListEventRev = std::move(list); }
    void EnableThirdPartySharing();

    std::shared_ptr<std::map<std::string, std::string>> DictEvent;

private:
    std::shared_ptr<IAttributionService> m_Service;
    std::vector<std::string> m_ListEventRev;
};

}  // namespace Qor
