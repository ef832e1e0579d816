/*
 * Pins down when promise continuations run and what they receive. Settling a promise, or attaching
 * a handler to a settled one, just queues work that the application's dispatcher runs on the main
 * thread in a later pump. Work queued while a pump runs waits for the next one, except for chains
 * begun by a frame pump, which follow through in the same frame up to a hop limit. Other tests
 * cover chaining, rejection reasons, abandoned resolvers and the logging of rejections nobody
 * handled.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/Promise.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;
using asynctest::LogRecorder;
using asynctest::MakeApp;

namespace {

TEST(PromiseTest, ResolvedFromAnotherThreadContinuesOnTheMainThreadAtTheNextPump) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    std::optional<int> seen;
    std::thread::id ranOn;
    std::move(promise).Then(
        [&](int v) {
            seen = v;
            ranOn = std::this_thread::get_id();
        },
        [](const Rejection&) {});

    std::thread worker([resolver = resolver] { resolver.Resolve(7); });
    worker.join();
    EXPECT_FALSE(seen) << "a continuation must wait for the loop's async phase";

    app->Step();
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, 7);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(PromiseTest, ResolvingOnTheMainThreadNeverRunsTheContinuationInline) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<std::string>::Create();
    std::string seen;
    std::move(promise).Then([&](std::string v) { seen = v; }, [](const Rejection&) {});
    EXPECT_TRUE(resolver.Resolve("x"));
    EXPECT_EQ(seen, "");
    app->dispatcher().Pump();
    EXPECT_EQ(seen, "x");
}

TEST(PromiseTest, ContinuationSettledDuringAPumpWaitsForTheNextOne) {
    auto app = MakeApp();
    auto [first, r1] = Promise<int>::Create();
    auto [second, r2] = Promise<int>::Create();
    int got = 0;
    // Runs in the first pump with v = 1 and settles the second promise with 2; the continuation
    // that this queues must be left for the second pump.
    std::move(first).Then([&, r2 = r2](int v) { r2.Resolve(v + 1); }, [](const Rejection&) {});
    std::move(second).Then([&](int v) { got = v; }, [](const Rejection&) {});
    r1.Resolve(1);
    app->dispatcher().Pump();
    EXPECT_EQ(got, 0);
    app->dispatcher().Pump();
    EXPECT_EQ(got, 2);
}

// A chain of `hops` promises, the first settled by a frame pump as an HTTP answer would be;
// returns the frame (1-based) in which the last continuation ran.
int FrameTheChainEnds(Application& app, int hops) {
    auto [first, resolver] = Promise<int>::Create();
    int endedIn = 0;
    // Each hop settles a fresh promise and links the next one to it, with left counting down: for
    // hops = 4 the handlers run with left 4, 3, 2 and 1, and the last notes the frame. The
    // handlers hold link and endedIn by reference, so the chain has to finish while this function
    // is still running.
    std::function<void(Promise<int>, int)> link = [&](Promise<int> p, int left) {
        std::move(p).Then(
            [&, left](int v) {
                if (left == 1) return void(endedIn = app.time().frameCount);
                auto [next, r] = Promise<int>::Create();
                r.Resolve(v + 1);
                link(std::move(next), left - 1);
            },
            [](const Rejection&) {});
    };
    link(std::move(first), hops);
    bool settled = false;
    // The pump is called again in later frames, so the flag keeps it to a single answer.
    app.SetFramePump("answer", [&, r = resolver] {
        if (!settled) r.Resolve(0);
        settled = true;
    });
    // Ten frames bound the wait; a chain that has not ended by then gives 0.
    for (int i = 0; i < 10 && endedIn == 0; ++i) app.Step();
    app.RemoveFramePump("answer");
    return endedIn;
}

TEST(PromiseTest, ChainSettledByAFramePumpFollowsThroughInTheSameFrame) {
    auto app = MakeApp();
    EXPECT_EQ(FrameTheChainEnds(*app, 4), 1);
}

TEST(PromiseTest, FollowThroughStopsAtItsHopLimitAndTheRestWaitsAFrame) {
    auto app = MakeApp();
    // Hops 1 and 2 in the first frame; past the limit the chain is ordinary work, a hop a frame.
    app->SetFollowThroughHops(2);
    // Hops 1 and 2 fall in frame 1, then hops 3, 4 and 5 take frames 2, 3 and 4.
    EXPECT_EQ(FrameTheChainEnds(*app, 5), 4);
    app->SetFollowThroughHops(0);  // every hop waits, as work settled during a pump does
    // The helper returns an absolute frame number and four frames are already behind this app, so
    // the difference counts the frames of the second chain: 7 - 4 = 3.
    const int start = app->time().frameCount;
    EXPECT_EQ(FrameTheChainEnds(*app, 3) - start, 3);
}

TEST(PromiseTest, ChainThatNeverEndsStillLetsTheFrameEnd) {
    auto app = MakeApp();
    int runs = 0;
    // Each run posts itself once more, so the work never runs out and it takes the hop limit to
    // end the frame's follow-through.
    std::function<void()> again = [&] {
        ++runs;
        app->dispatcher().Post(again);
    };
    app->SetFramePump("endless", [&] {
        // Starts a single chain; posting in later frames as well would add runs that the counts
        // below do not expect.
        if (runs == 0) app->dispatcher().Post(again);
    });
    app->Step();
    EXPECT_EQ(runs, app->followThroughHops());
    app->Step();
    EXPECT_EQ(runs, app->followThroughHops() + 1) << "the chain goes on, a hop a frame";
}

TEST(PromiseTest, OrdinaryWorkPostedDuringFollowThroughWaitsAndKeepsItsOrder) {
    auto app = MakeApp();
    std::vector<std::string> order;
    app->dispatcher().Post([&] {
        // posted during the frame's pump, by work no pump settled
        app->dispatcher().Post([&] { order.push_back("ordinary 1"); });
        app->dispatcher().Post([&] { order.push_back("ordinary 2"); });
    });
    bool once = false;
    app->SetFramePump("answer", [&] {
        if (once) return;
        once = true;
        app->dispatcher().Post(
            [&] { app->dispatcher().Post([&] { order.push_back("follows"); }); });
    });
    app->Step();
    // What the frame pump's own work posts overtakes the two ordinary entries, which then run in
    // frame 2 in the order they were posted.
    EXPECT_EQ(order, (std::vector<std::string>{"follows"}));
    app->Step();
    EXPECT_EQ(order, (std::vector<std::string>{"follows", "ordinary 1", "ordinary 2"}));
}

TEST(PromiseTest, WorkPostedFromAnotherThreadByFollowThroughWorkWaitsForTheNextFrame) {
    auto app = MakeApp();
    bool ran = false;
    // The poster is fetched on the main thread and then used by the worker; the join inside the
    // task makes sure the post arrives while that task is still running.
    auto poster = app->dispatcher().poster();
    bool once = false;
    app->SetFramePump("answer", [&] {
        if (once) return;
        once = true;
        app->dispatcher().Post(
            [&] { std::thread([&] { poster.Post([&] { ran = true; }); }).join(); });
    });
    app->Step();
    EXPECT_FALSE(ran) << "another thread's post is not part of the chain";
    app->Step();
    EXPECT_TRUE(ran);
}

// One way to settle a promise before a handler is attached, and whether the value handler or the
// rejection handler must then run.
struct LateCase {
    const char* name;
    std::function<void(const Resolver<int>&)> settle;
    bool expectValue;
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class PromiseLateHandlerTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(PromiseLateHandlerTest, HandlerAttachedAfterSettlementStillRunsOnTheNextPump) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    GetParam().settle(resolver);
    app->Step();  // nothing attached yet: nothing to run
    int values = 0, rejections = 0;
    std::move(promise).Then([&](int) { ++values; }, [&](const Rejection&) { ++rejections; });
    EXPECT_EQ(values + rejections, 0);
    app->Step();
    EXPECT_EQ(values, GetParam().expectValue ? 1 : 0);
    EXPECT_EQ(rejections, GetParam().expectValue ? 0 : 1);
}

// A cancel is expected on the rejection side, as Then takes no separate handler for it. The names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Settlements, PromiseLateHandlerTest,
    ::testing::Values(LateCase{"resolved", [](auto& r) { r.Resolve(3); }, true},
                      LateCase{"rejected", [](auto& r) { r.Reject("no"); }, false},
                      LateCase{"cancelled", [](auto& r) { r.Cancel(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One way to end a pending promise. settle gets the optional itself rather than the resolver, so
// that a case can also destroy it; message is a part of the expected text, not the whole.
struct ReasonCase {
    const char* name;
    std::function<void(std::optional<Resolver<int>>&)> settle;
    std::string message;
    bool cancelled;
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class PromiseRejectionTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(PromiseRejectionTest, CatchReceivesTheReason) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    // Moved, not copied: a second live resolver would keep the promise pending after the abandoned
    // case resets the holder.
    std::optional<Resolver<int>> holder(std::move(resolver));
    std::optional<Rejection> reason;
    std::move(promise).Catch([&](const Rejection& r) { reason = r; });
    GetParam().settle(holder);
    app->Step();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->message.find(GetParam().message), std::string::npos) << reason->message;
    EXPECT_EQ(reason->cancelled, GetParam().cancelled);
    EXPECT_EQ(reason->IsCancellation(), GetParam().cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PromiseRejectionTest,
    ::testing::Values(ReasonCase{"message", [](auto& r) { r->Reject("Lost Connection"); },
                                 "Lost Connection", false},
                      ReasonCase{"cancellation", [](auto& r) { r->Cancel(); }, "Cancelled", true},
                      ReasonCase{"abandoned", [](auto& r) { r.reset(); }, "abandoned", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PromiseTest, SettlesOnlyOnce) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    Resolver<int> copy = resolver;
    EXPECT_TRUE(resolver.Resolve(1));
    // Copies share one state, so a second settlement is refused whichever copy makes it, and the
    // handler still gets 1.
    EXPECT_FALSE(copy.Resolve(2));
    EXPECT_FALSE(copy.Reject("late"));
    EXPECT_FALSE(resolver.IsPending());
    int got = 0;
    bool rejected = false;
    std::move(promise).Then([&](int v) { got = v; }, [&](const Rejection&) { rejected = true; });
    app->Step();
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(rejected);
}

TEST(PromiseTest, DroppingOneResolverCopyDoesNotAbandonThePromise) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    { Resolver<int> copy = resolver; }
    EXPECT_TRUE(promise.IsPending());
    resolver.Resolve(5);
    EXPECT_TRUE(promise.IsResolved());
    app->Step();
}

TEST(PromiseTest, ThenChainsValuesAndFollowsReturnedPromises) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    auto [inner, innerResolver] = Promise<std::string>::Create();
    std::string result;
    // The value goes from 4 to 40, then into a handler that returns a promise; the chain waits for
    // that promise and yields "n=" + "40". The shared_ptr lets the closure be copied without
    // copying the promise inside.
    std::move(promise)
        .Then([](int v) { return v * 10; })
        .Then([p = std::make_shared<Promise<std::string>>(std::move(inner))](int v) mutable {
            return std::move(*p).Then([v](std::string s) { return s + std::to_string(v); });
        })
        .Then([&](std::string s) { result = s; })
        .Catch([](const Rejection&) { FAIL(); });
    resolver.Resolve(4);
    // The inner promise may be settled before the handler that returns it has run, since a handler
    // attached late still gets the value.
    innerResolver.Resolve("n=");
    app->RunFrames(10);
    EXPECT_EQ(result, "n=40");
}

TEST(PromiseTest, RejectionSkipsThenAndReachesCatch) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<int>::Create();
    bool thenRan = false;
    std::string reason;
    // Then has no rejection handler here, so the rejection passes to the promise it returned,
    // where Catch picks it up.
    std::move(promise).Then([&](int) { thenRan = true; }).Catch([&](const Rejection& r) {
        reason = r.message;
    });
    resolver.Reject("Lost Connection");
    app->RunFrames(3);
    EXPECT_FALSE(thenRan);
    EXPECT_EQ(reason, "Lost Connection");
}

TEST(PromiseTest, ExceptionInThenRejectsTheNextPromise) {
    auto app = MakeApp();
    auto [promise, resolver] = Promise<void>::Create();
    std::optional<Rejection> reason;
    // The text of the exception becomes the rejection's message, and cancelled stays false because
    // this is an error.
    std::move(promise)
        .Then([]() -> int { throw std::runtime_error("bad record"); })
        .Catch([&](const Rejection& r) { reason = r; });
    resolver.Resolve();
    app->RunFrames(3);
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->message, "bad record");
    EXPECT_FALSE(reason->cancelled);
}

TEST(PromiseTest, FactoriesMakeSettledPromises) {
    auto app = MakeApp();
    auto ok = Promise<int>::Resolved(9);
    auto done = Promise<void>::Resolved();
    auto bad = Promise<int>::Rejected(Rejection::Because("x"));
    EXPECT_TRUE(ok.IsResolved());
    EXPECT_TRUE(done.IsResolved());
    EXPECT_TRUE(bad.IsRejected());
    int v = 0;
    bool voidRan = false;
    std::string why;
    std::move(ok).Then([&](int x) { v = x; }, [](const Rejection&) {});
    std::move(done).Then([&] { voidRan = true; }, [](const Rejection&) {});
    std::move(bad).Catch([&](const Rejection& r) { why = r.message; });
    app->Step();
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(voidRan);
    EXPECT_EQ(why, "x");
}

TEST(PromiseTest, UnconsumedRejectionIsLoggedButCancellationIsNot) {
    auto app = MakeApp();
    LogRecorder log;
    {
        auto [promise, resolver] = Promise<int>::Create();
        // No handler is attached, so by the end of the block the rejection has to show up as a
        // warning.
        resolver.Reject("Lost Connection");
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Lost Connection"));
    // From here on no line may be added: a cancel needs no handler, and a rejection counts as
    // handled even if its Catch is attached after the fact.
    size_t before = log.lines.size();
    {
        auto [promise, resolver] = Promise<int>::Create();
        resolver.Cancel();
    }
    {
        auto [promise, resolver] = Promise<int>::Create();
        resolver.Reject("seen");
        std::move(promise).Catch([](const Rejection&) {});
        app->Step();
    }
    EXPECT_EQ(log.lines.size(), before);
}

}  // namespace
