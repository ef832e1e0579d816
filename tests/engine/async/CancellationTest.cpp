/*
 * Exercises cancellation of promises and tasks: a source hands out tokens, and WithCancellation
 * joins a token to a promise so that whichever comes first, value or cancel, settles the result.
 * The app's frames run on a manual clock, so a result is looked for after a set number of frames
 * rather than after a delay. Tokens are also used without a promise, through callbacks and by
 * throwing inside a task.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "engine/async/CancellationToken.h"
#include "engine/async/Outcome.h"
#include "engine/async/RoutineScheduler.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;
using asynctest::MakeApp;

namespace {

TEST(CancellationTest, CancellingMakesTheAwaitingCodeSeeACancellation) {
    auto app = MakeApp();
    CancellationSource source;
    auto [promise, resolver] = Promise<int>::Create();
    std::optional<Outcome<int>> outcome;
    // The lambda needs a name that outlives the task, because a coroutine reads its captures from
    // the closure object; the promise is a parameter and so moves into the coroutine frame.
    auto body = [&](Promise<int> p) -> Task<void> {
        outcome = co_await Try(WithCancellation(std::move(p), source.Token()));
    };
    Spawn(body(std::move(promise))).Catch([](const Rejection&) {});
    app->RunFrames(2);
    EXPECT_FALSE(outcome);
    source.Cancel();
    resolver.Resolve(5);  // too late: the answer is dropped
    app->RunFrames(3);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(outcome->IsCancellation());
}

TEST(CancellationTest, ValueBeforeCancellationGoesThrough) {
    auto app = MakeApp();
    CancellationSource source;
    auto [promise, resolver] = Promise<int>::Create();
    int got = 0;
    WithCancellation(std::move(promise), source.Token())
        .Then([&](int v) { got = v; }, [](const Rejection&) {});
    resolver.Resolve(8);
    app->RunFrames(3);
    // The value has already been delivered, so this late cancel must change nothing.
    source.Cancel();
    app->RunFrames(2);
    EXPECT_EQ(got, 8);
}

TEST(CancellationTest, AlreadyCancelledTokenRejectsOnTheNextPumps) {
    auto app = MakeApp();
    CancellationSource source;
    source.Cancel();
    auto [promise, resolver] = Promise<int>::Create();
    bool cancelled = false;
    WithCancellation(std::move(promise), source.Token()).Catch([&](const Rejection& r) {
        cancelled = r.cancelled;
    });
    // Even a token cancelled beforehand does not call the handler from inside Catch.
    EXPECT_FALSE(cancelled);
    app->RunFrames(2);
    EXPECT_TRUE(cancelled);
}

TEST(CancellationTest, EmptyTokenNeverCancels) {
    CancellationToken none;
    EXPECT_FALSE(none.CanBeCancelled());
    EXPECT_FALSE(none.IsCancelled());
    EXPECT_NO_THROW(none.ThrowIfCancelled());
    int calls = 0;
    auto reg = none.OnCancel([&] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(CancellationTest, CallbacksRunOnceAndUnregisteredOnesNever) {
    CancellationSource source;
    auto token = source.Token();
    int kept = 0, dropped = 0, late = 0;
    // The returned registration has to be kept: when it is destroyed, as gone is at the end of its
    // block, the callback is unregistered.
    auto keep = token.OnCancel([&] { ++kept; });
    {
        auto gone = token.OnCancel([&] { ++dropped; });
    }
    source.Cancel();
    source.Cancel();
    auto after = token.OnCancel([&] { ++late; });  // already cancelled: runs at once
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(token.IsCancelled());
    EXPECT_TRUE(source.IsCancelled());
}

TEST(CancellationTest, ThrowIfCancelledStopsATaskWithACancellation) {
    auto app = MakeApp();
    CancellationSource source;
    int steps = 0;
    auto body = [&](CancellationToken token) -> Task<void> {
        for (;;) {
            token.ThrowIfCancelled();
            ++steps;
            co_await NextFrame();
        }
    };
    std::optional<Rejection> why;
    Spawn(body(source.Token())).Catch([&](const Rejection& r) { why = r; });
    app->RunFrames(3);
    source.Cancel();
    app->RunFrames(3);
    // One step runs inside Spawn and one in each of the three frames, 1 + 3 = 4; after the cancel
    // the next resume throws before the count goes up.
    EXPECT_EQ(steps, 4);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->cancelled);
}

TEST(CancellationTest, CancelFromAnotherThreadResumesTheAwaitOnTheMainThread) {
    auto app = MakeApp();
    CancellationSource source;
    auto [promise, resolver] = Promise<int>::Create();
    std::thread::id resumedOn;
    bool cancelled = false;
    auto body = [&](Promise<int> p) -> Task<void> {
        auto o = co_await Try(WithCancellation(std::move(p), source.Token()));
        cancelled = o.IsCancellation();
        resumedOn = std::this_thread::get_id();
    };
    Spawn(body(std::move(promise))).Catch([](const Rejection&) {});
    // Joining first puts the cancel before the frames, which then have to resume the await on this
    // thread.
    std::thread([&] { source.Cancel(); }).join();
    app->RunFrames(3);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

}  // namespace
