/*
 * Runs Task<void> coroutines as routines driven by the frame loop. StartCore ties a coroutine
 * frame to a RoutineCore and runs it at once up to its first suspension. A frame that waits for
 * time or a condition is queued through Enqueue, and Tick or EndOfFrame later continues it through
 * RoutineCore::Resume, which checks for an ended routine, a dead host and a pending stop.
 * routines_ owns the cores, while waits and handles refer to them weakly. depth_ counts the passes
 * and starts on the stack, so that ended cores are erased only when none is active.
 */
#include "engine/async/RoutineScheduler.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"

namespace eng {
namespace {
// Frame times are sums of float steps; a wait of exactly n steps must not slip a frame.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

namespace detail {

// One routine: owns its top frame (and through it every frame it awaits).
struct RoutineCore {
    RoutineScheduler* scheduler = nullptr;
    const Object* host = nullptr;
    std::weak_ptr<void> hostLife;
    // Copied at the start, so that Report can still name a host that is gone.
    std::string hostName;
    std::coroutine_handle<> frame;
    // Points into the top frame, so it is cleared whenever that frame is destroyed.
    TaskPromiseBase* promise = nullptr;
    std::shared_ptr<void> keeper;  // the callable that made the task, when there was one
    bool running = false;
    bool stopRequested = false;
    bool ended = false;

    // The life token is tested first because host is a raw pointer that may dangle once the token
    // has expired.
    bool HostAlive() const { return !host || (!hostLife.expired() && !host->IsDestroyRequested()); }

    // The handle passed in may be an inner awaited frame, while completion is judged on the top
    // frame.
    void Resume(std::coroutine_handle<> h) {
        if (ended) return;
        // Callers hold a shared_ptr to this routine for the call, so it outlives its own end.
        if (!HostAlive()) return Stop();
        running = true;
        h.resume();
        running = false;
        // A stop requested from inside the routine takes effect here; an error left by the same
        // run is not reported.
        if (stopRequested) return DestroyFrame();
        if (frame.done()) Finish();
    }

    void Stop() {
        if (ended) return;
        // A coroutine must not be destroyed while it is executing, so a stop from its own code
        // only leaves a flag for Resume.
        if (running) {
            stopRequested = true;
            return;
        }
        DestroyFrame();
    }

    void DestroyFrame() {
        // Marking the end and emptying the handle before destroy() lets a Stop called from a user
        // destructor return early instead of destroying the frame twice.
        ended = true;
        auto f = std::exchange(frame, {});
        promise = nullptr;
        if (f) f.destroy();  // may run user destructors; they see this routine as ended
        // A lambda coroutine reads its captures through the callable, so the callable must outlive
        // the frame.
        keeper.reset();
    }

    void Finish() {
        // The error is copied out first, since the promise that holds it dies with the frame.
        std::exception_ptr error = promise ? promise->error : nullptr;
        DestroyFrame();
        if (error) Report(error);
    }

