/*
 * Checks PNG and JPEG decoding from three sides: files of other encoders against pixels computed
 * from formulas, files of our own writers damaged in targeted or random ways, and the choice of
 * decoder from the first bytes. The two tables of corruptions share one pattern: encode a small
 * good picture, copy it for each case, edit the copy, then require a failed result that carries no
 * pixels. PNG edits go through big-endian helpers, and an edit meant to get past a chunk's CRC
 * recomputes that CRC afterwards. The random generators have fixed seeds, so a reported byte or
 * case number can be reproduced.
 */
#include "engine/graphics/ImageDecoder.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <functional>
#include <random>

#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngWriter.h"
#include "tests/engine/graphics/Fixtures.h"
#include "tests/engine/graphics/Pictures.h"

namespace {

using eng::PixelFormat;

// --- fixtures written by other encoders -------------------------------------------------------

using RgbaAt = std::function<std::array<uint8_t, 4>(int x, int y)>;

// One file and the function that computes its pixels. The function gives four channels whatever
// format is decoded; a comparison against RGB24 reads just the first three.
struct FixtureCase {
    const char* file;
    RgbaAt expected;
};

// Gray has to come out as three equal colour channels with full opacity, since neither output
// format has a single-channel layout.
std::array<uint8_t, 4> GrayRgba(int x, int y) {
    const uint8_t g = fixtures::Gray(x, y);
    return {g, g, g, 255};
}

// Each entry is a different stored layout that must end as the same 8-bit RGBA values: 16-bit
// samples are reduced, palette indexes looked up, interlaced rows put back in order. The match is
// exact, with no tolerance, because PNG is lossless.
const FixtureCase kPngFixtures[] = {
    {"gray8.png", GrayRgba},
    {"gray_alpha16.png",
     [](int x, int y) {
         const uint8_t g = fixtures::Gray(x, y);
         return std::array<uint8_t, 4>{g, g, g, fixtures::Alpha(x, y)};
     }},
    {"palette_trns.png",
     [](int x, int y) {
         // The palette entry holds its own alpha as the fourth byte, so transparency follows the
         // index and not the pixel position.
         const auto* p = fixtures::kPalette[fixtures::PaletteIndex(x, y)];
         return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
     }},
    {"rgb16.png",
     [](int x, int y) {
         // The file stores no alpha, so the alpha of the shared formula is replaced by the opaque
         // value a decoder has to fill in.
         auto c = fixtures::Rgba(x, y);
         c[3] = 255;
         return c;
     }},
    {"rgba_interlaced.png", fixtures::Rgba},
};

TEST(ImageDecoder, DecodesPngLayoutsOfOtherEncoders) {
    for (const FixtureCase& c : kPngFixtures) {
        const auto bytes = fixtures::ReadFixture(c.file);
        // ASSERT and not EXPECT: with an empty buffer the decode below would fail too and hide the
        // real cause.
        ASSERT_FALSE(bytes.empty()) << c.file << " is missing";
        for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            const auto image = eng::DecodeImage(bytes, format);
            ASSERT_TRUE(image.ok()) << c.file << ": " << image.error;
            ASSERT_EQ(image.width, fixtures::kWidth);
            ASSERT_EQ(image.height, fixtures::kHeight);
            ASSERT_EQ(image.format, format);
            const int bpp = eng::BytesPerPixel(format);
            // The exact size proves that rows are packed without padding, which the index
            // arithmetic below relies on. It also keeps those reads inside the buffer.
            ASSERT_EQ(image.pixels.size(),
                      static_cast<size_t>(fixtures::kWidth * fixtures::kHeight * bpp));
            for (int y = 0; y < fixtures::kHeight; ++y)
                for (int x = 0; x < fixtures::kWidth; ++x) {
                    const auto want = c.expected(x, y);
                    const uint8_t* got = &image.pixels[(y * fixtures::kWidth + x) * bpp];
                    // Runs over bpp channels, so alpha is compared for RGBA8 and left out for
                    // RGB24.
                    for (int k = 0; k < bpp; ++k)
                        ASSERT_EQ(got[k], want[k])
                            << c.file << " at " << x << "," << y << " channel " << k;
                }
        }
    }
}

