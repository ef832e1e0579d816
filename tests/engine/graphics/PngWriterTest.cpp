/*
 * Encodes generated pictures with many combinations of filter, compression level, threading and
 * alpha handling, and requires two decoders to return the source pixels. The parameterised table
 * carries most of the load: each entry builds its picture, encodes it and compares both decodes
 * with the expected bytes. The separate tests then cover what a round trip cannot show, by
 * comparing encoded bytes or sizes to learn which route the encoder took, and by passing strides,
 * textures and refused input.
 */
#include "engine/graphics/PngWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/graphics/ImageDecoder.h"
#include "tests/engine/graphics/LibpngReader.h"
#include "tests/engine/graphics/Pictures.h"

namespace {

using eng::PixelFormat;
using sbtest::Picture;

// What a decoder must give back: the input, without alpha when the writer dropped it.
std::vector<uint8_t> Expected(const Picture& p, eng::PngAlpha alpha) {
    // Only RGBA input with alpha dropped needs converting; otherwise the decoded bytes must equal
    // the input as they are.
    if (p.format == PixelFormat::RGB24 || alpha == eng::PngAlpha::Keep) return p.pixels;
    std::vector<uint8_t> rgb;
    rgb.reserve(p.pixels.size() / 4 * 3);
    for (size_t i = 0; i < p.pixels.size(); i += 4)
        rgb.insert(rgb.end(), &p.pixels[i], &p.pixels[i] + 3);
    return rgb;
}

// Noise in the top half, a sketch below it.
Picture HalfNoise(int w, int h, PixelFormat f) {
    Picture p = sbtest::SketchPicture(w, h, f);
    const Picture noise = sbtest::NoisePicture(w, h / 2, f);
    // Both pictures have the same width and format, so the noise rows line up with the sketch's
    // first h / 2 rows and overwrite exactly those.
    std::copy(noise.pixels.begin(), noise.pixels.end(), p.pixels.begin());
    return p;
}

// Rows of white with one grey run of a different length in each (1 to 300 pixels, so byte runs
// of every length around the 258-byte match limit).
Picture RunLengths(PixelFormat f) {
    // Row y has y + 1 grey pixels, and the width of 320 leaves at least 20 white ones after them.
    // In RGB, row 85 holds 86 grey pixels, exactly 258 bytes, so its neighbours fall just below
    // and above the match limit.
    const int w = 320, h = 300;
    Picture p = sbtest::FlatPicture(w, h, f, 255, 255, 255);
    const int bpp = f == PixelFormat::RGBA8 ? 4 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x <= y; ++x)
            for (int c = 0; c < 3; ++c)
                p.pixels[(static_cast<size_t>(y) * w + x) * bpp + c] = static_cast<uint8_t>(90 + c);
    return p;
}

// The picture is stored as a function, so it is built when its test runs and not while the table
// is being listed. The name becomes part of the test's name, so it must be unique and free of
// spaces and punctuation.
struct RoundTripCase {
    std::string name;
    std::function<Picture()> make;
    eng::PngOptions options;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class PngRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, BothDecodersReturnThePixels) {
    const RoundTripCase& c = GetParam();
    const Picture picture = c.make();
    const std::vector<uint8_t> png = eng::EncodePng(picture.pixels.data(), picture.width,
                                                    picture.height, picture.format, 0, c.options);
    ASSERT_FALSE(png.empty());
    const std::vector<uint8_t> expected = Expected(picture, c.options.alpha);
    // Equal sizes mean that no alpha was dropped, but that is also true of RGB input, so the
    // format has to be checked as well.
    const bool rgba =
        expected.size() == picture.pixels.size() && picture.format == PixelFormat::RGBA8;

    // The table has pictures up to 20000 pixels wide, so the width limit is raised to 32768 for
    // this decode.
    const eng::DecodeLimits wide{.maxWidth = 1 << 15};
    const auto spng = eng::DecodePng(png, rgba ? PixelFormat::RGBA8 : PixelFormat::RGB24, wide);
    ASSERT_TRUE(spng.ok()) << spng.error;
    EXPECT_EQ(spng.width, picture.width);
    EXPECT_EQ(spng.height, picture.height);
    EXPECT_TRUE(spng.pixels == expected) << "libspng decoded different pixels";

    const auto libpng = sbtest::ReadWithLibpng(png);
    ASSERT_TRUE(libpng.ok) << libpng.message;
    // The first decoder was told which format to produce, so its result cannot show whether alpha
    // was really stored. The channel count read from the file can.
    EXPECT_EQ(libpng.channels, rgba ? 4 : 3) << "colour type in IHDR";
    EXPECT_EQ(libpng.width, picture.width);
    EXPECT_EQ(libpng.height, picture.height);
    EXPECT_TRUE(libpng.pixels == expected) << "libpng decoded different pixels";
}

