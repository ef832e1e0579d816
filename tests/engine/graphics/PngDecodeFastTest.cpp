/*
 * Checks the fast PNG decoder against the general one and against the source pixels. Files come
 * from the project's own writer, from fixtures, or from small helpers that assemble chunks by
 * hand, so that one part can be damaged while the rest stays valid. Three outcomes are kept apart:
 * the fast path decodes the file, it takes the file and reports an error, or it declines with
 * nullopt and leaves the answer to the general decoder. The public DecodePng is run beside them to
 * show that the choice of path does not change what a caller sees.
 */
#include "engine/graphics/PngDecodeFast.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/PngWriter.h"
#include "tests/engine/graphics/Fixtures.h"
#include "tests/engine/graphics/Pictures.h"

namespace {

using eng::PixelFormat;
using eng::PngFilterChoice;

// The fast path alone; nullopt when it does not take the file.
std::optional<eng::DecodedImage> Fast(const std::vector<uint8_t>& bytes, PixelFormat format,
                                      const eng::DecodeLimits& limits = {}) {
    // DecodeFast needs the chunk walk done first. A failed walk gives the same nullopt here as a
    // layout the fast path declines, so a test that must see the walk's own error calls WalkChunks
    // directly.
    const eng::png::ChunkWalk walk = eng::png::WalkChunks(bytes);
    if (!walk.error.empty()) return std::nullopt;
    return eng::png::DecodeFast(bytes, walk, format, limits);
}

// The pixels a decode into `format` must give for `p` (RGB24 or RGBA8 input).
std::vector<uint8_t> Expected(const sbtest::Picture& p, PixelFormat format) {
    const int in = p.bpp(), out = eng::BytesPerPixel(format);
    std::vector<uint8_t> px(static_cast<size_t>(p.width) * p.height * out);
    // The loop runs over output channels. From RGB24 to RGBA8, k = 3 has no source byte and
    // becomes opaque 255; from RGBA8 to RGB24, k stops at 2 and alpha is dropped. Pixel 1 of an
    // RGB picture thus fills px[4..6] from pixels[3..5] and sets px[7] to 255.
    for (size_t i = 0; i < static_cast<size_t>(p.width) * p.height; ++i)
        for (int k = 0; k < out; ++k) px[i * out + k] = k < in ? p.pixels[i * in + k] : 255;
    return px;
}

// --- building PNGs by hand ----------------------------------------------------------------------

void PutBe32(std::vector<uint8_t>& b, uint32_t v) {
    // The most significant byte goes first, as PNG stores its integers: 40 becomes 0, 0, 0, 40.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (24 - 8 * k)));
}
void PutChunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(b, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a chunk's CRC covers its type and data but not
    // its length.
    const size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    PutBe32(b, libdeflate_crc32(0, b.data() + start, b.size() - start));
}
// The data is 13 bytes: two 4-byte sizes and five single bytes. With length, type and CRC the
// chunk takes 25 bytes, a number the offsets in later tests build on. Colour type 2 is RGB and 6
// is RGBA.
std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, uint8_t colourType, uint8_t depth = 8,
                          uint8_t interlace = 0) {
    std::vector<uint8_t> d;
    PutBe32(d, w);
    PutBe32(d, h);
    d.insert(d.end(), {depth, colourType, 0, 0, interlace});
    return d;
}
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // The bound covers the worst case, so compression cannot run out of room; the resize then cuts
    // the buffer to the bytes really written.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, raw.size()));
    out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}