// JPEG is lossy, so this test can't ask for equal pixels as the PNG one does. It sums the absolute
// channel errors over the picture and bounds their mean.
TEST(ImageDecoder, DecodesJpegLayoutsOfOtherEncoders) {
    for (const char* file : {"baseline420.jpg", "progressive444.jpg", "gray.jpg"}) {
        const auto bytes = fixtures::ReadFixture(file);
        ASSERT_FALSE(bytes.empty()) << file << " is missing";
        // The gray file kept only brightness, so its pixels are compared with the luma of the
        // colour formula and not with the colours themselves.
        const bool gray = std::string_view(file) == "gray.jpg";
        for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            const auto image = eng::DecodeImage(bytes, format);
            ASSERT_TRUE(image.ok()) << file << ": " << image.error;
            ASSERT_EQ(image.width, fixtures::kJpegWidth);
            ASSERT_EQ(image.height, fixtures::kJpegHeight);
            const int bpp = eng::BytesPerPixel(format);
            double error = 0;
            for (int y = 0; y < fixtures::kJpegHeight; ++y)
                for (int x = 0; x < fixtures::kJpegWidth; ++x) {
                    const auto c = fixtures::JpegRgb(x, y);
                    const uint8_t* got = &image.pixels[(y * fixtures::kJpegWidth + x) * bpp];
                    // The usual JPEG weights for brightness. They add up to 1, so a neutral colour
                    // such as 100, 100, 100 keeps its value of 100.
                    const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                    for (int k = 0; k < 3; ++k) error += std::abs(got[k] - (gray ? luma : c[k]));
                    if (bpp == 4) {
                        // JPEG has no alpha, so RGBA8 output must be opaque. This is checked
                        // exactly and stays out of the error sum, which covers three channels.
                        ASSERT_EQ(got[3], 255) << file;
                    }
                }
            // The divisor counts colour samples, three per pixel, so the bound reads as an average
            // of under 3 levels out of 255. A single bad pixel can pass; a wrong colour conversion
            // or swapped channels would not.
            EXPECT_LT(error / (fixtures::kJpegWidth * fixtures::kJpegHeight * 3), 3.0)
                << file << ": mean error";
        }
    }
}

TEST(ImageDecoder, TextBombStopsAtTheSideChunkLimit) {
    // A 16 x 12 picture with a 33 KB text chunk that inflates to 32 MiB, over the 16 MiB allowed
    // for side chunks: inflating stops there and the file is refused.
    const auto bytes = fixtures::ReadFixture("text_bomb.png");
    ASSERT_FALSE(bytes.empty());
    const auto image = eng::DecodePng(bytes);
    EXPECT_FALSE(image.ok());
    // The text is checked as well as the failure, so that a file refused for some other reason
    // does not pass as a limit that works.
    EXPECT_NE(image.error.find("limits"), std::string::npos) << image.error;
    // With room for the text, the same file decodes: the limit is what refused it.
    const auto roomy =
        eng::DecodePng(bytes, PixelFormat::RGBA8,
                       {.maxChunkBytes = size_t{64} << 20, .maxSideChunkBytes = size_t{64} << 20});
    EXPECT_TRUE(roomy.ok()) << roomy.error;
}

TEST(ImageDecoder, ToleratesAMissingEnd) {
    // All image data present and checked, only the closing IEND chunk cut off.
    std::vector<uint8_t> bytes = fixtures::ReadFixture("rgba_interlaced.png");
    ASSERT_GT(bytes.size(), 12u);
    // An IEND chunk is 12 bytes: 4 of length, 4 of type, no data and 4 of CRC. Cutting exactly
    // that many leaves the chunk before it whole.
    bytes.resize(bytes.size() - 12);
    const auto image = eng::DecodePng(bytes);
    ASSERT_TRUE(image.ok()) << image.error;
    EXPECT_EQ(0, std::memcmp(image.pixels.data(), fixtures::Rgba(0, 0).data(), 4));
}

