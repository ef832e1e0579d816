#include "engine/graphics/PngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "engine/graphics/DeflateJoin.h"
#include "engine/graphics/DeflateRle.h"
#include "engine/graphics/PngFilter.h"
#include "engine/jobs/JobPool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iterator>

namespace eng {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Strips of about this many filtered bytes: enough for deflate to find its matches (the window
// restarts per strip), small enough that a 512 x 512 capture spreads over many cores.
constexpr size_t kStripBytes = 48 * 1024;
// Scratch buffers kept per thread between calls, up to this size (a capture reuses them; a huge
// screenshot does not pin its memory).
constexpr size_t kKeepScratchBytes = size_t{16} << 20;
// Filtered images up to this size are run-coded on the calling thread even when the job pool
// is asked for (a 1024 x 1024 RGB capture is 3 MiB).
constexpr size_t kRunsSerialBytes = size_t{1} << 20;
// PNG chunk lengths are 31-bit; stay well inside.
constexpr size_t kMaxChunkData = size_t{1} << 30;

struct Layout {
    const uint8_t* pixels;
    int width, height;
    size_t stride;
    int inBpp, outBpp;
    size_t rowBytes;  // filtered row, without its filter byte
};

// A scratch vector reused across calls on one thread.
class Scratch {
public:
    uint8_t* Get(size_t size) {
        if (bytes_.size() < size) bytes_.resize(size);
        return bytes_.data();
    }
    void Trim() {
        if (bytes_.capacity() > kKeepScratchBytes) std::vector<uint8_t>().swap(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
};

struct CompressorCache {
    std::array<libdeflate_compressor*, 13> byLevel{};
    ~CompressorCache() {
        for (auto* c : byLevel) libdeflate_free_compressor(c);
    }
    libdeflate_compressor* Get(int level) {
        auto*& c = byLevel[static_cast<size_t>(level)];
        if (!c) c = libdeflate_alloc_compressor(level);
        return c;
    }
};

libdeflate_compressor* ThreadCompressor(int level) {
    thread_local CompressorCache cache;
    return cache.Get(level);
}

// Row y as output bytes: the source row itself when no repacking is needed.
const uint8_t* OutputRow(const Layout& l, int y, uint8_t* pack) {
    const uint8_t* src = l.pixels + static_cast<size_t>(y) * l.stride;
    if (l.inBpp == l.outBpp) return src;
    // RGBA8 -> RGB. The vector loop stores 8 bytes for every 6 it writes: pack has 2 bytes of
    // slack.
    int x = 0;
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi64x(0x0000000000FFFFFFll),
                  shifted = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    for (; x + 4 <= l.width; x += 4) {
        // Per 64-bit half (two pixels): the first pixel's RGB, then the second's right after it.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        const __m128i t =
            _mm_or_si128(_mm_and_si128(v, rgb), _mm_and_si128(_mm_srli_epi64(v, 8), shifted));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pack + 3 * x), t);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pack + 3 * x + 6), _mm_unpackhi_epi64(t, t));
    }
#endif
    for (; x < l.width; ++x) {
        pack[3 * x] = src[4 * x];
        pack[3 * x + 1] = src[4 * x + 1];
        pack[3 * x + 2] = src[4 * x + 2];
    }
    return pack;
}

// Filters rows [y0, y1) into out, (rowBytes + 1) bytes per row.
void FilterRows(const Layout& l, int y0, int y1, PngFilterChoice choice, uint8_t* out) {
    const size_t n = l.rowBytes;
    // zero row, two packing rows (with slack for the packing loop), two adaptive trial rows
    std::vector<uint8_t> work(5 * n + 16);
    uint8_t* zero = work.data();
    uint8_t* pack[2] = {work.data() + n, work.data() + 2 * n + 8};
    uint8_t* trial = work.data() + 3 * n + 16;
    // Packed rows alternate between the two buffers; the row above a strip starts in the second.
    const uint8_t* prev = y0 == 0 ? zero : OutputRow(l, y0 - 1, pack[1]);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* cur = OutputRow(l, y, pack[(y - y0) & 1]);
        uint8_t* dst = out + static_cast<size_t>(y - y0) * (n + 1);
        if (choice == PngFilterChoice::Adaptive) {
            png::FilterRowAdaptive(cur, prev, n, l.outBpp, dst, trial);
        } else {
            const auto type = static_cast<png::FilterType>(static_cast<int>(choice) - 1);
            dst[0] = static_cast<uint8_t>(type);
            png::ApplyFilter(type, cur, prev, n, l.outBpp, dst + 1);
        }
        prev = cur;
    }
}

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void AppendChunk(std::vector<uint8_t>& png, const char (&type)[5], const uint8_t* data,
                 size_t size) {
    const size_t at = png.size();
    png.resize(at + 12 + size);
    uint8_t* p = png.data() + at;
    PutBe32(p, static_cast<uint32_t>(size));
    std::memcpy(p + 4, type, 4);
    if (size) std::memcpy(p + 8, data, size);
    PutBe32(p + 8 + size, libdeflate_crc32(0, p + 4, 4 + size));
}