// A file: signature, IHDR, the given chunks between, the stream split into IDATs of at most
// `split` bytes, IEND.
std::vector<uint8_t> BuildPng(
    const std::vector<uint8_t>& ihdr, const std::vector<uint8_t>& stream,
    const std::vector<std::pair<const char*, std::vector<uint8_t>>>& between = {},
    size_t split = 0) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(b, "IHDR", ihdr);
    for (const auto& [type, data] : between) PutChunk(b, type, data);
    // Zero stands for a single IDAT. Used as a real step it would never advance the loop below
    // over a stream that has bytes.
    if (split == 0) split = stream.size() + 1;
    size_t at = 0;
    // The body runs at least once, so an empty stream still gets one zero-length IDAT, which the
    // empty-stream damage case relies on. Ten bytes with a split of 7 give chunks of 7 and 3.
    do {
        const size_t n = std::min(split, stream.size() - at);
        PutChunk(b, "IDAT",
                 std::vector<uint8_t>(stream.begin() + static_cast<long>(at),
                                      stream.begin() + static_cast<long>(at + n)));
        at += n;
    } while (at < stream.size());
    PutChunk(b, "IEND", {});
    return b;
}
// Scanlines of a w x h picture with `bpp` bytes per pixel, every row unfiltered (type 0).
std::vector<uint8_t> RawRows(const sbtest::Picture& p) {
    // Each row takes stride + 1 bytes, the first being its filter type. A 40 x 30 RGB picture
    // gives 30 rows of 121 bytes, 3630 in total; the damage cases find their rows by this
    // arithmetic.
    std::vector<uint8_t> raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), p.pixels.begin() + static_cast<long>(y * p.stride()),
                   p.pixels.begin() + static_cast<long>((y + 1) * p.stride()));
    }
    return raw;
}

// --- the same pixels as the general decoder -----------------------------------------------------

TEST(PngDecodeFast, GivesTheGeneralDecodersPixelsForOurFiles) {
    struct Source {
        const char* what;
        sbtest::Picture picture;
    };
    // The thin shapes isolate the predictors' edges: a picture one pixel wide has no left
    // neighbour in any row, one that is a single row high has nothing above it, and 1 x 1 has
    // neither.
    std::vector<Source> sources;
    for (PixelFormat f : {PixelFormat::RGB24, PixelFormat::RGBA8}) {
        const bool rgb = f == PixelFormat::RGB24;
        sources.push_back(
            {rgb ? "sketch RGB 64x48" : "sketch RGBA 64x48", sbtest::SketchPicture(64, 48, f, 6)});
        sources.push_back(
            {rgb ? "photo RGB 37x23" : "photo RGBA 37x23", sbtest::PhotoPicture(37, 23, f)});
        // Noise reaches every byte value and every Paeth branch, and gives alpha its own values.
        sources.push_back(
            {rgb ? "noise RGB 33x17" : "noise RGBA 33x17", sbtest::NoisePicture(33, 17, f, 4)});
        sources.push_back(
            {rgb ? "noise RGB 1x1" : "noise RGBA 1x1", sbtest::NoisePicture(1, 1, f, 5)});
        sources.push_back(
            {rgb ? "noise RGB 1x9" : "noise RGBA 1x9", sbtest::NoisePicture(1, 9, f, 6)});
        sources.push_back(
            {rgb ? "noise RGB 13x1" : "noise RGBA 13x1", sbtest::NoisePicture(13, 1, f, 7)});
    }
    const PngFilterChoice filters[] = {PngFilterChoice::Adaptive, PngFilterChoice::None,
                                       PngFilterChoice::Sub,      PngFilterChoice::Up,
                                       PngFilterChoice::Average,  PngFilterChoice::Paeth};
    // Twelve pictures, six filter choices and two output formats make 144 decodes, so `where`
    // names the combination in every failure from the decoders or comparisons.
    for (const Source& s : sources)
        for (PngFilterChoice filter : filters) {
            const sbtest::Picture& p = s.picture;
            const auto png =
                eng::EncodePng(p.pixels.data(), p.width, p.height, p.format, 0, {.filter = filter});
            ASSERT_FALSE(png.empty()) << s.what;
            for (PixelFormat out : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
                const std::string where = std::string(s.what) + ", filter " +
                                          std::to_string(static_cast<int>(filter)) +
                                          (out == PixelFormat::RGBA8 ? ", to RGBA8" : ", to RGB24");
                const auto fast = Fast(png, out);
                ASSERT_TRUE(fast.has_value())
                    << where << ": the fast path did not take our own file";
                ASSERT_TRUE(fast->ok()) << where << ": " << fast->error;
                const auto general = eng::DecodePngGeneral(png, out);
                ASSERT_TRUE(general.ok()) << where << ": " << general.error;
                EXPECT_EQ(fast->width, p.width) << where;
                EXPECT_EQ(fast->height, p.height) << where;
                EXPECT_EQ(fast->format, out) << where;
                // Agreement between the decoders would not reveal a mistake they share, so the
                // pixels are also compared with the source picture, and then with what the public
                // entry point returns.
                EXPECT_EQ(fast->pixels, general.pixels) << where;
                EXPECT_EQ(fast->pixels, Expected(p, out)) << where;
                EXPECT_EQ(eng::DecodePng(png, out).pixels, fast->pixels) << where;
            }
        }
}