// --- corrupt PNGs -------------------------------------------------------------------------------

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened to uint32_t before its shift. A plain uint8_t would be promoted to int,
    // and 0x80 << 24 does not fit there. The caller makes sure that four bytes exist from `at`.
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
// Writes the highest byte first: 4097 is 0x00001001 and becomes 00 00 10 01. It overwrites in
// place and never grows the vector, so the four bytes must already exist.
void SetBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}
// Recomputes the CRC of the chunk whose length field is at `at`, so a lie passes the CRC check.
void FixCrc(std::vector<uint8_t>& b, size_t at) {
    // A chunk is length, type, data, CRC. The CRC covers type and data, hence 4 + n bytes from at
    // + 4, and is stored at at + 8 + n. The length field is taken at its word, so this must not be
    // called after writing a false length: the cases that lie about the length leave it out.
    const uint32_t n = Be32(b, at);
    SetBe32(b, at + 8 + n, libdeflate_crc32(0, b.data() + at + 4, 4 + n));
}

// The signature takes 8 bytes and IHDR 4 + 4 + 13 + 4 = 25, so the next chunk starts at 33. That
// holds only while the writer puts nothing between IHDR and IDAT.
constexpr size_t kIhdr = 8, kIdat = 33;  // chunk offsets in a file of our writer
// Chunk data starts 8 bytes after the chunk's offset, and IHDR data opens with the width and then
// the height, four bytes each.
constexpr size_t kWidthField = kIhdr + 8, kHeightField = kIhdr + 12;

// A small picture keeps the file short, which matters for the test that decodes it once for every
// byte.
std::vector<uint8_t> SamplePng() {
    const auto sketch = sbtest::SketchPicture(64, 48, PixelFormat::RGBA8, 6);
    return eng::EncodePng(sketch.pixels.data(), 64, 48, PixelFormat::RGBA8);
}

// One way to damage a file. `apply` edits a fresh copy of the good file in place, so cases can't
// affect each other and may change its size.
struct Corruption {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* errorMentions;  // nullptr: any error text
};

