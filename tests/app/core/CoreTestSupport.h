/*
 * Gives each test a frame-stepped application, empty static registries and one shared list of call
 * strings. Probe controllers on scene objects append to that list through a pointer to the
 * fixture's member, so the order of the strings is the order in which the objects were called. A
 * test builds a scene, steps the application, then takes the list and compares it. The registries
 * are static and outlive a test, so they are cleared on both sides of it.
 */
#pragma once
// Helpers for the app core tests: a manual-clock application with clean registries, a log
// recorder, and a probe controller that records every call it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventParam.h"
#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/Pool.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "tests/support/LogRecorder.h"

namespace coretest {

using LogRecorder = sbtest::LogRecorder;

// A manual-clock application whose registries start and end empty.
class CoreTest : public ::testing::Test {
protected:
    CoreTest() : app(std::make_unique<eng::ManualClock>()) {
        ClearRegistries();
        // The filter is static, so it is set here whatever an earlier test left; checks on Info
        // lines depend on it.
        eng::Log::SetFilter(eng::LogLevel::Info);
        app.SetFixedDeltaTime(1.0f / 60.0f);  // one fixed step per frame
    }
    // The body runs before the members are destroyed, so the registries are emptied while app and
    // its scene still exist.
    ~CoreTest() override { ClearRegistries(); }
    static void ClearRegistries() {
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
    }
    // Leaves the list empty, so the next check sees just what happened since. The vector object
    // itself stays in place, which the probes' pointers rely on.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    // log and calls are declared before app, so they are destroyed after it; a probe called during
    // teardown still has a live list to write to.
    LogRecorder log;
    std::vector<std::string> calls;
    eng::Application app;
};

using Calls = std::vector<std::string>;

// A controller taking every lifecycle call and every event, recording "tag.Call" (events as
// "tag:EVENT"). Registered under its own class; use Tagged<N> for distinct registry keys.
class ProbeController : public Qor::_BaseBehaviour,
                        public Qor::IController,
                        public Qor::IEventListener,
                        public Qor::IEventAwake,
                        public Qor::IEventStart,
                        public Qor::IEventUpdate,
                        public Qor::IEventFixedUpdate,
                        public Qor::IEventLateUpdate,
                        public Qor::IEventPauseApp,
                        public Qor::IEventQuitApp {
public:
    // The list is borrowed and must outlive the probe. It is written without a null check.
    ProbeController(std::vector<std::string>* calls, std::string tag)
        : calls_(calls), tag_(std::move(tag)) {}

    void LocateController() override {
        located = true;
        Qor::Controllers::Add<ProbeController>(this);
    }
    bool IsActive() override { return gameObject().activeSelf(); }
    void BehaviourAwake() override { Add(".Awake"); }
    void BehaviourStart() override { Add(".Start"); }
    // The call is recorded before the hook runs, so a hook that throws still leaves its ".Update"
    // in the list.
    void BehaviourUpdate(float dt) override {
        lastDelta = dt;
        Add(".Update");
        if (onUpdate) onUpdate();
    }
    void BehaviourFixedUpdate(float dt) override {
        lastFixedDelta = dt;
        Add(".Fixed");
    }
    void BehaviourLateUpdate(float dt) override { Add(".Late"); }
    void BehaviourPauseApp(bool isPause) override { Add(isPause ? ".Pause" : ".Resume"); }
    void BehaviourQuitApp() override { Add(".Quit"); }
    // param is this call's own copy. It is saved before the hook gets it by reference, so a hook
    // that edits it leaves lastParam as received.
    void OnEventRaise(const std::string& gameEvent, Qor::EventParam param) override {
        Add(":" + gameEvent);
        lastParam = param;
        if (onEvent) onEvent(gameEvent, param);
    }

    bool located = false;
    float lastDelta = -1;
    float lastFixedDelta = -1;
    Qor::EventParam lastParam;
    std::function<void(const std::string&, Qor::EventParam&)> onEvent;
    std::function<void()> onUpdate;

protected:
    void Add(const std::string& what) { calls_->push_back(tag_ + what); }

private:
    std::vector<std::string>* calls_;
    std::string tag_;
};

template <int N>
class Tagged : public ProbeController {
public:
    using ProbeController::ProbeController;
    // The override has to be repeated here: the inherited one names ProbeController as its key,
    // whatever the object's real type is.
    void LocateController() override {
        located = true;
        Qor::Controllers::Add<Tagged<N>>(this);
    }
};

}  // namespace coretest
