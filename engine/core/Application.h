#pragma once
// The frame loop. One Application per process at a time (Current()); owns the scene, the clock,
// time, and the schedulers that the loop ticks. Main thread only, except the dispatcher's Post.
//
// One frame, in this order (work added during a phase that already ran waits for next frame):
//   1. time      clock step -> Time (delta capped, scaled)
//   2. input     platform events, pointer and keys
//   3. start     Start() of behaviours enabled since last frame
//   4. fixed     FixedUpdate() zero or more times from the accumulator
//   5. update    Update()
//   6. async     frame pumps (HTTP polling), main-thread work, promise continuations (then
//                those the pumps' answers settled, a bounded number of hops), routines, tweens
//   7. late      LateUpdate()
//   8. end       end-of-frame routines and callbacks, scene load, deferred destroys
//   9. render
// Then, on a clock that passes real time and while a frame pump awaits something, the wait for
// the next frame takes in what arrives meanwhile (PumpBetweenFrames each millisecond), so an
// answer's follow-ups (a picture decoded and set) are done before the next frame instead of
// inside it.
//
//   eng::Application app(std::make_unique<eng::ManualClock>());
//   app.scene().Load(build);
//   app.RunFrames(60);          // exactly one second of game time
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/MainThreadDispatcher.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/core/Clock.h"
#include "engine/core/FramePlatform.h"
#include "engine/core/Time.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenManager.h"

namespace eng {

class Application {
public:
    explicit Application(std::unique_ptr<Clock> clock = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The running application, or null. Engine facilities that need the loop find it here.
    static Application* Current();

    Scene& scene() { return *scene_; }
    const Time& time() const { return time_; }
    Clock& clock() { return *clock_; }
    MainThreadDispatcher& dispatcher() { return dispatcher_; }
    RoutineScheduler& routines() { return routines_; }
    TweenManager& tweens() { return tweens_; }

    void SetTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    void SetFixedDeltaTime(float step) { time_.fixedDeltaTime = step; }
    // 0 or less: no pacing. A manual clock never waits whatever this says.
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int targetFrameRate() const { return targetFrameRate_; }
    void SetPlatform(FramePlatform* platform) { platform_ = platform; }
    FramePlatform* platform() const { return platform_; }

    void Step();  // one frame
    void RunFrames(int frames);
    void RunFor(double seconds);  // frames until the unscaled time has moved that far
    int Run();                    // frames until Quit(); returns the exit code

    // The loop stops after the current frame; behaviours get OnApplicationQuit once.
    void Quit(int exitCode = 0);
    bool IsQuitting() const { return quitRequested_; }
    // Background (true) and foreground (false): OnApplicationPause on every live behaviour.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }

    // Runs once at the end of the current frame (phase 8).
    void RunAtEndOfFrame(std::function<void()> work) { endOfFrame_.push_back(std::move(work)); }
    // Runs every frame at the start of the async phase (6), before the dispatcher, so work it
    // hands to the main thread (e.g. HTTP completions) resumes in the same frame. One pump per
    // name: setting a name again replaces its pump; pumps run in the order first set.
    // `awaiting` says whether the pump waits for something to arrive (an HTTP answer): while one
    // does, the wait for the next frame pumps every millisecond (see PumpBetweenFrames);
    // otherwise that wait is one sleep.
    void SetFramePump(const std::string& name, std::function<void()> pump,
                      std::function<bool()> awaiting = {});
    bool HasFramePump(const std::string& name) const;
    void RemoveFramePump(const std::string& name);
    // Continuations that a frame pump settles, and those they settle in turn, run in the same
    // frame up to this many hops deep (an answer's parse, then its consumer, then what that
    // awaits); deeper ones wait for the next frame as other work does. 0: every hop waits.
    void SetFollowThroughHops(int hops) { followThroughHops_ = hops < 0 ? 0 : hops; }
    int followThroughHops() const { return followThroughHops_; }
    // The frame pumps, main-thread work and the continuations they settle (phase 6 without the
    // routines and tweens, which keep to frames). The frame's wait runs it on a real clock; a
    // loop that paces frames itself may call it while it waits.
    void PumpBetweenFrames();
    // Whether the frame's wait pumps (on by default; it does only on a real clock).
    void SetPumpWhileWaiting(bool on) { pumpWhileWaiting_ = on; }
    // Replaces the scene at the end of the current frame.
    void LoadScene(Scene::Builder build) { pendingLoad_ = std::move(build); }

private:
    template <class F>
    void ForEachLiveBehaviour(const char* what, F&& call);
    void DeliverQuit();
    void WaitForNextFrame(double when);

    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Scene> scene_;
    Time time_;
    MainThreadDispatcher dispatcher_;
    RoutineScheduler routines_{time_};  // both read the live time_, declared above
    TweenManager tweens_{time_};
    FramePlatform* platform_ = nullptr;
    std::vector<std::function<void()>> endOfFrame_;
    struct FramePump {
        std::string name;
        std::function<void()> pump;
        std::function<bool()> awaiting;
    };
    std::vector<FramePump> framePumps_;
    Scene::Builder pendingLoad_;
    double lastNow_ = 0;
    double fixedAccumulator_ = 0;
    int followThroughHops_ = 8;
    int targetFrameRate_ = 60;
    int exitCode_ = 0;
    bool quitRequested_ = false;
    bool quitDelivered_ = false;
    bool paused_ = false;
    bool pumpWhileWaiting_ = true;
};

}  // namespace eng