// Starts from the default options and sets four of them; run coding keeps its default.
eng::PngOptions With(eng::PngFilterChoice filter,
                     eng::PngThreading threading = eng::PngThreading::Serial, int level = 1,
                     eng::PngAlpha alpha = eng::PngAlpha::Keep) {
    eng::PngOptions o;
    o.filter = filter;
    o.threading = threading;
    o.compressionLevel = level;
    o.alpha = alpha;
    return o;
}

std::vector<RoundTripCase> RoundTripCases() {
    using F = eng::PngFilterChoice;
    using T = eng::PngThreading;
    const auto rgb = PixelFormat::RGB24, rgba = PixelFormat::RGBA8;
    // The lambdas run after this function has returned, so they capture by value. Sizes are chosen
    // for their effect: a row of 11000 RGB pixels takes 33001 bytes with its filter byte, more
    // than deflate's 32768-byte window, so the row above is out of reach for a match.
    std::vector<RoundTripCase> cases = {
        {"OnePixelRgb", [=] { return sbtest::NoisePicture(1, 1, rgb); }, With(F::Adaptive)},
        {"OnePixelRgba", [=] { return sbtest::NoisePicture(1, 1, rgba); }, With(F::Adaptive)},
        {"OneRowNoise", [=] { return sbtest::NoisePicture(97, 1, rgb); }, With(F::Adaptive)},
        {"OneColumnNoise", [=] { return sbtest::NoisePicture(1, 97, rgba); }, With(F::Adaptive)},
        {"OddSizeNoiseRgb", [=] { return sbtest::NoisePicture(37, 29, rgb); }, With(F::Adaptive)},
        {"OddSizeNoiseRgba", [=] { return sbtest::NoisePicture(33, 17, rgba); }, With(F::Adaptive)},
        {"FlatWhite", [=] { return sbtest::FlatPicture(512, 512, rgb, 255, 255, 255); },
         With(F::Adaptive)},
        {"FlatTranslucent", [=] { return sbtest::FlatPicture(64, 40, rgba, 10, 200, 30, 77); },
         With(F::Adaptive)},
        {"SketchRgb", [=] { return sbtest::SketchPicture(512, 512, rgb); }, With(F::Adaptive)},
        {"SketchRgba", [=] { return sbtest::SketchPicture(203, 157, rgba); }, With(F::Adaptive)},
        {"SketchRgbaDropAlpha", [=] { return sbtest::SketchPicture(203, 157, rgba); },
         With(F::Adaptive, T::Serial, 1, eng::PngAlpha::Drop)},
        {"PhotoRgb", [=] { return sbtest::PhotoPicture(129, 131, rgb); }, With(F::Adaptive)},
        {"Stored", [=] { return sbtest::SketchPicture(99, 61, rgb); },
         With(F::Adaptive, T::Serial, 0)},
        {"Level6", [=] { return sbtest::SketchPicture(99, 61, rgba); },
         With(F::Adaptive, T::Serial, 6)},
        {"Level12", [=] { return sbtest::PhotoPicture(99, 61, rgb); },
         With(F::Adaptive, T::Serial, 12)},
        // Strips in parallel: big enough for several strips, in every kind of content.
        {"ParallelSketch", [=] { return sbtest::SketchPicture(512, 512, rgb); },
         With(F::Adaptive, T::JobPool)},
        {"ParallelNoise", [=] { return sbtest::NoisePicture(300, 290, rgba); },
         With(F::Adaptive, T::JobPool)},
        {"ParallelPhoto", [=] { return sbtest::PhotoPicture(257, 400, rgb); },
         With(F::Adaptive, T::JobPool)},
        {"ParallelFlat", [=] { return sbtest::FlatPicture(640, 480, rgb, 0, 0, 0); },
         With(F::Adaptive, T::JobPool)},
        {"ParallelStored", [=] { return sbtest::PhotoPicture(200, 300, rgb); },
         With(F::Adaptive, T::JobPool, 0)},
        {"ParallelLevel9", [=] { return sbtest::SketchPicture(200, 300, rgba); },
         With(F::Adaptive, T::JobPool, 9)},
        {"ParallelDropAlpha", [=] { return sbtest::SketchPicture(512, 512, rgba); },
         With(F::Adaptive, T::JobPool, 1, eng::PngAlpha::Drop)},
        {"ParallelOneRowPerStrip", [=] { return sbtest::NoisePicture(20000, 6, rgb); },
         With(F::Adaptive, T::JobPool)},
        // Run coding (level 1): on the pool in strips when the picture is large, with noise
        // strips beside run-coded ones, rows too wide for the row-above match, and content with
        // too few runs, which goes back to the general compressor.
        {"RunsParallelLargeSketch", [=] { return sbtest::SketchPicture(1024, 1024, rgb); },
         With(F::Adaptive, T::JobPool)},
        {"RunsParallelHalfNoise", [=] { return HalfNoise(700, 600, rgb); },
         With(F::Adaptive, T::JobPool)},
        {"RunsSerialHalfNoise", [=] { return HalfNoise(300, 200, rgba); }, With(F::Adaptive)},
        {"RunsRowWiderThanTheWindow", [=] { return sbtest::SketchPicture(11000, 40, rgb, 4); },
         With(F::Adaptive)},
        {"RunsOfEveryLength", [=] { return RunLengths(rgb); }, With(F::Adaptive)},
        {"RunsBlack", [=] { return sbtest::FlatPicture(300, 7, rgb, 0, 0, 0); }, With(F::Adaptive)},
    };
    // Every filter forced on every row, where their predictions differ most.
    const std::pair<const char*, F> filters[] = {{"None", F::None},
                                                 {"Sub", F::Sub},
                                                 {"Up", F::Up},
                                                 {"Average", F::Average},
                                                 {"Paeth", F::Paeth}};
    // Each filter gets three pictures: RGBA noise, an RGB photo, and a sketch with the job pool
    // asked for. Adaptive is absent because the table above already covers it.
    for (auto [name, f] : filters) {
        cases.push_back({std::string("Forced") + name + "Noise",
                         [=] { return sbtest::NoisePicture(45, 23, rgba); }, With(f)});
        cases.push_back({std::string("Forced") + name + "Photo",
                         [=] { return sbtest::PhotoPicture(70, 41, rgb); }, With(f)});
        cases.push_back({std::string("Forced") + name + "Parallel",
                         [=] { return sbtest::SketchPicture(300, 300, rgb); },
                         With(f, T::JobPool)});
    }
    return cases;
}

