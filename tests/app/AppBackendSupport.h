#pragma once
// The application's side of tests that talk to a backend on loopback (the reference server or
// the fault server): the deployment settings pointed at it, and frames stepped until something
// holds, waiting on the sockets between them (never on a timer).
//
//   sbtest::PointAppAt(server.baseUrl());
//   ASSERT_TRUE(sbtest::StepUntil(*app, [&] { return done; }, 2000));
//   sbtest::PointAppAt(std::nullopt);  // back to the built-in defaults
#include <optional>
#include <string>

#include "app/core/settings/DeploymentSettings.h"
#include "engine/core/Application.h"
#include "engine/net/HttpClient.h"

namespace sbtest {

// Every backend address of the application at `base`, the connectivity probe at `probe` (by
// default the backend's health check); nullopt restores the built-in defaults.
inline void PointAppAt(const std::optional<std::string>& base,
                       const std::optional<std::string>& probe = std::nullopt) {
    auto settings = Qor::DeploymentSettings::Defaults();
    if (base) {
        settings.baseUrlLive = settings.baseUrlDev = settings.baseUrlPreLive = *base;
        settings.internetProbeUrl = probe ? *probe : *base + "/api/health";
    }
    Qor::DeploymentSettings::SetCurrent(settings);
}

// One frame, then, while requests are in flight, at most `waitMs` for the sockets.
inline void StepAndWaitForSockets(eng::Application& app, int waitMs = 5) {
    app.Step();
    if (eng::HttpClient::Shared().InFlight() > 0) eng::HttpClient::Shared().WaitForActivity(waitMs);
}

// Frames until `done` holds (checked before each), at most `maxFrames`; true when it held.
template <class F>
bool StepUntil(eng::Application& app, F&& done, int maxFrames, int waitMs = 5) {
    for (int i = 0; i < maxFrames && !done(); ++i) StepAndWaitForSockets(app, waitMs);
    return done();
}

}  // namespace sbtest
