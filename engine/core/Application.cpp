/*
 * Advances the program one frame at a time: Step first updates time_, then runs scripts,
 * physics-rate steps, asynchronous work and rendering against those values. Run, RunFrames and
 * RunFor only repeat Step and look at quitRequested_ between frames, so a quit lets the current
 * frame finish. Lists that callbacks may change are walked by index or moved out first, and script
 * hooks go through EngineCall with a name for the culprit.
 */
#include "engine/core/Application.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/EngineCall.h"

namespace eng {
namespace {
// Non-owning. The newest Application takes it, and only the one it points at clears it.
Application* g_current = nullptr;
}

Application::Application(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<RealClock>()),
      scene_(std::make_unique<Scene>()) {
    if (g_current) Log::Warning("a second Application replaces the current one");
    g_current = this;
    // The first frame's delta is measured from here, not from the clock's zero.
    lastNow_ = clock_->Now();
}

Application::~Application() {
    // Covers a quit under Step, RunFrames or RunFor, which don't deliver it; after Run this does
    // nothing. It needs the behaviours still alive.
    if (quitRequested_) DeliverQuit();
    // Routines end before their hosts are freed, so no frame outlives what it points at.
    routines_.StopAll();
    scene_->DestroyAll();
    // Catches routines started while the scene was being torn down.
    routines_.StopAll();
    if (g_current == this) g_current = nullptr;
}

Application* Application::Current() {
    return g_current;
}

template <class F>
void Application::ForEachLiveBehaviour(const char* what, F&& call) {
    // Index loop to the length at the start: behaviours added now are called from next frame.
    auto& list = scene_->behaviours();
    size_t count = list.size();
    // The second bound matters when a call shortens the list.
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        Behaviour* b = list[i];
        // Checked just before each call, so a behaviour disabled by an earlier one in this phase
        // is skipped.
        if (!b || !b->isActiveAndEnabled() || !b->HasStarted()) continue;
        EngineCall(what, b->name(), [&] { call(*b); });
    }
}

void Application::Step() {
    // 1. time
    clock_->BeginFrame();
    double now = clock_->Now();
    double frameStart = now;
    // A clock that steps back gives 0. With a maximum of 0.1, a 0.5 s stall counts as 0.1, or 0.05
    // at time scale 0.5, while realtimeSinceStartup keeps the full 0.5.
    float unscaled = static_cast<float>(std::max(0.0, now - lastNow_));
    lastNow_ = now;
    time_.unscaledDeltaTime = std::min(unscaled, time_.maximumDeltaTime);
    time_.deltaTime = time_.unscaledDeltaTime * time_.timeScale;
    time_.unscaledTime += time_.unscaledDeltaTime;
    time_.time += time_.deltaTime;
    time_.realtimeSinceStartup = now;
    ++time_.frameCount;

    // 2. input
    if (platform_) platform_->PollInput(*this);

    // 3. start
    scene_->RunPendingStarts();

    // 4. fixed steps
    fixedAccumulator_ += time_.deltaTime;
    // With a maximum of 0.25 and steps of 0.1 this allows 3. At time scale 4 a frame can add 1.0:
    // three steps leave 0.7, which is dropped below.
    int maxSteps = static_cast<int>(time_.maximumDeltaTime / time_.fixedDeltaTime) + 1;
    time_.inFixedStep = true;
    for (int n = 0; n < maxSteps && fixedAccumulator_ >= time_.fixedDeltaTime; ++n) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        ForEachLiveBehaviour("FixedUpdate", [](Behaviour& b) { b.FixedUpdate(); });
    }
    if (fixedAccumulator_ > time_.fixedDeltaTime) fixedAccumulator_ = 0;  // dropped, not owed
    time_.inFixedStep = false;

    // 5. update
    ForEachLiveBehaviour("Update", [](Behaviour& b) { b.Update(); });

    // 6. async
    PumpBetweenFrames();
    routines_.Tick(time_);
    tweens_.Tick(time_);

    // 7. late update
    ForEachLiveBehaviour("LateUpdate", [](Behaviour& b) { b.LateUpdate(); });

    // 8. end of frame
    routines_.EndOfFrame();
    // Moved out so that work queued by this work lands in the emptied member and runs next frame.
    auto endWork = std::move(endOfFrame_);
    endOfFrame_.clear();
    for (auto& work : endWork) EngineCall("end-of-frame work", "application", work);
    if (pendingLoad_) {
        // Cleared before loading, so a LoadScene made by the builder is kept for the next frame.
        auto build = std::move(pendingLoad_);
        pendingLoad_ = nullptr;
        scene_->Load(build);
    }
    scene_->FlushDestroyed();

    // 9. render
    if (platform_) platform_->Render(*this);

    // The deadline counts from the frame's start: at 60 fps, 10 ms of work leaves about 6.7 ms to
    // wait.
    if (targetFrameRate_ > 0 && !quitRequested_)
        WaitForNextFrame(frameStart + 1.0 / targetFrameRate_);
}

