#pragma once
// Decoding PNG (our own path for our layout, libspng for the rest) and JPEG (libjpeg-turbo)
// pictures from bytes that come from outside: answers of the backend, files on the device, client
// uploads on the server. Whatever the bytes are (corrupt, truncated, lying about their size, a
// decompression bomb, random noise), the result is a value: pixels, or an error text saying what is
// wrong. Sizes are checked against DecodeLimits before any pixel buffer is allocated, and every
// allocation is bounded by them. Pure functions, safe on any thread.
//
//   auto decoded = eng::DecodeImage(bytes);                  // PNG or JPEG, sniffed from the bytes
//   if (!decoded) { eng::Log::Warning(decoded.error); return; }
//   std::shared_ptr<eng::Texture> tex = std::move(decoded).ToTexture();
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/graphics/Texture.h"

namespace eng {

enum class ImageType { Unknown, Png, Jpeg };

// From the leading signature bytes alone.
ImageType SniffImageType(std::span<const uint8_t> bytes);

struct DecodeLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    // PNG text, colour-profile and other side chunks: the largest one, and all of them together
    // (after inflating the compressed ones), so a small file cannot expand into gigabytes.
    size_t maxChunkBytes = size_t{4} << 20;
    size_t maxSideChunkBytes = size_t{16} << 20;
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    std::vector<uint8_t> pixels;  // rows top to bottom, tightly packed
    std::string error;            // empty on success; otherwise a sentence saying what is wrong

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    // Moves the pixels into a new texture; nullptr when decoding failed.
    std::shared_ptr<Texture> ToTexture() &&;
};

// Sniffs the type and dispatches to DecodePng or DecodeJpeg. RGBA8 by default; RGB24 drops alpha
// (PNG) or skips the alpha fill (JPEG).
DecodedImage DecodeImage(std::span<const uint8_t> bytes, PixelFormat format = PixelFormat::RGBA8,
                         const DecodeLimits& limits = {});
DecodedImage DecodePng(std::span<const uint8_t> bytes, PixelFormat format = PixelFormat::RGBA8,
                       const DecodeLimits& limits = {});
// 8-bit RGB and RGBA files with nothing but IHDR before the image data (what our writer makes)
// take a faster path of our own; every other layout goes to libspng. DecodePngGeneral always
// takes libspng: for comparisons in tests and benchmarks.
DecodedImage DecodePngGeneral(std::span<const uint8_t> bytes,
                              PixelFormat format = PixelFormat::RGBA8,
                              const DecodeLimits& limits = {});
DecodedImage DecodeJpeg(std::span<const uint8_t> bytes, PixelFormat format = PixelFormat::RGBA8,
                        const DecodeLimits& limits = {});

// For a picture shown smaller than it is: a JPEG decodes at the smallest of the scales 1/8, 1/4
// and 1/2 at which it still covers coverWidth x coverHeight, which skips most of the inverse
// transform and colour conversion; a PNG, or a JPEG with no such scale that covers, decodes at
// full size. The same checks as DecodeImage (limits apply to the stored size; a truncated or
// corrupt file fails the same way); only the pixel count differs.
DecodedImage DecodeImageToCover(std::span<const uint8_t> bytes, int coverWidth, int coverHeight,
                                PixelFormat format = PixelFormat::RGBA8,
                                const DecodeLimits& limits = {});

}  // namespace eng
