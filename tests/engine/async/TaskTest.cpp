/*
 * Runs coroutine tasks against a stepped application and checks when they start, resume and
 * settle. A Task does nothing until it is awaited or handed to Spawn, which returns a promise for
 * its result. The tests usually pass a coroutine one half of a promise pair, settle it through the
 * resolver, and step frames, because a waiting coroutine resumes in a frame and not inside the
 * resolver call. Values and rejections climb the chain of awaits to the spawned promise, whose own
 * callbacks run later still. Coroutines report through locals captured by reference, so those
 * locals must outlive the stepping.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/Outcome.h"
#include "engine/async/RoutineScheduler.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;
using asynctest::LogRecorder;
using asynctest::MakeApp;

namespace {

// Captures what a spawned task's promise settled with.
template <class T>
struct Settled {
    std::optional<T> value;
    std::optional<Rejection> rejection;
    bool done() const { return value || rejection; }
};

// Both callbacks share ownership of the result with the caller, so a late settlement still writes
// to live memory. Until a callback runs, neither field is set.
template <class T>
std::shared_ptr<Settled<T>> Watch(Promise<T> promise) {
    auto out = std::make_shared<Settled<T>>();
    std::move(promise).Then([out](T v) { out->value = std::move(v); },
                            [out](const Rejection& r) { out->rejection = r; });
    return out;
}

// The promise is taken by value so that it lives in the coroutine frame. The trace is only a
// reference, so the vector must outlive the task.
Task<int> AwaitPromise(Promise<int> p, std::vector<std::string>& trace) {
    trace.push_back("inner:start");
    int v = co_await std::move(p);
    trace.push_back("inner:got " + std::to_string(v));
    co_return v * 2;
}

Task<std::string> Outer(Promise<int> p, std::vector<std::string>& trace) {
    trace.push_back("outer:start");
    int doubled = co_await AwaitPromise(std::move(p), trace);
    trace.push_back("outer:after");
    co_return "result " + std::to_string(doubled);
}

TEST(TaskTest, ChainOfTasksCarriesTheValueUpAfterThePromiseResolves) {
    auto app = MakeApp();
    std::vector<std::string> trace;
    auto [promise, resolver] = Promise<int>::Create();
    auto result = Watch(Spawn(Outer(std::move(promise), trace)));
    // Spawn runs the chain at once up to its first real suspension, so both start entries are
    // there before any frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"outer:start", "inner:start"}));

    app->RunFrames(3);
    EXPECT_EQ(trace.size(), 2u) << "nothing resumes before the promise settles";
    resolver.Resolve(21);
    EXPECT_EQ(trace.size(), 2u) << "resolving does not resume inline";
    // A single step resumes the inner task, and its completion continues the outer one in the same
    // step: 21 is doubled to 42 on the way up.
    app->Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"outer:start", "inner:start", "inner:got 21",
                                               "outer:after"}));
    app->Step();  // the spawned promise's own continuation
    ASSERT_TRUE(result->value);
    EXPECT_EQ(*result->value, "result 42");
}

TEST(TaskTest, TasksAreLazyUntilAwaitedOrStarted) {
    auto app = MakeApp();
    std::vector<std::string> trace;
    auto [promise, resolver] = Promise<int>::Create();
    {
        // The task is destroyed without having been started. An empty trace shows that not even
        // the first statement of its body ran.
        Task<int> never = AwaitPromise(std::move(promise), trace);
        EXPECT_TRUE(never.valid());
    }
    EXPECT_TRUE(trace.empty());
}

TEST(TaskTest, RejectionStopsTheChainAtTheAwaitAndRejectsTheSpawnedPromise) {
    auto app = MakeApp();
    std::vector<std::string> trace;
    auto [promise, resolver] = Promise<int>::Create();
    auto result = Watch(Spawn(Outer(std::move(promise), trace)));
    resolver.Reject("Lost Connection");
    app->RunFrames(3);
    // The rejected await does not return, so neither "inner:got" nor "outer:after" is recorded.
    EXPECT_EQ(trace, (std::vector<std::string>{"outer:start", "inner:start"}));
    ASSERT_TRUE(result->rejection);
    EXPECT_EQ(result->rejection->message, "Lost Connection");
    EXPECT_FALSE(result->rejection->cancelled);
}

Task<void> Thrower() {
    // Waiting a frame first makes the throw happen during a later resume instead of inside Spawn.
    co_await NextFrame();
    throw std::runtime_error("decode failed");
}

TEST(TaskTest, ExceptionInsideATaskRejectsWithItsMessage) {
    auto app = MakeApp();
    auto [p, r] = Promise<int>::Create();
    std::optional<Rejection> why;
    Spawn(Thrower()).Catch([&](const Rejection& reason) { why = reason; });
    app->RunFrames(3);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->message, "decode failed");
}

TEST(TaskTest, TryTurnsRejectionsIntoValues) {
    auto app = MakeApp();
    std::vector<Outcome<int>> outcomes;
    auto [good, goodResolver] = Promise<int>::Create();
    auto [bad, badResolver] = Promise<int>::Create();
    auto [gone, goneResolver] = Promise<int>::Create();
    // A coroutine lambda's captures stay in the closure object and not in the coroutine frame, so
    // body has to stay alive until the task ends. The promises are parameters because those are
    // moved into the frame.
    auto body = [&](Promise<int> a, Promise<int> b, Promise<int> c) -> Task<void> {
        outcomes.push_back(co_await Try(std::move(a)));
        outcomes.push_back(co_await Try(std::move(b)));
        outcomes.push_back(co_await Try(std::move(c)));
    };
    // Try absorbs rejections and cancellation alike, so the spawned task itself must never reject.
    Spawn(body(std::move(good), std::move(bad), std::move(gone))).Catch([](const Rejection&) {
        FAIL();
    });
    // All three settle before a frame runs, so the second and third are already settled when the
    // coroutine reaches them.
    goodResolver.Resolve(5);
    badResolver.Reject("Lost Connection");
    goneResolver.Cancel();
    app->RunFrames(10);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0]);
    EXPECT_EQ(*outcomes[0], 5);
    EXPECT_FALSE(outcomes[1]);
    EXPECT_EQ(outcomes[1].rejection().message, "Lost Connection");
    EXPECT_FALSE(outcomes[1].IsCancellation());
    EXPECT_FALSE(outcomes[2]);
    EXPECT_TRUE(outcomes[2].IsCancellation());
    EXPECT_THROW(outcomes[1].value(), RejectedError);
}

TEST(TaskTest, AwaitResolvedFromAWorkerThreadResumesOnTheMainThread) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    std::thread::id resumedOn;
    int got = 0;
    auto body = [&](Promise<int> p) -> Task<void> {
        got = co_await std::move(p);
        resumedOn = std::this_thread::get_id();
    };
    Spawn(body(std::move(promise))).Catch([](const Rejection&) {});
    // Joining first means the worker has finished resolving before got is read. The value is still
    // 0 because the continuation waits for the step.
    std::thread([r = resolver] { r.Resolve(11); }).join();
    EXPECT_EQ(got, 0);
    app->Step();
    EXPECT_EQ(got, 11);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(TaskTest, AwaitingAnAlreadyFinishedChildContinuesWithoutAFrame) {
    auto app = MakeApp();
    auto immediate = []() -> Task<int> { co_return 3; };
    int sum = 0;
    auto body = [&]() -> Task<void> {
        // With no step at all, 1000 children of 3 each must add up to 3000 inside Spawn.
        for (int i = 0; i < 1000; ++i) sum += co_await immediate();
    };
    Spawn(body()).Catch([](const Rejection&) {});
    EXPECT_EQ(sum, 3000) << "tasks that never suspend complete inside the start";
}

TEST(TaskTest, AwaitOutsideARoutineIsAnError) {
    auto app = MakeApp();
    LogRecorder log;
    auto [promise, resolver] = Promise<int>::Create();
    // A Task driven by hand (not through a scheduler) has no routine to resume it.
    auto t = [](Promise<int> p) -> Task<int> {
        co_return co_await std::move(p);
    }(std::move(promise));
    // Release passes ownership of the coroutine to the test, which must destroy the handle itself,
    // and only after the last look at its promise.
    auto handle = t.Release();
    // The await throws inside the coroutine, which stores the exception in its promise instead of
    // letting it out of resume().
    EXPECT_NO_THROW(handle.resume());
    ASSERT_TRUE(handle.done());
    EXPECT_TRUE(handle.promise().error);
    EXPECT_THROW(std::rethrow_exception(handle.promise().error), std::logic_error);
    handle.destroy();
}

TEST(TaskTest, StoppedSpawnCancelsItsPromise) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    std::optional<Rejection> why;
    auto body = [](Promise<int> p) -> Task<int> { co_return co_await std::move(p); };
    Spawn(body(std::move(promise))).Catch([&](const Rejection& r) { why = r; });
    // The resolver is never used, so the cancellation can come only from stopping the routine
    // while it waits.
    app->routines().StopAll();
    app->RunFrames(2);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->cancelled);
}

}  // namespace
