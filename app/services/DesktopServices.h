#pragma once
// The outside services of the desktop build:
// - the app-analytics service: ready after an asynchronous start; its app instance id is random
//   and kept in <data>/analytics/instance-id; its events go to the disk queue (EventQueue) and
//   from there, in batches with an idempotency key, to the backend's POST /api/analytics/events,
//   in order and once; a backend that is down is retried with a growing pause;
// - the social app-events and attribution services: JSON lines appended to
//   <data>/analytics/social-app-events.jsonl and attribution-events.jsonl, ready asynchronously;
// - no advertising identifier (asking throws), the system browser through the desktop opener,
//   (consent is the consent gate's: app/services/Consent).
// No identifier, key or token is written to a log line or an event file. Main thread.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/services/EventQueue.h"
#include "app/services/OutsideServices.h"
#include "engine/async/MainThreadDispatcher.h"

namespace Qor {

// A JSON-lines file kept open for appending: each line is one write, so a crash of the process
// never leaves half a line behind another.
class JsonLinesFile {
public:
    explicit JsonLinesFile(std::filesystem::path file) : file_(std::move(file)) {}
    ~JsonLinesFile();
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;
    void Append(const std::string& line);

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

class DesktopAppAnalytics final : public IAppAnalyticsService,
                                  public IFrameTicked,
                                  public std::enable_shared_from_this<DesktopAppAnalytics> {
public:
    struct Options {
        std::string eventsUrl;  // empty: events stay queued
        size_t batchEvents = 200;
        size_t queueLimit = EventQueue::kDefaultLimit;
        double firstRetrySeconds = 2;
        double maxRetrySeconds = 60;
    };
    DesktopAppAnalytics(std::filesystem::path dir, Options options,
                        eng::MainThreadDispatcher::Poster dispatcher);

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    std::string AppIdForLog() const override { return "desktop"; }
    void LogEvent(const std::string& name, const std::vector<Param>& params) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void GetAppInstanceId(std::function<void(std::string, std::string)> done) override;
    // Sends the next batch when nothing is in flight and the pause after a failure is over.
    void Tick() override;

    EventQueue& queue() { return queue_; }
    const EventQueue& queue() const { return queue_; }
    bool InFlight() const { return inFlight_; }
    // Nothing waits: every event has reached the backend.
    bool Drained() const { return !inFlight_ && !queue_.HasBatch() && queue_.Waiting() == 0; }

private:
    std::string LoadOrCreateInstanceId();
    void Sent(long status, const std::string& error);

    std::filesystem::path dir_;
    Options options_;
    eng::MainThreadDispatcher::Poster dispatcher_;
    EventQueue queue_;
    std::string instanceId_;
    bool inFlight_ = false;
    double retrySeconds_ = 0;
    std::chrono::steady_clock::time_point nextTry_{};
};

class DesktopSocialService final : public ISocialService {
public:
    DesktopSocialService(std::filesystem::path file, eng::MainThreadDispatcher::Poster dispatcher)
        : file_(std::move(file)), dispatcher_(std::move(dispatcher)) {}
    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> done) override;
    void ActivateApp() override;
    void LogAppEvent(const std::string& name, float valueToSum,
                     const AnalyticParams& params) override;
    void SetTrackingSwitches(bool autoLog, bool advertiserId) override;
    std::string SdkVersion() const override { return "desktop-1"; }
    std::string AppIdForLog() const override { return "desktop"; }

private:
    JsonLinesFile file_;
    eng::MainThreadDispatcher::Poster dispatcher_;
    bool initialized_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class DesktopAttributionService final : public IAttributionService {
public:
    DesktopAttributionService(std::filesystem::path file,
                              eng::MainThreadDispatcher::Poster dispatcher)
        : file_(std::move(file)), dispatcher_(std::move(dispatcher)) {}
    void Start(const StartSettings& settings) override;
    // Written at once, also before the start has finished (the file is the service's buffer);
    // the token as its MD5 only.
    void TrackEvent(const std::string& eventToken, std::optional<double> revenueUsd) override;
    void EnableThirdPartySharing() override;
    std::string SdkVersion() const override { return "desktop-1"; }
    bool started() const { return started_; }

private:
    JsonLinesFile file_;
    eng::MainThreadDispatcher::Poster dispatcher_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class NoAdvertisingId final : public IAdvertisingIdSource {
public:
    std::string GetAdvertisingId() override;
};

class DesktopUrlOpener final : public IUrlOpener {
public:
    bool Open(const std::string& url) override;
};

// Everything above over <dataDir>/analytics, with the backend's events address.
OutsideServices DesktopOutsideServices(const std::filesystem::path& dataDir,
                                       const std::string& backendBaseUrl,
                                       eng::MainThreadDispatcher::Poster dispatcher);

// Appends one line to a file (the event files of the desktop services).
void AppendJsonLine(const std::filesystem::path& file, const std::string& line);

}  // namespace Qor