    void Report(std::exception_ptr error) const {
        std::string who = host ? "routine of '" + hostName + "'" : std::string("routine");
        try {
            std::rethrow_exception(error);
        } catch (const RejectedError& e) {
            if (e.reason().IsCancellation())
                Log::Info(who + " cancelled");
            else
                Log::Warning(who + " ended on a rejection: " + e.reason().message);
        } catch (const std::exception& e) {
            Log::Error("exception in " + who + ": " + e.what());
        } catch (...) {
            Log::Error("unknown exception in " + who);
        }
    }
};

void Resumer::operator()() const {
    // The frame handle may dangle after the routine has ended, so it is used only once the lock
    // succeeds and Resume has checked ended.
    if (auto core = routine.lock()) core->Resume(frame);
}

void RequireRoutine(const TaskPromiseBase& promise) {
    if (promise.routine.expired())
        throw std::logic_error(
            "awaiting outside a routine: start the task with StartRoutine or Spawn");
}

RoutineScheduler& SchedulerOf(const TaskPromiseBase& promise) {
    auto core = promise.routine.lock();
    if (!core || !core->scheduler)
        throw std::logic_error(
            "awaiting outside a routine: start the task with StartRoutine or Spawn");
    return *core->scheduler;
}

void EnqueueWait(RoutineScheduler& scheduler, WaitSpec spec, Resumer resumer) {
    scheduler.Enqueue(std::move(spec), std::move(resumer));
}

}  // namespace detail

bool RoutineHandle::IsRunning() const {
    auto core = core_.lock();
    // A routine that stopped itself counts as not running at once, even though its frame lives
    // until it next suspends.
    return core && !core->ended && !core->stopRequested && core->HostAlive();
}

void RoutineHandle::Stop() const {
    if (auto core = core_.lock()) core->Stop();
}

RoutineScheduler::RoutineScheduler() = default;
RoutineScheduler::RoutineScheduler(const Time& live) : live_(&live) {}
RoutineScheduler::~RoutineScheduler() {
    // Runs while the members still exist, because destructors triggered by a stop may call back
    // into the scheduler.
    StopAll();
}

RoutineScheduler& CurrentRoutines() {
    Application* app = Application::Current();
    if (!app) throw std::logic_error("no running Application: routines need the frame loop");
    return app->routines();
}

RoutineHandle RoutineScheduler::Start(Object& host, Task<void> task) {
    return StartCore(&host, std::move(task), nullptr);
}

RoutineHandle RoutineScheduler::Start(Task<void> task) {
    return StartCore(nullptr, std::move(task), nullptr);
}

RoutineHandle RoutineScheduler::StartCore(Object* host, Task<void> task,
                                          std::shared_ptr<void> keeper) {
    if (!task.valid()) return {};
    auto core = std::make_shared<detail::RoutineCore>();
    core->scheduler = this;
    core->host = host;
    if (host) {
        core->hostLife = host->LifeToken();
        if (auto* component = dynamic_cast<const Component*>(host))
            core->hostName = component->name();
        else if (auto* object = dynamic_cast<const GameObject*>(host))
            core->hostName = object->name();
    }
    auto handle = task.Release();
    // Must be set before the first resume: awaits in the body find their routine and scheduler
    // through it.
    handle.promise().routine = core;
    core->frame = handle;
    core->promise = &handle.promise();
    core->keeper = std::move(keeper);
    // Listed before it runs, so a StopAll called from the routine's own body reaches it too.
    routines_.push_back(core);
    ++depth_;
    // A task that finishes here stays in routines_ as ended until a later Compact; Count skips it
    // meanwhile.
    core->Resume(handle);
    --depth_;
    return RoutineHandle(core);
}

void RoutineScheduler::StopAll(const Object& host) {
    ++depth_;
    // Indexing and a copied shared_ptr are needed because a stop can run destructors that start
    // routines, which may reallocate the vector.
    for (size_t i = 0; i < routines_.size(); ++i)
        if (auto core = routines_[i]; core->host == &host) core->Stop();
    --depth_;
    Compact();
}

void RoutineScheduler::StopAll() {
    ++depth_;
    // Destructors run by a stop may start routines; they are stopped too.
    for (size_t i = 0; i < routines_.size(); ++i) {
        auto core = routines_[i];
        core->Stop();
    }
    --depth_;
    Compact();
}

size_t RoutineScheduler::Count() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const auto& core) { return !core->ended; }));
}

void RoutineScheduler::Enqueue(detail::WaitSpec spec, detail::Resumer resumer) {
    const Time& now = Now();
    Wait wait{std::move(resumer), spec.kind, 0, now.frameCount, std::move(spec.predicate)};
    using Kind = detail::WaitSpec::Kind;
    // With time at 10.0, a wait of 0.5 scaled seconds stores until = 10.5; kinds without a
    // duration leave it at 0.
    if (spec.kind == Kind::ScaledSeconds) wait.until = now.time + spec.seconds;
    if (spec.kind == Kind::RealSeconds) wait.until = now.realtimeSinceStartup + spec.seconds;
    (spec.kind == Kind::EndOfFrame ? endOfFrame_ : waits_).push_back(std::move(wait));
}