TEST(ImageDecoder, CorruptPngsFailWithAReason) {
    const std::vector<uint8_t> good = SamplePng();
    // Guards the fixed offsets: if the writer ever put another chunk before IDAT, the cases would
    // damage the wrong bytes and could still fail for unrelated reasons.
    ASSERT_EQ(std::string(good.begin() + kIdat + 4, good.begin() + kIdat + 8), "IDAT");
    // Read from the good file before any edit. The cases capture it by reference and use it to
    // find the middle, the end and the CRC of the IDAT data.
    const size_t idatLength = Be32(good, kIdat);
    const Corruption cases[] = {
        {"zero length", [](auto& b) { b.clear(); }, "0 bytes"},
        {"signature only", [](auto& b) { b.resize(8); }, nullptr},
        {"half a signature", [](auto& b) { b.resize(4); }, nullptr},
        {"truncated in IHDR", [](auto& b) { b.resize(kIhdr + 10); }, nullptr},
        {"truncated after IHDR", [](auto& b) { b.resize(kIdat); }, nullptr},
        {"truncated in IDAT", [&](auto& b) { b.resize(kIdat + 8 + idatLength / 2); }, nullptr},
        {"truncated before IDAT's CRC", [&](auto& b) { b.resize(kIdat + 8 + idatLength); },
         nullptr},
        {"IHDR CRC wrong", [](auto& b) { b[kIhdr + 8 + 13] ^= 0x55; }, nullptr},
        {"IDAT CRC wrong", [&](auto& b) { b[kIdat + 8 + idatLength] ^= 1; }, nullptr},
        {"flipped byte in IDAT", [&](auto& b) { b[kIdat + 8 + idatLength / 2] ^= 0x10; }, nullptr},
        {"flipped byte in IDAT, CRC fixed",
         [&](auto& b) {
             // With the CRC made to match again, the chunk looks intact, so the damage has to be
             // noticed while inflating or by the Adler-32 of the result.
             b[kIdat + 8 + idatLength / 2] ^= 0x10;
             FixCrc(b, kIdat);
         },
         nullptr},
        {"Adler-32 wrong, CRC fixed",
         [&](auto& b) {
             // A zlib stream ends with its four-byte Adler-32, so the last data byte belongs to
             // that checksum. The compressed pixels stay intact and only the final comparison can
             // fail.
             b[kIdat + 8 + idatLength - 1] ^= 0xFF;
             FixCrc(b, kIdat);
         },
         nullptr},
        {"IDAT length beyond the file",
         [&](auto& b) { SetBe32(b, kIdat, static_cast<uint32_t>(idatLength + 1000)); }, nullptr},
        {"IDAT length over 2^31", [&](auto& b) { SetBe32(b, kIdat, 0x80000001u); }, nullptr},
        {"width over the limit", [](auto& b) { SetBe32(b, kWidthField, 4097), FixCrc(b, kIhdr); },
         "over the 4096 x 4096 limit"},
        {"height over the limit", [](auto& b) { SetBe32(b, kHeightField, 5000), FixCrc(b, kIhdr); },
         "over the 4096 x 4096 limit"},
        {"bomb: 30000 x 30000",
         [](auto& b) {
             // Both sizes are written before the one CRC update; the other order would leave a
             // stale CRC, and the case would no longer reach the size check it is about.
             SetBe32(b, kWidthField, 30000), SetBe32(b, kHeightField, 30000), FixCrc(b, kIhdr);
         },
         "30000 x 30000"},
        {"width 2^31", [](auto& b) { SetBe32(b, kWidthField, 0x80000000u), FixCrc(b, kIhdr); },
         nullptr},
        {"width zero", [](auto& b) { SetBe32(b, kWidthField, 0), FixCrc(b, kIhdr); }, nullptr},
        {"height larger than the data",
         [](auto& b) { SetBe32(b, kHeightField, 96), FixCrc(b, kIhdr); }, nullptr},
        {"bit depth 7", [](auto& b) { b[kIhdr + 16] = 7, FixCrc(b, kIhdr); }, nullptr},
        {"colour type 5", [](auto& b) { b[kIhdr + 17] = 5, FixCrc(b, kIhdr); }, nullptr},
        {"interlace method 2", [](auto& b) { b[kIhdr + 20] = 2, FixCrc(b, kIhdr); }, nullptr},
        {"IHDR renamed", [](auto& b) { b[kIhdr + 4] = 'X', FixCrc(b, kIhdr); }, nullptr},
        {"unknown critical chunk",
         [](auto& b) {
             // Length 1, type CRIT, one data byte and four placeholder bytes for the CRC. The
             // upper-case first letter marks a chunk as critical, which a decoder that doesn't
             // know it must not skip.
             const std::vector<uint8_t> chunk = {0, 0, 0, 1, 'C', 'R', 'I', 'T', 7, 0, 0, 0, 0};
             b.insert(b.begin() + kIdat, chunk.begin(), chunk.end());
             // The new chunk now sits at kIdat, so this fixes its CRC and not that of IDAT, which
             // has moved 13 bytes on.
             FixCrc(b, kIdat);
         },
         nullptr},
        {"no IDAT",
         [&](auto& b) {
             // Removes the whole chunk: its data plus 12 bytes for length, type and CRC. What
             // follows joins up cleanly, so the missing picture data is the only fault.
             b.erase(b.begin() + kIdat, b.begin() + static_cast<long>(kIdat + 12 + idatLength));
         },
         nullptr},
        {"random bytes after the signature",
         [](auto& b) {
             std::mt19937 rng(3);
             // Starts after the signature, so the bytes are still taken for a PNG and the noise
             // reaches the chunk parser.
             for (size_t i = 8; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng());
         },
         nullptr},
    };
    for (const Corruption& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            const auto image = eng::DecodeImage(bytes, format);
            EXPECT_FALSE(image.ok()) << c.what;
            EXPECT_FALSE(image.error.empty()) << c.what;
            // A failed result must not hand out a partly decoded picture, even when the fault
            // shows up after rows have been inflated.
            EXPECT_TRUE(image.pixels.empty()) << c.what;
            if (c.errorMentions) {
                EXPECT_NE(image.error.find(c.errorMentions), std::string::npos)
                    << c.what << ": " << image.error;
            }
        }
    }
}

TEST(ImageDecoder, AFlippedBytePngNeverGivesWrongPixels) {
    // Every byte of our files is checked by a CRC or Adler-32, so a damaged file either fails or
    // (damage in what the decoder does not need, such as IEND) still gives the very same picture.
    const std::vector<uint8_t> good = SamplePng();
    const auto original = eng::DecodePng(good);
    ASSERT_TRUE(original.ok()) << original.error;
    std::mt19937 rng(12);
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bytes = good;
        // Shifts by 0 to 7, so exactly one bit of the byte changes, for instance 0x08 for a shift
        // of 3. A XOR with a non-zero mask can't leave the byte as it was.
        bytes[i] ^= static_cast<uint8_t>(1u << (rng() % 8));
        const auto image = eng::DecodeImage(bytes);
        if (image.ok()) {
            EXPECT_EQ(image.pixels, original.pixels) << "byte " << i;
        } else {
            EXPECT_FALSE(image.error.empty()) << "byte " << i;
        }
    }
}

