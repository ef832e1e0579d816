// The result screen: what it stores per UX version, the recap offer and the recap itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/json/DateTime.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "tests/app/play/InGameTestSupport.h"

namespace {

using playtest::InGameTest;

// Prepares a finished session for the result screen: a picture, an id, a prompt and the tutorial
// flag. Tests adjust game() and player() first and call ShowResult afterwards, since the screen
// stores and offers things while it opens.
class ResultTest : public InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        // The green of 200 and the uneven 64 by 48 size both matter: the thumbnail test looks for
        // that green after the picture has been scaled to a square.
        game().aiTexture = playtest::SolidTexture(64, 48, 10, 200, 30);
        game().imgId = 321;
        game().currentDescription = "A lighthouse at night";
        game().isInTut = true;
    }
    // The red value steps by 40 per frame (0, 40, 80, 120, 160 for five frames), so neighbouring
    // frames differ and a fade between them is visible. From the eighth frame on the cast to a
    // byte wraps: 280 becomes 24.
    void AddFrames(int n) {
        for (int i = 0; i < n; ++i)
            recap->AddFrame(playtest::SolidJpeg(16, 16, static_cast<uint8_t>(40 * i), 0, 0));
    }
    // Opening takes effect over frames, so two are run before a test looks at the screen.
    void ShowResult() {
        ui->ShowScreen(result);
        Frames(2);
    }
    int ShownRed() {
        auto& tex = result->imgResult->texture();
        return tex && !tex->IsDestroyed() ? tex->GetPixel(4, 4).R8() : -1;
    }
    // Asks for the hierarchy's state, so a button that is itself active but sits under a hidden
    // parent counts as not visible. A null button counts as not visible too.
    bool Visible(eng::Button* b) { return b && b->gameObject().activeInHierarchy(); }
    // Without a services hub in the scene every push is dropped with a warning naming it.
    int Pushes(const char* name) {
        // The count runs over the whole test and is not reset between calls, so a test that pushes
        // the same event twice must expect the running total.
        return log.Count(eng::LogLevel::Warning,
                         std::string("analytics event ") + name + " dropped");
    }

    // Being a member, it exists before SetUp runs, so messages logged while the scene is built are
    // recorded as well.
    playtest::LogRecorder log;
};

TEST_F(ResultTest, ShowsTheFinalPictureWithItsPromptAndThumbnail) {
    ShowResult();
    EXPECT_TRUE(result->IsShow());
    // Compares the texture handles, not the pixels: the screen has to show the session's own
    // texture rather than a copy.
    EXPECT_EQ(result->imgResult->texture(), game().aiTexture);
    EXPECT_EQ(result->txtPrompt->text(), "A lighthouse at night");
    ASSERT_TRUE(game().thumbTexture);
    EXPECT_EQ(game().thumbTexture->width(), 256);
    EXPECT_EQ(game().thumbTexture->height(), 256);
    // Pixel (100, 100) lies outside the 64 by 48 source, so it proves the picture was scaled up to
    // fill the thumbnail. One solid colour keeps its exact value through scaling.
    EXPECT_EQ(game().thumbTexture->GetPixel(100, 100).G8(), 200);
    EXPECT_FALSE(game().isInTut);
    EXPECT_EQ(Pushes("level_completed"), 1);
    EXPECT_TRUE(player().IsPlayLevel(player().level)) << "the level has reached its result";
}

// Where the result goes: UX 2 (or the recent tab of UX 1) makes a recent entry carrying the
// generation id; UX 1 stores the level's full picture and thumbnail.
TEST_F(ResultTest, StoresTheResultPerUxVersion) {
    // One row of the table: the settings, then what must exist afterwards. levelFiles stands for
    // the full file, the thumbnail file and the cache entry together, which appear or stay away as
    // one.
    struct Case {
        int ux;
        int homeTab;
        int level;
        bool levelFiles, recent;
    };
    // The rows with level -1 show that the two stores are independent: UX 1 with home_tab 0 then
    // stores nothing, because there is no catalogue level to file the picture under, while UX 2
    // still makes its recent entry. The third row, UX 1 with home_tab 1, fills both.
    const Case cases[] = {
        {2, 0, 3, false, true},   {1, 0, 3, true, false},  {1, 1, 3, true, true},
        {1, 0, -1, false, false}, {2, 0, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ux " + std::to_string(c.ux) + " home_tab " + std::to_string(c.homeTab) +
                     " level " + std::to_string(c.level));
        // Leaving for the home screen makes the next ShowResult a real opening; the storing
        // happens on opening.
        ui->ShowScreen(home);
        Frames(2);
        player().listLevelRecent.clear();
        player().listLevelRecentCustomPrompt.clear();
        game().dictCacheThumb.clear();
        // Level 3 occurs in three rows, so files left by one row would satisfy, or spoil, the
        // checks of the next. The lists and the cache are emptied above for the same reason.
        for (auto& f : std::filesystem::directory_iterator(dataDir))
            std::filesystem::remove_all(f.path());
        game().uxVersion = c.ux;
        game().customPromptConfig.emplace();
        game().customPromptConfig->home_tab = c.homeTab;
        player().level = c.level;
        // Kept in a local pointer so the checks below can tell that this very object, not a copy,
        // ends up in the recent list and receives the id.
        auto entry = std::make_shared<Qor::LevelResponseData>();
        entry->level = c.level;
        entry->title = "Lighthouse";
        game().currentLevelRecent = entry;
        ShowResult();

        const bool full =
            std::filesystem::exists(Qor::Utilities::GetImgPath(c.level, Qor::PathType::Full));
        const bool thumb =
            std::filesystem::exists(Qor::Utilities::GetImgPath(c.level, Qor::PathType::Thumb));
        EXPECT_EQ(full, c.levelFiles);
        EXPECT_EQ(thumb, c.levelFiles);
        EXPECT_EQ(game().dictCacheThumb.count(c.level) == 1, c.levelFiles);
        auto& recent = player().GetListLevelRecent();
        if (c.recent) {
            // Has to be a fatal check: front() on an empty list would be undefined behaviour.
            ASSERT_EQ(recent.size(), 1u);
            EXPECT_EQ(recent.front(), entry);
            EXPECT_EQ(entry->id, 321) << "the recent entry carries the generation id";
            // imageUrl is optional and holds a file path here, so it is checked before it is
            // dereferenced.
            ASSERT_TRUE(entry->imageUrl);
            EXPECT_TRUE(std::filesystem::exists(*entry->imageUrl));
        } else {
            EXPECT_TRUE(recent.empty());
        }
    }
}

