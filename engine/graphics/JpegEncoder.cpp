/*
 * Compresses pixels to JPEG with a compressor and an output buffer that each thread keeps between
 * calls. The buffer grows to the largest bound asked for so far, and the result is a copy of the
 * bytes written. A failure at any step returns an empty vector.
 */
#include "engine/graphics/JpegEncoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <new>

namespace eng {
namespace {

struct TjFree {
    void operator()(void* h) const { tjDestroy(h); }
};

int ToTjSubsampling(ChromaSubsampling s) {
    switch (s) {
        case ChromaSubsampling::Full444:
            return TJSAMP_444;
        case ChromaSubsampling::Half422:
            return TJSAMP_422;
        case ChromaSubsampling::Quarter420:
            break;
    }
    // Also the answer for a value outside the enum.
    return TJSAMP_420;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, PixelFormat format,
                                size_t stride, const JpegOptions& options) {
    // JPEG stores sizes in 16 bits.
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) return {};
    thread_local std::unique_ptr<void, TjFree> handle;
    if (!handle) handle.reset(tjInitCompress());
    if (!handle) return {};

    const int subsampling = ToTjSubsampling(options.subsampling);
    const int quality = std::clamp(options.quality, 1, 100);
    // Compress into a worst-case buffer kept per thread, so turbojpeg never reallocates and the
    // bound (several times the usual answer) is neither zero-filled nor faulted in per picture;
    // only the bytes written are copied out.
    const unsigned long bound = tjBufSize(width, height, subsampling);
    // tjBufSize reports failure as -1 in an unsigned type, which would otherwise pass for a huge
    // size.
    if (bound == static_cast<unsigned long>(-1)) return {};
    thread_local std::unique_ptr<unsigned char[]> scratch;
    thread_local unsigned long scratchSize = 0;
    if (scratchSize < bound) {
        scratch.reset(new (std::nothrow) unsigned char[bound]);
        // A failed allocation has already freed the old buffer, so the size goes back to 0 and the
        // next call allocates again.
        scratchSize = scratch ? bound : 0;
        if (!scratch) return {};
    }
    unsigned char* dst = scratch.get();
    unsigned long size = bound;
    const int pixelFormat = format == PixelFormat::RGBA8 ? TJPF_RGBA : TJPF_RGB;
    // size goes in as the capacity and comes back as the length of the JPEG; with
    // TJFLAG_NOREALLOC, dst keeps pointing into scratch.
    if (tjCompress2(handle.get(), pixels, width, static_cast<int>(stride), height, pixelFormat,
                    &dst, &size, subsampling, quality, TJFLAG_NOREALLOC) != 0) {
        // The next call on this thread then starts with a new compressor.
        handle.reset();
        return {};
    }
    return std::vector<uint8_t>(scratch.get(), scratch.get() + size);
}

std::vector<uint8_t> EncodeJpeg(const Texture& texture, const JpegOptions& options) {
    return EncodeJpeg(texture.data(), texture.width(), texture.height(), texture.format(),
                      texture.stride(), options);
}

}  // namespace eng
