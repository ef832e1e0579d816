#pragma once
// Reads a PNG with libpng, the second decoder our writer's files must satisfy.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sbtest {

struct LibpngImage {
    bool ok = false;
    std::string message;  // libpng's error or warning text
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

// Decodes in the file's own layout (RGB stays RGB). Warnings count as failures: a file that
// libpng merely tolerates is not a file we want to write.
inline LibpngImage ReadWithLibpng(const std::vector<uint8_t>& bytes) {
    LibpngImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        out.message = image.message;
        return out;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    out.channels = alpha ? 4 : 3;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        out.message = image.message;
        png_image_free(&image);
        return out;
    }
    out.ok = image.warning_or_error == 0;
    if (!out.ok) out.message = image.message;
    return out;
}

}  // namespace sbtest
