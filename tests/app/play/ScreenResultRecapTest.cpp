// The recap as an animated WebP: its timeline, the file read back with libwebp's demuxer, and
// the result screen's save and share buttons with their progress, words and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "app/play/ScreenResultRecap.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/platform/gallery/DesktopGallerySaver.h"
#include "engine/platform/gallery/ShareSheet.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "tests/app/play/InGameTestSupport.h"
#include "tests/engine/gallery/GalleryTestUtil.h"
#include "tests/engine/graphics/WebpReader.h"

namespace {

namespace fs = std::filesystem;
using Qor::PlanRecapAnimation;
using Qor::RecapStep;

int64_t Ms(double seconds) {
    return std::llround(seconds * 1000);
}

int TotalMs(const std::vector<RecapStep>& plan) {
    int sum = 0;
    for (const auto& s : plan) sum += s.durationMs;
    return sum;
}

std::vector<int> Durations(const std::vector<RecapStep>& plan) {
    std::vector<int> out;
    for (const auto& s : plan) out.push_back(s.durationMs);
    return out;
}

// ---- the timeline ----

// recap_time 5 with 5 frames, as the screen plays it: 4 fades of 1 s, a frame's pause after
// each, then the newest frame held before the loop starts over.
TEST(RecapPlan, FollowsTheRecapsFadesAndPauses) {
    const float pause = 1 / 60.0f;
    auto plan = PlanRecapAnimation(5, 5, pause);
    ASSERT_EQ(plan.size(), 4u * 60 + 1) << "60 steps a fade, the held frames merged";
    EXPECT_EQ(TotalMs(plan), Ms(4 * (1 + pause) + 1));
    size_t at = 0;
    int64_t elapsed = 0;
    for (int fade = 0; fade < 4; ++fade) {
        SCOPED_TRACE("fade " + std::to_string(fade));
        for (int k = 0; k < 60; ++k, ++at) {
            // Step 0 shows the picture the fade starts from, during the pause before it too.
            if (k == 1) {
                EXPECT_EQ(elapsed, Ms(fade * (1 + pause) + 1 / 60.0))
                    << "each fade moves on when the screen's does";
            }
            EXPECT_EQ(plan[at].from, fade);
            EXPECT_FLOAT_EQ(plan[at].t, k / 60.0f);
            elapsed += plan[at].durationMs;
        }
    }
    EXPECT_EQ(plan.back(), (RecapStep{4, 0, static_cast<int>(Ms(4 * (1 + pause) + 1) - elapsed)}))
        << "ends on the newest frame";
    // A fade's first step is the picture the fade before reached: it also covers the pause.
    EXPECT_EQ(plan[60], (RecapStep{1, 0, static_cast<int>(Ms(1 + pause + 1 / 60.0) - Ms(1))}));
}

TEST(RecapPlan, EdgeCases) {
    struct Case {
        const char* what;
        int frames;
        float recapTime;
        size_t steps;
        int64_t totalMs;
    };
    const double p = 1 / 60.0;
    const Case cases[] = {
        {"no frames", 0, 5, 0, 0},
        {"no time", 5, 0, 0, 0},
        {"one frame: just the end hold", 1, 5, 1, 1000},
        // 30 fades of 5/31 s: ten steps each, the last one short.
        {"the default timeline", 31, 5, 30 * 10 + 1, Ms(30 * (5 / 31.0 + p) + 1)},
        {"fades shorter than a step", 31, 0.25f, 30 + 1, Ms(30 * (0.25 / 31 + p) + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plan = PlanRecapAnimation(c.frames, c.recapTime, static_cast<float>(p));
        EXPECT_EQ(plan.size(), c.steps);
        EXPECT_EQ(TotalMs(plan), c.totalMs);
        for (const auto& s : plan) EXPECT_GT(s.durationMs, 0);
    }
}

// ---- the file ----

std::vector<std::vector<uint8_t>> AlternatingFrames(int n, int w = 24, int h = 16) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back(playtest::SolidPng(w, h, i % 2 ? 250 : 0, 30, i % 2 ? 0 : 250));
    return frames;
}

// Lossless, every step is a picture of its own: the file is the timeline, step for step.
TEST(RecapFile, TheDemuxerReadsBackEveryStepWithItsTime) {
    auto frames = AlternatingFrames(5);
    frames[2] = playtest::SolidPng(48, 32, 0, 30, 250);  // another size: brought to the first's
    auto plan = PlanRecapAnimation(5, 5, 1 / 60.0f);
    Qor::RecapExportOptions options;
    options.webp.lossless = true;
    auto result = Qor::RecapExport::Run(frames, plan, options);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.steps, static_cast<int>(plan.size()));

    auto anim = webptest::ReadAnimation(result.file);
    ASSERT_TRUE(anim.ok);
    EXPECT_EQ(anim.width, 24);
    EXPECT_EQ(anim.height, 16);
    EXPECT_EQ(anim.loopCount, 0);
    EXPECT_EQ(anim.frameCount, static_cast<int>(plan.size()));
    EXPECT_EQ(anim.durationsMs, Durations(plan));
    // Halfway through the first fade: halfway between blue and red.
    EXPECT_NEAR(anim.At(30, 5, 5, 0), 125, 2);
    EXPECT_NEAR(anim.At(30, 5, 5, 2), 125, 2);
    EXPECT_NEAR(anim.At(60, 5, 5, 0), 250, 2) << "the second fade starts on the second frame";
    EXPECT_NEAR(anim.At(plan.size() - 1, 5, 5, 2), 250, 2) << "the newest frame last";
}

// Lossy (the default), a step that hardly differs from the one before lengthens it: fewer
// pictures, the same timing, the same start and end.
TEST(RecapFile, ALossyFileKeepsTheTimelinesTiming) {
    auto frames = AlternatingFrames(5);
    auto plan = PlanRecapAnimation(5, 5, 1 / 60.0f);
    auto result = Qor::RecapExport::Run(frames, plan, {});
    ASSERT_TRUE(result.ok()) << result.error;
    auto anim = webptest::ReadAnimation(result.file);
    ASSERT_TRUE(anim.ok);
    EXPECT_LE(anim.frameCount, static_cast<int>(plan.size()));
    EXPECT_GE(anim.frameCount, 5);
    EXPECT_EQ(anim.totalMs(), TotalMs(plan));
    // Every picture starts where a step of the timeline starts.
    std::vector<int> starts;
    for (int at = 0; const auto& step : plan)
        starts.push_back(std::exchange(at, at + step.durationMs));
    for (int at = 0; int d : anim.durationsMs) {
        EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), at)) << at;
        at += d;
    }
    EXPECT_NEAR(anim.At(0, 5, 5, 2), 250, 8) << "the oldest frame first";
    EXPECT_NEAR(anim.At(anim.frameCount - 1, 5, 5, 2), 250, 8) << "the newest frame last";
    EXPECT_NEAR(anim.At(anim.frameCount - 1, 5, 5, 0), 0, 8);
}

