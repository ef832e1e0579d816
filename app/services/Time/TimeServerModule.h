#pragma once
// The time-server module: a GET of serverURL whose body is whole seconds since 1970 UTC. The
// check type says whether the server is asked and whether its failure fails the refresh:
// AllOffline never asks (every refresh succeeds at once), AllOnline passes failures on, Mix
// asks but reports success anyway (the device clock is used meanwhile). Its waiting runs as a
// routine of the host behaviour (the services hub). Main thread.
//
//   auto time = std::make_shared<Qor::TimeServerModule>(*this);
//   time->SetServerURL(url);
//   time->SetCheckType(Qor::TimeCheckType::Mix);
//   time->RequestTimeAuto(60, [](bool ok) { ... });
#include <memory>
#include <string>

#include "app/services/Time/ITimeServer.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/net/HttpClient.h"

namespace eng {
class Behaviour;
}

namespace Qor {

class TimeServerModule final : public ITimeServer {
public:
    // The built-in address: the time helper of the deployment's backend.
    static std::string REQUEST_URL();
    // A slow server does not hold the refresh loop for ever.
    static constexpr double REQUEST_TIMEOUT_SECONDS = 10;

    explicit TimeServerModule(eng::Behaviour& host);
    ~TimeServerModule() override;

    void SetCheckType(TimeCheckType type) override { m_TimeCheckType = type; }
    void RequestTimeAuto(float delaySeconds, std::function<void(bool)> callback) override;
    void RequestTimeNow(std::function<void(bool)> callback) override;
    bool IsHaveTimeNow() const override { return m_IsHaveServerResult; }
    DateTime GetTimeNowToLocal() const override;
    DateTime GetTimeNow() const override;
    void SetServerURL(const std::string& url) override;

    const std::string& serverURL() const { return m_ServerURL; }
    bool IsRequesting() const { return m_Requesting; }

private:
    void RaiseCallbacks(const std::function<void(bool)>& callback, bool result) const;
    void OnAnswer(const eng::HttpResponse& response, double startedAt,
                  const std::function<void(bool)>& callback);
    static double RealTime();

    eng::Behaviour& m_Host;
    std::string m_ServerURL;
    bool m_IsHaveServerResult = false;
    DateTime m_NowToLocal;
    DateTime m_Now;
    bool m_Requesting = false;
    eng::HttpClient::RequestId m_Request = 0;
    double m_LastRequestTime = 0;
    float m_TimeDelayRequest = 60;
    TimeCheckType m_TimeCheckType = TimeCheckType::AllOffline;
    eng::RoutineHandle m_Loop;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace Qor
