// Animated WebP files, read back with libwebp's demuxer: frames, size, timing, pixels, failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/AnimatedWebp.h"
#include "tests/engine/graphics/WebpReader.h"

namespace {

// A picture that differs per `seed` everywhere: a gradient shifted by the seed.
std::vector<uint8_t> Picture(int w, int h, int seed) {
    // The cast makes the whole product size_t: four bytes a pixel, rows packed without padding.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // The casts wrap at 256, so red starts again from a low value part way along a wide
            // row: with seed 0, x = 42 gives 252 and x = 43 gives 258, stored as 2.
            p[0] = static_cast<uint8_t>(x * 6 + seed * 40);
            p[1] = static_cast<uint8_t>(y * 5 + seed * 25);
            p[2] = static_cast<uint8_t>(200 - seed * 30);
            // Full alpha everywhere, so no comparison depends on what colour a codec keeps under a
            // transparent pixel.
            p[3] = 255;
        }
    return px;
}

TEST(AnimatedWebp, FramesSizeAndTimingSurviveTheRoundTrip) {
    const int w = 40, h = 30;
    // Four different durations, so frames that were dropped, merged or reordered show up in the
    // list as well as in the pixels.
    const std::vector<int> durations = {100, 50, 250, 30};
    // Lossless, because the pictures are compared byte for byte further down.
    eng::AnimatedWebpEncoder enc(w, h, {.lossless = true});
    for (size_t i = 0; i < durations.size(); ++i)
        ASSERT_TRUE(enc.AddFrame(Picture(w, h, static_cast<int>(i)), durations[i])) << enc.error();
    // The total is read before Finish: 100 + 50 + 250 + 30 = 430.
    EXPECT_EQ(enc.durationMs(), 430);
    auto file = enc.Finish();
    ASSERT_FALSE(file.empty()) << enc.error();

    auto anim = webptest::ReadAnimation(file);
    ASSERT_TRUE(anim.ok);
    EXPECT_EQ(anim.width, w);
    EXPECT_EQ(anim.height, h);
    EXPECT_EQ(anim.loopCount, 0) << "loops for ever";
    EXPECT_EQ(anim.frameCount, 4);
    EXPECT_EQ(anim.durationsMs, durations);
    for (size_t f = 0; f < durations.size(); ++f)
        EXPECT_EQ(anim.pictures[f], Picture(w, h, static_cast<int>(f))) << "frame " << f;
}

TEST(AnimatedWebp, LossyFramesStayCloseToTheirPictures) {
    const int w = 64, h = 64;
    eng::AnimatedWebpEncoder enc(w, h, {.quality = 80});
    ASSERT_TRUE(enc.AddFrame(Picture(w, h, 0), 40));
    // Seed 3 moves red by 120, green by 75 and blue by 90, so a frame holding the other picture
    // would miss the error bound below by far.
    ASSERT_TRUE(enc.AddFrame(Picture(w, h, 3), 40));
    auto anim = webptest::ReadAnimation(enc.Finish());
    ASSERT_TRUE(anim.ok);
    ASSERT_EQ(anim.frameCount, 2);
    for (size_t f = 0; f < 2; ++f) {
        auto want = Picture(w, h, f == 0 ? 0 : 3);
        long error = 0;
        // The bytes are widened to int before the subtraction, so a decoded value below the wanted
        // one gives a negative number for abs and does not wrap.
        for (size_t i = 0; i < want.size(); ++i) error += std::abs(anim.pictures[f][i] - want[i]);
        // The mean is taken over all 64 * 64 * 4 = 16384 bytes, alpha included, so the summed
        // error has to stay below 98304.
        EXPECT_LT(static_cast<double>(error) / want.size(), 6.0) << "frame " << f;
    }
}

