/*
 * Plays tween sequences and timers on a clock that advances in fixed steps and checks which values
 * and callbacks result at which moment. Each test creates its own application with a chosen step,
 * so a number of frames translates directly into a position on the timeline and the expected
 * values can be worked out by hand. The tests cover the layout of child tweens, gaps and
 * callbacks, then the ways a sequence ends: by completing, by being killed through its id or
 * target, or by losing a target. Two small target types and plain floats receive the animated
 * values.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/tween/TweenTargets.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;
using asynctest::MakeApp;

namespace {

// Derives from Object so that a tween can tell when its target has gone, which the test with the
// dying target depends on. The tween helpers work on this type directly, so its getter and setter
// names matter to them.
struct FakeRect : Object {
    Vector3 scale = Vector3::One();
    Vector2 anchored;
    Vector3 localScale() const { return scale; }
    void SetLocalScale(Vector3 v) { scale = v; }
    Vector2 anchoredPosition() const { return anchored; }
    void SetAnchoredPosition(Vector2 v) { anchored = v; }
};

struct FakeGroup : Object {
    float a = 1;
    float alpha() const { return a; }
    void SetAlpha(float v) { a = v; }
};

struct CallbackTimingCase {
    const char* name;
    double step;
    std::vector<int64_t> frames;  // frame in which each callback (at 0.1, 0.2, 0.3, 0.35) fires
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const CallbackTimingCase& c, std::ostream* os) {
    *os << c.name;
}

class SequenceCallbackTest : public ::testing::TestWithParam<CallbackTimingCase> {};

TEST_P(SequenceCallbackTest, CallbacksFireAtTheirTimesInOrderEvenWithinOneStep) {
    auto app = MakeApp(GetParam().step);
    std::vector<std::pair<std::string, int64_t>> fired;
    auto at = [&](const char* name) {
        // The name is captured by value because the parameter is gone by the time the callback
        // runs. The rest is captured by reference and lives as long as the test.
        return [&, name] { fired.emplace_back(name, app->time().frameCount); };
    };
    // The callbacks are added out of time order on purpose: the result a, b, c, d can then only
    // come from their times.
    app->tweens()
        .Sequence()
        .InsertCallback(0.3, at("c"))
        .InsertCallback(0.1, at("a"))
        .InsertCallback(0.35, at("d"))
        .InsertCallback(0.2, at("b"));
    app->RunFor(1);
    ASSERT_EQ(fired.size(), 4u);
    const char* order[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fired[i].first, order[i]);
        EXPECT_EQ(fired[i].second, GetParam().frames[i]) << order[i];
    }
}

// A callback fires in the first frame whose end time reaches it. With steps of 0.125 the frames
// end at 0.125, 0.25 and 0.375, so 0.1 falls in frame 1, 0.2 in frame 2, and both 0.3 and 0.35 in
// frame 3.
INSTANTIATE_TEST_SUITE_P(
    Steps, SequenceCallbackTest,
    ::testing::Values(CallbackTimingCase{"thirdSecond", 1.0 / 3.0, {1, 1, 1, 2}},
                      CallbackTimingCase{"eighth", 0.125, {1, 2, 3, 3}},
                      CallbackTimingCase{"sixtieth", 1.0 / 60.0, {6, 12, 18, 21}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceTest, ChildrenCatchUpToACallbacksTimeBeforeItRuns) {
    auto app = MakeApp(0.3);  // one step covers everything
    float value = 0;
    float seenAtCallback = -1;
    auto& tweens = app->tweens();
    tweens.Sequence()
        .Insert(0, tweens.To<float>([&] { return value; }, [&](const float& v) { value = v; }, 1.0f,
                                    0.2))
        .InsertCallback(0.1, [&] { seenAtCallback = value; });
    app->Step();
    // The callback sits at 0.1, half way through the 0.2 s tween, so it sees 0.5 although the same
    // step goes on to finish the tween.
    EXPECT_FLOAT_EQ(seenAtCallback, 0.5f);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

TEST(SequenceTest, LikeBounceScalesDownThenBacksOutToOne) {
    auto app = MakeApp(0.05);
    auto& tweens = app->tweens();
    FakeRect like;
    int done = 0;
    tweens.Sequence()
        .Insert(0, TweenScale(like, {0.7f, 0.7f, 0.7f}, 0.1, tweens))
        .Insert(0.1, TweenScale(like, Vector3::One(), 0.2, tweens).SetEase(Ease::OutBack))
        .OnComplete([&] { ++done; });
    app->Step();
    // One step of 0.05 is half of the first tween: half way from 1 to 0.7.
    EXPECT_NEAR(like.scale.x, 0.85f, 1e-5);
    app->Step();
    EXPECT_NEAR(like.scale.x, 0.7f, 1e-5);
    app->RunFrames(2);  // t = 0.2: the second tween is half way, overshooting on its way up
    // The second tween starts from 0.7, the value at the moment it begins, and not from the scale
    // of 1 that held when the sequence was built.
    EXPECT_NEAR(like.scale.x, 0.7f + 0.3f * Evaluate(Ease::OutBack, 0.5f), 1e-4);
    app->RunFrames(2);
    EXPECT_NEAR(like.scale.x, 1.0f, 1e-5);
    EXPECT_EQ(done, 1);
}

TEST(SequenceTest, HeartRisesAndFadesTogetherAfterItsPop) {
    auto app = MakeApp(0.05);
    auto& tweens = app->tweens();
    FakeRect heart;
    FakeGroup fade;
    heart.scale = Vector3::Zero();
    heart.anchored = {0, 100};
    int done = 0;
    tweens.Sequence()
        .Insert(0, TweenScale(heart, Vector3::One(), 0.3, tweens).SetEase(Ease::OutQuint))
        .Insert(0.3, TweenAnchorPosY(heart, 600, 0.5, tweens))
        .Join(TweenAlpha(fade, 0, 0.5, tweens))
        .OnComplete([&] { ++done; });
    // The joined fade starts with the rise at 0.3, not after it. At 0.55 both are 0.25 s into
    // their 0.5 s, so the height is 100 + 500 / 2 = 350 and the alpha is one half.
    app->RunFor(0.55);
    EXPECT_NEAR(heart.scale.x, 1.0f, 1e-5);
    EXPECT_NEAR(heart.anchored.y, 350.0f, 1e-2);
    EXPECT_NEAR(fade.a, 0.5f, 1e-4);
    // Brings the time to 0.85, just past the end of the timeline at 0.8.
    app->RunFor(0.3);
    EXPECT_NEAR(heart.anchored.y, 600.0f, 1e-3);
    EXPECT_FLOAT_EQ(fade.a, 0.0f);
    EXPECT_EQ(done, 1);
}

TEST(SequenceTest, AppendJoinAndIntervalsLayOutTheTimeline) {
    auto app = MakeApp(0.125);
    auto& tweens = app->tweens();
    float a = 0, b = 0, c = 0;
    // Both lambdas refer to the caller's float itself, so that variable has to outlive the tween.
    auto move = [&](float& v, double d) {
        return tweens.To<float>([&v] { return v; }, [&v](const float& x) { v = x; }, 1.0f, d);
    };
    std::vector<double> calls;
    auto seq = tweens.Sequence();
    seq.Append(move(a, 0.25))  // 0 .. 0.25
        .Append(move(b, 0.5))  // 0.25 .. 0.75
        .Join(move(c, 0.25))   // 0.25 .. 0.5
        .AppendInterval(0.25)  // .. 1.0
        .AppendCallback([&] { calls.push_back(app->time().time); });
    // The joined tween ends at 0.5, before the one it runs beside, so the interval is counted from
    // the later end: 0.75 + 0.25.
    EXPECT_DOUBLE_EQ(seq.Duration(), 1.0);
    app->RunFrames(2);  // t = 0.25
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    app->RunFrames(2);  // t = 0.5
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_FLOAT_EQ(c, 1.0f);
    app->RunFrames(3);  // t = 0.875
    EXPECT_TRUE(calls.empty());
    app->Step();
    // The exact comparison works because eight steps of 0.125 add up to 1.0 without rounding.
    EXPECT_EQ(calls, std::vector<double>{1.0});
}

// The live render timers: a repeating render while the pen moves, then one render one period
// after the pen lifts, on real time.
TEST(SequenceTest, RepeatingTimerFiresAtOnceThenEveryPeriodUntilKilled) {
    auto app = MakeApp(1.0 / 60.0);
    auto& tweens = app->tweens();
    std::vector<double> renders;
    auto render = [&] { renders.push_back(app->time().unscaledTime); };
    tweens.RepeatingCall(0.5, render, FirstCall::Immediately).SetId("OnDragRender");
    app->RunFor(1.2);
    // Ends the timer at 1.2, before its next call at 1.5. The returned count is the number of
    // tweens that the id matched.
    EXPECT_EQ(tweens.Kill("OnDragRender"), 1);
    tweens.DelayedCall(0.5, render).SetId("EndDragRender").SetClock(TweenClock::Unscaled);
    app->RunFor(1.0);
    ASSERT_EQ(renders.size(), 4u);
    EXPECT_NEAR(renders[0], 1.0 / 60.0, 1e-6) << "the first render goes out on the first tick";
    // The period is counted from the timer's creation, not from the early first call, which would
    // put this one at about 0.517.
    EXPECT_NEAR(renders[1], 0.5, 1e-4);
    EXPECT_NEAR(renders[2], 1.0, 1e-4);
    // The delayed call was made at 1.2 and waits 0.5 from there.
    EXPECT_NEAR(renders[3], 1.7, 1e-4);
}

TEST(SequenceTest, RepeatingTimerAfterPeriodAndZeroPeriod) {
    auto app = MakeApp(0.125);
    auto& tweens = app->tweens();
    int every = 0, zero = 0;
    tweens.RepeatingCall(0.25, [&] { ++every; });
    tweens.RepeatingCall(0, [&] { ++zero; });
    app->RunFrames(8);
    // Eight frames cover one second, which holds four periods of 0.25.
    EXPECT_EQ(every, 4);
    EXPECT_EQ(zero, 8) << "a zero period fires once per frame, not without end";
}

TEST(SequenceTest, KillWithCompletionJumpsChildrenToTheirEndsAndSkipsInnerCallbacks) {
    auto app = MakeApp(0.125);
    auto& tweens = app->tweens();
    FakeRect rect;
    int inner = 0, done = 0;
    tweens.Sequence()
        .Append(TweenAnchorPosX(rect, 100, 1, tweens))
        .AppendCallback([&] { ++inner; })
        .Append(TweenScale(rect, {3, 3, 3}, 1, tweens))
        .SetId("fx")
        .OnComplete([&] { ++done; });
    app->Step();
    // Only the first tween has begun by now. Completing also carries the second one, which has not
    // started, to its end value.
    EXPECT_EQ(tweens.Kill("fx", KillMode::Complete), 1);
    EXPECT_FLOAT_EQ(rect.anchored.x, 100.0f);
    EXPECT_EQ(rect.scale, Vector3(3, 3, 3));
    // The inner callback lies at 1 s, a point the jump passes over without calling it, while the
    // completion callback of the sequence still runs.
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(done, 1);
    // Longer than the whole 2 s timeline, so a sequence that was still playing would show itself
    // in the counts.
    app->RunFor(3);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(done, 1);
}

TEST(SequenceTest, DeadChildTargetEndsTheSequenceQuietly) {
    auto app = MakeApp(0.125);
    auto& tweens = app->tweens();
    // Held by pointer so that the test can destroy it while the sequence is playing.
    auto dying = std::make_unique<FakeRect>();
    FakeRect other;
    int done = 0, calls = 0;
    auto seq = tweens.Sequence()
                   .Insert(0, TweenScale(*dying, Vector3::Zero(), 1, tweens))
                   .Insert(0, TweenAnchorPosX(other, 100, 1, tweens))
                   .InsertCallback(0.5, [&] { ++calls; })
                   .OnComplete([&] { ++done; });
    app->Step();
    float x = other.anchored.x;
    dying.reset();
    app->RunFor(2);
    EXPECT_FALSE(seq.IsActive());
    // The other target is alive, but its tween belongs to the same sequence and stops where it
    // was.
    EXPECT_FLOAT_EQ(other.anchored.x, x);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(done, 0);
}

TEST(SequenceTest, KillTargetEndsSequencesThatAnimateIt) {
    auto app = MakeApp(0.125);
    auto& tweens = app->tweens();
    FakeRect cell, unrelated;
    auto seq = tweens.Sequence().Append(TweenScale(cell, Vector3::Zero(), 1, tweens));
    auto keep = tweens.Sequence().Append(TweenScale(unrelated, Vector3::Zero(), 1, tweens));
    // The target is found inside the sequence, and the whole sequence counts as one even though
    // only its child animates the cell.
    EXPECT_EQ(tweens.KillTarget(&cell), 1);
    EXPECT_FALSE(seq.IsActive());
    EXPECT_TRUE(keep.IsActive());
}

TEST(SequenceTest, EndlessSequenceReplaysFromItsStart) {
    // A light ray: across in 1.5 s (in-quad), rest 5 s, again for ever.
    auto app = MakeApp(0.25);
    auto& tweens = app->tweens();
    FakeRect ray;
    tweens.Sequence()
        .Append(TweenAnchorPosX(ray, 100, 1.5, tweens).SetEase(Ease::InQuad))
        .AppendInterval(5)
        .SetLoops(kLoopForever);
    app->RunFor(0.75);
    // Half of the 1.5 s has passed, and in-quad gives 0.5 * 0.5 = 0.25 of the way to 100.
    EXPECT_NEAR(ray.anchored.x, 25.0f, 1e-3);
    app->RunFor(5.75);  // t = 6.5: the second loop starts again from the first loop's start
    EXPECT_NEAR(ray.anchored.x, 0.0f, 1e-3);
    app->RunFor(0.75);
    EXPECT_NEAR(ray.anchored.x, 25.0f, 1e-3);
    // One loop lasts 1.5 + 5 = 6.5 s, so 65 s is exactly ten loops and ends at the same point
    // within a loop.
    app->RunFor(65);  // ten loops later
    EXPECT_NEAR(ray.anchored.x, 25.0f, 1e-3);
}

TEST(SequenceTest, SequenceInsideASequence) {
    auto app = MakeApp(0.125);
    auto& tweens = app->tweens();
    std::vector<std::string> order;
    auto inner =
        tweens.Sequence().AppendInterval(0.25).AppendCallback([&] { order.push_back("inner"); });
    tweens.Sequence()
        .AppendCallback([&] { order.push_back("first"); })
        .Append(inner)
        .AppendCallback([&] { order.push_back("last"); });
    app->RunFor(1);
    // The inner callback and "last" share the time 0.25, so their order follows the order in which
    // they were added.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "inner", "last"}));
}

TEST(SequenceTest, StartedTweensAndStartedSequencesRefuseNewItems) {
    auto app = MakeApp(0.125);
    asynctest::LogRecorder log;
    auto& tweens = app->tweens();
    float v = 0;
    auto running = tweens.To<float>([&] { return v; }, [&](const float& x) { v = x; }, 1.0f, 1.0);
    auto seq = tweens.Sequence().AppendInterval(1);
    app->Step();
    // Refused because the sequence has already started. The tween being added has started as well.
    seq.Append(running);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tween sequence"));
    auto fresh = tweens.Sequence();
    fresh.Append(running);  // has begun on its own
    EXPECT_GE(log.CountAtLeast(LogLevel::Error), 2u);
    // Four steps of 0.125 in total, hence half of the one-second tween.
    app->RunFrames(3);
    EXPECT_FLOAT_EQ(v, 0.5f) << "the refused tween keeps running on its own";
    // A refused item leaves no trace on the timeline, so the new sequence still has no length.
    EXPECT_DOUBLE_EQ(fresh.Duration(), 0.0);
}

TEST(SequenceTest, CallbackKillingItsOwnSequenceStopsTheRest) {
    auto app = MakeApp(0.5);
    auto& tweens = app->tweens();
    int after = 0;
    // One step of 0.5 covers both callbacks, so the kill at 0.1 has to take effect within the same
    // pass to stop the one at 0.2. Setting the id afterwards is fine, as nothing runs until the
    // application steps.
    tweens.Sequence()
        .InsertCallback(0.1, [&] { tweens.Kill("self"); })
        .InsertCallback(0.2, [&] { ++after; })
        .SetId("self");
    app->RunFrames(3);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(tweens.IsTweening("self"));
}

}  // namespace