TEST(PngDecodeFast, JoinsImageDataSplitOverChunks) {
    const auto p = sbtest::NoisePicture(21, 11, PixelFormat::RGBA8, 9);
    const auto stream = Zlib(RawRows(p));
    // A split of 1 puts even the two-byte zlib header and the four-byte checksum across chunk
    // borders, so the decoder has to treat the IDATs as one continuous stream.
    for (size_t split : {size_t{1}, size_t{7}, stream.size() / 2}) {
        const auto png = BuildPng(Ihdr(21, 11, 6), stream, {}, split);
        const auto fast = Fast(png, PixelFormat::RGBA8);
        ASSERT_TRUE(fast.has_value()) << split;
        ASSERT_TRUE(fast->ok()) << split << ": " << fast->error;
        EXPECT_EQ(fast->pixels, p.pixels) << split;
        EXPECT_EQ(fast->pixels, eng::DecodePngGeneral(png, PixelFormat::RGBA8).pixels) << split;
    }
    // An empty IDAT in the middle adds nothing.
    std::vector<uint8_t> png = BuildPng(Ihdr(21, 11, 6), stream, {}, stream.size() / 2);
    // Signature, IHDR chunk, the first IDAT's 12 bytes of framing, then its data: this is where
    // the second IDAT's length field starts. Inserting anywhere else would break a chunk apart and
    // test damage instead.
    const size_t secondIdat = 8 + 25 + 12 + stream.size() / 2;
    std::vector<uint8_t> empty;
    PutChunk(empty, "IDAT", {});
    png.insert(png.begin() + static_cast<long>(secondIdat), empty.begin(), empty.end());
    const auto fast = Fast(png, PixelFormat::RGBA8);
    ASSERT_TRUE(fast.has_value());
    ASSERT_TRUE(fast->ok()) << fast->error;
    EXPECT_EQ(fast->pixels, p.pixels);
}

// --- damaged image data -------------------------------------------------------------------------