// The last argument replaces GoogleTest's numeric suffixes with the case names, so a single case
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Pictures, PngRoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PngWriter, ParallelAndSerialGiveTheSamePixels) {
    // Large enough to be split into strips also when run-coded (level 1).
    const int size = 1024;
    const Picture sketch = sbtest::SketchPicture(size, size, PixelFormat::RGB24);
    eng::PngOptions parallel;
    parallel.threading = eng::PngThreading::JobPool;
    const auto serialPng = eng::EncodePng(sketch.pixels.data(), size, size, PixelFormat::RGB24);
    const auto parallelPng =
        eng::EncodePng(sketch.pixels.data(), size, size, PixelFormat::RGB24, 0, parallel);
    // Strips restart the compressor's window, so equal bytes would mean the strips fell back to
    // one serial stream.
    EXPECT_NE(serialPng, parallelPng);
    const auto a = eng::DecodePng(serialPng, PixelFormat::RGB24),
               b = eng::DecodePng(parallelPng, PixelFormat::RGB24);
    ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
    EXPECT_TRUE(a.pixels == b.pixels);
    // Comparing with the source as well catches a fault that both modes share.
    EXPECT_TRUE(a.pixels == sketch.pixels);
}

TEST(PngWriter, ACaptureSizedSketchIsRunCodedOnTheCallingThreadEvenWhenThePoolIsAskedFor) {
    // Deliberate: the pool's hand-over costs more than run coding 512 x 512 takes.
    const Picture sketch = sbtest::SketchPicture(512, 512, PixelFormat::RGB24);
    eng::PngOptions parallel;
    parallel.threading = eng::PngThreading::JobPool;
    // Identical bytes show that asking for the pool changed nothing at this size, whereas the 1024
    // x 1024 sketch in the test above must come out differently. A change to the encoder's
    // threshold has to keep 512 below it and 1024 above it.
    EXPECT_EQ(eng::EncodePng(sketch.pixels.data(), 512, 512, PixelFormat::RGB24),
              eng::EncodePng(sketch.pixels.data(), 512, 512, PixelFormat::RGB24, 0, parallel));
}

