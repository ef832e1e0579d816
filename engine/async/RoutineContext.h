#pragma once
// Plumbing shared by Task, Promise and the waits: every frame of a Task knows the routine it runs
// in, and anything that resumes a suspended frame later holds a Resumer, which checks that the
// routine still runs (and its host still lives) before touching the frame. Not for direct use.
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>

namespace eng {

class RoutineScheduler;

namespace detail {

struct RoutineCore;

struct TaskPromiseBase {
    std::weak_ptr<RoutineCore> routine;    // set when the task is started or awaited
    std::coroutine_handle<> continuation;  // the awaiting frame, resumed when this one ends
    std::exception_ptr error;
};

// Resumes `frame` on the main thread unless its routine has ended; copyable, cheap.
struct Resumer {
    std::weak_ptr<RoutineCore> routine;
    std::coroutine_handle<> frame;
    void operator()() const;
};

template <class P>
Resumer MakeResumer(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<TaskPromiseBase, P>,
                  "co_await promises and waits only inside an eng::Task coroutine");
    return {h.promise().routine, h};
}

// Throws std::logic_error when the frame belongs to no routine (a task driven by hand): nothing
// would ever resume it.
void RequireRoutine(const TaskPromiseBase& promise);

// The scheduler running the frame's routine. Throws std::logic_error when the task was never
// started: awaiting works only inside a routine (StartRoutine, Spawn or an awaiting Task).
RoutineScheduler& SchedulerOf(const TaskPromiseBase& promise);

}  // namespace detail
}  // namespace eng
