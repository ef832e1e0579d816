/*
 * Drives decorative UI parts frame by frame at 60 frames a second, so 30 frames are half a second,
 * and checks where they are at chosen moments. Each test builds a small canvas, lets a first frame
 * start the components, then counts frames from there. The navigation bar tests need no frames:
 * they watch what reaches a shared static platform object, or the log when none is set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "app/ui/AutoRotate.h"
#include "app/ui/ConfettiGroup.h"
#include "app/ui/LightRayEffect.h"
#include "app/ui/NaviBarColor.h"
#include "engine/ui/ParticleBurst.h"

using namespace Qor;

namespace {

class DecorationsTest : public uitest::UiTest {};

class ConfettiTest : public uitest::UiTest {
protected:
    void BuildConfetti(int bursts) {
        Build([&](eng::GameObject& canvas) {
            auto& rt = eng::AddUIObject(canvas, "confetti");
            group = &rt.gameObject().AddComponent<ConfettiGroup>();
            group->areaX = {-400, 400};
            group->areaY = {-200, 600};
            group->radiusNoOverlap = 200;
            // A child without a ParticleBurst comes first, so the timings hold only if the group
            // skips it and doesn't spend a half-second slot on it.
            eng::AddUIObject(rt.gameObject(), "not a burst");
            for (int i = 0; i < bursts; ++i)
                pieces.push_back(&eng::AddUIObject(rt.gameObject(), "burst")
                                      .gameObject()
                                      .AddComponent<eng::ParticleBurst>());
        });
        app.Step();
    }
    ConfettiGroup* group = nullptr;
    std::vector<eng::ParticleBurst*> pieces;
};

TEST_F(ConfettiTest, BurstsGoOffHalfASecondApartInOrder) {
    BuildConfetti(3);
    EXPECT_EQ(Pool::Find<ConfettiGroup>(), group);
    group->ShowConfetti();
    EXPECT_TRUE(pieces[0]->isPlaying());
    EXPECT_FALSE(pieces[1]->isPlaying());
    // The second burst is due 30 frames after the first, so frame 29 must still find it idle and
    // frame 30 must find it playing.
    app.RunFrames(29);
    EXPECT_FALSE(pieces[1]->isPlaying());
    app.RunFrames(1);
    EXPECT_TRUE(pieces[1]->isPlaying());
    EXPECT_FALSE(pieces[2]->isPlaying());
    app.RunFrames(30);  // 1.0 s after the first
    EXPECT_TRUE(pieces[2]->isPlaying());
    app.Step();
    EXPECT_FALSE(group->IsRunning());
}

TEST_F(ConfettiTest, SpotsLieInTheAreaAtDepthFiveAndKeepClearWhenTheyCan) {
    BuildConfetti(3);
    group->SetSeed(7);
    group->ShowConfetti();
    // The third burst goes off at frame 60, so after 61 frames all three have been given their
    // spots.
    app.RunFrames(61);
    std::vector<eng::Vector3> spots;
    for (auto* p : pieces) spots.push_back(eng::GetRect(p->gameObject())->localPosition());
    for (auto& s : spots) {
        EXPECT_GE(s.x, -400);
        EXPECT_LE(s.x, 400);
        EXPECT_GE(s.y, -200);
        EXPECT_LE(s.y, 600);
        EXPECT_FLOAT_EQ(s.z, ConfettiGroup::BURST_DEPTH);
    }
    // Three spots at least 200 apart fit easily in the 800 x 800 area, and the fixed seed makes
    // the draw repeatable.
    for (size_t i = 0; i < spots.size(); ++i)
        for (size_t j = i + 1; j < spots.size(); ++j)
            EXPECT_GE(std::hypot(spots[i].x - spots[j].x, spots[i].y - spots[j].y), 200)
                << i << "," << j;
}

TEST_F(ConfettiTest, WithNoRoomLeftTheTenthCandidateIsTaken) {
    BuildConfetti(1);
    group->radiusNoOverlap = 1e6f;  // nothing can keep clear
    group->SetSeed(3);
    auto spot = group->PickPosition({{0, 0, 5}});
    group->SetSeed(3);
    // The expected spot is rebuilt from an equal generator: ten candidates, x drawn before y,
    // twenty draws in all. Drawing in another order inside PickPosition, or taking extra random
    // numbers, changes the result and breaks this check.
    std::mt19937 same(3);
    std::uniform_real_distribution<float> x(-400, 400), y(-200, 600);
    eng::Vector3 tenth{};
    for (int i = 0; i < 10; ++i) tenth = {x(same), y(same), 5};
    EXPECT_FLOAT_EQ(spot.x, tenth.x);
    EXPECT_FLOAT_EQ(spot.y, tenth.y);
    // The first candidate is taken when nothing was used yet.
    group->SetSeed(3);
    std::mt19937 again(3);
    float firstX = x(again);
    EXPECT_FLOAT_EQ(group->PickPosition({}).x, firstX);
}

TEST_F(ConfettiTest, StopEndsTheRunAndEveryBurst) {
    BuildConfetti(3);
    group->ShowConfetti();
    app.RunFrames(31);
    group->StopConfetti();
    EXPECT_FALSE(group->IsRunning());
    // At frame 31 the third burst was still due at frame 60. Running on to frame 91 shows that the
    // stop cancelled it too, besides ending those already playing.
    app.RunFrames(60);
    for (auto* p : pieces) EXPECT_FALSE(p->isPlaying());
}

TEST_F(ConfettiTest, ShowingAgainStartsAFreshRun) {
    BuildConfetti(2);
    group->ShowConfetti();
    app.RunFrames(10);
    group->ShowConfetti();
    // This is frame 35 from the first start but only 25 from the second. A first run left alive
    // would have set off the second burst at frame 30.
    app.RunFrames(25);
    EXPECT_FALSE(pieces[1]->isPlaying());  // 0.5 s counts from the second start
    app.RunFrames(6);
    EXPECT_TRUE(pieces[1]->isPlaying());
}

TEST_F(DecorationsTest, LightRaySweepsPausesAndStartsAgain) {
    eng::RectTransform* stripe = nullptr;
    Build([&](eng::GameObject& canvas) {
        stripe = &eng::AddUIObject(canvas, "ray");
        stripe->SetSize({120, 400});
        stripe->gameObject().AddComponent<LightRayEffect>();
    });
    const float start = stripe->localPosition().x;
    app.RunFrames(1 + 90);  // starts on the first frame, then 1.5 s
    EXPECT_NEAR(stripe->localPosition().x, 2 * 120 + 80, 0.5f);
    app.RunFrames(290);  // still waiting
    EXPECT_NEAR(stripe->localPosition().x, 2 * 120 + 80, 0.5f);
    app.RunFrames(15);  // the next sweep has begun from the start
    // The sweep ends at x = 320, so this allows the ray to be at most 96 past its start, far from
    // where it waited.
    EXPECT_LT(stripe->localPosition().x, start + 0.3f * 320);
}

TEST_F(DecorationsTest, AutoRotateTurnsByItsRatePerSecond) {
    eng::RectTransform* rt = nullptr;
    Build([&](eng::GameObject& canvas) {
        rt = &eng::AddUIObject(canvas, "spinner");
        auto& spin = rt->gameObject().AddComponent<AutoRotate>();
        spin.rotateVector = {0, 0, -150};
        spin.rotateSpace = AutoRotate::spaceEnum::World;
    });
    app.Step();  // Start
    const float before = rt->localEulerAngles().z;
    app.RunFrames(60);
    EXPECT_NEAR(rt->localEulerAngles().z - before, -150, 0.1f);
    app.SetTimeScale(0);
    // Half a second more at time scale 0 must add no turn, so the rotation follows scaled time.
    app.RunFrames(30);
    EXPECT_NEAR(rt->localEulerAngles().z - before, -150, 0.1f);
}

// Takes the place of the device's navigation bar and keeps each call in order, so a test can check
// both how often it was called and with what.
class RecordingBar : public INavigationBarPlatform {
public:
    void Apply(int32_t argb, int flags) override { calls.push_back({argb, flags}); }
    std::vector<std::pair<int32_t, int>> calls;
};

TEST_F(DecorationsTest, NavigationBarColourGoesToThePlatform) {
    auto bar = std::make_shared<RecordingBar>();
    NaviBarColor::SetPlatform(bar);
    // As a 32-bit ARGB value -1 is 0xFFFFFFFF, opaque white.
    NaviBarColor::SetColor(-1);
    EXPECT_EQ(NaviBarColor::color(), -1);
    ASSERT_EQ(bar->calls.size(), 1u);
    EXPECT_EQ(bar->calls[0], (std::pair<int32_t, int>{-1, 0x10 | 0x8 | 0x2}));
    // The platform outlives the test, and the next test relies on there being none so that the
    // colour goes to the log.
    NaviBarColor::SetPlatform(nullptr);
}

TEST_F(DecorationsTest, OnTheDesktopTheColourIsOnlyLogged) {
    std::vector<std::string> lines;
    int id =
        eng::Log::AddReceiver([&](eng::LogLevel, std::string_view l) { lines.emplace_back(l); });
    eng::Log::SetFilter(eng::LogLevel::Info);
    NaviBarColor::SetColor(static_cast<int32_t>(0xFF336699u));
    // The receiver holds a reference to the local lines, so it must go before the ASSERT below,
    // which can leave the test early.
    eng::Log::RemoveReceiver(id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("#FF336699"), std::string::npos);
}

}  // namespace