TEST(PngWriter, RunCodingKeepsTheSizeOfTheGeneralCompressor) {
    const Picture sketch = sbtest::SketchPicture(512, 512, PixelFormat::RGB24);
    const auto runs = eng::EncodePng(sketch.pixels.data(), 512, 512, PixelFormat::RGB24);
    eng::PngOptions generalOnly;
    // Turning run coding off sends the same picture through the general compressor with the other
    // options unchanged.
    generalOnly.runCoding = false;
    const auto general =
        eng::EncodePng(sketch.pixels.data(), 512, 512, PixelFormat::RGB24, 0, generalOnly);
    // If both files were equal, the size check that follows would compare a file with itself and
    // prove nothing.
    EXPECT_NE(runs, general) << "the run encoder was not used";
    // Allows run coding to be less than 30 percent larger: against 10000 bytes it must stay below
    // 13000.
    EXPECT_LT(runs.size(), general.size() * 13 / 10);
    const auto a = eng::DecodePng(runs, PixelFormat::RGB24),
               b = eng::DecodePng(general, PixelFormat::RGB24);
    ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
    EXPECT_TRUE(a.pixels == b.pixels);
}

TEST(PngWriter, ReadsRowsThroughAStride) {
    // A sub-rectangle of a larger picture: rows are 10 pixels apart, 6 pixels wide.
    const Picture big = sbtest::NoisePicture(10, 7, PixelFormat::RGBA8);
    // The stride is in bytes, 40 here, while a written row is 24. The encoder must skip the
    // remaining 16 bytes after each row, and the decoded picture is packed, so row 6 is compared
    // at offset 144 against offset 240.
    const auto png = eng::EncodePng(big.pixels.data(), 6, 7, PixelFormat::RGBA8, big.stride());
    const auto decoded = eng::DecodePng(png);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(0, std::memcmp(decoded.pixels.data() + y * 24,
                                 big.pixels.data() + y * big.stride(), 24))
            << "row " << y;
}

TEST(PngWriter, WritesATextureAsItIs) {
    auto texture = eng::Texture::Create(5, 4, PixelFormat::RGBA8);
    // Four different channel values in one pixel reveal swapped channels or a lost alpha, and its
    // place off the diagonal reveals swapped coordinates.
    texture->SetPixel(2, 1, eng::Color::FromBytes(1, 2, 3, 4));
    const auto decoded = eng::DecodePng(eng::EncodePng(*texture));
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.pixels, texture->pixels());
}

TEST(PngWriter, RefusesWhatItCannotWrite) {
    const Picture p = sbtest::NoisePicture(4, 4, PixelFormat::RGB24);
    EXPECT_TRUE(eng::EncodePng(nullptr, 4, 4, PixelFormat::RGB24).empty());
    EXPECT_TRUE(eng::EncodePng(p.pixels.data(), 0, 4, PixelFormat::RGB24).empty());
    EXPECT_TRUE(eng::EncodePng(p.pixels.data(), 4, -1, PixelFormat::RGB24).empty());
    // The buffer holds just 48 bytes, so the width has to be refused before a pixel is read.
    EXPECT_TRUE(
        eng::EncodePng(p.pixels.data(), eng::kPngMaxDimension + 1, 1, PixelFormat::RGB24).empty());
    // Four RGB pixels need 12 bytes, so a stride of 11 would make rows overlap. Zero is different:
    // it stands for packed rows elsewhere in these tests.
    EXPECT_TRUE(eng::EncodePng(p.pixels.data(), 4, 4, PixelFormat::RGB24, 11).empty())
        << "stride shorter than a row";
    auto destroyed = eng::Texture::Create(4, 4);
    // The texture object still exists after this call, but the encoder must answer with an empty
    // result instead of a file.
    destroyed->Destroy();
    EXPECT_TRUE(eng::EncodePng(*destroyed).empty());
}

}  // namespace