TEST(ImageDecoder, RespectsCallerLimits) {
    const auto png = SamplePng();  // 64 x 48
    // The limits are inclusive: a picture of exactly the allowed size passes, and the cases below
    // miss by one in each direction.
    EXPECT_TRUE(eng::DecodePng(png, PixelFormat::RGBA8, {.maxWidth = 64, .maxHeight = 48}).ok());
    // Only the width is set, so the height keeps its default, which is why the message names 63 x
    // 4096.
    const auto narrow = eng::DecodePng(png, PixelFormat::RGBA8, {.maxWidth = 63});
    EXPECT_NE(narrow.error.find("64 x 48, over the 63 x 4096 limit"), std::string::npos)
        << narrow.error;
    EXPECT_FALSE(eng::DecodePng(png, PixelFormat::RGBA8, {.maxHeight = 47}).ok());
    const auto jpeg = eng::EncodeJpeg(
        sbtest::PhotoPicture(64, 48, PixelFormat::RGB24).pixels.data(), 64, 48, PixelFormat::RGB24);
    const auto small = eng::DecodeJpeg(jpeg, PixelFormat::RGBA8, {.maxWidth = 32});
    EXPECT_NE(small.error.find("64 x 48, over the 32 x 4096 limit"), std::string::npos)
        << small.error;
}

TEST(ImageDecoder, InflateBombInIdatStopsAtThePictureSize) {
    // 64 x 48 RGB declared, but the zlib stream carries 48 MiB of zeros after the rows.
    const auto sketch = sbtest::SketchPicture(64, 48, PixelFormat::RGB24, 4);
    std::vector<uint8_t> raw;
    for (int y = 0; y < 48; ++y) {
        // Each PNG row begins with a filter byte; 0 means unfiltered, so the 64 * 3 = 192 pixel
        // bytes follow as they are.
        raw.push_back(0);
        raw.insert(raw.end(), sketch.pixels.begin() + y * 192,
                   sketch.pixels.begin() + (y + 1) * 192);
    }
    // The true rows take 48 * 193 = 9264 bytes. Everything after them is surplus that the declared
    // size doesn't account for.
    raw.resize(raw.size() + (size_t{48} << 20), 0);
    libdeflate_compressor* c = libdeflate_alloc_compressor(9);
    // The bound is the worst-case output size, so compression can't run out of room; the next line
    // shrinks the buffer to what was written.
    std::vector<uint8_t> zlib(libdeflate_zlib_compress_bound(c, raw.size()));
    zlib.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), zlib.data(), zlib.size()));
    libdeflate_free_compressor(c);
    std::vector<uint8_t> png = eng::EncodePng(sketch.pixels.data(), 64, 48, PixelFormat::RGB24);
    // Must be read before the erase below, which needs the length of the old chunk.
    const size_t idatLength = Be32(png, kIdat);
    std::vector<uint8_t> idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    SetBe32(idat, 0, static_cast<uint32_t>(zlib.size()));
    idat.insert(idat.end(), zlib.begin(), zlib.end());
    // Room for the CRC. FixCrc overwrites these bytes once the chunk is in the file, so their
    // value here doesn't matter.
    idat.resize(idat.size() + 4);
    png.erase(png.begin() + kIdat, png.begin() + static_cast<long>(kIdat + 12 + idatLength));
    png.insert(png.begin() + kIdat, idat.begin(), idat.end());
    FixCrc(png, kIdat);

    const auto image = eng::DecodePng(png, PixelFormat::RGB24);
    // Ignoring the surplus and refusing the file are both accepted. What is ruled out is a wrong
    // picture, or a failure without a reason.
    if (image.ok()) {
        EXPECT_EQ(image.pixels, sketch.pixels);
    } else {
        EXPECT_FALSE(image.error.empty());
    }
}

// --- corrupt JPEGs ------------------------------------------------------------------------------

