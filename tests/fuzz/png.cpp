// PNG bytes from outside (backend answers, files, server uploads). Both decoder paths must give a
// value; where the fast path and the general one both decode a file they must agree.
#include <cstdint>
#include <span>

#include "engine/graphics/ImageDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

void Check(const eng::DecodedImage& d, eng::PixelFormat format) {
    if (!d) {
        FUZZ_CHECK(!d.error.empty());
        return;
    }
    size_t bpp = format == eng::PixelFormat::RGBA8 ? 4 : 3;
    FUZZ_CHECK(d.width > 0 && d.height > 0 && d.width <= 1024 && d.height <= 1024);
    FUZZ_CHECK(d.pixels.size() == static_cast<size_t>(d.width) * d.height * bpp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::span<const uint8_t> bytes(data, size);
    // Small limits keep each run fast; the limits themselves are checked as sizes above.
    eng::DecodeLimits limits;
    limits.maxWidth = limits.maxHeight = 1024;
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
    return 0;
}