TEST(RecapFile, FailsWithAReasonAndNoFile) {
    auto frames = AlternatingFrames(4);
    auto plan = PlanRecapAnimation(4, 4, 1 / 60.0f);
    {
        auto broken = frames;
        broken[2] = {1, 2, 3, 4};
        auto r = Qor::RecapExport::Run(broken, plan, {});
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.file.empty());
        EXPECT_NE(r.error.find("recap frame 3"), std::string::npos) << r.error;
    }
    {
        std::atomic<bool> cancel{true};
        auto r = Qor::RecapExport::Run(frames, plan, {}, nullptr, &cancel);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.file.empty());
    }
    EXPECT_FALSE(Qor::RecapExport::Run({}, plan, {}).ok());
}

// ---- the result screen ----

// Holds the export before a given step until the test lets it go on.
class Gate {
public:
    std::function<void(int)> Hook() {
        return [this](int step) {
            std::unique_lock lock(mutex_);
            reached_ = step;
            changed_.notify_all();
            changed_.wait(lock, [&] { return step < allowed_; });
        };
    }
    void Allow(int steps) {
        std::lock_guard lock(mutex_);
        allowed_ = steps;
        changed_.notify_all();
    }
    void WaitUntilHeldBefore(int step) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reached_ >= step; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int reached_ = -1;
};

