// JPEG bytes from outside (generation answers, server uploads): always a value, never a crash,
// and a picture within the limits.
#include <cstdint>
#include <span>

#include "engine/graphics/ImageDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::span<const uint8_t> bytes(data, size);
    eng::DecodeLimits limits;
    limits.maxWidth = limits.maxHeight = 1024;
    for (auto format : {eng::PixelFormat::RGBA8, eng::PixelFormat::RGB24}) {
        auto d = eng::DecodeJpeg(bytes, format, limits);
        if (!d) {
            FUZZ_CHECK(!d.error.empty());
            continue;
        }
        size_t bpp = format == eng::PixelFormat::RGBA8 ? 4 : 3;
        FUZZ_CHECK(d.width > 0 && d.height > 0 && d.width <= 1024 && d.height <= 1024);
        FUZZ_CHECK(d.pixels.size() == static_cast<size_t>(d.width) * d.height * bpp);
    }
    // The sniffing entry point with the default limits, as the application calls it.
    (void)eng::DecodeImage(bytes);
    return 0;
}
