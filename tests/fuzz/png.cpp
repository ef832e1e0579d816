// PNG bytes from outside (backend answers, files, server uploads). Both decoder paths must give a
// value; where the fast path and the general one both decode a file they must agree.
//
// Random mutations rarely survive the CRC and Adler-32 checks, so each input is also tried twice
// more: with every chunk CRC made right, and read as a header plus raw scanlines that are
// compressed here into a well-formed file, so the unfiltering and conversion code sees them.
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/graphics/ImageDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

constexpr int kMaxSide = 1024;

void Check(const eng::DecodedImage& d, eng::PixelFormat format) {
    if (!d) {
        FUZZ_CHECK(!d.error.empty());
        return;
    }
    size_t bpp = format == eng::PixelFormat::RGBA8 ? 4 : 3;
    FUZZ_CHECK(d.width > 0 && d.height > 0 && d.width <= kMaxSide && d.height <= kMaxSide);
    FUZZ_CHECK(d.pixels.size() == static_cast<size_t>(d.width) * d.height * bpp);
}

void Decode(std::span<const uint8_t> bytes) {
    // Small limits keep each run fast; the limits themselves are checked as sizes above.
    eng::DecodeLimits limits;
    limits.maxWidth = limits.maxHeight = kMaxSide;
    for (auto format : {eng::PixelFormat::RGBA8, eng::PixelFormat::RGB24}) {
        auto either = eng::DecodePng(bytes, format, limits);
        auto general = eng::DecodePngGeneral(bytes, format, limits);
        Check(either, format);
        Check(general, format);
        if (either && general) {
            FUZZ_CHECK(either.width == general.width && either.height == general.height);
            FUZZ_CHECK(either.pixels == general.pixels);
        }
    }
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// The same bytes with every complete chunk's CRC recomputed; false when nothing changed.
bool FixCrcs(std::vector<uint8_t>& png) {
    bool changed = false;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        size_t length = Be32(&png[pos]);
        if (length > png.size() - pos - 12) break;
        uint32_t crc = libdeflate_crc32(0, &png[pos + 4], 4 + length);
        uint8_t* at = &png[pos + 8 + length];
        if (Be32(at) != crc) {
            for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            changed = true;
        }
        pos += 12 + length;
    }
    return changed;
}

// First bytes: width, height (1..64), bit depth, colour type, interlace; the rest, repeated or
// cut to the size the header asks for, are the filtered scanlines.
std::vector<uint8_t> Synthesize(std::span<const uint8_t> in) {
    if (in.size() < 6) return {};
    const uint8_t depths[] = {1, 2, 4, 8, 16};
    const uint8_t types[] = {0, 2, 3, 4, 6};
    uint32_t w = in[0] % 64 + 1, h = in[1] % 64 + 1;
    uint8_t depth = depths[in[2] % 5], type = types[in[3] % 5], interlace = in[4] & 1;
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    size_t bits = size_t{depth} * channels[type];
    size_t rowBytes = (w * bits + 7) / 8;
    // Enough for the interlaced passes too (each pass row has its own filter byte).
    size_t rawSize = (rowBytes + 1) * h * 2;
    std::span<const uint8_t> body = in.subspan(5);
    std::vector<uint8_t> raw(rawSize);
    for (size_t i = 0; i < rawSize; ++i) raw[i] = body.empty() ? 0 : body[i % body.size()];

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, type, 0, 0, interlace});
    Chunk(png, "IHDR", ihdr);
    if (type == 3) {
        std::vector<uint8_t> palette(3 * 256);
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
        Chunk(png, "PLTE", palette);
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, raw.size()));
    z.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), z.data(), z.size()));
    libdeflate_free_compressor(c);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::span<const uint8_t> bytes(data, size);
    Decode(bytes);
    std::vector<uint8_t> fixed(bytes.begin(), bytes.end());
    if (size > 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 && FixCrcs(fixed)) Decode(fixed);
    if (auto made = Synthesize(bytes); !made.empty()) Decode(made);
    return 0;
}
