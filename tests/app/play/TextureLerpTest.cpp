// The cross-fade: the per-pixel job, and the operator's fade routine step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "app/play/TextureLerpJob.h"
#include "app/play/TextureLerpOperator.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/jobs/JobPool.h"
#include "tests/app/play/PlayTestSupport.h"

namespace {

using Qor::FadePixels;
using Qor::TextureLerpJob;
using Qor::TextureLerpOperator;

// One blend: t is the weight of end, so 0 gives start and 1 gives end.
struct LerpCase {
    eng::Color start, end;
    float t;
    eng::Color expected;
};

TEST(TextureLerpJobTest, ExecuteBlendsEveryChannel) {
    // The third row moves channels in opposite directions: at t = 0.25 red rises from 0 to 0.25
    // while blue falls from 1 to 0.75, and the equal greens stay at 0.5. Alpha is blended like the
    // colours, not copied.
    const LerpCase cases[] = {
        {{0, 0, 0, 0}, {1, 1, 1, 1}, 0.0f, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {1, 1, 1, 1}, 1.0f, {1, 1, 1, 1}},
        {{0, 0.5f, 1, 1}, {1, 0.5f, 0, 0}, 0.25f, {0.25f, 0.5f, 0.75f, 0.75f}},
        {{0.2f, 0.4f, 0.6f, 0.8f}, {0.2f, 0.4f, 0.6f, 0.8f}, 0.7f, {0.2f, 0.4f, 0.6f, 0.8f}},
        {{1, 0, 0, 1}, {0, 0, 1, 1}, 0.5f, {0.5f, 0, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        eng::Color out;
        // The job works on plain pointers and owns nothing. The address of a single colour serves
        // as an array of one, for which 0 is the sole valid index.
        TextureLerpJob job{&c.start, &c.end, &out, c.t};
        job.Execute(0);
        EXPECT_NEAR(out.r, c.expected.r, 1e-6f) << "t=" << c.t;
        EXPECT_NEAR(out.g, c.expected.g, 1e-6f) << "t=" << c.t;
        EXPECT_NEAR(out.b, c.expected.b, 1e-6f) << "t=" << c.t;
        EXPECT_NEAR(out.a, c.expected.a, 1e-6f) << "t=" << c.t;
    }
}

// Every index is blended exactly once, whatever the count's remainder against the batch size.
TEST(TextureLerpJobTest, ScheduleCoversEveryPixelOnThePool) {
    eng::JobPool pool(3);
    // 63, 64 and 65 lie just below, on and just above a multiple of 64, where a wrong split would
    // skip or overrun the last pixels. The count of 1 leaves less work than there are workers, and
    // 512 * 512 is a full picture of 262144 pixels.
    for (size_t count :
         {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}, size_t{512 * 512}}) {
        FadePixels start(count), end(count), result(count), expected(count);
        // A fixed seed gives the same pixels on each run, so a failing index can be reproduced.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0, 1);
        for (size_t i = 0; i < count; ++i) {
            start[i] = {u(rng), u(rng), u(rng), u(rng)};
            end[i] = {u(rng), u(rng), u(rng), u(rng)};
        }
        TextureLerpJob job{start.data(), end.data(), result.data(), 0.3f};
        // Shares the inputs but writes to its own array. Run on this thread one index at a time,
        // it supplies the answer the pooled run has to match.
        TextureLerpJob reference{start.data(), end.data(), expected.data(), 0.3f};
        for (size_t i = 0; i < count; ++i) reference.Execute(i);
        // The results are read straight after this call with no separate wait, so Schedule must
        // not return before the last batch is done.
        job.Schedule(count, &pool);
        for (size_t i = 0; i < count; ++i) {
            // Fatal, so one broken batch reports its first bad index instead of thousands.
            ASSERT_FLOAT_EQ(result[i].r, expected[i].r) << "count " << count << " index " << i;
            ASSERT_FLOAT_EQ(result[i].a, expected[i].a) << "count " << count << " index " << i;
        }
    }
}

TEST(TextureLerpJobTest, FadePixelsStartZeroedAndRoundTripTexels) {
    FadePixels zero(5);
    for (size_t i = 0; i < zero.size(); ++i) EXPECT_EQ(zero[i], eng::Color::Clear());

    auto tex = eng::Texture::Create(3, 2, eng::PixelFormat::RGBA8);
    // Row by row, x = i % 3 and y = i / 3. Red and alpha differ in each of the six texels, so
    // swapped rows or columns would be noticed.
    for (int i = 0; i < 6; ++i)
        tex->SetPixel(i % 3, i / 3, eng::Color::FromBytes(uint8_t(i * 40), 7, 255, uint8_t(i)));
    auto floats = FadePixels::FromTexture(*tex);
    ASSERT_EQ(floats.size(), 6u);
    auto back = eng::Texture::Create(3, 2, eng::PixelFormat::RGBA8);
    floats.CopyTo(*back);
    // Byte to float and back has to be exact, with no rounding loss; a fade relies on this to end
    // on the second picture's own bytes.
    EXPECT_EQ(back->pixels(), tex->pixels());

    auto rgb = eng::Texture::Create(2, 1, eng::PixelFormat::RGB24);
    rgb->Fill(eng::Color::FromBytes(10, 20, 30));
    auto rgbFloats = FadePixels::FromTexture(*rgb);
    // RGB24 has no alpha, so the texel must read as opaque; a 0 here would make the picture fade
    // in from transparent.
    EXPECT_FLOAT_EQ(rgbFloats[1].a, 1.0f);
    floats.Release();
    EXPECT_TRUE(floats.empty());
}

// ---- the fade routine ----

class TextureLerpOperatorTest : public playtest::PlayTest {
protected:
    // The order matters: the object is created, one frame lets it start and set Instance, and then
    // the pool and the default sink are attached, before a test begins a fade.
    TextureLerpOperatorTest() : pool(3) {
        app.scene().Load([this](eng::Scene& s) {
            op = &s.CreateObject("Lerp").AddComponent<TextureLerpOperator>();
        });
        app.RunFrames(1);  // Start: Instance set
        op->SetJobPool(&pool);
        op->SetStepSink([this](const TextureLerpOperator::TextureRef& tex) {
            // The pixels are copied because the operator reuses one result texture; stored handles
            // would all show the last step.
            steps.push_back(tex->pixels());
            stepFrames.push_back(app.time().frameCount);
            lastTexture = tex;
        });
    }
    // The first pixel's red byte of every step shown.
    std::vector<int> Reds() const {
        std::vector<int> out;
        for (auto& s : steps) out.push_back(s[0]);
        return out;
    }

    eng::JobPool pool;
    TextureLerpOperator* op = nullptr;
    // steps and stepFrames grow together: entry k of one belongs to entry k of the other.
    std::vector<std::vector<uint8_t>> steps;
    std::vector<int64_t> stepFrames;
    TextureLerpOperator::TextureRef lastTexture;
};

TEST_F(TextureLerpOperatorTest, InstanceIsSetWhenItStartsAndClearedWhenItGoes) {
    EXPECT_EQ(TextureLerpOperator::Instance, op);
    eng::Destroy(&op->gameObject());
    // Destruction is completed by the running frame, so Instance is checked after it.
    app.RunFrames(1);
    EXPECT_EQ(TextureLerpOperator::Instance, nullptr);
}

// Half a second at 60 frames per second: about 30 steps, one per frame, the first already a
// partial blend, the values rising linearly, the last exactly the second picture.
TEST_F(TextureLerpOperatorTest, HalfSecondFadeShowsAboutThirtyStepsEndingOnTheSecondPicture) {
    auto black = playtest::SolidPng(8, 8, 0, 0, 0);
    auto white = playtest::SolidPng(8, 8, 255, 255, 255);
    op->StartLerp(black, white, 0.5f);
    // Ten frames more than the 30 the fade needs, so that surplus steps after the end would be
    // caught too.
    app.RunFrames(40);

    ASSERT_GE(steps.size(), 29u);
    ASSERT_LE(steps.size(), 31u);
    auto reds = Reds();
    EXPECT_GT(reds.front(), 0) << "the first step is already a partial blend";
    EXPECT_LT(reds.front(), 20);
    EXPECT_TRUE(std::is_sorted(reds.begin(), reds.end()));
    // With 30 steps, step k should show 255 * (k + 1) / 30: 8.5 for the first, 127.5 for the
    // fifteenth and 255 for the last. The tolerance of 1.5 allows for rounding to bytes and small
    // errors in the frame time.
    for (size_t k = 0; k < reds.size(); ++k)
        EXPECT_NEAR(reds[k], 255.0 * (k + 1) / 30.0, 1.5) << "step " << k;
    auto expected = eng::DecodeImage(white).pixels;
    EXPECT_EQ(steps.back(), expected) << "a fade ends on exactly the second picture";
    for (size_t k = 1; k < stepFrames.size(); ++k)
        EXPECT_EQ(stepFrames[k], stepFrames[k - 1] + 1) << "one step a frame";
    EXPECT_EQ(op->fadesRunning(), 0) << "the fade ended and released its arrays";
}

TEST_F(TextureLerpOperatorTest, NonPositiveDurationShowsNothingAndEndsAtOnce) {
    for (float duration : {0.0f, -1.0f}) {
        op->StartLerp(playtest::SolidPng(4, 4, 0, 0, 0), playtest::SolidPng(4, 4, 255, 0, 0),
                      duration);
        // Checked before a frame has run, so the fade must have ended inside StartLerp itself. The
        // sink gets nothing, not even the second picture.
        EXPECT_EQ(op->fadesRunning(), 0) << duration;
        app.RunFrames(5);
        EXPECT_TRUE(steps.empty()) << duration;
    }
}

TEST_F(TextureLerpOperatorTest, IdenticalPicturesGiveAConstantPicture) {
    // A gradient has many different values, so a blend that drifts by one for some of them shows
    // up, which a solid colour could hide.
    auto png = playtest::GradientPng(16, 9);
    op->StartLerp(png, png, 0.25f);
    app.RunFrames(20);
    ASSERT_FALSE(steps.empty());
    auto expected = eng::DecodeImage(png).pixels;
    for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(steps[k], expected) << "step " << k;
}

TEST_F(TextureLerpOperatorTest, JpegFramesFadeLikePngFrames) {
    auto a = playtest::SolidJpeg(16, 16, 200, 30, 30);
    auto b = playtest::SolidJpeg(16, 16, 30, 30, 200);
    op->StartLerp(a, b, 0.1f);
    app.RunFrames(10);
    ASSERT_FALSE(steps.empty());
    // Compared with the decoded JPEG rather than with 30, 30, 200, because the encoding is lossy.
    EXPECT_EQ(steps.back(), eng::DecodeImage(b).pixels);
}

TEST_F(TextureLerpOperatorTest, ResultTextureIsMadeOnceForEveryFadeOfOneSize) {
    // 0.05 seconds is 3 frames at 60 a second, so the 6 frames run below leave the fade finished
    // before the next begins.
    op->StartLerp(playtest::SolidPng(8, 8, 0, 0, 0), playtest::SolidPng(8, 8, 9, 9, 9), 0.05f);
    app.RunFrames(6);
    auto first = op->resultTexture();
    ASSERT_TRUE(first);
    op->StartLerp(playtest::SolidPng(8, 8, 9, 9, 9), playtest::SolidPng(8, 8, 90, 90, 90), 0.05f);
    app.RunFrames(6);
    // The same handle again: a recap runs many fades in a row, and a new texture for each would
    // cost memory and invalidate what the screen holds.
    EXPECT_EQ(op->resultTexture(), first);
    EXPECT_EQ(lastTexture, first);
    EXPECT_FALSE(first->IsDestroyed());
}

// The backend may change its picture size between recaps: the result follows the new size
// instead of blending out of bounds, and a second picture of another size is resampled.
TEST_F(TextureLerpOperatorTest, PicturesOfAnotherSizeAreFollowedNotOverrun) {
    op->StartLerp(playtest::SolidPng(8, 8, 0, 0, 0), playtest::SolidPng(8, 8, 9, 9, 9), 0.05f);
    app.RunFrames(6);
    // Keeps a handle to the old result, so that its destruction can be checked after the operator
    // has replaced it.
    auto small = op->resultTexture();

    // The first picture sets the size, 12 by 10, and the second, twice as large, is scaled down to
    // it. Being one solid colour, it can be compared exactly after resampling.
    op->StartLerp(playtest::SolidPng(12, 10, 0, 0, 0), playtest::SolidPng(24, 20, 255, 128, 0),
                  0.05f);
    app.RunFrames(6);
    ASSERT_TRUE(op->resultTexture());
    EXPECT_TRUE(small->IsDestroyed());
    EXPECT_EQ(op->resultTexture()->width(), 12);
    EXPECT_EQ(op->resultTexture()->height(), 10);
    EXPECT_EQ(steps.back(), eng::DecodeImage(playtest::SolidPng(12, 10, 255, 128, 0)).pixels);
}

TEST_F(TextureLerpOperatorTest, PictureThatDoesNotDecodeEndsTheFadeWithAWarning) {
    std::vector<uint8_t> garbage{1, 2, 3, 4, 5, 6, 7, 8};
    // Bad first picture, bad second picture, and both empty. Each fade warns once, even when
    // neither picture decodes, which gives the 3 warnings counted below.
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> pairs = {
        {garbage, playtest::SolidPng(4, 4, 1, 1, 1)},
        {playtest::SolidPng(4, 4, 1, 1, 1), garbage},
        {{}, {}},
    };
    for (auto& [from, to] : pairs) {
        op->StartLerp(from, to, 0.5f);
        // The fade is over as soon as StartLerp returns, so a caller waiting for fadesRunning to
        // reach 0 is not held up by a broken picture.
        EXPECT_EQ(op->fadesRunning(), 0);
    }
    app.RunFrames(5);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(log.Count(eng::LogLevel::Warning, "does not decode"), 3);
}

TEST_F(TextureLerpOperatorTest, OperatorDestroyedMidFadeEndsTheFadeQuietly) {
    op->StartLerp(playtest::SolidPng(8, 8, 0, 0, 0), playtest::SolidPng(8, 8, 255, 255, 255), 1.0f);
    // 5 of about 60 steps, so the fade is well under way; the check for more than 0 steps confirms
    // it had begun.
    app.RunFrames(5);
    const size_t shown = steps.size();
    EXPECT_GT(shown, 0u);
    // From here on op must not be used, so the test looks just at what the sink received.
    eng::Destroy(&op->gameObject());
    app.RunFrames(10);
    EXPECT_EQ(steps.size(), shown);
}

// A sink given with the fade wins over the default one.
TEST_F(TextureLerpOperatorTest, SinkGivenWithTheFadeReceivesItsSteps) {
    int mine = 0;
    op->StartLerp(playtest::SolidPng(4, 4, 0, 0, 0), playtest::SolidPng(4, 4, 5, 5, 5), 0.05f,
                  [&](const TextureLerpOperator::TextureRef&) { ++mine; });
    app.RunFrames(6);
    // 0.05 seconds at 60 frames a second is 3 steps. The default sink's list stays empty, so a
    // step goes to one sink and not to both.
    EXPECT_EQ(mine, 3);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