std::vector<uint8_t> SampleJpeg() {
    const auto photo = sbtest::PhotoPicture(64, 48, PixelFormat::RGB24);
    return eng::EncodeJpeg(photo.pixels.data(), 64, 48, PixelFormat::RGB24);
}

// Offset of the first byte after marker FF xx, or 0.
size_t FindMarker(const std::vector<uint8_t>& b, uint8_t marker) {
    // Starts after the two-byte start marker and takes the first match, without walking the
    // segments. A found offset is at least 4, so 0 can't be mistaken for a hit.
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i + 2;
    return 0;
}

TEST(ImageDecoder, CorruptJpegsFailWithAReason) {
    const std::vector<uint8_t> good = SampleJpeg();
    // 0xC0 is the baseline frame header, with the picture size, and 0xDA the scan header, which
    // the compressed data follows.
    const size_t sof = FindMarker(good, 0xC0), sos = FindMarker(good, 0xDA);
    ASSERT_TRUE(sof && sos);
    auto setSize = [sof](std::vector<uint8_t>& b, int w, int h) {
        // After the marker come two length bytes and one of precision, then the height at +3 and
        // the width at +5, so height comes first. Both are big-endian: a width of 5000 is 0x1388,
        // stored as 13 88.
        b[sof + 3] = static_cast<uint8_t>(h >> 8), b[sof + 4] = static_cast<uint8_t>(h);
        b[sof + 5] = static_cast<uint8_t>(w >> 8), b[sof + 6] = static_cast<uint8_t>(w);
    };
    const Corruption cases[] = {
        {"zero length", [](auto& b) { b.clear(); }, "0 bytes"},
        {"start marker only", [](auto& b) { b.resize(3); }, nullptr},
        {"truncated in the header", [sof](auto& b) { b.resize(sof + 4); }, nullptr},
        {"truncated in the scan", [](auto& b) { b.resize(b.size() * 2 / 3); }, nullptr},
        {"end marker missing", [](auto& b) { b.resize(b.size() - 2); }, nullptr},
        {"width over the limit", [&](auto& b) { setSize(b, 5000, 48); },
         "over the 4096 x 4096 limit"},
        {"bomb: 65000 x 65000", [&](auto& b) { setSize(b, 65000, 65000); }, "65000 x 65000"},
        {"width zero", [&](auto& b) { setSize(b, 0, 48); }, nullptr},
        {"height larger than the data", [&](auto& b) { setSize(b, 64, 480); }, nullptr},
        {"scan replaced by noise",
         [sos](auto& b) {
             std::mt19937 rng(5);
             // A scan header for three components is 12 bytes long, so noise starts at the first
             // compressed byte. The last two bytes, the end marker, are kept. The remainder by 255
             // gives 0 to 254, so no 0xFF appears and no marker is made by chance.
             for (size_t i = sos + 12; i + 2 < b.size(); ++i)
                 b[i] = static_cast<uint8_t>(rng() % 255);
         },
         nullptr},
        {"component count 0", [sof](auto& b) { b[sof + 7] = 0; }, nullptr},
        {"random bytes after the start marker",
         [](auto& b) {
             std::mt19937 rng(6);
             // The first three bytes stay, since two alone are not recognised as a JPEG and the
             // noise would never reach the decoder.
             for (size_t i = 3; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng());
         },
         nullptr},
    };
    for (const Corruption& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        // Four decodes per case: two formats, each in full and scaled. For the undamaged 64 x 48
        // size, covering 8 x 8 takes 1/4, as 1/8 gives only 8 x 6.
        for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            // The scaled decode of live pictures refuses the same files.
            for (const auto& image :
                 {eng::DecodeImage(bytes, format), eng::DecodeImageToCover(bytes, 8, 8, format)}) {
                EXPECT_FALSE(image.ok()) << c.what;
                EXPECT_TRUE(image.pixels.empty()) << c.what;
                if (c.errorMentions) {
                    EXPECT_NE(image.error.find(c.errorMentions), std::string::npos)
                        << c.what << ": " << image.error;
                }
            }
        }
    }
    // The decoder recovers after failures on the same thread.
    EXPECT_TRUE(eng::DecodeJpeg(good).ok());
}

