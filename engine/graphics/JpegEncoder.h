#pragma once
// JPEG encoding (libjpeg-turbo) of RGB24 or RGBA8 pixels; alpha is dropped. The server answers
// generations with JPEG data URLs. Safe on any thread (one compressor is kept per thread).
//
//   std::vector<uint8_t> jpeg = eng::EncodeJpeg(*texture, {.quality = 90});
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/graphics/Texture.h"

namespace eng {

enum class ChromaSubsampling { Full444, Half422, Quarter420 };

struct JpegOptions {
    int quality = 90;  // 1..100, clamped
    ChromaSubsampling subsampling = ChromaSubsampling::Quarter420;
};

// stride: bytes from one row to the next (0 = tightly packed). Returns no bytes when the size is
// empty or the encoder fails.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, PixelFormat format,
                                size_t stride = 0, const JpegOptions& options = {});
std::vector<uint8_t> EncodeJpeg(const Texture& texture, const JpegOptions& options = {});

}  // namespace eng
