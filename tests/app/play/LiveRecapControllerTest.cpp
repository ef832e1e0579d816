// The recap timeline: its bound, the recap offer, and the no-settings fallback.
#include <gtest/gtest.h>

#include "app/play/LiveRecapController.h"
#include "app/state/Game.h"
#include "tests/app/play/PlayTestSupport.h"

namespace {

using Qor::LiveRecapController;

// Checks the recap timeline on a live component: the tests put limits into the shared Game
// settings, feed in numbered one-byte frames, then compare what is still held or whether a recap
// is offered. Settings go in before the frames, since the bound is checked after frames have been
// added. The counter next runs on across AddFrames calls, which lets a test tell old frames from
// new ones after trimming.
class LiveRecapControllerTest : public playtest::PlayTest {
protected:
    LiveRecapControllerTest() {
        app.scene().Load([this](eng::Scene& s) {
            recap = &s.CreateObject("Recap").AddComponent<LiveRecapController>();
        });
    }
    // The struct takes recapTime first, while this helper takes it last so that it can be left
    // out.
    void Settings(int maxFrames, int minFrames, int recapTime = 5) {
        Qor::Pool::Get<Qor::Game>()->LiveVideoConfig =
            Qor::LiveVideoConfig{recapTime, maxFrames, minFrames};
    }
    // Frame i is the single byte i, so the survivors can be named.
    void AddFrames(int count) {
        // The cast wraps after 255, so frame numbers stay distinct for up to 256 frames; the
        // longest run here adds 100.
        for (int i = 0; i < count; ++i) recap->AddFrame({static_cast<uint8_t>(next++)});
    }
    std::vector<int> Held() const {
        std::vector<int> out;
        for (auto& f : recap->RenderTimeline) out.push_back(f.at(0));
        return out;
    }

    LiveRecapController* recap = nullptr;
    int next = 0;
};

TEST_F(LiveRecapControllerTest, InstanceIsSetWhenCreated) {
    EXPECT_EQ(LiveRecapController::Instance, recap);
    eng::Destroy(&recap->gameObject());
    // Checked one frame later, so Instance need not be cleared inside the Destroy call itself.
    app.RunFrames(1);
    EXPECT_EQ(LiveRecapController::Instance, nullptr);
}

// The timeline keeps max_recap_frames + 1 frames, the newest ones, oldest first.
TEST_F(LiveRecapControllerTest, TimelineKeepsTheNewestMaxPlusOneFrames) {
    struct Case {
        int maxFrames, added, expectedCount, expectedOldest;
    };
    // With max 10 and 15 added, frames 0 to 14 go in and 11 stay, so the oldest is 4. A max of 0
    // still keeps one frame.
    const Case cases[] = {
        {10, 15, 11, 4}, {10, 11, 11, 0}, {10, 12, 11, 1},
        {10, 3, 3, 0},   {1, 5, 2, 3},    {0, 4, 1, 3},
    };
    for (const auto& c : cases) {
        recap->Clear();
        // expectedOldest counts from the first frame of its own case, so the numbering restarts
        // with the emptied timeline.
        next = 0;
        Settings(c.maxFrames, 1);
        AddFrames(c.added);
        auto held = Held();
        ASSERT_EQ(recap->GetFrameCount(), c.expectedCount)
            << "max " << c.maxFrames << " added " << c.added;
        EXPECT_EQ(held.front(), c.expectedOldest) << "max " << c.maxFrames << " added " << c.added;
        EXPECT_EQ(held.back(), c.added - 1);
        EXPECT_TRUE(std::is_sorted(held.begin(), held.end()));
    }
}

TEST_F(LiveRecapControllerTest, FramesAreKeptByteForByte) {
    Settings(10, 1);
    std::vector<uint8_t> jpeg = playtest::SolidJpeg(8, 8, 10, 20, 30);
    recap->AddFrame(jpeg);
    EXPECT_EQ(recap->RenderTimeline.back(), jpeg);
}

TEST_F(LiveRecapControllerTest, RecapIsOfferedFromMinFrames) {
    struct Case {
        int minFrames, frames;
        bool offered;
    };
    // A minimum of zero or below does not make an empty timeline count as a recap; one frame is
    // still needed.
    const Case cases[] = {{3, 2, false}, {3, 3, true},   {3, 4, true}, {1, 1, true},
                          {0, 0, false}, {-2, 0, false}, {0, 1, true}};
    for (const auto& c : cases) {
        recap->Clear();
        Settings(10, c.minFrames);
        AddFrames(c.frames);
        EXPECT_EQ(recap->CanShowLiveRecap(), c.offered)
            << "min " << c.minFrames << " frames " << c.frames;
    }
}

// No live video settings from the backend: no recap, and the timeline still stays bounded.
TEST_F(LiveRecapControllerTest, WithoutSettingsTheRecapIsNotOfferedAndFramesStayBounded) {
    Qor::Pool::Get<Qor::Game>()->LiveVideoConfig.reset();
    AddFrames(100);
    EXPECT_EQ(recap->GetFrameCount(), LiveRecapController::kDefaultMaxFrames + 1);
    EXPECT_EQ(Held().back(), 99);
    EXPECT_FALSE(recap->CanShowLiveRecap());
}

TEST_F(LiveRecapControllerTest, ShrunkSettingsTrimOnTheNextFrame) {
    Settings(10, 1);
    AddFrames(11);
    Settings(3, 1);
    // Frames 0 to 10 are held at this point; adding frame 11 under a max of 3 leaves 8, 9, 10 and
    // 11.
    AddFrames(1);
    EXPECT_EQ(recap->GetFrameCount(), 4);
    EXPECT_EQ(Held().front(), 8);
}

}  // namespace
