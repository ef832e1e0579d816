#pragma once
// Runs routines: top-level Tasks, each hosted by a scene object or unhosted. Owned by the
// Application, which ticks it in the async phase (time, frame and predicate waits) and at the
// end of the frame (EndOfFrame waits). Main thread only.
//
// A hosted routine ends as soon as its host is destroyed (Destroy asked for, or freed) or it is
// stopped: its frames are destroyed where they are suspended and never resumed, so code after
// an await never runs against a dead host. Locals' destructors run then and must not use the
// host. Stopping a routine from its own code takes effect at its next await.
//
//   eng::StartRoutine(*this, Blink());                        // Task<void> Blink() member
//   eng::StartRoutine(*this, [this]() -> eng::Task<void> {    // the lambda is kept alive with
//       co_await eng::WaitSeconds(1);                         // the routine, so its captures
//       Fire();                                               // stay valid across awaits
//   });
//   eng::Promise<int> p = eng::Spawn(Compute());              // a task's result as a promise
//
// The first part of a routine, up to its first await, runs inside StartRoutine.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/async/Promise.h"
#include "engine/async/RoutineContext.h"
#include "engine/async/Task.h"
#include "engine/async/Waits.h"
#include "engine/core/Time.h"

namespace eng {

class Object;

// A weak handle on a routine; copyable. Stop() ends it (no-op once it ended).
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool IsRunning() const;
    void Stop() const;

private:
    friend class RoutineScheduler;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineCore> core) : core_(std::move(core)) {}
    std::weak_ptr<detail::RoutineCore> core_;
};

class RoutineScheduler {
public:
    RoutineScheduler();                           // times come from the Time given to Tick
    explicit RoutineScheduler(const Time& live);  // reads the loop's live Time at any moment
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Object& host, Task<void> task);
    // Unhosted: runs until it ends, is stopped, or the scheduler goes.
    RoutineHandle Start(Task<void> task);
    // makeTask() is called once; the callable lives as long as the routine.
    template <class F>
    requires std::is_invocable_r_v < Task<void>, std::decay_t<F>
    & > RoutineHandle Start(Object& host, F&& makeTask) {
        auto keeper = std::make_shared<std::decay_t<F>>(std::forward<F>(makeTask));
        Task<void> task = (*keeper)();
        return StartCore(&host, std::move(task), std::move(keeper));
    }

    void StopAll(const Object& host);
    void StopAll();
    size_t Count() const;  // routines that have not ended

    void Tick(const Time& time);
    void EndOfFrame();

private:
    friend void detail::EnqueueWait(RoutineScheduler&, detail::WaitSpec, detail::Resumer);
    struct Wait {
        detail::Resumer resumer;
        detail::WaitSpec::Kind kind;
        double until = 0;   // scaled or real seconds, for time waits
        int64_t frame = 0;  // frame in which the wait began
        std::function<bool()> predicate;
    };

    RoutineHandle StartCore(Object* host, Task<void> task, std::shared_ptr<void> keeper);
    void Enqueue(detail::WaitSpec spec, detail::Resumer resumer);
    bool IsDue(Wait& wait, detail::RoutineCore& core) const;
    void Compact();
    const Time& Now() const { return live_ ? *live_ : last_; }

    const Time* live_ = nullptr;
    Time last_;
    std::vector<std::shared_ptr<detail::RoutineCore>> routines_;
    std::vector<Wait> waits_;
    std::vector<Wait> endOfFrame_;
    std::vector<Wait> scratch_;
    int depth_ = 0;  // nested Tick/EndOfFrame/StopAll; compaction waits for the outermost
};

// Shorthands on the running Application's scheduler.
RoutineScheduler& CurrentRoutines();
inline RoutineHandle StartRoutine(Object& host, Task<void> task) {
    return CurrentRoutines().Start(host, std::move(task));
}
template <class F>
requires std::is_invocable_r_v < Task<void>, std::decay_t<F>
& > RoutineHandle StartRoutine(Object& host, F&& makeTask) {
    return CurrentRoutines().Start(host, std::forward<F>(makeTask));
}
inline void StopAllRoutines(const Object& host) {
    CurrentRoutines().StopAll(host);
}

namespace detail {
template <class T>
Task<void> SettleFromTask(Task<T> task, Resolver<T> resolver) {
    // A routine stopped before the task ends leaves the promise cancelled, not abandoned.
    struct CancelOnDrop {
        const Resolver<T>& resolver;
        ~CancelOnDrop() { resolver.Cancel(); }
    } guard{resolver};
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            resolver.Resolve();
        } else {
            resolver.Resolve(co_await std::move(task));
        }
    } catch (const RejectedError& e) {
        resolver.Reject(e.reason());
    } catch (const std::exception& e) {
        resolver.Reject(Rejection::Because(e.what()));
    } catch (...) {
        resolver.Reject(Rejection::Because("unknown exception"));
    }
}
}  // namespace detail

// Runs the task as a routine and hands its result over as a promise: resolved with its value,
// rejected with the RejectedError's reason or an exception's message, cancelled when the
// routine is stopped (or the host dies) first.
template <class T>
Promise<T> Spawn(RoutineScheduler& scheduler, Task<T> task) {
    auto [promise, resolver] = Promise<T>::Create();
    scheduler.Start(detail::SettleFromTask(std::move(task), std::move(resolver)));
    return std::move(promise);
}
template <class T>
Promise<T> Spawn(Task<T> task) {
    return Spawn(CurrentRoutines(), std::move(task));
}
template <class T>
Promise<T> Spawn(Object& host, Task<T> task) {
    auto [promise, resolver] = Promise<T>::Create();
    CurrentRoutines().Start(host, detail::SettleFromTask(std::move(task), std::move(resolver)));
    return std::move(promise);
}

}  // namespace eng