// The cached thumbnail is the cache's own: the next render destroys Game.thumbTexture.
TEST_F(ResultTest, CachedThumbnailOutlivesTheSessionThumbnail) {
    // UX 1 is the version that fills dictCacheThumb for a level; without an entry, at() below
    // throws and the test fails.
    game().uxVersion = 1;
    ShowResult();
    auto cached = game().dictCacheThumb.at(player().level);
    ASSERT_TRUE(cached);
    // Stands in for the next render. If the cache held the same texture object, destroying the
    // session's thumbnail would destroy the cached one too.
    Qor::Utilities::SaveDestroy(game().thumbTexture);
    EXPECT_FALSE(cached->IsDestroyed());
    EXPECT_EQ(cached->width(), 256);
}

TEST_F(ResultTest, RecapIsOfferedWhenTheFeatureIsOnAndEnoughFramesWereKept) {
    struct Case {
        bool feature;
        int frames, minFrames;
        bool offered;
    };
    // The limit is inclusive: 3 frames with a minimum of 3 are enough, 2 are not. The last row
    // shows that meeting the minimum is not sufficient, as 0 frames against a minimum of 0 give no
    // offer.
    const Case cases[] = {
        {true, 3, 3, true}, {true, 2, 3, false}, {false, 5, 3, false}, {true, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, min " + std::to_string(c.minFrames));
        ui->ShowScreen(home);
        Frames(2);
        // Frames add up in the timeline, so without this the second row would start with the three
        // frames of the first.
        recap->Clear();
        AddFrames(c.frames);
        game().isHaveLiveRecap = c.feature;
        game().LiveVideoConfig = Qor::LiveVideoConfig{5, 10, c.minFrames};
        ShowResult();
        EXPECT_EQ(Visible(result->btnRecapVideoRA), c.offered);
        // Replay belongs to a recap that has been started, so it stays hidden even when the recap
        // is offered.
        EXPECT_FALSE(Visible(result->btnReplayLiveRecap));
        // The recap as a file is offered with the recap itself.
        EXPECT_EQ(Visible(result->btnSaveRecap), c.offered);
        EXPECT_EQ(Visible(result->btnShareRecap), c.offered);
        EXPECT_FALSE(result->recapProgress->activeInHierarchy());
    }
}

// recap_time 5 with 5 frames: 4 fades of about 1 s, one frame's pause apart, ending on exactly
// the newest frame.
class RecapTest : public ResultTest {
protected:
    void SetUp() override {
        // Has to be assigned before the base SetUp, which builds the scene, so that the feature is
        // already on during the build. The config, the frames and the opening come after it
        // because they need the built objects.
        beforeBuild = [this] { game().isHaveLiveRecap = true; };
        ResultTest::SetUp();
        game().LiveVideoConfig = Qor::LiveVideoConfig{5, 10, 3};
        AddFrames(5);
        ShowResult();
    }
};

TEST_F(RecapTest, FiveFramesInFiveSecondsGiveFourFadesOfOneSecond) {
    ASSERT_TRUE(Visible(result->btnRecapVideoRA));
    // Read before the tap, because the first fade starts inside it and the total below includes
    // that fade.
    const double t0 = Now();
    Tap(result->btnRecapVideoRA);
    EXPECT_TRUE(result->isPlayingLiveRecap());
    EXPECT_TRUE(Visible(result->btnReplayLiveRecap));
    EXPECT_FALSE(Visible(result->btnRecapVideoRA));
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "numberOfFrames: 5"));
    // recap_time divided by the frame count: 5 / 5 = 1 second. Five frames have just four gaps to
    // fade across, so the recap lasts about 4 seconds, not 5.
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "time for each frame: 1"));

    std::vector<int> fadesAt;  // frame on which each later fade began
    int seen = result->fadesStarted();
    EXPECT_EQ(seen, 1) << "the first fade begins with the tap";
    // The 8 second limit, about twice the expected length, ends the loop if the recap never stops.
    while (result->isPlayingLiveRecap() && Now() - t0 < 8) {
        Frames(1);
        if (result->fadesStarted() != seen) {
            seen = result->fadesStarted();
            fadesAt.push_back(static_cast<int>(app->time().frameCount));
        }
    }
    EXPECT_FALSE(result->isPlayingLiveRecap());
    EXPECT_EQ(result->fadesStarted(), 4);
    ASSERT_EQ(fadesAt.size(), 3u) << "the first fade began within the tap";
    // At 60 frames a second a 1 second fade takes 60 frames, and the pause adds one: 61, with one
    // frame of tolerance for rounding.
    for (size_t i = 1; i < fadesAt.size(); ++i)
        EXPECT_NEAR(fadesAt[i] - fadesAt[i - 1], 61, 1) << "1 s and a pause";
    EXPECT_NEAR(Now() - t0, 4 * (1 + 1.0 / 60), 0.1);
    Frames(3);
    // The expected pixels come from decoding the stored JPEG, since lossy compression need not
    // give back the red of 160 it was made from.
    auto newest = eng::DecodeImage(recap->RenderTimeline.back()).pixels;
    EXPECT_EQ(result->imgResult->texture()->pixels(), newest)
        << "it ends on exactly the newest frame";
}