void Application::PumpBetweenFrames() {
    {
        // What the pumps settle (HTTP answers) follows through at once, see PumpFollowThrough.
        MainThreadDispatcher::FollowThrough follow;
        // A pump may add others and reallocate the vector, which would invalidate iterators.
        for (size_t i = 0; i < framePumps_.size(); ++i) {
            auto pump = framePumps_[i].pump;  // a copy: the pump may set or remove pumps
            EngineCall("frame pump", framePumps_[i].name, pump);
        }
    }
    dispatcher_.Pump();
    if (followThroughHops_ > 0) dispatcher_.PumpFollowThrough(followThroughHops_);
}

void Application::WaitForNextFrame(double when) {
    if (!pumpWhileWaiting_ || !clock_->PassesRealTime()) return clock_->WaitUntil(when);
    auto awaiting = [this] {
        return std::any_of(framePumps_.begin(), framePumps_.end(),
                           [](const FramePump& p) { return p.awaiting && p.awaiting(); });
    };
    constexpr double kSlice = 0.001;
    for (double now = clock_->Now(); now < when && !quitRequested_; now = clock_->Now()) {
        // Asked again after each slice: once nothing is awaited, the remainder is one wait.
        if (!awaiting()) return clock_->WaitUntil(when);
        clock_->WaitUntil(std::min(when, now + kSlice));
        PumpBetweenFrames();
    }
}

void Application::RunFrames(int frames) {
    for (int i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Application::RunFor(double seconds) {
    // Absorbs rounding: a sum 1e-10 short of the end counts as reached instead of costing an extra
    // frame. Capped deltas make long stalls count for less.
    double end = time_.unscaledTime + seconds - 1e-9;
    while (time_.unscaledTime < end && !quitRequested_) Step();
}

int Application::Run() {
    while (!quitRequested_) Step();
    DeliverQuit();
    return exitCode_;
}

void Application::Quit(int exitCode) {
    exitCode_ = exitCode;
    quitRequested_ = true;
}

void Application::DeliverQuit() {
    if (quitDelivered_) return;
    // Set before the hooks, so a nested Run can't deliver twice. Unlike the frame phases, this
    // loop also reaches behaviours not yet started.
    quitDelivered_ = true;
    auto& list = scene_->behaviours();
    for (size_t i = 0; i < list.size(); ++i)
        if (Behaviour* b = list[i]; b && b->isActiveAndEnabled())
            EngineCall("OnApplicationQuit", b->name(), [&] { b->OnApplicationQuit(); });
}

void Application::SetFramePump(const std::string& name, std::function<void()> pump,
                               std::function<bool()> awaiting) {
    for (auto& p : framePumps_)
        if (p.name == name) {
            p.pump = std::move(pump);
            // Omitting awaiting on a repeat call clears the earlier one.
            p.awaiting = std::move(awaiting);
            return;
        }
    framePumps_.push_back({name, std::move(pump), std::move(awaiting)});
}

bool Application::HasFramePump(const std::string& name) const {
    return std::any_of(framePumps_.begin(), framePumps_.end(),
                       [&](const FramePump& p) { return p.name == name; });
}

void Application::RemoveFramePump(const std::string& name) {
    std::erase_if(framePumps_, [&](const FramePump& p) { return p.name == name; });
}

void Application::SetPaused(bool paused) {
    if (paused_ == paused) return;
    // Updated first, so hooks see the new state in IsPaused. Step doesn't consult it: frames go on
    // while paused.
    paused_ = paused;
    auto& list = scene_->behaviours();
    for (size_t i = 0; i < list.size(); ++i)
        if (Behaviour* b = list[i]; b && b->isActiveAndEnabled())
            EngineCall("OnApplicationPause", b->name(), [&] { b->OnApplicationPause(paused); });
}

}  // namespace eng
