#include "engine/graphics/PngDecodeFast.h"

#include <libdeflate.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::png {
namespace {

constexpr size_t kSignatureBytes = 8;

uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

DecodedImage Failure(std::string message) {
    DecodedImage r;
    r.error = std::move(message);
    return r;
}

std::string SizeText(uint32_t w, uint32_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

bool Allocate(std::vector<uint8_t>& buffer, size_t size) {
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Reverses the row filter of n bytes. prev is the previous unfiltered row (zeros for the first);
// out may be in itself, as every byte is read before the same position is written. The left
// pixel stays in registers (a byte loop through memory waits on each store it reads back), and
// Up, the filter of most rows of a sketch, goes 16 bytes at a time.
template <int B>
void UnfilterRow(uint8_t type, const uint8_t* in, const uint8_t* prev, uint8_t* out, size_t n) {
    switch (type) {
        case 0:
            if (out != in) std::memcpy(out, in, n);
            return;
        case 1: {
            uint8_t left[B] = {};
            for (size_t i = 0; i < n; i += B)
                for (int k = 0; k < B; ++k)
                    out[i + k] = left[k] = static_cast<uint8_t>(in[i + k] + left[k]);
            return;
        }
        case 2: {
            size_t i = 0;
#if defined(__SSE2__)
            for (; i + 16 <= n; i += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(a, b));
            }
#endif
            for (; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] + prev[i]);
            return;
        }
        case 3: {
            int left[B] = {};
            for (size_t i = 0; i < n; i += B)
                for (int k = 0; k < B; ++k) {
                    left[k] = static_cast<uint8_t>(in[i + k] + ((left[k] + prev[i + k]) >> 1));
                    out[i + k] = static_cast<uint8_t>(left[k]);
                }
            return;
        }
        case 4: {
            int left[B] = {}, upLeft[B] = {};
            for (size_t i = 0; i < n; i += B)
                for (int k = 0; k < B; ++k) {
                    const int a = left[k], b = prev[i + k], c = upLeft[k];
                    const int pa = std::abs(b - c), pb = std::abs(a - c),
                              pc = std::abs(a + b - 2 * c);
                    const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    left[k] = static_cast<uint8_t>(in[i + k] + pred);
                    upLeft[k] = b;
                    out[i + k] = static_cast<uint8_t>(left[k]);
                }
            return;
        }
        default:
            return;  // the caller refuses other types first
    }
}

// RGB to RGBA or back, four bytes at a time: every pixel but the last is read (RGB) or written
// (RGB) as a 32-bit word whose extra byte belongs to the next pixel, which comes after it.
template <int SrcBpp, int DstBpp>
void ConvertRow(const uint8_t* src, uint8_t* dst, size_t width) {
    static_assert(SrcBpp != DstBpp);
    constexpr uint32_t kOpaque =
        std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
    for (size_t x = 0; x + 1 < width; ++x, src += SrcBpp, dst += DstBpp) {
        uint32_t v;
        std::memcpy(&v, src, 4);
        if constexpr (DstBpp == 4) v |= kOpaque;
        std::memcpy(dst, &v, 4);
    }
    dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
    if constexpr (DstBpp == 4) dst[3] = 255;
}

// raw: height rows of (filter byte, width * B bytes). Writes width * height * DstBpp bytes to out.
template <int B, int DstBpp>
std::string Unfilter(uint8_t* raw, size_t width, size_t height, uint8_t* out) {
    const size_t n = width * B;
    const std::vector<uint8_t> zeros(n, 0);
    const uint8_t* prev = zeros.data();
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = raw + y * (n + 1);
        if (row[0] > 4)
            return "PNG data is corrupt: row " + std::to_string(y) +
                   " has an unknown filter type " + std::to_string(row[0]);
        if constexpr (B == DstBpp) {
            // Straight into the picture: the previous row is there already.
            uint8_t* dst = out + y * n;
            UnfilterRow<B>(row[0], row + 1, prev, dst, n);
            prev = dst;
        } else {
            UnfilterRow<B>(row[0], row + 1, prev, row + 1, n);
            ConvertRow<B, DstBpp>(row + 1, out + y * width * DstBpp, width);
            prev = row + 1;
        }
    }
    return {};
}

}  // namespace