// Decoding to cover a smaller size: the smallest of 1/8, 1/4 and 1/2 whose output still covers
// it (not 3/8 and the other eighths: slower than 1/2), pixels close to the full picture
// resampled; a PNG, or a size no such scale covers, decodes in full, exactly as DecodeImage.
TEST(ImageDecoder, DecodesAJpegAtTheSmallestScaleThatCovers) {
    const auto photo = sbtest::PhotoPicture(512, 512, PixelFormat::RGB24);
    const auto jpeg = eng::EncodeJpeg(photo.pixels.data(), 512, 512, PixelFormat::RGB24);
    const auto full = eng::DecodeImage(jpeg);
    ASSERT_TRUE(full);
    // For 512 x 512 the scales give 64, 128 and 256. 180 needs 256, as 128 is too small and the
    // 192 of 3/8 isn't used. Both sides must be covered, so 65 x 10 needs 128. 64 and 65, or 256
    // and 257, fall on either side of a step. 900 is not scaled up, and 0 x 0 means the full size.
    const struct {
        int coverW, coverH, expected;
    } cases[] = {{180, 180, 256}, {257, 10, 512},  {360, 360, 512}, {64, 64, 64},
                 {65, 10, 128},   {10, 300, 512},  {512, 512, 512}, {900, 900, 512},
                 {0, 0, 512},     {129, 129, 256}, {1, 1, 64}};
    for (const auto& c : cases) {
        const auto scaled = eng::DecodeImageToCover(jpeg, c.coverW, c.coverH);
        ASSERT_TRUE(scaled) << c.coverW << "x" << c.coverH << ": " << scaled.error;
        EXPECT_EQ(scaled.width, c.expected) << c.coverW << "x" << c.coverH;
        EXPECT_EQ(scaled.height, c.expected) << c.coverW << "x" << c.coverH;
        if (c.expected == 512) {
            EXPECT_EQ(scaled.pixels, full.pixels);
            continue;
        }
        // Against the mean of the full picture's pixels under each scaled one.
        const int n = c.expected;
        double error = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The block of full pixels under one scaled pixel. With n = 64, x = 1 covers
                // columns 8 to 15, as x1 is exclusive. The max keeps at least one column, so the
                // area below is never zero.
                const int x0 = x * 512 / n, x1 = std::max(x0 + 1, (x + 1) * 512 / n);
                const int y0 = y * 512 / n, y1 = std::max(y0 + 1, (y + 1) * 512 / n);
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    for (int sy = y0; sy < y1; ++sy)
                        for (int sx = x0; sx < x1; ++sx)
                            sum += full.pixels[(static_cast<size_t>(sy) * 512 + sx) * 4 + ch];
                    // Compares the block's mean with the scaled pixel. The decoder scales in its
                    // own way, so the two come close but are not equal, hence a bound on the
                    // average error.
                    error += std::abs(sum / ((x1 - x0) * (y1 - y0)) -
                                      scaled.pixels[(static_cast<size_t>(y) * n + x) * 4 + ch]);
                }
            }
        EXPECT_LT(error / (c.expected * c.expected * 3), 4.0) << c.coverW << "x" << c.coverH;
    }
    const auto png = SamplePng();
    // A 64 x 48 PNG stays that size even for a 4 x 4 cover, pixel for pixel.
    EXPECT_EQ(eng::DecodeImageToCover(png, 4, 4).pixels, eng::DecodeImage(png).pixels);
    // Covering 100 x 100 would give 128 x 128, well inside a width of 256, yet the stored width of
    // 512 is what counts.
    EXPECT_FALSE(eng::DecodeImageToCover(jpeg, 100, 100, PixelFormat::RGBA8, {.maxWidth = 256}))
        << "limits apply to the stored size";
}

// Damaged files: the scaled decode fails exactly when the full one does.
TEST(ImageDecoder, ScaledAndFullJpegDecodesRefuseTheSameDamagedFiles) {
    const auto photo = sbtest::PhotoPicture(256, 256, PixelFormat::RGB24);
    const auto good = eng::EncodeJpeg(photo.pixels.data(), 256, 256, PixelFormat::RGB24);
    std::mt19937 rng(22);
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes = good;
        // Every third file is cut to between 3 bytes and one less than its length; the others get
        // one to four changed bytes. The first three bytes are never touched, so all of them still
        // reach the JPEG decoder.
        if (i % 3 == 0)
            bytes.resize(3 + rng() % (bytes.size() - 3));
        else
            for (int k = 0; k < 1 + i % 4; ++k)
                bytes[3 + rng() % (bytes.size() - 3)] ^= static_cast<uint8_t>(1 + rng() % 255);
        const bool full = eng::DecodeImage(bytes).ok();
        EXPECT_EQ(eng::DecodeImageToCover(bytes, 64, 64).ok(), full) << "case " << i;
        refused += !full;
    }
    // Shows that the comparison isn't trivially met by files that all decode. Only 100 of the 300
    // files are cut short, so more than 100 refusals means some with changed bytes were refused
    // too.
    EXPECT_GT(refused, 100);
}

