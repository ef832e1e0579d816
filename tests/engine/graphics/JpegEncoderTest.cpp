/*
 * Checks the JPEG encoder mostly by encoding pictures made in code and comparing the outcome,
 * either with the source after a round trip through our own decoder or byte for byte with a second
 * encoding that should be the same. Round trips are judged by signal-to-noise ratio, as JPEG is
 * lossy. The byte comparisons rely on the encoder being deterministic, and cover alpha, stride,
 * clamped quality and reuse of the encoder between pictures. Input it can't write must give an
 * empty result.
 */
#include "engine/graphics/JpegEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/ImageDecoder.h"
#include "tests/engine/graphics/Pictures.h"

namespace {

using eng::PixelFormat;

// Peak signal-to-noise ratio over the colour channels, in dB.
double Psnr(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& decoded, int decodedBpp) {
    // `rgb` is packed with three bytes per pixel, while `decoded` is stepped by its own pixel
    // size, so an alpha byte there is skipped. It must hold at least as many pixels as `rgb`.
    double sum = 0;
    const size_t pixels = rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < 3; ++k) {
            const double d = double(rgb[i * 3 + k]) - decoded[i * decodedBpp + k];
            sum += d * d;
        }
    // Higher is closer. An error of 5 levels everywhere gives a mean square of 25 and 10 *
    // log10(65025 / 25), about 34 dB. Identical pictures divide by zero, which gives infinity and
    // still passes a greater-than check.
    return 10 * std::log10(255.0 * 255.0 / (sum / (pixels * 3)));
}

TEST(JpegEncoder, RoundTripsCloseToTheInput) {
    const auto photo = sbtest::PhotoPicture(512, 512, PixelFormat::RGB24);
    struct Case {
        int quality;
        eng::ChromaSubsampling subsampling;
        double minPsnr;
    };
    // The floors follow what each setting discards: at the same quality 90, keeping full chroma
    // has to score higher than storing a quarter of it, and quality 30 is allowed the most loss.
    const Case cases[] = {{90, eng::ChromaSubsampling::Quarter420, 33},
                          {90, eng::ChromaSubsampling::Full444, 35},
                          {95, eng::ChromaSubsampling::Half422, 35},
                          {30, eng::ChromaSubsampling::Quarter420, 27}};
    for (const Case& c : cases) {
        const auto jpeg = eng::EncodeJpeg(photo.pixels.data(), 512, 512, PixelFormat::RGB24, 0,
                                          {c.quality, c.subsampling});
        ASSERT_FALSE(jpeg.empty()) << "quality " << c.quality;
        const auto decoded = eng::DecodeJpeg(jpeg, PixelFormat::RGB24);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        ASSERT_EQ(decoded.width, 512);
        ASSERT_EQ(decoded.height, 512);
        EXPECT_GT(Psnr(photo.pixels, decoded.pixels, 3), c.minPsnr) << "quality " << c.quality;
    }
}

TEST(JpegEncoder, QualityTradesSizeForFidelity) {
    const auto photo = sbtest::PhotoPicture(256, 256, PixelFormat::RGB24);
    const auto low =
        eng::EncodeJpeg(photo.pixels.data(), 256, 256, PixelFormat::RGB24, 0, {.quality = 20});
    const auto high =
        eng::EncodeJpeg(photo.pixels.data(), 256, 256, PixelFormat::RGB24, 0, {.quality = 95});
    // The low quality must save more than half the bytes, so a setting that is barely applied
    // fails here.
    EXPECT_LT(low.size() * 2, high.size());
    const auto lowBack = eng::DecodeJpeg(low, PixelFormat::RGB24),
               highBack = eng::DecodeJpeg(high, PixelFormat::RGB24);
    EXPECT_LT(Psnr(photo.pixels, lowBack.pixels, 3), Psnr(photo.pixels, highBack.pixels, 3));
    // Out-of-range qualities are clamped, not refused.
    EXPECT_EQ(
        eng::EncodeJpeg(photo.pixels.data(), 256, 256, PixelFormat::RGB24, 0, {.quality = 500}),
        eng::EncodeJpeg(photo.pixels.data(), 256, 256, PixelFormat::RGB24, 0, {.quality = 100}));
    // Only asks that something is written: a negative quality is accepted like one that is too
    // high.
    EXPECT_FALSE(
        eng::EncodeJpeg(photo.pixels.data(), 256, 256, PixelFormat::RGB24, 0, {.quality = -3})
            .empty());
}