class FakeShare final : public eng::ShareSheet {
public:
    void ShareFile(const std::string& path, const std::string&, Done done) override {
        shared.push_back(path);
        done({status, path, status == eng::ShareStatus::Failed ? "no" : ""});
    }
    eng::ShareStatus status = eng::ShareStatus::Opened;
    std::vector<std::string> shared;
};

class RecapFileTest : public playtest::InGameTest {
protected:
    void SetUp() override {
        beforeBuild = [this] { game().isHaveLiveRecap = true; };
        InGameTest::SetUp();
        eng::GallerySaver::SetCurrent(std::make_shared<eng::DesktopGallerySaver>(home.Env()));
        eng::ShareSheet::SetCurrent(share);
        game().aiTexture = playtest::SolidTexture(24, 16, 10, 200, 30);
        game().LiveVideoConfig = Qor::LiveVideoConfig{5, 10, 3};
        for (auto& f : AlternatingFrames(5)) recap->AddFrame(f);
        ui->ShowScreen(result);
        Frames(2);
    }
    void TearDown() override {
        gate.Allow(INT_MAX);  // a failed test must not leave the export held
        InGameTest::TearDown();
        eng::GallerySaver::SetCurrent(nullptr);
        eng::ShareSheet::SetCurrent(nullptr);
    }
    bool Visible(eng::Button* b) { return b && b->gameObject().activeInHierarchy(); }
    bool ProgressShown() { return result->recapProgress->activeInHierarchy(); }
    // Lets the export run to its end and its result arrive.
    void FinishExport() {
        gate.Allow(INT_MAX);
        result->WaitForRecapExport();
        Frames(2);
    }
    fs::path Album() const { return home.path() / "Pictures" / "Sketchbloom"; }
    // Every file under the temporary home and the data folder whose name ends in `suffix`.
    std::vector<fs::path> FilesEndingIn(const std::string& suffix) const {
        std::vector<fs::path> out;
        for (const fs::path& root : {home.path(), dataDir})
            for (auto& e : fs::recursive_directory_iterator(root)) {
                const std::string name = e.path().filename().string();
                if (name.size() >= suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    out.push_back(e.path());
            }
        return out;
    }
    std::vector<RecapStep> Plan() { return PlanRecapAnimation(5, 5, 1 / 60.0f); }

    gallerytest::TempHome home;
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    Gate gate;
    playtest::LogRecorder logs;
};

TEST_F(RecapFileTest, SavingMakesTheFileWhileFramesGoOnAndSaysSoWhenDone) {
    result->recapExportOptions.beforeStep = gate.Hook();
    result->recapExportOptions.webp.lossless = true;  // a picture per step, to count them
    ASSERT_TRUE(Visible(result->btnSaveRecap));
    Tap(result->btnSaveRecap);
    ASSERT_TRUE(result->isExportingRecap());
    EXPECT_TRUE(ProgressShown());
    EXPECT_FALSE(Visible(result->btnSaveRecap)) << "the progress takes its place";
    EXPECT_EQ(result->txtRecapProgress->text(), "Saving 0%");

    // The export is held; the frame loop is not: the recap plays on meanwhile.
    const auto frame0 = app->time().frameCount;
    Tap(result->btnRecapVideoRA);
    Seconds(2);
    EXPECT_EQ(static_cast<int>(app->time().frameCount - frame0), 3 + 120);
    EXPECT_GE(result->fadesStarted(), 2);
    EXPECT_TRUE(result->isExportingRecap());
    EXPECT_TRUE(notices.empty());

    // Half the steps done: the pill says so.
    const int steps = static_cast<int>(Plan().size());
    gate.Allow(steps / 2);
    gate.WaitUntilHeldBefore(steps / 2);
    Frames(1);
    const int percent = (steps / 2) * 100 / steps;
    EXPECT_EQ(result->txtRecapProgress->text(), "Saving " + std::to_string(percent) + "%");
    EXPECT_NEAR(result->imgRecapProgress->fillAmount(), 0.5f, 0.01f);

    FinishExport();
    EXPECT_FALSE(result->isExportingRecap());
    EXPECT_FALSE(ProgressShown());
    EXPECT_TRUE(Visible(result->btnSaveRecap));
    EXPECT_EQ(notices, std::vector<std::string>{"Recap saved to Pictures"});

    const fs::path file = Album() / (Qor::Utilities::PictureFileName() + " recap.webp");
    ASSERT_TRUE(fs::exists(file));
    auto bytes = gallerytest::ReadFile(file);
    auto anim = webptest::ReadAnimation(std::vector<uint8_t>(bytes.begin(), bytes.end()), false);
    ASSERT_TRUE(anim.ok);
    EXPECT_EQ(anim.width, 24);
    EXPECT_EQ(anim.height, 16);
    EXPECT_EQ(anim.frameCount, steps);
    EXPECT_EQ(anim.durationsMs, Durations(Plan()));
    EXPECT_TRUE(FilesEndingIn(".saving").empty());
}

// The file's pictures are the screen's own fade steps: file step k is the screen's step k of the
// first fade (lossless here, to compare exactly).
TEST_F(RecapFileTest, TheFileShowsTheScreensOwnFadeSteps) {
    result->recapExportOptions.webp.lossless = true;
    result->SaveRecap();
    FinishExport();
    ASSERT_EQ(notices, std::vector<std::string>{"Recap saved to Pictures"});
    auto bytes =
        gallerytest::ReadFile(Album() / (Qor::Utilities::PictureFileName() + " recap.webp"));
    auto anim = webptest::ReadAnimation(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(anim.ok);

    std::vector<eng::Color> screen;  // pixel (4, 4) after each frame of the first fade
    result->StartLiveRecap();
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        screen.push_back(result->imgResult->texture()->GetPixel(4, 4));
    }
    for (int k = 1; k < 60; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const eng::Color& want = screen[k - 1];
        EXPECT_NEAR(anim.At(k, 4, 4, 0), want.R8(), 1);
        EXPECT_NEAR(anim.At(k, 4, 4, 1), want.G8(), 1);
        EXPECT_NEAR(anim.At(k, 4, 4, 2), want.B8(), 1);
    }
    auto first = eng::DecodeImage(recap->RenderTimeline.front());
    EXPECT_EQ(anim.At(0, 4, 4, 2), first.pixels[(4 * 24 + 4) * 4 + 2])
        << "step 0: the oldest frame";
}

// A gallery that cannot take the file: the toast says so in words, and nothing is left half
// written in the gallery or elsewhere.
TEST_F(RecapFileTest, AnUnwritableGalleryToastsInWordsAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        const char* blocked;  // a plain file where a folder must go
    };
    for (const Case& c : {Case{"the pictures folder is a file", "Pictures"},
                          Case{"the album is a file", "Pictures/Sketchbloom"}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.path() / "Pictures");
        home.Write(c.blocked, "in the way");
        notices.clear();
        Tap(result->btnSaveRecap);
        FinishExport();
        EXPECT_EQ(notices, std::vector<std::string>{"Couldn't save the recap. Try again."});
        EXPECT_TRUE(FilesEndingIn(".webp").empty());
        EXPECT_TRUE(FilesEndingIn(".saving").empty());
        EXPECT_TRUE(Visible(result->btnSaveRecap)) << "it can be tried again";
    }
}