// The zlib header: deflate with a 32 KiB window, the level class, and the check bits.
std::array<uint8_t, 2> ZlibHeader(int level) {
    const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned cmf = 0x78;
    unsigned flg = static_cast<unsigned>(levelClass) << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    return {static_cast<uint8_t>(cmf), static_cast<uint8_t>(flg)};
}

std::vector<uint8_t> AssemblePng(const Layout& l, const uint8_t* zlib, size_t zlibSize) {
    std::vector<uint8_t> png(std::begin(kSignature), std::end(kSignature));
    png.reserve(8 + 25 + zlibSize + 12 * (zlibSize / kMaxChunkData + 1) + 12);
    uint8_t ihdr[13];
    PutBe32(ihdr, static_cast<uint32_t>(l.width));
    PutBe32(ihdr + 4, static_cast<uint32_t>(l.height));
    ihdr[8] = 8;                         // bits per channel
    ihdr[9] = l.outBpp == 4 ? 6 : 2;     // truecolour with or without alpha
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, not interlaced
    AppendChunk(png, "IHDR", ihdr, sizeof ihdr);
    for (size_t at = 0; at < zlibSize; at += kMaxChunkData)
        AppendChunk(png, "IDAT", zlib + at, std::min(kMaxChunkData, zlibSize - at));
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

// One zlib stream over the whole filtered image, on this thread.
size_t CompressSerial(const uint8_t* filtered, size_t size, int level, Scratch& out,
                      uint8_t** result) {
    libdeflate_compressor* c = ThreadCompressor(level);
    if (!c) return 0;
    const size_t bound = libdeflate_zlib_compress_bound(c, size);
    *result = out.Get(bound);
    return libdeflate_zlib_compress(c, filtered, size, *result, bound);
}

struct Strip {
    int y0 = 0, y1 = 0;
    size_t inOffset = 0, inSize = 0;
    size_t outOffset = 0, outCapacity = 0, outSize = 0;
    uint32_t adler = 1;
};

std::vector<uint8_t> Encode(const uint8_t* pixels, int width, int height, PixelFormat format,
                            size_t stride, const PngOptions& options) {
    if (!pixels || width <= 0 || height <= 0 || width > kPngMaxDimension ||
        height > kPngMaxDimension)
        return {};
    Layout l{};
    l.pixels = pixels;
    l.width = width;
    l.height = height;
    l.inBpp = BytesPerPixel(format);
    l.outBpp = options.alpha == PngAlpha::Drop ? 3 : l.inBpp;
    l.stride = stride ? stride : static_cast<size_t>(width) * l.inBpp;
    if (l.stride < static_cast<size_t>(width) * l.inBpp) return {};
    l.rowBytes = static_cast<size_t>(width) * l.outBpp;
    const int level = std::clamp(options.compressionLevel, 0, 12);
    const size_t filteredSize = static_cast<size_t>(height) * (l.rowBytes + 1);

    thread_local Scratch filteredScratch, compressedScratch;
    uint8_t* filtered = filteredScratch.Get(filteredSize);
    std::vector<uint8_t> png;
    // The fastest level codes rows that are mostly runs (sketches) with the run-only encoder.
    const bool runs = level == 1 && options.runCoding;

    const int rowsPerStrip = static_cast<int>(std::max<size_t>(1, kStripBytes / (l.rowBytes + 1)));
    const int stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;
    // Run coding is about as fast as memory: a picture of a few megapixels is done on this
    // thread sooner than the pool's workers are woken and joined (on a busy machine above all).
    const bool parallel = options.threading == PngThreading::JobPool && stripCount >= 2 &&
                          !(runs && filteredSize <= kRunsSerialBytes);
    if (parallel) {
        std::vector<Strip> strips(static_cast<size_t>(stripCount));
        size_t outTotal = 2;  // room for the zlib header
        for (int i = 0; i < stripCount; ++i) {
            Strip& s = strips[static_cast<size_t>(i)];
            s.y0 = i * rowsPerStrip;
            s.y1 = std::min(height, s.y0 + rowsPerStrip);
            s.inOffset = static_cast<size_t>(s.y0) * (l.rowBytes + 1);
            s.inSize = static_cast<size_t>(s.y1 - s.y0) * (l.rowBytes + 1);
            s.outOffset = outTotal;
            s.outCapacity =
                libdeflate_deflate_compress_bound(nullptr, s.inSize) + deflate::kJoinSlack;
            outTotal += s.outCapacity;
        }
        uint8_t* out = compressedScratch.Get(outTotal + 4);
        std::atomic<bool> failed{false};
        auto body = [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                Strip& s = strips[i];
                uint8_t* in = filtered + s.inOffset;
                FilterRows(l, s.y0, s.y1, options.filter, in);
                s.adler = libdeflate_adler32(1, in, s.inSize);
                uint8_t* dst = out + s.outOffset;
                const bool last = i + 1 == strips.size();
                size_t size = runs ? deflate::CompressRuns(in, s.inSize, l.rowBytes + 1, last, dst,
                                                           s.outCapacity)
                                   : 0;
                if (size == 0) {
                    libdeflate_compressor* c = ThreadCompressor(level);
                    size = c ? libdeflate_deflate_compress(c, in, s.inSize, dst,
                                                           s.outCapacity - deflate::kJoinSlack)
                             : 0;
                    if (size != 0 && !last) size = deflate::MakeJoinable(dst, size).value_or(0);
                }
                if (size == 0) failed = true;
                s.outSize = size;
            }
        };
        JobPool::Shared().ParallelFor(strips.size(), 1, body);

        if (!failed) {
            // Close the gaps between strips: header, strips back to back, one Adler-32 over all.
            const auto header = ZlibHeader(level);
            out[0] = header[0];
            out[1] = header[1];
            size_t size = 2;
            uint32_t adler = 1;
            for (const Strip& s : strips) {
                std::memmove(out + size, out + s.outOffset, s.outSize);
                size += s.outSize;
                adler = deflate::Adler32Combine(adler, s.adler, s.inSize);
            }
            PutBe32(out + size, adler);
            png = AssemblePng(l, out, size + 4);
        } else {
            uint8_t* zlib = nullptr;
            if (size_t size =
                    CompressSerial(filtered, filteredSize, level, compressedScratch, &zlib))
                png = AssemblePng(l, zlib, size);
        }
    } else {
        FilterRows(l, 0, height, options.filter, filtered);
        if (runs) {
            // zlib header, the run-coded block, Adler-32
            const size_t bound = libdeflate_zlib_compress_bound(nullptr, filteredSize);
            uint8_t* out = compressedScratch.Get(bound);
            if (size_t size = deflate::CompressRuns(filtered, filteredSize, l.rowBytes + 1, true,
                                                    out + 2, bound - 6)) {
                const auto header = ZlibHeader(level);
                out[0] = header[0];
                out[1] = header[1];
                PutBe32(out + 2 + size, libdeflate_adler32(1, filtered, filteredSize));
                png = AssemblePng(l, out, size + 6);
            }
        }
        uint8_t* zlib = nullptr;
        if (png.empty())
            if (size_t size =
                    CompressSerial(filtered, filteredSize, level, compressedScratch, &zlib))
                png = AssemblePng(l, zlib, size);
    }
    filteredScratch.Trim();
    compressedScratch.Trim();
    return png;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, PixelFormat format,
                               size_t stride, const PngOptions& options) {
    try {
        return Encode(pixels, width, height, format, stride, options);
    } catch (const std::bad_alloc&) {
        return {};  // a picture too large for the memory left is a failure like any other
    }
}

std::vector<uint8_t> EncodePng(const Texture& texture, const PngOptions& options) {
    return EncodePng(texture.data(), texture.width(), texture.height(), texture.format(),
                     texture.stride(), options);
}

}  // namespace eng