TEST(PngDecodeFast, DamagedImageDataFailsCleanly) {
    const auto p = sbtest::SketchPicture(40, 30, PixelFormat::RGB24, 5);
    const std::vector<uint8_t> raw = RawRows(p);
    const std::vector<uint8_t> stream = Zlib(raw);
    // The scanlines are edited before they are compressed, so the zlib stream and its checksum are
    // valid and only the inflated content is wrong. The vector is taken by value, which leaves
    // `raw` intact for the next case.
    auto withRaw = [](std::vector<uint8_t> r,
                      const std::function<void(std::vector<uint8_t>&)>& edit) {
        edit(r);
        return Zlib(r);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        // Null where a failure is required but its wording is left open.
        const char* errorMentions;
    };
    // Row positions come from the 121-byte rows. Removing stride + 1 bytes takes away exactly one
    // scanline. The last row's filter byte is at 3630 - 121 = 3509, which is 29 * 121, hence "row
    // 29" in the expected message.
    const Case cases[] = {
        {"stream cut in half",
         std::vector<uint8_t>(stream.begin(),
                              stream.begin() + static_cast<long>(stream.size() / 2)),
         nullptr},
        {"stream without its Adler-32", std::vector<uint8_t>(stream.begin(), stream.end() - 4),
         nullptr},
        {"Adler-32 wrong",
         [&] {
             auto s = stream;
             s.back() ^= 0x01;
             return s;
         }(),
         nullptr},
        {"byte flipped inside the stream",
         [&] {
             auto s = stream;
             s[s.size() / 2] ^= 0x40;
             return s;
         }(),
         nullptr},
        {"zlib header wrong",
         [&] {
             auto s = stream;
             s[0] = 0x79;
             return s;
         }(),
         nullptr},
        {"empty stream", {}, nullptr},
        {"inflates one byte short", withRaw(raw, [](auto& r) { r.pop_back(); }), "ends before"},
        {"inflates a row short",
         withRaw(raw, [&](auto& r) { r.resize(r.size() - p.stride() - 1); }), "ends before"},
        {"inflates one byte long", withRaw(raw, [](auto& r) { r.push_back(0); }), "more than"},
        {"inflates a megabyte long",
         withRaw(raw, [](auto& r) { r.resize(r.size() + (size_t{1} << 20)); }), "more than"},
        {"filter type 5 in the first row", withRaw(raw, [](auto& r) { r[0] = 5; }),
         "row 0 has an unknown filter type 5"},
        {"filter type 255 in the last row",
         withRaw(raw, [&](auto& r) { r[r.size() - p.stride() - 1] = 255; }),
         "row 29 has an unknown filter type 255"},
    };
    for (const Case& c : cases) {
        const auto png = BuildPng(Ihdr(40, 30, 2), c.stream);
        for (PixelFormat out : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            const auto fast = Fast(png, out);
            // The chunks themselves are well formed with matching CRCs, so the fast path must take
            // the file and report the failure itself. A nullopt would mean it had passed the
            // damage on.
            ASSERT_TRUE(fast.has_value()) << c.what;
            EXPECT_FALSE(fast->ok()) << c.what;
            EXPECT_FALSE(fast->error.empty()) << c.what;
            EXPECT_TRUE(fast->pixels.empty()) << c.what;
            // A failed decode leaves no partial picture: the width is zero and the pixels are
            // empty even when the damage sits in the last row.
            EXPECT_EQ(fast->width, 0) << c.what;
            if (c.errorMentions) {
                EXPECT_NE(fast->error.find(c.errorMentions), std::string::npos)
                    << c.what << ": " << fast->error;
            }
            const auto image = eng::DecodePng(png, out);
            EXPECT_FALSE(image.ok()) << c.what;
            EXPECT_TRUE(image.pixels.empty()) << c.what;
        }
    }
    // The unchanged stream decodes: the damage is what failed above.
    const auto good = Fast(BuildPng(Ihdr(40, 30, 2), stream), PixelFormat::RGB24);
    ASSERT_TRUE(good.has_value() && good->ok());
    EXPECT_EQ(good->pixels, p.pixels);
}

// --- what is left to the general decoder --------------------------------------------------------

