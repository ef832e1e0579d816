/*
 * Steps the application's frame loop on controlled clocks and checks time keeping, fixed updates,
 * deferred work and the pump that runs while waiting for a frame. A manual clock advances by a
 * fixed amount per frame, which makes frame counts and elapsed times predictable. Work handed over
 * through the dispatcher, the end-of-frame queue or a deferred scene load takes effect only once a
 * frame is stepped. The log test at the end is separate and works on process-wide log state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

using namespace eng;

namespace {

struct Counter : Behaviour {
    int fixed = 0, updates = 0;
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++updates; }
};

TEST(FrameLoopTest, ManualClockStepsExactFrames) {
    Application app(std::make_unique<ManualClock>(1.0 / 60.0));
    app.RunFrames(60);
    EXPECT_EQ(app.time().frameCount, 60);
    // Sixty frames of 1/60 s add up to 1 s; the tolerance takes up rounding.
    EXPECT_NEAR(app.time().time, 1.0, 1e-6);
    EXPECT_NEAR(app.time().deltaTime, 1.0f / 60.0f, 1e-7);
}

TEST(FrameLoopTest, TimeScaleChangesScaledTimeOnly) {
    Application app(std::make_unique<ManualClock>(0.1));
    app.SetTimeScale(0.5f);
    // Ten frames of 0.1 s give 1.0 s unscaled and, at scale 0.5, 0.5 s scaled.
    app.RunFrames(10);
    EXPECT_NEAR(app.time().time, 0.5, 1e-6);
    EXPECT_NEAR(app.time().unscaledTime, 1.0, 1e-6);
    app.SetTimeScale(0);
    app.Step();
    EXPECT_EQ(app.time().deltaTime, 0);
}

TEST(FrameLoopTest, LongStallIsCappedNotReplayed) {
    auto clock = std::make_unique<ManualClock>(1.0 / 60.0);
    // The application takes ownership of the clock, so this raw pointer is valid only while app
    // lives.
    auto* c = clock.get();
    Application app(std::move(clock));
    Counter* counter = nullptr;
    app.scene().Load([&](Scene& s) { counter = &s.CreateObject("c").AddComponent<Counter>(); });
    app.SetFixedDeltaTime(0.02f);
    app.Step();
    // Taken after a normal frame, so that only fixed steps caused by the stall are counted.
    int before = counter->fixed;
    c->Advance(10.0);
    app.Step();
    EXPECT_NEAR(app.time().deltaTime, app.time().maximumDeltaTime, 1e-6);
    // Replaying the whole 10 s at 0.02 s would take 500 fixed steps. The cap limits them to what
    // fits in the maximum delta, plus one for time left over in the accumulator.
    EXPECT_LE(counter->fixed - before, static_cast<int>(app.time().maximumDeltaTime / 0.02f) + 1);
}

TEST(FrameLoopTest, FixedStepsFollowTheAccumulator) {
    Application app(std::make_unique<ManualClock>(1.0 / 60.0));
    app.SetFixedDeltaTime(0.02f);  // 50 Hz
    Counter* counter = nullptr;
    app.scene().Load([&](Scene& s) { counter = &s.CreateObject("c").AddComponent<Counter>(); });
    app.RunFrames(60);
    EXPECT_EQ(counter->updates, 60);
    // One second at 0.02 s per step is 50 steps; rounding in the accumulator may shift that by
    // one.
    EXPECT_NEAR(counter->fixed, 50, 1);
}

TEST(FrameLoopTest, EndOfFrameWorkRunsOnceAfterLateUpdate) {
    Application app(std::make_unique<ManualClock>());
    int runs = 0;
    app.RunAtEndOfFrame([&] { ++runs; });
    app.RunFrames(3);
    EXPECT_EQ(runs, 1);
}

TEST(FrameLoopTest, DispatcherWorkPostedFromAThreadRunsOnTheMainThread) {
    Application app(std::make_unique<ManualClock>());
    std::thread::id ranOn;
    std::thread t([&] { app.dispatcher().Post([&] { ranOn = std::this_thread::get_id(); }); });
    t.join();
    // A default thread id stands for no thread, so this shows that posting alone did not run the
    // work. The join above makes the read free of a race.
    EXPECT_EQ(ranOn, std::thread::id());
    app.Step();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(FrameLoopTest, DeferredSceneLoadHappensAtTheEndOfTheFrame) {
    Application app(std::make_unique<ManualClock>());
    // Loading on the scene itself takes effect at once, while loading through the application
    // leaves "first" in place until the frame is stepped.
    app.scene().Load([](Scene& s) { s.CreateObject("first"); });
    app.LoadScene([](Scene& s) { s.CreateObject("second"); });
    EXPECT_EQ(app.scene().roots()[0]->name(), "first");
    app.Step();
    ASSERT_EQ(app.scene().roots().size(), 1u);
    EXPECT_EQ(app.scene().roots()[0]->name(), "second");
}

// A clock that passes "real" time by jumping to each moment it is asked to wait for, so the wait
// for the next frame can be watched without sleeping.
class JumpingClock final : public Clock {
public:
    double Now() override { return now; }
    // The maximum keeps time from running backwards when the requested moment has already passed.
    void WaitUntil(double when) override { now = std::max(now, when); }
    // Answering true lets the loop pump during its wait, which it does not do on a manual clock.
    bool PassesRealTime() const override { return true; }
    double now = 0;
};

// What arrives while the loop waits for the next frame is taken in then, with what it settles,
// so the next frame finds it done; only while something is awaited, and never on a manual clock
// (tests, scripts).
TEST(FrameLoopTest, TheWaitForTheNextFrameTakesInWhatArrives) {
    auto clock = std::make_unique<JumpingClock>();
    auto* c = clock.get();
    Application app(std::move(clock));
    int pumps = 0;
    // Negative means not happened yet. The pump's waiting condition reads arrival too, so setting
    // it also ends the pumping during the wait.
    double arrival = -1, settledAt = -1;
    int settledInFrame = -1;
    app.SetFramePump(
        "answers",
        [&] {
            ++pumps;
            if (arrival < 0 && c->now >= 0.004) {  // arrives 4 ms into the first frame's wait
                arrival = c->now;
                app.dispatcher().Post([&] {
                    // This is posted while the outer work is running, so it runs in the same wait
                    // only if the dispatcher also takes in work added during its own pass.
                    app.dispatcher().Post([&] {  // a follow-up of the answer
                        settledAt = c->now;
                        settledInFrame = app.time().frameCount;
                    });
                });
            }
        },
        [&] { return arrival < 0; });  // awaits its answer until it came
    app.Step();
    // One pump in the frame and about one at each of 1, 2, 3 and 4 ms come to roughly five.
    EXPECT_GE(pumps, 5) << "about one pump a millisecond until the answer came";
    EXPECT_LE(pumps, 7) << "then the rest of the wait is one sleep";
    EXPECT_NEAR(arrival, 0.004, 0.0011);
    // Exact equality holds because this clock moves only when asked to wait, so no wait lies
    // between the answer and its follow-up.
    EXPECT_EQ(settledAt, arrival) << "the answer and its follow-up at once, not a frame later";
    EXPECT_EQ(settledInFrame, 1) << "before the second frame began";
    EXPECT_NEAR(c->now, 1.0 / 60.0, 1e-9) << "and the next frame still starts on time";

    auto manual = std::make_unique<ManualClock>(1.0 / 60.0);
    Application paced(std::move(manual));
    int manualPumps = 0;
    paced.SetFramePump("answers", [&] { ++manualPumps; });
    paced.RunFrames(3);
    EXPECT_EQ(manualPumps, 3) << "a manual clock pumps once a frame, in the frame";

    // The arrival is set by now, so the waiting condition is false from here on.
    pumps = 0;
    app.Step();
    EXPECT_EQ(pumps, 1) << "nothing awaited: pumped in the frame only";
    app.SetPumpWhileWaiting(false);
    // The condition now always asks for pumping, so only the switch can hold the count at one.
    // Registering under the same name replaces the earlier pump, which would otherwise raise the
    // count as well.
    app.SetFramePump(
        "answers", [&] { ++pumps; }, [] { return true; });
    pumps = 0;
    app.Step();
    EXPECT_EQ(pumps, 1) << "switched off";
}

TEST(LogTest, FilterReceiversAndRedaction) {
    Log::SetConsoleEnabled(false);
    std::vector<std::string> got;
    // The receiver writes into a local vector, so it has to be removed before the test returns.
    int id = Log::AddReceiver([&](LogLevel, std::string_view m) { got.emplace_back(m); });
    Log::SetFilter(LogLevel::Warning);
    Log::Info("dropped");
    Log::Warning("kept");
    Log::SetFilter(LogLevel::Info);
    // From here on, each occurrence of this text in a message reaches receivers as ***, which is
    // why the expected line holds it twice.
    Log::AddSecret("tok-123456");
    Log::Info("header x-access-token: tok-123456, again tok-123456");
    Log::ClearSecrets();
    Log::RemoveReceiver(id);
    Log::Info("after removal");
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(got, (std::vector<std::string>{"kept", "header x-access-token: ***, again ***"}));
}

}  // namespace