// The encoder keeps only what changes: a repeated picture lengthens the frame before it.
TEST(AnimatedWebp, ARepeatedFrameLengthensTheOneBefore) {
    eng::AnimatedWebpEncoder enc(16, 16, {.lossless = true});
    ASSERT_TRUE(enc.AddFrame(Picture(16, 16, 1), 100));
    ASSERT_TRUE(enc.AddFrame(Picture(16, 16, 1), 60));
    ASSERT_TRUE(enc.AddFrame(Picture(16, 16, 2), 40));
    auto anim = webptest::ReadAnimation(enc.Finish());
    ASSERT_TRUE(anim.ok);
    // The first two pictures are equal and become one frame of 100 + 60 = 160 ms; the third
    // differs and keeps its own 40.
    EXPECT_EQ(anim.durationsMs, (std::vector<int>{160, 40}));
}

// One frame makes a still picture: there is no time to keep.
TEST(AnimatedWebp, RgbTexturesAreTakenAsOpaque) {
    auto tex = eng::Texture::Create(8, 8, eng::PixelFormat::RGB24);
    // Three different channel values, so a swap of red and blue could not pass.
    tex->Fill(eng::Color::FromBytes(10, 120, 230));
    eng::AnimatedWebpEncoder enc(8, 8, {.lossless = true});
    ASSERT_TRUE(enc.AddFrame(*tex, 70));
    auto anim = webptest::ReadAnimation(enc.Finish());
    ASSERT_TRUE(anim.ok);
    ASSERT_EQ(anim.frameCount, 1);
    EXPECT_EQ(anim.At(0, 3, 3, 0), 10);
    EXPECT_EQ(anim.At(0, 3, 3, 1), 120);
    EXPECT_EQ(anim.At(0, 3, 3, 2), 230);
    EXPECT_EQ(anim.At(0, 3, 3, 3), 255);
}

// Every misuse leaves the encoder failed with a reason and no file, never a partial one.
TEST(AnimatedWebp, MisuseFailsWithAReasonAndNoFile) {
    struct Case {
        const char* what;
        int w, h;
        // A pixel takes four bytes, so a right frame for 10 x 10 has 400; the case of another size
        // passes 9 * 10 * 4 = 360.
        size_t frameBytes;  // of the one frame added (0: none)
        int durationMs;
    };
    const Case cases[] = {
        {"no width", 0, 10, 0, 10},
        {"beyond the format's side", 20000, 10, 0, 10},
        {"a frame of another size", 10, 10, 9 * 10 * 4, 10},
        {"a frame without duration", 10, 10, 10 * 10 * 4, 0},
        {"no frame at all", 10, 10, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eng::AnimatedWebpEncoder enc(c.w, c.h);
        // The cases with bad sides or no frame skip this block, so for them the failure has to
        // show without any AddFrame call.
        if (c.frameBytes) {
            std::vector<uint8_t> px(c.frameBytes, 128);
            EXPECT_FALSE(enc.AddFrame(px, c.durationMs));
            // Once failed, a good frame is refused too.
            EXPECT_FALSE(enc.AddFrame(std::vector<uint8_t>(10 * 10 * 4, 1), 10));
        }
        // Finish comes before the checks of ok and error, since an encoder of good size that was
        // given no frame has nothing to complain of until it is asked for the file.
        EXPECT_TRUE(enc.Finish().empty());
        EXPECT_FALSE(enc.ok());
        EXPECT_FALSE(enc.error().empty());
    }
}

TEST(AnimatedWebp, AFinishedEncoderTakesNoMoreFrames) {
    eng::AnimatedWebpEncoder enc(4, 4);
    ASSERT_TRUE(enc.AddFrame(Picture(4, 4, 0), 10));
    EXPECT_FALSE(enc.Finish().empty());
    EXPECT_FALSE(enc.AddFrame(Picture(4, 4, 1), 10));
    // A second Finish does not hand out the file again; it returns nothing.
    EXPECT_TRUE(enc.Finish().empty());
}

}  // namespace
