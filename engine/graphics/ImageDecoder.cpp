/*
 * Turns PNG or JPEG bytes into a DecodedImage, where a failure is a result with its error text set
 * and no pixels. The leading bytes choose the decoder. A PNG first passes a chunk walk, then is
 * offered to the fast path, and goes to libspng when that path declines it. Both ways into the
 * JPEG decoder share one routine, in which a cover size of 0 x 0 means full size. Each decoder
 * reads the header and checks the size before it resizes the pixel buffer. The JPEG handle
 * outlives a call and belongs to its thread.
 */
#include "engine/graphics/ImageDecoder.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "engine/graphics/PngDecodeFast.h"

namespace eng {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// ok() looks at the error text alone, so the message must not be empty; width, height and pixels
// keep their empty defaults.
DecodedImage Failure(std::string message) {
    DecodedImage r;
    r.error = std::move(message);
    return r;
}

std::string SizeText(long long w, long long h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Checked before anything the size of the picture is allocated.
std::string CheckSize(const char* kind, long long width, long long height,
                      const DecodeLimits& limits) {
    // The sizes are long long so that a PNG's unsigned 32-bit dimension cannot turn negative here:
    // 0xFFFFFFFF arrives as 4294967295 and is refused by the limit below.
    if (width <= 0 || height <= 0)
        return std::string(kind) + " has an empty size (" + SizeText(width, height) + ")";
    if (width > limits.maxWidth || height > limits.maxHeight)
        return std::string(kind) + " is " + SizeText(width, height) + ", over the " +
               SizeText(limits.maxWidth, limits.maxHeight) + " limit";
    // An empty string means the size is accepted.
    return {};
}

// Reads four bytes, so the caller checks the length first. Each byte is widened before its shift,
// as a high bit shifted by 24 would not fit an int. 00 00 02 00 gives 512.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Limits a caller raised far enough can still ask for more than there is.
bool Allocate(std::vector<uint8_t>& pixels, size_t size) {
    try {
        pixels.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct SpngFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

struct TjFree {
    void operator()(void* h) const { tjDestroy(h); }
};

// One decompressor per thread: creating one costs more than decoding a small picture.
std::unique_ptr<void, TjFree>& ThreadJpegDecompressor() {
    // Starts out null in each thread. The caller gets a reference, so it can create the handle on
    // first use and drop it after a failure.
    thread_local std::unique_ptr<void, TjFree> handle;
    return handle;
}

}  // namespace

ImageType SniffImageType(std::span<const uint8_t> bytes) {
    // The length is tested first, so memcmp never reads past a short or empty span.
    if (bytes.size() >= sizeof kPngSignature &&
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
        return ImageType::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageType::Jpeg;
    return ImageType::Unknown;
}

std::shared_ptr<Texture> DecodedImage::ToTexture() && {
    // Once the pixels have moved out, this image still has its width and height but no longer its
    // rows, hence the && on the method.
    if (!ok()) return nullptr;
    return Texture::FromPixels(width, height, format, std::move(pixels));
}

DecodedImage DecodeImage(std::span<const uint8_t> bytes, PixelFormat format,
                         const DecodeLimits& limits) {
    if (bytes.empty()) return Failure("no picture data (0 bytes)");
    switch (SniffImageType(bytes)) {
        case ImageType::Png:
            return DecodePng(bytes, format, limits);
        case ImageType::Jpeg:
            return DecodeJpeg(bytes, format, limits);
        case ImageType::Unknown:
            break;
    }
    return Failure("not a PNG or JPEG picture (" + std::to_string(bytes.size()) +
                   " bytes of unknown data)");
}

namespace {

// Every layout; bytes have passed the chunk walk.
DecodedImage DecodeWithSpng(std::span<const uint8_t> bytes, PixelFormat format,
                            const DecodeLimits& limits) {
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx) return Failure("PNG decoder could not start (out of memory)");
    auto fail = [](const char* what, int err) {
        return Failure(std::string("PNG ") + what + ": " + spng_strerror(err));
    };

    // A limit of 0 or less becomes 1, since -1 cast to uint32_t would be 4294967295. CheckSize
    // below still applies the caller's real limits.
    spng_set_image_limits(ctx.get(), static_cast<uint32_t>(std::max(1, limits.maxWidth)),
                          static_cast<uint32_t>(std::max(1, limits.maxHeight)));
    // The limits have to be in place before spng_get_ihdr starts reading the file.
    spng_set_chunk_limits(ctx.get(), limits.maxChunkBytes, limits.maxSideChunkBytes);
    spng_set_option(ctx.get(), SPNG_CHUNK_COUNT_LIMIT, 1000);
    if (int err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
        return fail("input rejected", err);

    spng_ihdr ihdr{};
    if (int err = spng_get_ihdr(ctx.get(), &ihdr)) {
        // A size over the limit is reported by the header check; say it in our own words when the
        // header itself was readable.
        if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
            // The signature takes 8 bytes, the chunk length 4 and the type 4, which puts the width
            // at 16 and the height at 20; the 24 bytes tested above cover both.
            std::string size =
                CheckSize("PNG", Be32(bytes.data() + 16), Be32(bytes.data() + 20), limits);
            // An empty text means the size was not the problem, so libspng's own reason is
            // reported instead.
            if (!size.empty()) return Failure(size);
        }
        return fail("header is invalid", err);
    }
    // Needed even after libspng's limits: with maxWidth 0 those were raised to 1, and a picture
    // one pixel wide is refused only here.
    if (std::string size = CheckSize("PNG", ihdr.width, ihdr.height, limits); !size.empty())
        return Failure(size);

    const int fmt = format == PixelFormat::RGBA8 ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t length = 0;
    if (int err = spng_decoded_image_size(ctx.get(), fmt, &length))
        return fail("cannot be decoded", err);
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0.
    const size_t expected = size_t{ihdr.width} * ihdr.height * BytesPerPixel(format);
    if (length != expected) return Failure("PNG decoded size is inconsistent with its header");

    DecodedImage image;
    if (!Allocate(image.pixels, length))
        return Failure("PNG of " + SizeText(ihdr.width, ihdr.height) + " does not fit in memory");
    // Transparency from a tRNS chunk is applied only when the output has an alpha byte to hold it.
    int flags = format == PixelFormat::RGBA8 ? SPNG_DECODE_TRNS : 0;
    if (int err = spng_decode_image(ctx.get(), image.pixels.data(), length, fmt, flags))
        return fail("data is corrupt", err);
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    image.format = format;
    return image;
}

// Signature and chunk walk, common to both paths.
std::optional<DecodedImage> CheckPng(std::span<const uint8_t> bytes, png::ChunkWalk& walk) {
    if (bytes.empty()) return Failure("no picture data (0 bytes)");
    // WalkChunks starts just after the signature without looking at it, so the signature is
    // checked first.
    if (SniffImageType(bytes) != ImageType::Png)
        return Failure("not a PNG picture (no PNG signature)");
    walk = png::WalkChunks(bytes);
    if (!walk.error.empty()) return Failure(walk.error);
    return std::nullopt;
}

}  // namespace

DecodedImage DecodePng(std::span<const uint8_t> bytes, PixelFormat format,
                       const DecodeLimits& limits) {
    png::ChunkWalk walk;
    if (auto failed = CheckPng(bytes, walk)) return std::move(*failed);
    // No value means the layout is not one the fast path takes. A failure it returns is final and
    // is not tried again with libspng.
    if (auto fast = png::DecodeFast(bytes, walk, format, limits)) return std::move(*fast);
    return DecodeWithSpng(bytes, format, limits);
}

DecodedImage DecodePngGeneral(std::span<const uint8_t> bytes, PixelFormat format,
                              const DecodeLimits& limits) {
    png::ChunkWalk walk;
    if (auto failed = CheckPng(bytes, walk)) return std::move(*failed);
    return DecodeWithSpng(bytes, format, limits);
}

namespace {

// The scaled size of a dimension, rounded up as the decoder does.
int Scaled(int size, const tjscalingfactor& f) {
    // 513 at 1/8 gives 65, not 64.
    return TJSCALED(size, f);
}

// The smallest of 1/8, 1/4 and 1/2 whose output still covers the wanted size; 1 when none does.
// The decoder's other eighths take slower general paths: of a 512 x 512 picture, 3/8 decodes
// slower than 1/2, and 5/8 to 7/8 slower than the full size.
tjscalingfactor CoverScale(int width, int height, int coverWidth, int coverHeight) {
    if (coverWidth <= 0 || coverHeight <= 0) return {1, 1};
    // Goes from the smallest output up, so the first scale that covers wins. For 1000 x 800
    // covering 200 x 200, 1/8 gives 125 x 100 and fails, while 1/4 gives 250 x 200 and is taken.
    for (int denom : {8, 4, 2}) {
        const tjscalingfactor f{1, denom};
        if (Scaled(width, f) >= coverWidth && Scaled(height, f) >= coverHeight) return f;
    }
    return {1, 1};
}

DecodedImage DecodeJpegScaled(std::span<const uint8_t> bytes, PixelFormat format,
                              const DecodeLimits& limits, int coverWidth, int coverHeight) {
    if (bytes.empty()) return Failure("no picture data (0 bytes)");
    auto& handle = ThreadJpegDecompressor();
    if (!handle) handle.reset(tjInitDecompress());
    if (!handle) return Failure("JPEG decoder could not start (out of memory)");

    // After a failure the handle may hold a half-finished decode; a fresh one is cheap then.
    auto fail = [&](const char* what) {
        // The text is read before the reset, because it comes from the handle.
        std::string message = std::string("JPEG ") + what + ": " + tjGetErrorStr2(handle.get());
        handle.reset();
        return Failure(message);
    };

    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                            &width, &height, &subsampling, &colorspace) != 0)
        return fail("header is invalid");
    // Not through fail: the header was read without error, so there is no decoder message to add
    // and the handle is kept.
    if (std::string size = CheckSize("JPEG", width, height, limits); !size.empty())
        return Failure(size);
    const tjscalingfactor scale = CoverScale(width, height, coverWidth, coverHeight);
    // The decoder is not handed the scale itself; it derives it from these two sizes, so they must
    // be rounded its way.
    const int outWidth = Scaled(width, scale), outHeight = Scaled(height, scale);

    DecodedImage image;
    if (!Allocate(image.pixels, static_cast<size_t>(outWidth) * outHeight * BytesPerPixel(format)))
        return Failure("JPEG of " + SizeText(width, height) + " does not fit in memory");
    const int pixelFormat = format == PixelFormat::RGBA8 ? TJPF_RGBA : TJPF_RGB;
    // Warnings (a truncated scan, a corrupt marker) are failures: a half-grey picture is not the
    // picture that was sent. The scan limit stops progressive files built to burn CPU.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    // The 0 is the pitch: rows are written tightly packed, which matches the size allocated above.
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                      image.pixels.data(), outWidth, 0, outHeight, pixelFormat, flags) != 0)
        return fail("data is corrupt");
    image.width = outWidth;
    image.height = outHeight;
    image.format = format;
    return image;
}

}  // namespace

DecodedImage DecodeJpeg(std::span<const uint8_t> bytes, PixelFormat format,
                        const DecodeLimits& limits) {
    return DecodeJpegScaled(bytes, format, limits, 0, 0);
}

DecodedImage DecodeImageToCover(std::span<const uint8_t> bytes, int coverWidth, int coverHeight,
                                PixelFormat format, const DecodeLimits& limits) {
    // Everything else, empty input included, goes through DecodeImage and gets its error texts.
    if (SniffImageType(bytes) == ImageType::Jpeg)
        return DecodeJpegScaled(bytes, format, limits, coverWidth, coverHeight);
    return DecodeImage(bytes, format, limits);
}

}  // namespace eng