TEST(JpegEncoder, IgnoresAlphaAndHonoursTheStride) {
    // The same colours as RGBA (with varying alpha) and as RGB give the same file.
    const auto rgba = sbtest::SketchPicture(90, 70, PixelFormat::RGBA8);
    std::vector<uint8_t> rgb;
    // Takes the first three of every four bytes, so `rgb` holds the same colours without alpha.
    for (size_t i = 0; i < rgba.pixels.size(); i += 4)
        rgb.insert(rgb.end(), &rgba.pixels[i], &rgba.pixels[i] + 3);
    const auto fromRgba = eng::EncodeJpeg(rgba.pixels.data(), 90, 70, PixelFormat::RGBA8);
    EXPECT_EQ(fromRgba, eng::EncodeJpeg(rgb.data(), 90, 70, PixelFormat::RGB24));
    // The left 50 columns through the full row stride, against a packed copy of them.
    std::vector<uint8_t> left;
    // A full row is 90 * 3 = 270 bytes and its left 50 columns are 150. The copy has no gaps, so
    // it needs no stride.
    for (int y = 0; y < 70; ++y)
        left.insert(left.end(), rgb.begin() + y * 270, rgb.begin() + y * 270 + 150);
    EXPECT_EQ(eng::EncodeJpeg(rgb.data(), 50, 70, PixelFormat::RGB24, 270),
              eng::EncodeJpeg(left.data(), 50, 70, PixelFormat::RGB24));
    auto texture = eng::Texture::FromPixels(90, 70, PixelFormat::RGBA8, rgba.pixels);
    // The texture overload has to match the call on raw pixels with the same defaults, byte for
    // byte.
    EXPECT_EQ(eng::EncodeJpeg(*texture), fromRgba);
}

// The encoder keeps its worst-case buffer per thread: a larger picture in between, or one that
// fails, must not change the bytes of the next.
TEST(JpegEncoder, EveryPictureIsEncodedAsIfItWereTheFirst) {
    const auto small = sbtest::PhotoPicture(40, 30, PixelFormat::RGB24);
    const auto large = sbtest::NoisePicture(300, 200, PixelFormat::RGB24);
    auto encode = [](const sbtest::Picture& p) {
        return eng::EncodeJpeg(p.pixels.data(), p.width, p.height, PixelFormat::RGB24);
    };
    const auto first = encode(small);
    ASSERT_FALSE(first.empty());
    const auto big = encode(large);
    // Makes sure that the large picture really writes more than the small one. Otherwise bytes
    // left over in the buffer could not show up in the next result.
    ASSERT_GT(big.size(), first.size());
    // The failing call in between: a width of zero, with a pixel pointer that is otherwise good.
    EXPECT_TRUE(eng::EncodeJpeg(small.pixels.data(), 0, 30, PixelFormat::RGB24).empty());
    EXPECT_EQ(encode(small), first);
    EXPECT_EQ(encode(large), big);
}

TEST(JpegEncoder, RefusesWhatItCannotWrite) {
    const auto p = sbtest::NoisePicture(8, 8, PixelFormat::RGB24);
    EXPECT_TRUE(eng::EncodeJpeg(nullptr, 8, 8, PixelFormat::RGB24).empty());
    EXPECT_TRUE(eng::EncodeJpeg(p.pixels.data(), 0, 8, PixelFormat::RGB24).empty());
    EXPECT_TRUE(eng::EncodeJpeg(p.pixels.data(), 8, -2, PixelFormat::RGB24).empty());
    // JPEG stores its sizes in 16 bits, so 65535 is the most it can express. The buffer holds just
    // 8 * 8 * 3 = 192 bytes, so the refusal has to come before any row is read.
    EXPECT_TRUE(eng::EncodeJpeg(p.pixels.data(), 70000, 1, PixelFormat::RGB24).empty());
    auto destroyed = eng::Texture::Create(8, 8);
    // The object outlives its pixels here: encoding a destroyed texture must give an empty result,
    // like the other refusals.
    destroyed->Destroy();
    EXPECT_TRUE(eng::EncodeJpeg(*destroyed).empty());
}

}  // namespace