TEST_F(RecapFileTest, SharingHandsOverTheFileAndUsesTheOneAlreadyMade) {
    Tap(result->btnSaveRecap);
    FinishExport();
    Tap(result->btnShareRecap);
    Frames(2);
    EXPECT_EQ(logs.Count(eng::LogLevel::Info, "recap file: making"), 1)
        << "the same timeline is not made twice";
    EXPECT_FALSE(result->isExportingRecap());
    ASSERT_EQ(share->shared.size(), 1u);
    const fs::path shared = share->shared[0];
    EXPECT_EQ(shared.extension(), ".webp");
    EXPECT_EQ(gallerytest::ReadFile(shared),
              gallerytest::ReadFile(Album() / (Qor::Utilities::PictureFileName() + " recap.webp")));
    EXPECT_EQ(notices, (std::vector<std::string>{"Recap saved to Pictures", "Opening your recap"}));

    // A new frame is a new timeline: made again.
    recap->AddFrame(AlternatingFrames(2).back());
    Tap(result->btnShareRecap);
    EXPECT_EQ(result->txtRecapProgress->text().rfind("Sharing ", 0), 0u);
    FinishExport();
    EXPECT_EQ(logs.Count(eng::LogLevel::Info, "recap file: making"), 2);
    auto anim = webptest::ReadAnimation(
        [&] {
            auto s = gallerytest::ReadFile(share->shared.back());
            return std::vector<uint8_t>(s.begin(), s.end());
        }(),
        false);
    ASSERT_TRUE(anim.ok);
    EXPECT_EQ(anim.durationsMs, Durations(PlanRecapAnimation(6, 5, 1 / 60.0f)));
}