ChunkWalk WalkChunks(std::span<const uint8_t> bytes) {
    // The general decoder stops reading once it has the rows it needs, so a damaged byte inside
    // the image data could go unnoticed by its CRC and Adler-32 checks: every chunk up to the end
    // of the image data is checked here, complete and every IDAT with a matching CRC.
    ChunkWalk walk;
    auto truncated = [&](size_t at) {
        walk.error = "PNG is truncated (" + std::to_string(bytes.size()) +
                     " bytes, the chunk at byte " + std::to_string(at) + " runs past the end)";
        walk.imageData.clear();
        return walk;
    };
    for (size_t pos = kSignatureBytes; pos < bytes.size();) {
        const bool seenImageData = !walk.imageData.empty();
        if (bytes.size() - pos < 8) return seenImageData ? walk : truncated(pos);
        const uint32_t length = Be32(bytes.data() + pos);
        const bool isImageData = std::memcmp(bytes.data() + pos + 4, "IDAT", 4) == 0;
        if (seenImageData && !isImageData) return walk;  // the image data is complete
        if (length > 0x7FFFFFFFu) {
            walk.error = "PNG chunk at byte " + std::to_string(pos) + " has an invalid length";
            walk.imageData.clear();
            return walk;
        }
        if (bytes.size() - pos < 12 + size_t{length}) return truncated(pos);
        if (isImageData) {
            const uint32_t crc = libdeflate_crc32(0, bytes.data() + pos + 4, 4 + size_t{length});
            if (crc != Be32(bytes.data() + pos + 8 + length)) {
                walk.error = "PNG image data is damaged (CRC mismatch in the chunk at byte " +
                             std::to_string(pos) + ")";
                walk.imageData.clear();
                return walk;
            }
            walk.imageData.push_back(bytes.subspan(pos + 8, length));
        } else {
            ++walk.chunksBeforeData;
        }
        pos += 12 + size_t{length};
    }
    return walk;
}

std::optional<DecodedImage> DecodeFast(std::span<const uint8_t> bytes, const ChunkWalk& walk,
                                       PixelFormat format, const DecodeLimits& limits) {
    // Only IHDR before the data: no palette, transparency, gamma or other chunk to honour or check.
    if (!walk.error.empty() || walk.imageData.empty() || walk.chunksBeforeData != 1)
        return std::nullopt;
    constexpr size_t kIhdr = kSignatureBytes, kIhdrEnd = kIhdr + 8 + 13 + 4;
    if (bytes.size() < kIhdrEnd || Be32(bytes.data() + kIhdr) != 13 ||
        std::memcmp(bytes.data() + kIhdr + 4, "IHDR", 4) != 0)
        return std::nullopt;
    const uint8_t* h = bytes.data() + kIhdr + 8;
    if (libdeflate_crc32(0, h - 4, 4 + 13) != Be32(h + 13)) return std::nullopt;
    const uint32_t width = Be32(h), height = Be32(h + 4);
    const uint8_t depth = h[8], colourType = h[9], compression = h[10], filterMethod = h[11],
                  interlace = h[12];
    if (depth != 8 || (colourType != 2 && colourType != 6) || compression != 0 ||
        filterMethod != 0 || interlace != 0)
        return std::nullopt;
    // Empty or over the limit: the general decoder reports it in the usual words.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        limits.maxWidth <= 0 || limits.maxHeight <= 0 ||
        width > static_cast<uint32_t>(limits.maxWidth) ||
        height > static_cast<uint32_t>(limits.maxHeight))
        return std::nullopt;

    const size_t bpp = colourType == 6 ? 4 : 3, outBpp = static_cast<size_t>(BytesPerPixel(format));
    const size_t rowBytes = size_t{width} * bpp + 1;
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    const std::string tooBig = "PNG of " + SizeText(width, height) + " does not fit in memory";
    if (height > kMax / rowBytes || size_t{width} * outBpp > kMax / height) return Failure(tooBig);
    const size_t rawSize = rowBytes * height;

    std::vector<uint8_t> joined;
    std::span<const uint8_t> stream = walk.imageData.front();
    if (walk.imageData.size() > 1) {
        size_t total = 0;
        for (auto part : walk.imageData) total += part.size();
        if (!Allocate(joined, total)) return Failure(tooBig);
        size_t at = 0;
        for (auto part : walk.imageData) {
            if (!part.empty()) std::memcpy(joined.data() + at, part.data(), part.size());
            at += part.size();
        }
        stream = joined;
    }

    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (!decompressor) return Failure("PNG decoder could not start (out of memory)");
    // Not zero-filled: the inflate writes every byte or fails.
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]);
    if (!raw) return Failure(tooBig);
    // Exactly the rows the header promises: less is a damaged file, more a lie (or a bomb).
    switch (libdeflate_zlib_decompress(decompressor, stream.data(), stream.size(), raw.get(),
                                       rawSize, nullptr)) {
        case LIBDEFLATE_SUCCESS:
            break;
        case LIBDEFLATE_SHORT_OUTPUT:
            return Failure("PNG data is corrupt: the image data ends before the " +
                           SizeText(width, height) + " rows");
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return Failure("PNG data is corrupt: the image data holds more than the " +
                           SizeText(width, height) + " rows");
        default:
            return Failure("PNG data is corrupt: the compressed image data is invalid");
    }

    DecodedImage image;
    if (!Allocate(image.pixels, size_t{width} * height * outBpp)) return Failure(tooBig);
    std::string error;
    if (bpp == 3)
        error = outBpp == 3 ? Unfilter<3, 3>(raw.get(), width, height, image.pixels.data())
                            : Unfilter<3, 4>(raw.get(), width, height, image.pixels.data());
    else
        error = outBpp == 3 ? Unfilter<4, 3>(raw.get(), width, height, image.pixels.data())
                            : Unfilter<4, 4>(raw.get(), width, height, image.pixels.data());
    if (!error.empty()) return Failure(std::move(error));
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = format;
    return image;
}

}  // namespace eng::png