TEST_F(RecapTest, ReplayWhilePlayingDoesNothingAndPushesNoEvent) {
    Tap(result->btnRecapVideoRA);
    // Half a second falls within the first fade, so the replay tap meets a running recap.
    Seconds(0.5);
    Tap(result->btnReplayLiveRecap);
    EXPECT_EQ(Pushes("click_btn_video_recap_replay"), 0);
    Seconds(6);
    // Still four after more than 6 seconds: the ignored tap neither restarted the recap nor queued
    // a second one.
    EXPECT_EQ(result->fadesStarted(), 4);
    Tap(result->btnReplayLiveRecap);
    EXPECT_EQ(Pushes("click_btn_video_recap_replay"), 1);
    EXPECT_TRUE(result->isPlayingLiveRecap());
}

TEST_F(RecapTest, LeavingTheScreenStopsTheRecapSoItCanPlayAgain) {
    Tap(result->btnRecapVideoRA);
    // With fades starting about 1.02 seconds apart, 1.5 seconds is in the middle of the second
    // one, leaving two that must not begin.
    Seconds(1.5);
    ui->ShowScreen(home);
    Frames(3);
    EXPECT_FALSE(result->isPlayingLiveRecap());
    const int fades = result->fadesStarted();
    // Longer than the 2.6 seconds or so the recap had left, so a sequence still running in the
    // background would raise the count.
    Seconds(4);
    EXPECT_EQ(result->fadesStarted(), fades);
    ShowResult();
    Tap(result->btnRecapVideoRA);
    EXPECT_TRUE(result->isPlayingLiveRecap());
}

TEST_F(RecapTest, TooFewFramesLogsAndPlaysNothing) {
    recap->Clear();
    AddFrames(2);
    // Called directly, because the button was offered on the five frames present at opening; this
    // exercises the check the method makes itself.
    result->StartLiveRecap();
    Frames(2);
    EXPECT_FALSE(result->isPlayingLiveRecap());
    EXPECT_EQ(result->fadesStarted(), 0);
    EXPECT_TRUE(log.Has(eng::LogLevel::Error,
                        "render count smaller than live config min_recap_frames \nrender count: "
                        "2\nmin_recap_frames: 3"));
}

TEST_F(RecapTest, HomeEmptiesTheTimeline) {
    // The way home also ends the session's recap: the frames must be gone before another session
    // collects its own.
    Tap(result->btnNext);
    EXPECT_EQ(recap->GetFrameCount(), 0);
    EXPECT_TRUE(player().doneTutorialSession);
    EXPECT_TRUE(home->IsShow());
}

}  // namespace

namespace {

// Nothing generated yet (a result reached without a picture): nothing is stored, nothing breaks.
TEST_F(ResultTest, WithoutAPictureNothingIsStoredAndTheScreenStillShows) {
    game().aiTexture = nullptr;
    // UX 1 would otherwise write the level's files, so the missing file below is due to the
    // missing picture.
    game().uxVersion = 1;
    ShowResult();
    EXPECT_TRUE(result->IsShow());
    EXPECT_EQ(result->imgResult->texture(), nullptr);
    EXPECT_FALSE(
        std::filesystem::exists(Qor::Utilities::GetImgPath(player().level, Qor::PathType::Full)));
}

}  // namespace