TEST(ImageDecoder, DamagedJpegsNeverCrash) {
    const std::vector<uint8_t> good = SampleJpeg();
    std::mt19937 rng(21);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 1 + i % 4; ++k)
            bytes[3 + rng() % (bytes.size() - 3)] ^= static_cast<uint8_t>(1 + rng() % 255);
        const auto image = eng::DecodeImage(bytes);
        // JPEG has no checksum over its data, so a damaged file may decode to a different picture
        // or even another size. Only the consistency of size and buffer can be asked for here.
        if (image.ok()) {
            EXPECT_LE(image.width, 4096);
            EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height * 4);
        } else {
            EXPECT_FALSE(image.error.empty());
        }
    }
}

// --- dispatch ------------------------------------------------------------------------------------

TEST(ImageDecoder, SniffsTheTypeFromTheBytes) {
    const std::vector<uint8_t> png = SamplePng(), jpeg = SampleJpeg();
    const std::pair<std::vector<uint8_t>, eng::ImageType> cases[] = {
        {png, eng::ImageType::Png},
        {jpeg, eng::ImageType::Jpeg},
        {{}, eng::ImageType::Unknown},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, eng::ImageType::Unknown},  // one byte short
        {{0xFF, 0xD8}, eng::ImageType::Unknown},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, eng::ImageType::Unknown},
    };
    for (const auto& [bytes, type] : cases)
        EXPECT_EQ(eng::SniffImageType(bytes), type) << bytes.size() << " bytes";

    const auto fromPng = eng::DecodeImage(png, PixelFormat::RGB24);
    ASSERT_TRUE(fromPng.ok()) << fromPng.error;
    EXPECT_EQ(fromPng.pixels.size(), 64u * 48 * 3);
    const auto fromJpeg = eng::DecodeImage(jpeg);
    ASSERT_TRUE(fromJpeg.ok()) << fromJpeg.error;
    EXPECT_EQ(fromJpeg.format, PixelFormat::RGBA8);
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    const auto unknown = eng::DecodeImage(gif);
    EXPECT_NE(unknown.error.find("not a PNG or JPEG"), std::string::npos) << unknown.error;
    std::mt19937 rng(17);
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> noise(1 + rng() % 2000);
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        // Noise that happened to start with the first byte of a PNG or JPEG gets a 0 there, so
        // each buffer is of an unknown type and must be refused.
        noise[0] = static_cast<uint8_t>(noise[0] == 0x89 || noise[0] == 0xFF ? 0 : noise[0]);
        EXPECT_FALSE(eng::DecodeImage(noise).ok()) << "random bytes " << i;
    }
    // A PNG handed to the JPEG decoder (and the other way round) fails cleanly.
    EXPECT_FALSE(eng::DecodeJpeg(png).ok());
    EXPECT_FALSE(eng::DecodePng(jpeg).ok());
}

TEST(ImageDecoder, ToTextureMovesThePixels) {
    auto decoded = eng::DecodeImage(SamplePng());
    ASSERT_TRUE(decoded.ok());
    // Copied before the move below, because `decoded` can't be relied on for its pixels
    // afterwards.
    const std::vector<uint8_t> pixels = decoded.pixels;
    auto texture = std::move(decoded).ToTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 64);
    EXPECT_EQ(texture->height(), 48);
    EXPECT_EQ(texture->format(), PixelFormat::RGBA8);
    EXPECT_EQ(texture->pixels(), pixels);
    // A failed decode converts to a null pointer and not to an empty texture, so callers can test
    // the result alone.
    EXPECT_EQ(eng::DecodeImage({}).ToTexture(), nullptr);
}

}  // namespace
