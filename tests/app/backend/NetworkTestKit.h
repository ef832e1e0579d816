#pragma once
// Helpers for the backend client tests: a manual-clock application with the event bus, the
// services hub (over a scratch data directory) and a NetworkGroup pointed at a given backend;
// a feedback double that counts the loading popup and the toasts; and Drive(), which steps
// frames until a promise settles, waiting on the sockets and on answers being decoded off the
// frame loop (never on a timer) between frames.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/backend/NetworkFeedback.h"
#include "app/backend/NetworkGroup.h"
#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"
#include "engine/async/Promise.h"
#include "engine/core/Application.h"
#include "engine/net/HttpClient.h"
#include "tests/app/AppBackendSupport.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace nettest {

class RecordingFeedback final : public Qor::INetworkFeedback {
public:
    void ShowLoading() override { ++shows; }
    void HideLoading() override { ++hides; }
    void Notify(const std::string& text) override { toasts.push_back(text); }
    int open() const { return shows - hides; }

    int shows = 0;
    int hides = 0;
    std::vector<std::string> toasts;
};

// Records the events delivered on the bus.
class EventProbe : public Qor::_BaseBehaviour, public Qor::IController, public Qor::IEventListener {
public:
    void LocateController() override { Qor::Controllers::Add<EventProbe>(this); }
    bool IsActive() override { return gameObject().activeSelf(); }
    void OnEventRaise(const std::string& gameEvent, Qor::EventParam param) override {
        events.push_back(gameEvent);
    }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
    std::vector<std::string> events;
};

// What a promise of T hands over (nothing for void).
template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// How a promise settled.
template <class T>
struct Settled {
    std::optional<ValueOf<T>> value;
    std::optional<eng::Rejection> rejection;
    bool done() const { return value.has_value() || rejection.has_value(); }
};

class NetworkTest : public ::testing::Test {
protected:
    NetworkTest() {
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
        eng::Log::SetFilter(eng::LogLevel::Info);
        eng::Log::ClearSecrets();
    }
    ~NetworkTest() override {
        app.reset();
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        sbtest::PointAppAt(std::nullopt);
        eng::Log::ClearSecrets();
    }

    // Points every base URL at `base` and the probe at `probe`, then loads the scene and runs
    // its first frame.
    void Boot(const std::string& base, const std::string& probe) {
        sbtest::PointAppAt(base, probe);
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>();
            services = &bus.AddChild("services").AddComponent<Qor::ServicesController>();
            services->dataDirectory = dir.path();
            services->config = &servicesConfig;
            probe_ = &bus.AddChild("probe").AddComponent<EventProbe>();
            BuildMore(s);
            if (!network) network = &s.CreateObject("network").AddComponent<Qor::NetworkGroup>();
            if (recordFeedback) network->SetFeedback(feedback);
        });
        app->Step();
    }
    // Adds more objects to the scene; may make `network` itself.
    virtual void BuildMore(eng::Scene&) {}

    // Steps frames until the promise settles or `maxFrames` have run; between frames, waits
    // for socket activity (at most a few milliseconds) instead of sleeping.
    template <class T>
    Settled<T> Drive(eng::Promise<T> promise, int maxFrames = 3000) {
        auto out = std::make_shared<Settled<T>>();
        if constexpr (std::is_void_v<T>) {
            std::move(promise).Then([out] { out->value.emplace(); },
                                    [out](const eng::Rejection& r) { out->rejection = r; });
        } else {
            std::move(promise).Then([out](T v) { out->value.emplace(std::move(v)); },
                                    [out](const eng::Rejection& r) { out->rejection = r; });
        }
        for (int i = 0; i < maxFrames && !out->done(); ++i) Frame();
        return std::move(*out);
    }
    // One frame, then, while requests are in flight, a short wait for the sockets.
    void Frame() {
        app->Step();
        if (eng::HttpClient::Shared().InFlight() > 0) eng::HttpClient::Shared().WaitForActivity(5);
        Qor::NetworkGroup::WaitForOffFrameDecodes(5);
    }
    // Frames until `done` holds (or the bound runs out); true when it held.
    template <class F>
    bool FramesUntil(F&& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    Qor::Game& game() { return *Qor::Pool::Get<Qor::Game>(); }
    Qor::PlayerSecret& player() { return *Qor::Pool::Get<Qor::PlayerSecret>(); }

    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    Qor::ServicesConfig servicesConfig;
    std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
    bool recordFeedback = true;  // false: the UI's loading popup and toast
    std::unique_ptr<eng::Application> app;
    Qor::ServicesController* services = nullptr;
    Qor::NetworkGroup* network = nullptr;
    EventProbe* probe_ = nullptr;
};

}  // namespace nettest