TEST_F(RecapFileTest, WithoutAShareSheetTheRecapGoesToTheGalleryAndTheToastSaysSo) {
    struct Case {
        eng::ShareStatus status;
        const char* words;
        bool inGallery;
    };
    const Case cases[] = {
        {eng::ShareStatus::NoSheet, "Sharing isn't available here. Recap saved to Pictures.", true},
        {eng::ShareStatus::Failed, "Couldn't share the recap. Try again.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        fs::remove_all(home.path() / "Pictures");
        notices.clear();
        share->status = c.status;
        Tap(result->btnShareRecap);
        FinishExport();
        EXPECT_EQ(notices, std::vector<std::string>{c.words});
        EXPECT_EQ(fs::exists(Album() / (Qor::Utilities::PictureFileName() + " recap.webp")),
                  c.inGallery);
    }
}

// The share folder cannot be made: nothing goes to the sheet and the toast says so.
TEST_F(RecapFileTest, ASharedFileThatCannotBeWrittenIsNotHandedOver) {
    std::ofstream(Qor::Utilities::ShareDirectory()) << "in the way";
    Tap(result->btnShareRecap);
    FinishExport();
    EXPECT_EQ(notices, std::vector<std::string>{"Couldn't share the recap. Try again."});
    EXPECT_TRUE(share->shared.empty());
    EXPECT_TRUE(FilesEndingIn(".webp").empty());
    EXPECT_TRUE(FilesEndingIn(".saving").empty());
}

TEST_F(RecapFileTest, AFrameThatDoesNotDecodeSaysTheRecapCouldNotBeMade) {
    recap->AddFrame({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    Tap(result->btnSaveRecap);
    FinishExport();
    EXPECT_EQ(notices, std::vector<std::string>{"Couldn't make the recap. Try again."});
    EXPECT_TRUE(logs.Has(eng::LogLevel::Warning, "recap frame 6 does not decode"));
    EXPECT_FALSE(fs::exists(Album()));
    EXPECT_TRUE(Visible(result->btnSaveRecap));
    EXPECT_FALSE(ProgressShown());
}

// The file goes on while other screens show (the user asked for it) ...
TEST_F(RecapFileTest, LeavingTheScreenDoesNotLoseTheFile) {
    result->recapExportOptions.beforeStep = gate.Hook();
    Tap(result->btnSaveRecap);
    Tap(result->btnEdit);
    ASSERT_FALSE(result->IsShow());
    FinishExport();
    EXPECT_EQ(notices, std::vector<std::string>{"Recap saved to Pictures"});
    EXPECT_EQ(FilesEndingIn(".webp").size(), 1u);
}

// ... but ends with the screen object: closing the application mid-file writes nothing.
TEST_F(RecapFileTest, ClosingWhileTheFileIsMadeWritesNothing) {
    result->recapExportOptions.beforeStep = gate.Hook();
    Tap(result->btnSaveRecap);
    gate.WaitUntilHeldBefore(0);
    gate.Allow(INT_MAX);
    app.reset();
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(FilesEndingIn(".webp").empty());
    EXPECT_TRUE(FilesEndingIn(".saving").empty());
}

}  // namespace