bool RoutineScheduler::IsDue(Wait& wait, detail::RoutineCore& core) const {
    const Time& now = Now();
    // A wait begun in frame 7 is first checked in frame 8, so even zero seconds takes a frame and
    // a predicate is not called before then.
    if (now.frameCount <= wait.frame) return false;
    using Kind = detail::WaitSpec::Kind;
    switch (wait.kind) {
        case Kind::NextFrame:
        case Kind::EndOfFrame:
            return true;
        case Kind::ScaledSeconds:
            // With until at 10.5, a clock at 10.4999995 already counts as due, while 10.49 does
            // not.
            return now.time + kTimeEpsilon >= wait.until;
        case Kind::RealSeconds:
            return now.realtimeSinceStartup + kTimeEpsilon >= wait.until;
        case Kind::Until:
        case Kind::While:
            try {
                // Until is due when the predicate returns true, While when it returns false.
                return wait.predicate() == (wait.kind == Kind::Until);
            } catch (...) {
                // The predicate runs outside the coroutine, so the awaiting code cannot catch
                // this; storing it as the task's error lets Finish log it.
                core.promise->error = std::current_exception();
                core.Finish();  // ends the routine with the predicate's exception logged
                return false;
            }
    }
    return false;
}

void RoutineScheduler::Tick(const Time& time) {
    if (!live_) last_ = time;
    ++depth_;
    // Routines whose host died end before any of their code could run again.
    for (size_t i = 0; i < routines_.size(); ++i)
        if (auto core = routines_[i]; !core->ended && !core->HostAlive()) core->Stop();

    std::vector<Wait> due;
    // Emptying waits_ first lets resumed routines enqueue new waits without disturbing this loop.
    due.swap(waits_);
    std::vector<Wait> keep;
    keep.swap(scratch_);
    for (auto& wait : due) {
        auto core = wait.resumer.routine.lock();
        // Stopping a routine leaves its waits queued; they are dropped here.
        if (!core || core->ended) continue;
        if (!core->HostAlive()) {
            core->Stop();
            continue;
        }
        if (!IsDue(wait, *core)) {
            // IsDue may have ended the routine through a throwing predicate, and then its wait
            // must not be kept.
            if (!core->ended) keep.push_back(std::move(wait));
            continue;
        }
        core->Resume(wait.resumer.frame);
    }
    // Waits begun while resuming are checked from the next frame on.
    for (auto& wait : waits_) keep.push_back(std::move(wait));
    waits_.swap(keep);
    keep.clear();
    due.clear();
    // Hands the emptied buffer to the next Tick, which reuses its capacity.
    scratch_.swap(due);
    --depth_;
    Compact();
}

void RoutineScheduler::EndOfFrame() {
    ++depth_;
    std::vector<Wait> due;
    due.swap(endOfFrame_);
    // Every entry began before this pass; ones begun during it wait for the next frame's pass.
    for (auto& wait : due) {
        auto core = wait.resumer.routine.lock();
        if (!core || core->ended) continue;
        // IsDue is not consulted, so a wait queued earlier in the same frame resumes in this pass;
        // Resume itself stops a routine whose host has died.
        core->Resume(wait.resumer.frame);
    }
    --depth_;
    Compact();
}

void RoutineScheduler::Compact() {
    // Erasing during an outer pass would shift the indices its loop relies on, so only the
    // outermost call cleans up.
    if (depth_ > 0) return;
    std::erase_if(routines_, [](const auto& core) { return core->ended; });
}

}  // namespace eng
