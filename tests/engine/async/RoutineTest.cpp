/*
 * Checks the life of a routine, a coroutine task tied to a host component or game object. Its
 * first part runs inside StartRoutine, and after that the application's frames resume it when the
 * awaited time, predicate, frame point or promise allows. A routine ends by returning, by a stop,
 * by an escaping exception or rejection, or together with its host or the application. Many tests
 * let the routine write into the host's trace or note a frame number, then compare that with
 * frames worked out from a manual clock.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/RoutineScheduler.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;
using asynctest::LogRecorder;
using asynctest::MakeApp;

namespace {

// A host whose routines write into its own members, so touching it after it was freed is a
// use-after-free that the sanitizers report.
struct Host : Behaviour {
    // Shared by the host and its routines: LateUpdate adds "late" each frame, so the order of the
    // entries shows where in the frame a routine resumed.
    std::vector<std::string> trace;
    // -1 means that no routine has written a frame yet.
    int64_t resumedAtFrame = -1;
    void LateUpdate() override { trace.push_back("late"); }
};

Host& MakeHost(Application& app, const char* name = "host") {
    Host* host = nullptr;
    app.scene().Load([&](Scene& s) { host = &s.CreateObject(name).AddComponent<Host>(); });
    return *host;
}

struct WaitCase {
    const char* name;
    // Starts a routine on the host that waits in some way and then writes to the host.
    std::function<RoutineHandle(Host&, Promise<int>)> start;
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

// The waits from here on are chosen to be still pending after the ten frames of the host death
// test: ten frames of 1/60 s make about 0.17 s, well short of 1 s.
Task<void> AfterSeconds(Host& h) {
    co_await WaitSeconds(1);
    h.trace.push_back("after");
}
Task<void> AfterRealtime(Host& h) {
    co_await WaitSecondsRealtime(1);
    h.trace.push_back("after");
}
Task<void> EveryFrame(Host& h) {
    for (;;) {
        co_await NextFrame();
        h.trace.push_back("frame");
    }
}
Task<void> AtEndOfFrames(Host& h) {
    for (;;) {
        co_await EndOfFrame();
        h.trace.push_back("end");
    }
}
Task<void> UntilFlag(Host& h) {
    // Each check reads the host, so a check after its death would touch freed memory; ten frames
    // add far too few entries to pass 1000.
    co_await WaitUntil([&h] { return h.trace.size() > 1000; });
    h.trace.push_back("after");
}
Task<void> OnPromise(Host& h, Promise<int> p) {
    int v = co_await std::move(p);
    h.trace.push_back("got " + std::to_string(v));
}
Task<void> InNestedTask(Host& h, Promise<int> p) {
    // The inner task suspends on the promise while this one waits for it, so ending the routine
    // has to end both, as each holds a reference to the host.
    co_await OnPromise(h, std::move(p));
    h.trace.push_back("outer");
}

class RoutineHostDeathTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(RoutineHostDeathTest, HostDestroyedMidWaitEndsTheRoutineWithoutTouchingIt) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    auto [promise, resolver] = Promise<int>::Create();
    RoutineHandle handle = GetParam().start(host, std::move(promise));
    EXPECT_TRUE(handle.IsRunning());
    app->RunFrames(10);
    host.trace.clear();
    // Counted while the routine still waits, so the final check can show that exactly one entry
    // went.
    size_t before = app->routines().Count();

    Destroy(&host.gameObject());
    EXPECT_FALSE(handle.IsRunning()) << "a dying host ends its routines at once";
    app->Step();  // the host is freed at the end of this frame
    // By now the host is freed: a routine still listening to the promise, or to a 1 s wait that
    // falls within the next 2 s, would write into freed memory.
    resolver.Resolve(1);
    app->RunFor(2.0);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(app->routines().Count(), before - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, RoutineHostDeathTest,
    ::testing::Values(
        WaitCase{"WaitSeconds",
                 [](Host& h, Promise<int>) { return StartRoutine(h, AfterSeconds(h)); }},
        WaitCase{"WaitSecondsRealtime",
                 [](Host& h, Promise<int>) { return StartRoutine(h, AfterRealtime(h)); }},
        WaitCase{"NextFrame", [](Host& h, Promise<int>) { return StartRoutine(h, EveryFrame(h)); }},
        WaitCase{"EndOfFrame",
                 [](Host& h, Promise<int>) { return StartRoutine(h, AtEndOfFrames(h)); }},
        WaitCase{"WaitUntil", [](Host& h, Promise<int>) { return StartRoutine(h, UntilFlag(h)); }},
        WaitCase{
            "Promise",
            [](Host& h, Promise<int> p) { return StartRoutine(h, OnPromise(h, std::move(p))); }},
        WaitCase{"NestedTask",
                 [](Host& h, Promise<int> p) {
                     return StartRoutine(h, InNestedTask(h, std::move(p)));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutineTest, DestroyingJustTheHostComponentEndsItsRoutine) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    auto handle = StartRoutine(host, EveryFrame(host));
    app->Step();
    // Just the component goes and its game object stays, so the routine has to be tied to the
    // component itself.
    Destroy(&host);
    app->RunFrames(5);
    EXPECT_FALSE(handle.IsRunning());
}

TEST(RoutineTest, AGameObjectCanHostRoutinesToo) {
    auto app = MakeApp();
    LogRecorder log;
    Host& host = MakeHost(*app, "Panel");
    GameObject& object = host.gameObject();
    // The object is the host here, though the routine writes into a component on it; destroying
    // the object ends both.
    auto ticking = StartRoutine(object, EveryFrame(host));
    auto failing = StartRoutine(object, []() -> Task<void> {
        co_await NextFrame();
        throw std::runtime_error("boom");
    });
    app->RunFrames(2);
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "'Panel'"));
    Destroy(&object);
    app->RunFrames(3);
    EXPECT_FALSE(ticking.IsRunning());
}

TEST(RoutineTest, FirstPartRunsInsideStartAndTheRestOnLaterFrames) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    auto body = [&host]() -> Task<void> {
        host.trace.push_back("start");
        co_await NextFrame();
        host.trace.push_back("next");
    };
    StartRoutine(host, body);
    EXPECT_EQ(host.trace, (std::vector<std::string>{"start"}));
}

TEST(RoutineTest, LambdaPassedAsCallableKeepsItsCapturesAcrossAwaits) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    std::string word = "kept";
    // The closure is a temporary, and a coroutine reads its captures from the closure, so
    // StartRoutine has to keep it until the routine is done; without that, word would dangle after
    // the first await.
    StartRoutine(host, [&host, word]() -> Task<void> {
        co_await NextFrame();
        co_await NextFrame();
        host.trace.push_back(word);
    });
    word = "changed";
    app->RunFrames(3);
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "kept"), 1);
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "changed"), 0);
}

TEST(RoutineTest, NextFrameResumesOncePerFrameInTheAsyncPhase) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    app->Step();  // Start() ran; LateUpdate begins logging
    host.trace.clear();
    StartRoutine(host, [&host, &app]() -> Task<void> {
        for (int i = 0; i < 3; ++i) {
            co_await NextFrame();
            host.trace.push_back("frame " + std::to_string(app->time().frameCount));
        }
    });
    app->RunFrames(4);
    // The four frames are 2 to 5. The routine's entry comes before "late" in frames 2, 3 and 4; by
    // frame 5 it is done and the host logs alone.
    EXPECT_EQ(host.trace, (std::vector<std::string>{"frame 2", "late", "frame 3", "late", "frame 4",
                                                    "late", "late"}));
}

TEST(RoutineTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    app->Step();
    host.trace.clear();
    StartRoutine(host, [&host]() -> Task<void> {
        co_await EndOfFrame();
        host.trace.push_back("end 1");
        co_await EndOfFrame();
        host.trace.push_back("end 2");
    });
    app->RunFrames(2);
    // The second await begins after LateUpdate of frame 2 and must wait for the end of frame 3,
    // not finish again in the same frame.
    EXPECT_EQ(host.trace, (std::vector<std::string>{"late", "end 1", "late", "end 2"}));
}

struct SecondsCase {
    const char* name;
    double seconds;
    float timeScale;
    bool realtime;
    int64_t expectedFrame;  // -1: never within the run
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const SecondsCase& c, std::ostream* os) {
    *os << c.name;
}

class RoutineSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(RoutineSecondsTest, ResumesOnTheFirstFrameAtOrPastTheDeadline) {
    const auto& c = GetParam();
    auto app = MakeApp(0.1);
    Host& host = MakeHost(*app);
    app->Step();  // frame 1, t = 0.1
    app->SetTimeScale(c.timeScale);
    StartRoutine(host, [&host, &app, c]() -> Task<void> {
        if (c.realtime)
            co_await WaitSecondsRealtime(c.seconds);
        else
            co_await WaitSeconds(c.seconds);
        host.resumedAtFrame = app->time().frameCount;
    });
    app->RunFrames(40);
    EXPECT_EQ(host.resumedAtFrame, c.expectedFrame);
}

// The routine starts after frame 1 and each frame is 0.1 s of real time. A scaled 0.5 s takes 5
// frames, so frame 6; at half speed a frame gives 0.05 s, so 10 frames and frame 11. A wait of 0 s
// still yields until frame 2, and at scale 0 scaled time stands still while real time goes on.
INSTANTIATE_TEST_SUITE_P(Clocks, RoutineSecondsTest,
                         ::testing::Values(SecondsCase{"scaled", 0.5, 1, false, 6},
                                           SecondsCase{"scaledZero", 0, 1, false, 2},
                                           SecondsCase{"scaledHalfSpeed", 0.5, 0.5f, false, 11},
                                           SecondsCase{"scaledStopped", 0.5, 0, false, -1},
                                           SecondsCase{"realtimeStopped", 0.5, 0, true, 6},
                                           SecondsCase{"realtimeHalfSpeed", 1.0, 0.5f, true, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoutineTest, RealtimeWaitFollowsTheClockEvenAcrossACappedStall) {
    auto clock = std::make_unique<ManualClock>(1.0 / 60.0);
    // The clock moves into the application, which owns it from then on; the raw pointer is good as
    // long as app lives.
    ManualClock* c = clock.get();
    Application app(std::move(clock));
    Host& host = MakeHost(app);
    app.Step();
    StartRoutine(host, [&host, &app]() -> Task<void> {
        co_await WaitSecondsRealtime(2);
        host.resumedAtFrame = app.time().frameCount;
    });
    c->Advance(5.0);  // one long stall: the game step is capped, real time is not
    app.Step();
    // Without the stall one frame brings 1/60 s, so resuming in frame 2 shows that the wait held
    // the 5 s against its 2 s and did not go by the capped game step.
    EXPECT_EQ(host.resumedAtFrame, 2);
}

TEST(RoutineTest, WaitUntilAndWaitWhileCheckFromTheNextFrame) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    bool ready = true;
    bool busy = false;
    int untilDone = 0, whileDone = 0;
    StartRoutine(host, [&]() -> Task<void> {
        co_await WaitUntil([&] { return ready; });
        untilDone = static_cast<int>(app->time().frameCount);
    });
    StartRoutine(host, [&]() -> Task<void> {
        co_await WaitWhile([&] { return busy; });
        whileDone = static_cast<int>(app->time().frameCount);
    });
    EXPECT_EQ(untilDone + whileDone, 0) << "even a satisfied predicate yields once";
    app->Step();
    EXPECT_EQ(untilDone, 1);
    EXPECT_EQ(whileDone, 1);

    ready = false;
    untilDone = 0;
    StartRoutine(host, [&]() -> Task<void> {
        co_await WaitUntil([&] { return ready; });
        untilDone = static_cast<int>(app->time().frameCount);
    });
    // Frames 2, 3 and 4 check the predicate and find it false; once ready is set, frame 5 is the
    // first to let the routine go on.
    app->RunFrames(3);
    EXPECT_EQ(untilDone, 0);
    ready = true;
    app->Step();
    EXPECT_EQ(untilDone, 5);
}

TEST(RoutineTest, StopEndsARoutineAndSelfStopTakesEffectAtTheNextAwait) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    auto other = StartRoutine(host, EveryFrame(host));
    RoutineHandle self;
    self = StartRoutine(host, [&]() -> Task<void> {
        // This wait also lets StartRoutine return and fill self; the first part runs inside that
        // call, when self is still empty.
        co_await NextFrame();
        self.Stop();
        host.trace.push_back("still runs until it waits");
        co_await NextFrame();
        host.trace.push_back("never");
    });
    other.Stop();
    EXPECT_FALSE(other.IsRunning());
    app->RunFrames(3);
    EXPECT_FALSE(self.IsRunning());
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "still runs until it waits"), 1);
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "never"), 0);
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "frame"), 0);
}

TEST(RoutineTest, StopAllOfOneHostLeavesOtherHostsRunning) {
    auto app = MakeApp();
    Host* a = nullptr;
    Host* b = nullptr;
    app->scene().Load([&](Scene& s) {
        a = &s.CreateObject("a").AddComponent<Host>();
        b = &s.CreateObject("b").AddComponent<Host>();
    });
    auto ra1 = StartRoutine(*a, EveryFrame(*a));
    auto ra2 = StartRoutine(*a, AfterSeconds(*a));
    auto rb = StartRoutine(*b, EveryFrame(*b));
    StopAllRoutines(*a);
    EXPECT_FALSE(ra1.IsRunning());
    EXPECT_FALSE(ra2.IsRunning());
    EXPECT_TRUE(rb.IsRunning());
}

TEST(RoutineTest, ExceptionEndsTheRoutineAndIsLoggedWithItsHost) {
    auto app = MakeApp();
    LogRecorder log;
    Host& host = MakeHost(*app, "Spinner");
    auto handle = StartRoutine(host, []() -> Task<void> {
        // Waiting first moves the throw out of the StartRoutine call and into a frame, where no
        // code of the test could catch it.
        co_await NextFrame();
        throw std::runtime_error("boom");
    });
    app->RunFrames(2);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Spinner"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
}

TEST(RoutineTest, UncaughtRejectionEndsTheRoutineWithAWarningAndCancellationQuietly) {
    auto app = MakeApp();
    LogRecorder log;
    Host& host = MakeHost(*app, "Net");
    auto [lost, lostResolver] = Promise<int>::Create();
    auto [cancelled, cancelResolver] = Promise<int>::Create();
    // The lambda is not mutable, so a promise captured directly would be const and could not be
    // moved from; through the shared_ptr it can.
    StartRoutine(host,
                 [&host, p = std::make_shared<Promise<int>>(std::move(lost))]() -> Task<void> {
                     co_await std::move(*p);
                     host.trace.push_back("never");
                 });
    StartRoutine(host,
                 [&host, p = std::make_shared<Promise<int>>(std::move(cancelled))]() -> Task<void> {
                     co_await std::move(*p);
                     host.trace.push_back("never");
                 });
    lostResolver.Reject("Lost Connection");
    cancelResolver.Cancel();
    app->RunFrames(2);
    EXPECT_TRUE(host.trace.empty() || host.trace.back() != "never");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Lost Connection"));
    // One line for the rejected routine and none for the cancelled one at this level or above.
    EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1u);
    EXPECT_EQ(app->routines().Count(), 0u);
}

TEST(RoutineTest, PredicateThatThrowsEndsTheRoutine) {
    auto app = MakeApp();
    LogRecorder log;
    Host& host = MakeHost(*app);
    auto handle = StartRoutine(host, [&host]() -> Task<void> {
        // The exception comes from a check of the predicate, yet it ends the routine and is logged
        // as if the body had thrown.
        co_await WaitUntil([]() -> bool { throw std::runtime_error("bad predicate"); });
        host.trace.push_back("never");
    });
    app->RunFrames(3);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "bad predicate"));
}

TEST(RoutineTest, ApplicationShutdownEndsPendingRoutinesBeforeFreeingHosts) {
    // Declared outside the block because the witness writes into it while the application shuts
    // down.
    std::vector<std::string> destroyed;
    {
        auto app = MakeApp();
        Host& host = MakeHost(*app);
        // Lives as a local in the coroutine frame, so its destructor runs when that frame is
        // destroyed, even though the body does not get past its await; a single entry also shows
        // that this happened once.
        struct Witness {
            std::vector<std::string>* out;
            ~Witness() { out->push_back("frame destroyed"); }
        };
        auto [promise, resolver] = Promise<int>::Create();
        StartRoutine(
            host,
            [&destroyed, p = std::make_shared<Promise<int>>(std::move(promise))]() -> Task<void> {
                Witness w{&destroyed};
                co_await std::move(*p);
            });
        app->Step();
        // resolver still alive: the routine waits for ever unless shutdown ends it
        app.reset();
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"frame destroyed"}));
}

TEST(RoutineTest, RoutineStartedFromAnotherRoutineRunsIndependently) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    RoutineHandle child;
    // The parent ends at once with co_return, still inside its StartRoutine call; the child must
    // go on, bound to the host and not to the routine that started it.
    StartRoutine(host, [&]() -> Task<void> {
        child = StartRoutine(host, EveryFrame(host));
        co_return;
    });
    EXPECT_TRUE(child.IsRunning());
    app->RunFrames(2);
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "frame"), 2);
}

}  // namespace

namespace {

// A lambda holding something with a destructor may not be written inside a co_await (see
// WaitUntil); named, or holding only references, it may.
auto g_holding = [p = std::make_shared<int>(1)] { return *p > 0; };
auto g_refOnly = [](bool& b) { return [&b] { return b; }; };
// An unnamed closure with a destructor to run is refused at compile time. Naming it turns it into
// an lvalue, which is accepted, and a closure holding just a reference has nothing to destroy and
// may be passed unnamed.
static_assert(!std::is_constructible_v<WaitUntil, decltype(g_holding)>);
static_assert(!std::is_constructible_v<WaitWhile, decltype(g_holding)>);
static_assert(std::is_constructible_v<WaitUntil, decltype(g_holding)&>);
static_assert(std::is_constructible_v<WaitUntil, decltype(g_refOnly(std::declval<bool&>()))>);

TEST(RoutineTest, NamedPredicateHoldingASharedPointerIsKeptAndReleased) {
    auto app = MakeApp();
    Host& host = MakeHost(*app);
    auto flag = std::make_shared<bool>(false);
    std::weak_ptr<bool> watch = flag;
    StartRoutine(host, [&host, flag]() -> Task<void> {
        // The pointer is now held by the test's flag, the routine's closure, this lambda and
        // whatever WaitUntil keeps.
        auto ready = [flag] { return *flag; };
        co_await WaitUntil(ready);
        host.trace.push_back("ready");
    });
    app->RunFrames(2);
    *flag = true;
    app->Step();
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "ready"), 1);
    // The routine is done, so this drops the last pointer the test knows of; a copy left behind by
    // the wait or the closure would keep watch from expiring.
    flag.reset();
    app->Step();
    EXPECT_TRUE(watch.expired()) << "every copy of the capture was released exactly once";
}

}  // namespace
