/*
 * Fetches the current time over HTTP and holds the last parsed answer until the next refresh
 * begins. RequestTimeAuto starts a per-frame loop that calls RequestTimeNow once the period has
 * passed; OnAnswer then parses the body, and RaiseCallbacks turns the outcome into what the caller
 * hears. One flag keeps a single request under way at a time, and another makes the getters choose
 * between the held server time and the device clock.
 */
#include "app/services/Time/TimeServerModule.h"

#include <charconv>

#include "app/core/settings/DeploymentSettings.h"
#include "app/state/LocalTicks.h"
#include "engine/async/Waits.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"

namespace Qor {

std::string TimeServerModule::REQUEST_URL() {
    return DeploymentSettings::Current().timeServerUrl;
}

TimeServerModule::TimeServerModule(eng::Behaviour& host)
    : m_Host(host), m_ServerURL(REQUEST_URL()) {}

TimeServerModule::~TimeServerModule() {
    *m_Alive = false;
    // The routine captures this, so it has to end before the members it reads are gone.
    m_Loop.Stop();
    if (m_Requesting) eng::HttpClient::Shared().Cancel(m_Request);
}

double TimeServerModule::RealTime() {
    auto* app = eng::Application::Current();
    return app ? app->time().realtimeSinceStartup : 0;
}

// Takes effect from the next refresh; a request already sent keeps the address it started with.
void TimeServerModule::SetServerURL(const std::string& url) {
    m_ServerURL = url;
    eng::Log::Info("Set server url: " + url);
}

void TimeServerModule::RequestTimeAuto(float delaySeconds, std::function<void(bool)> callback) {
    m_TimeDelayRequest = delaySeconds;
    m_Loop.Stop();
    m_Loop = eng::StartRoutine(m_Host, [this, callback]() -> eng::Task<void> {
        for (;;) {
            co_await eng::NextFrame();
            // Zero means no request has been made yet, so the first goes out without a wait. Later
            // ones count from the previous start: with a delay of 60 and a start at 100 s, the
            // next is due at 160 s. If the period ends while a request is still open, the call is
            // dropped and tried again on each frame.
            if (m_LastRequestTime == 0 || RealTime() - m_LastRequestTime >= m_TimeDelayRequest)
                RequestTimeNow(callback);
        }
    });
}

void TimeServerModule::RequestTimeNow(std::function<void(bool)> callback) {
    if (m_Requesting) return;
    m_LastRequestTime = RealTime();
    // At the very first frame real time can still be 0: count it as just past.
    if (m_LastRequestTime == 0) m_LastRequestTime = 1e-9;
    // Cleared before the outcome is known, so until a new answer is parsed the getters return the
    // device time.
    m_IsHaveServerResult = false;
    if (m_TimeCheckType == TimeCheckType::AllOffline) {
        RaiseCallbacks(callback, true);
        return;
    }
    m_Requesting = true;
    const double startedAt = RealTime();
    eng::HttpRequest request{.url = m_ServerURL};
    request.timeoutSeconds = REQUEST_TIMEOUT_SECONDS;
    request.maxResponseBytes = 4096;  // a number of seconds, nothing else
    std::weak_ptr<bool> alive = m_Alive;
    m_Request = eng::HttpClient::Shared().Send(
        std::move(request), [this, alive, startedAt, callback](eng::HttpResponse response) {
            if (alive.expired()) return;
            OnAnswer(response, startedAt, callback);
        });
}

void TimeServerModule::OnAnswer(const eng::HttpResponse& response, double startedAt,
                                const std::function<void(bool)>& callback) {
    eng::Log::Info("time run:" + std::to_string(RealTime() - startedAt));
    bool result = false;
    if (!response.ok()) {
        eng::Log::Warning("Error get time server: " + response.error);
    } else {
        eng::Log::Info("TimeServer: " + response.body);
        int64_t seconds = 0;
        const char* begin = response.body.data();
        const char* end = begin + response.body.size();
        auto [ptr, ec] = std::from_chars(begin, end, seconds);
        // The whole body has to be the number: "1700000000" is accepted, but the same digits
        // followed by a newline leave ptr short of end and fail.
        if (response.body.empty() || ec != std::errc() || ptr != end) {
            eng::Log::Warning("error to long");
        } else {
            m_Now = DateTime::FromUnixSeconds(seconds);
            m_NowToLocal = m_Now.ToLocal();
            m_Now = m_NowToLocal.ToUtc();
            eng::Log::Info("Time Server now:" + m_Now.ToIso8601());
            eng::Log::Info("Time Server to Local now:" + m_NowToLocal.ToIso8601());
            m_IsHaveServerResult = true;
            result = true;
        }
    }
    // Cleared before the callback runs, so that a callback which asks for another refresh is not
    // dropped.
    m_Requesting = false;
    RaiseCallbacks(callback, result);
}

void TimeServerModule::RaiseCallbacks(const std::function<void(bool)>& callback,
                                      bool result) const {
    if (!callback) return;
    callback(m_TimeCheckType == TimeCheckType::AllOnline ? result : true);
}

DateTime TimeServerModule::GetTimeNowToLocal() const {
    return m_IsHaveServerResult ? m_NowToLocal : LocalTicks::NowDateTime();
}

DateTime TimeServerModule::GetTimeNow() const {
    return m_IsHaveServerResult ? m_Now : LocalTicks::NowDateTime();
}

}  // namespace Qor