TEST(PngDecodeFast, LeavesOtherLayoutsToTheGeneralDecoder) {
    const auto rgb = sbtest::NoisePicture(8, 6, PixelFormat::RGB24, 11);
    const auto stream = Zlib(RawRows(rgb));
    std::vector<uint8_t> badHeaderCrc = BuildPng(Ihdr(8, 6, 2), stream);
    // Skips the signature, the IHDR length and type, and its 13 data bytes, landing on the first
    // byte of the stored CRC.
    badHeaderCrc[8 + 8 + 13] ^= 0x01;
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
    };
    // The tRNS samples are 16 bits each, high byte first, so an 8-bit colour is written as a zero
    // and then its value. This makes the first pixel's colour the transparent one.
    std::vector<Case> cases = {
        {"grey", fixtures::ReadFixture("gray8.png")},
        {"grey and alpha, 16-bit", fixtures::ReadFixture("gray_alpha16.png")},
        {"palette with transparency", fixtures::ReadFixture("palette_trns.png")},
        {"RGB 16-bit", fixtures::ReadFixture("rgb16.png")},
        {"RGBA interlaced", fixtures::ReadFixture("rgba_interlaced.png")},
        // A transparent colour: RGBA8 output must honour it.
        {"RGB with tRNS",
         BuildPng(Ihdr(8, 6, 2), stream,
                  {{"tRNS", {0, rgb.pixels[0], 0, rgb.pixels[1], 0, rgb.pixels[2]}}})},
        {"RGB with gAMA", BuildPng(Ihdr(8, 6, 2), stream, {{"gAMA", {0, 0, 0xB1, 0x8F}}})},
        {"RGB with a text chunk", BuildPng(Ihdr(8, 6, 2), stream, {{"tEXt", {'a', 0, 'b'}}})},
        {"IHDR CRC wrong", badHeaderCrc},
    };
    for (const Case& c : cases) {
        // A fixture that came back empty could pass the comparisons below without testing its
        // layout.
        ASSERT_FALSE(c.png.empty()) << c.what;
        for (PixelFormat out : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            EXPECT_FALSE(Fast(c.png, out).has_value()) << c.what;
            // The general decoder's result is the reference, including its error text, so no case
            // has to state whether the file is acceptable.
            const auto image = eng::DecodePng(c.png, out),
                       general = eng::DecodePngGeneral(c.png, out);
            EXPECT_EQ(image.ok(), general.ok()) << c.what;
            EXPECT_EQ(image.error, general.error) << c.what;
            EXPECT_EQ(image.pixels, general.pixels) << c.what;
        }
    }
    // The transparent colour did reach the pixels: the first pixel (and any equal to it) is clear.
    const auto trns = eng::DecodePng(cases[5].png, PixelFormat::RGBA8);
    ASSERT_TRUE(trns.ok()) << trns.error;
    EXPECT_EQ(trns.pixels[3], 0);
    EXPECT_EQ(trns.pixels[7], 255);
    // Over the size limits: the general decoder's refusal, in its words.
    const auto png = BuildPng(Ihdr(8, 6, 2), stream);
    // The width of 8 exceeds 7, and the fast path declines instead of wording an error of its own.
    // Further down, limits equal to the picture's size are accepted, so both bounds are inclusive.
    EXPECT_FALSE(Fast(png, PixelFormat::RGBA8, {.maxWidth = 7}).has_value());
    const auto narrow = eng::DecodePng(png, PixelFormat::RGBA8, {.maxWidth = 7});
    EXPECT_NE(narrow.error.find("8 x 6, over the 7 x 4096 limit"), std::string::npos)
        << narrow.error;
    EXPECT_TRUE(Fast(png, PixelFormat::RGBA8, {.maxWidth = 8, .maxHeight = 6}).has_value());
}

TEST(PngDecodeFast, ChunkWalkReportsDamageBeforeEitherPath) {
    const auto p = sbtest::NoisePicture(8, 6, PixelFormat::RGBA8, 12);
    const auto stream = Zlib(RawRows(p));
    const auto good = BuildPng(Ihdr(8, 6, 6), stream, {}, stream.size() - 3);  // two IDATs
    const auto walk = eng::png::WalkChunks(good);
    EXPECT_TRUE(walk.error.empty()) << walk.error;
    // The one chunk counted is IHDR.
    EXPECT_EQ(walk.chunksBeforeData, 1u);
    ASSERT_EQ(walk.imageData.size(), 2u);
    EXPECT_EQ(walk.imageData[0].size() + walk.imageData[1].size(), stream.size());
    EXPECT_EQ(0, std::memcmp(walk.imageData[0].data(), stream.data(), walk.imageData[0].size()));

    std::vector<uint8_t> badCrc = good;
    // The offset passes the signature, IHDR and the first IDAT's length and type, then one data
    // byte.
    badCrc[8 + 25 + 8 + 1] ^= 0x01;  // inside the first IDAT; its CRC no longer matches
    const auto bad = eng::png::WalkChunks(badCrc);
    EXPECT_NE(bad.error.find("CRC mismatch"), std::string::npos) << bad.error;
    // An error also clears the image data, so a caller cannot go on with the chunks found before
    // the damage.
    EXPECT_TRUE(bad.imageData.empty());
    EXPECT_NE(eng::DecodePng(badCrc).error.find("CRC mismatch"), std::string::npos);
    EXPECT_NE(eng::DecodePngGeneral(badCrc).error.find("CRC mismatch"), std::string::npos);

    // Keeps 44 bytes, ending three bytes into the first IDAT's data although its length field
    // promises more.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 8 + 25 + 8 + 3);
    EXPECT_NE(eng::png::WalkChunks(cut).error.find("truncated"), std::string::npos);
    EXPECT_NE(eng::DecodePng(cut).error.find("truncated"), std::string::npos);
}

}  // namespace
