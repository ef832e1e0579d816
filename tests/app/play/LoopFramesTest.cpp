// The sprite loop: its cadence and its targets.
#include <gtest/gtest.h>

#include "app/play/LoopFrames.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "tests/app/play/PlayTestSupport.h"

namespace {

using Qor::LoopFrames;

// Steps the sprite loop at 60 frames per second and recognises the picture on show by which
// texture object it is. Each test builds its objects while the scene loads, assigns a frame list
// where it needs one, runs the application and reads the targets back.
class LoopFramesTest : public playtest::PlayTest {
protected:
    std::vector<std::shared_ptr<eng::Texture>> Frames(int n) {
        std::vector<std::shared_ptr<eng::Texture>> out;
        for (int i = 0; i < n; ++i) out.push_back(playtest::SolidTexture(1, 1, uint8_t(i), 0, 0));
        return out;
    }
    // Compares pointers, not pixels. A target with no picture yet gives -1, because the list holds
    // no null entries.
    int IndexOf(const std::shared_ptr<eng::Texture>& t) const {
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == t) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::shared_ptr<eng::Texture>> frames;
};

// fps 10 at 60 frames per second: a new frame every sixth frame, wrapping around the list.
TEST_F(LoopFramesTest, ShowsTheNextFrameEveryOneOverFpsSecondsAndWraps) {
    frames = Frames(3);
    eng::Image* image = nullptr;
    eng::RawImage* raw = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        auto& o = s.CreateObject("Spinner");
        image = &o.AddComponent<eng::Image>();
        raw = &o.AddComponent<eng::RawImage>();
        auto& loop = o.AddComponent<LoopFrames>();
        loop.fps = 10;
        loop.listFrames = frames;
    });
    std::vector<int> shown;
    for (int f = 0; f < 60; ++f) {
        app.RunFrames(1);
        int i = IndexOf(image->sprite());
        // Records changes only: -1 skips the time before the first picture, and an index equal to
        // the last one is the same picture still being held.
        if (i != -1 && (shown.empty() || shown.back() != i)) shown.push_back(i);
        EXPECT_EQ(raw->texture(), image->sprite()) << "both targets show the same frame";
    }
    // 60 frames = 1 s = 10 frame changes (the first at 0.1 s), cycling 0 1 2 0 1 2 ...
    ASSERT_EQ(shown.size(), 10u);
    for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], static_cast<int>(k % 3));
}

TEST_F(LoopFramesTest, WorksWithEitherTargetAlone) {
    frames = Frames(2);
    eng::RawImage* raw = nullptr;
    LoopFrames* loop = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        auto& o = s.CreateObject("OnlyRaw");
        raw = &o.AddComponent<eng::RawImage>();
        loop = &o.AddComponent<LoopFrames>();
        loop->listFrames = frames;
        loop->fps = 60;
    });
    app.RunFrames(4);  // fps equal to the frame rate: a change every frame, 0 1 0 1
    // Four changes end on index 1. The next index is then 2, the size of the list, so it wraps
    // when the next change comes and not straight after the last frame.
    EXPECT_EQ(raw->texture(), frames[1]);
    EXPECT_EQ(loop->nextFrameIndex(), 2);
}

TEST_F(LoopFramesTest, EmptyListOrNoTargetDoesNothing) {
    eng::Image* image = nullptr;
    LoopFrames* bare = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        auto& o = s.CreateObject("Empty");
        image = &o.AddComponent<eng::Image>();
        o.AddComponent<LoopFrames>();
        bare = &s.CreateObject("NoTarget").AddComponent<LoopFrames>();
        bare->listFrames = Frames(2);
    });
    // fps keeps its default here, so ten frames, about 0.17 s, have to be long enough for at least
    // one change.
    app.RunFrames(10);
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_GT(bare->nextFrameIndex(), 0) << "it still counts, with nothing to show";
}

}  // namespace
