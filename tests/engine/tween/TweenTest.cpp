/*
 * Advances an application in fixed frames of 1/8 s and checks what its tweens have written to
 * plain floats and fake UI objects after a known number of frames. Tweens are started through the
 * fixture's Move, the manager or the target builders, and take their steps as Step, RunFrames or
 * RunFor moves time on. One made between frames has already advanced 1/8 s after the next Step,
 * while one made inside Update begins at elapsed 0 in that same frame. Callbacks count into locals
 * captured by reference, so those locals must outlive the frames that run. Many checks run extra
 * frames after the end to show that nothing fires or moves twice.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/tween/TweenTargets.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;
using asynctest::MakeApp;

namespace {

// Stand-ins for the UI's rect transform and canvas group: the same accessors, a LifeToken, and
// a count of writes so a write after death shows.
struct FakeRect : Object {
    Vector3 scale = Vector3::One();
    Vector2 anchored;
    int writes = 0;
    Vector3 localScale() const { return scale; }
    void SetLocalScale(Vector3 v) {
        scale = v;
        ++writes;
    }
    Vector2 anchoredPosition() const { return anchored; }
    void SetAnchoredPosition(Vector2 v) {
        anchored = v;
        ++writes;
    }
};

struct FakeGroup : Object {
    float a = 1;
    float alpha() const { return a; }
    void SetAlpha(float v) { a = v; }
};

// A frame loop of exact binary steps (1/8 s), so times land on sample points exactly.
class TweenTest : public ::testing::Test {
public:
    std::unique_ptr<Application> app = MakeApp(0.125);
    // A reference into app, so it has to be declared after it: members are initialised in
    // declaration order.
    TweenManager& tweens = app->tweens();
    float value = 0;
    // The getter is passed as a function, not a number, because the start is read when the tween
    // begins, which may be later than this call. Both lambdas hold the fixture's this pointer and
    // work on the one shared value, so two Moves at once would write over each other.
    ValueTween<float> Move(float to, double duration) {
        return tweens.To<float>([this] { return value; }, [this](const float& v) { value = v; }, to,
                                duration);
    }
};

TEST_F(TweenTest, MovesFromTheCurrentValueAndCompletesOnceAtTheEnd) {
    value = 2;
    int completed = 0;
    // From 2 to 4 in 0.5 s is four frames of 0.5 each: 2.5, 3, 3.5, 4. The fourth frame lands
    // exactly on the end and raises the completion.
    auto t = Move(4, 0.5).OnComplete([&] { ++completed; });
    app->Step();
    EXPECT_FLOAT_EQ(value, 2.5f);
    app->RunFrames(3);
    EXPECT_FLOAT_EQ(value, 4.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    // Four idle frames would expose a second completion or a tween still held by the manager.
    app->RunFrames(4);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, MadeBeforeTheAsyncPhaseItShowsItsStartValueInTheSameFrame) {
    struct Starter : Behaviour {
        TweenTest* test = nullptr;
        bool made = false;
        void Update() override {
            if (made) return;
            made = true;
            test->value = 5;
            test->Move(10, 1);
            test->value = 7;  // read when the tween begins, in this frame's async phase
        }
    };
    Starter* s = nullptr;
    app->scene().Load([&](Scene& scene) { s = &scene.CreateObject("s").AddComponent<Starter>(); });
    // Has to be set before the first Step, since Update dereferences it. Load has run its callback
    // by now, so s points at the component.
    s->test = this;
    app->Step();  // Update makes it, the async phase of the same frame begins it at elapsed 0
    EXPECT_FLOAT_EQ(value, 7.0f);
    // One frame covers 1/8 of the one-second tween from 7 to 10, giving 7.375. Had the start been
    // read at the Move call, it would have been 5.
    app->Step();
    EXPECT_FLOAT_EQ(value, 7.0f + 3.0f * 0.125f);
}

TEST_F(TweenTest, DelayHoldsTheValueAndTheStartIsReadWhenItBegins) {
    value = 0;
    // The delay takes two frames and comes on top of the duration. The tween then goes from 4 to 8
    // in four frames, one unit each, so it ends on the sixth frame.
    Move(8, 0.5).SetDelay(0.25);
    app->Step();
    EXPECT_FLOAT_EQ(value, 0.0f);
    value = 4;    // changed during the delay: the tween starts from here
    app->Step();  // t = 0.25: begins
    EXPECT_FLOAT_EQ(value, 4.0f);
    app->Step();
    EXPECT_FLOAT_EQ(value, 5.0f);
    app->RunFrames(3);
    EXPECT_FLOAT_EQ(value, 8.0f);
}

TEST_F(TweenTest, FromOverridesTheStartValue) {
    value = 100;
    // Two frames long, so the first shows the midpoint of 0 and 1. Starting from the current 100
    // would show 50.5 instead.
    Move(1, 0.25).From(0);
    app->Step();
    EXPECT_FLOAT_EQ(value, 0.5f);
}

struct LoopCase {
    const char* name;
    int loops;
    LoopType type;
    // Compared with exact equality, which works because 0, 0.5 and 1 have exact float forms and
    // the frame step is a power of two.
    std::vector<float> values;  // after each of 8 frames of 1/8 s, tween 0 -> 1 over 0.25 s
    int completions;
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class TweenLoopTest : public TweenTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenLoopTest, LoopsReplayTheTween) {
    const auto& c = GetParam();
    int completions = 0;
    // OnComplete belongs to the whole run of loops, not to a single pass, so three loops still
    // give one completion.
    Move(1, 0.25).SetLoops(c.loops, c.type).OnComplete([&] { ++completions; });
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        app->Step();
        seen.push_back(value);
    }
    EXPECT_EQ(seen, c.values);
    EXPECT_EQ(completions, c.completions);
}

// A pass takes two frames, so even frames fall on a loop boundary. With Restart, an inner boundary
// already shows the next pass's start: threeRestart reads 0 at frames 2 and 4, and only the last
// boundary, frame 6, shows the end value 1. With Yoyo the second pass runs backwards, so twoYoyo
// reads 1 at frame 2 and finishes at 0 on frame 4. The endless cases never complete.
INSTANTIATE_TEST_SUITE_P(
    Loops, TweenLoopTest,
    ::testing::Values(
        LoopCase{"once", 1, LoopType::Restart, {0.5f, 1, 1, 1, 1, 1, 1, 1}, 1},
        LoopCase{"threeRestart", 3, LoopType::Restart, {0.5f, 0, 0.5f, 0, 0.5f, 1, 1, 1}, 1},
        LoopCase{"twoYoyo", 2, LoopType::Yoyo, {0.5f, 1, 0.5f, 0, 0, 0, 0, 0}, 1},
        LoopCase{
            "endless", kLoopForever, LoopType::Restart, {0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0}, 0},
        LoopCase{
            "endlessYoyo", kLoopForever, LoopType::Yoyo, {0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, EndlessTweenRunsUntilKilled) {
    auto t = Move(1, 0.25).SetLoops(kLoopForever).SetId("spin");
    // Sixty seconds hold 240 passes of 0.25 s, so a hidden limit on the loop count would have to
    // be large to go unnoticed.
    app->RunFor(60);
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(tweens.IsTweening("spin"));
    EXPECT_EQ(tweens.Kill("spin"), 1);
    EXPECT_FALSE(t.IsActive());
    // Whatever the kill left behind: a plain kill neither jumps to the end nor returns to the
    // start.
    float frozen = value;
    app->RunFrames(3);
    EXPECT_FLOAT_EQ(value, frozen);
}

TEST_F(TweenTest, KillByIdStopsWithoutCompletingUnlessAsked) {
    int stoppedDone = 0, completedDone = 0;
    float other = 0;
    Move(10, 1).SetId("a").OnComplete([&] { ++stoppedDone; });
    tweens.To<float>([&] { return other; }, [&](const float& v) { other = v; }, 10.0f, 1.0)
        .SetId("b")
        .OnComplete([&] { ++completedDone; });
    app->Step();
    // Kill returns how many tweens it ended. The default mode leaves the value where the single
    // step put it, 10 / 8 = 1.25, and skips OnComplete.
    EXPECT_EQ(tweens.Kill("a"), 1);
    // Complete mode writes the end value and raises OnComplete inside this call, with no frame
    // needed. The id is a std::string here and a literal above, and both forms match.
    EXPECT_EQ(tweens.Kill(std::string("b"), KillMode::Complete), 1);
    EXPECT_FLOAT_EQ(value, 1.25f);
    EXPECT_FLOAT_EQ(other, 10.0f);
    EXPECT_EQ(stoppedDone, 0);
    EXPECT_EQ(completedDone, 1);
    app->RunFor(2);
    EXPECT_FLOAT_EQ(value, 1.25f);
    EXPECT_EQ(completedDone, 1);
    // The id no longer matches anything once its tween has ended, so the count is 0.
    EXPECT_EQ(tweens.Kill("a"), 0);
}

TEST_F(TweenTest, AnEmptyIdNeverMatchesUnnamedTweens) {
    // Has no SetId, so a lookup that treated an empty or null id as equal to "no id" would wrongly
    // end it.
    auto unnamed = Move(1, 1);
    EXPECT_EQ(tweens.Kill(""), 0);
    EXPECT_EQ(tweens.Kill(static_cast<const char*>(nullptr)), 0);
    EXPECT_FALSE(tweens.IsTweening(""));
    EXPECT_TRUE(unnamed.IsActive());
}

TEST_F(TweenTest, KillByTargetEndsOnlyThatTargetsTweens) {
    FakeRect a, b;
    // The builders register the object they drive as the target, so the tweens can be found by its
    // address without any id. Two belong to a and one to b.
    TweenScale(a, Vector3::Zero(), 1, tweens);
    TweenAnchorPosY(a, 50, 1, tweens);
    TweenScale(b, Vector3::Zero(), 1, tweens);
    app->Step();
    EXPECT_TRUE(tweens.IsTweeningTarget(&a));
    EXPECT_EQ(tweens.KillTarget(&a), 2);
    EXPECT_FALSE(tweens.IsTweeningTarget(&a));
    EXPECT_TRUE(tweens.IsTweeningTarget(&b));
    // Taken after the kill and held against the scale two seconds later, by when b has reached
    // zero.
    Vector3 aScale = a.scale;
    app->RunFor(2);
    EXPECT_EQ(a.scale, aScale);
    EXPECT_EQ(b.scale, Vector3::Zero());
    EXPECT_EQ(tweens.KillTarget(nullptr), 0);
}

TEST_F(TweenTest, SameTargetAndIdTwiceBothRun) {
    FakeRect rect;
    int done = 0;
    // An id is a label, not a unique key: the second tween does not replace the first. Each
    // builder must also change only its own axis, or the pair could not end at (100, 40).
    TweenAnchorPosX(rect, 100, 0.5, tweens).SetId("slide").OnComplete([&] { ++done; });
    TweenAnchorPosY(rect, 40, 0.5, tweens).SetId("slide").OnComplete([&] { ++done; });
    app->RunFor(1);
    EXPECT_EQ(rect.anchored, Vector2(100, 40));
    EXPECT_EQ(done, 2);
}

TEST_F(TweenTest, DeadTargetEndsItsTweenQuietly) {
    // Held on the heap so the test can destroy it while its tween is still running.
    auto rect = std::make_unique<FakeRect>();
    int completed = 0;
    auto t = TweenScale(*rect, Vector3::Zero(), 1, tweens).OnComplete([&] { ++completed; });
    app->RunFrames(2);
    // Shows that the tween was really driving the rect before it died, so the quiet end below is
    // not just a tween that never started.
    int writes = rect->writes;
    EXPECT_GT(writes, 0);
    rect.reset();
    // Runs past the tween's one-second length, so a completion would have come by now if the death
    // of the target had not ended it.
    app->RunFor(2);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, DeadTargetEndsQuietlyEvenWhenKilledWithCompletion) {
    auto rect = std::make_unique<FakeRect>();
    int completed = 0;
    TweenScale(*rect, Vector3::Zero(), 1, tweens).SetId("pop").OnComplete([&] { ++completed; });
    rect.reset();
    // No frame has run since the target died, so the tween is still registered and counts as one
    // killed. Completing it would mean a write to the dead rect, so it ends without its end value
    // or its callback.
    EXPECT_EQ(tweens.Kill("pop", KillMode::Complete), 1);
    EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, ScaledTweensFreezeAtTimeScaleZeroUnscaledOnesDoNot) {
    float scaled = 0, unscaled = 0;
    tweens.To<float>([&] { return scaled; }, [&](const float& v) { scaled = v; }, 1.0f, 1.0);
    tweens.To<float>([&] { return unscaled; }, [&](const float& v) { unscaled = v; }, 1.0f, 1.0)
        .SetClock(TweenClock::Unscaled);
    // Four frames at scale 0 give the scaled tween nothing and the unscaled one 4 / 8 = 0.5. Two
    // frames at scale 2 then add 0.5 to the scaled one and only 0.25 to the other.
    app->SetTimeScale(0);
    app->RunFrames(4);
    EXPECT_FLOAT_EQ(scaled, 0.0f);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    app->SetTimeScale(2);
    app->RunFrames(2);
    EXPECT_FLOAT_EQ(scaled, 0.5f);
    EXPECT_FLOAT_EQ(unscaled, 0.75f);
}

TEST_F(TweenTest, CallbacksMayKillThemselvesAndOthersDuringATick) {
    float a = 0, b = 0, c = 0;
    // Takes v by reference and captures it that way, so the getter and setter work on the caller's
    // a, b or c and not on a copy.
    auto make = [&](float& v, const char* id) {
        return tweens.To<float>([&v] { return v; }, [&v](const float& x) { v = x; }, 1.0f, 1.0)
            .SetId(id);
    };
    // Tweens step in the order they were made. The setter runs before OnUpdate, so a keeps its
    // 0.125, while c is killed before its first write. The kills happen while the manager is
    // walking its tweens, and b must neither be skipped nor stepped twice: it reads 0.375 after
    // three frames.
    make(a, "a").OnUpdate([&] {
        tweens.Kill("a");  // itself
        tweens.Kill("c");  // one later in this tick
    });
    make(b, "b");
    make(c, "c");
    app->Step();
    EXPECT_FLOAT_EQ(a, 0.125f) << "the step it was in finishes applying before the kill";
    EXPECT_FLOAT_EQ(b, 0.125f);
    EXPECT_FLOAT_EQ(c, 0.0f) << "killed before its turn in the same tick";
    app->RunFrames(2);
    EXPECT_FLOAT_EQ(a, 0.125f);
    EXPECT_FLOAT_EQ(b, 0.375f);
    EXPECT_FLOAT_EQ(c, 0.0f);
}

TEST_F(TweenTest, CompletionThatStartsANewTweenWithTheSameIdStartsNextFrame) {
    int rounds = 0;
    // Captures itself by reference so it can hand itself on, which means it must stay alive while
    // the chain runs. Each round lasts one frame and lifts the value by 1: the completions come at
    // 1, 2 and 3, and the third starts nothing more.
    std::function<void()> again = [&] {
        if (++rounds < 3) Move(value + 1, 0.125).SetId("chain").OnComplete(again);
    };
    Move(1, 0.125).SetId("chain").OnComplete(again);
    app->RunFrames(10);
    EXPECT_EQ(rounds, 3);
    EXPECT_FLOAT_EQ(value, 3.0f);
}

TEST_F(TweenTest, DelayedCallFiresOnceAfterItsTimeAndCompleteFiresItNow) {
    int fired = 0, early = 0;
    tweens.DelayedCall(0.5, [&] { ++fired; });
    auto pending = tweens.DelayedCall(10, [&] { ++early; });
    // Half a second is four frames, so three are not enough and the next one fires the call.
    app->RunFrames(3);
    EXPECT_EQ(fired, 0);
    app->Step();
    EXPECT_EQ(fired, 1);
    // Completing a delayed call runs its callback at once and uses it up: the 12 s that follow
    // pass its 10 s mark without a second call.
    pending.Kill(KillMode::Complete);
    EXPECT_EQ(early, 1);
    app->RunFor(12);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(early, 1);
}

TEST_F(TweenTest, UnscaledDelayedCallIgnoresTheTimeScale) {
    int fired = 0;
    tweens.DelayedCall(0.5, [&] { ++fired; }).SetClock(TweenClock::Unscaled);
    app->SetTimeScale(0);
    app->RunFrames(4);
    EXPECT_EQ(fired, 1);
}

TEST_F(TweenTest, ExceptionInACallbackIsLoggedAndTheTweenGoesOn) {
    // Has to exist before the callback throws, so that it records the error.
    asynctest::LogRecorder log;
    int later = 0;
    // OnUpdate throws, yet the value still reaches 1 and OnComplete still runs: the exception does
    // not leave the frame loop or end the tween.
    Move(1, 0.25).SetId("bad").OnUpdate([] { throw std::runtime_error("oops"); }).OnComplete([&] {
        ++later;
    });
    app->RunFrames(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "oops"));
    EXPECT_EQ(later, 1);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

TEST_F(TweenTest, BuildersDriveScaleAnchoredPositionAndAlpha) {
    FakeRect rect;
    FakeGroup group;
    rect.anchored = {10, 20};
    TweenScale(rect, {2, 2, 2}, 0.5, tweens).SetEase(Ease::Linear);
    TweenAnchorPos(rect, {30, 40}, 0.5, tweens);
    TweenAlpha(group, 0, 0.5, tweens);
    // Two of four frames, so everything is halfway: scale 1 to 2 gives 1.5, the position lands on
    // (20, 30) and alpha falls from 1 to 0.5.
    app->RunFrames(2);
    EXPECT_EQ(rect.scale, Vector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(rect.anchored, Vector2(20, 30));
    EXPECT_FLOAT_EQ(group.a, 0.5f);
    app->RunFrames(2);
    EXPECT_EQ(rect.scale, Vector3(2, 2, 2));
    EXPECT_EQ(rect.anchored, Vector2(30, 40));
    EXPECT_FLOAT_EQ(group.a, 0.0f);
}

TEST_F(TweenTest, PlainValueTweenHandsEachStepToItsCallback) {
    std::vector<float> steps;
    // Has no getter, since both ends are given. The start value is not handed over: the first call
    // gets 150 after one frame, the second 200, and the third frame adds none.
    tweens.Value<float>(100, 200, 0.25, [&](const float& v) { steps.push_back(v); });
    app->RunFrames(3);
    EXPECT_EQ(steps, (std::vector<float>{150, 200}));
}

TEST_F(TweenTest, LinkedPlainValueEndsWithItsOwner) {
    auto owner = std::make_unique<FakeGroup>();
    int steps = 0;
    // A plain value has no target object, so the link supplies the lifetime instead. One step
    // arrives before the owner dies and none after.
    tweens.Value<float>(0, 1, 1, [&](const float&) { ++steps; }).SetLink(owner->LifeToken());
    app->Step();
    owner.reset();
    app->RunFrames(3);
    EXPECT_EQ(steps, 1);
}

TEST_F(TweenTest, HandlesOfEndedTweensAreHarmless) {
    auto t = Move(1, 0.125);
    app->RunFrames(3);
    EXPECT_FALSE(t.IsActive());
    // Setters on an ended tween still return a handle that can be chained, and the final Kill
    // finds nothing to complete.
    t.SetEase(Ease::OutBack).SetDelay(1).Kill(KillMode::Complete);
    // Default constructed, so it never referred to a tween at all.
    ValueTween<float> empty;
    EXPECT_FALSE(empty.IsActive());
    empty.Kill();
}

}  // namespace
