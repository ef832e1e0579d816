#pragma once
// One call from pixels to the PNG data URL the generation backend takes
// ("data:image/png;base64," + Base64 of the PNG). RGBA8 input is written without alpha, as a
// capture of the canvas is RGB. Returns an empty string when the pixels cannot be encoded
// (empty size). Safe on any thread.
//
//   std::string url = eng::EncodePngDataUrl(*capture, eng::PngThreading::JobPool);
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/graphics/PngWriter.h"
#include "engine/graphics/Texture.h"

namespace eng {

std::string EncodePngDataUrl(const uint8_t* pixels, int width, int height, PixelFormat format,
                             size_t stride = 0, PngThreading threading = PngThreading::Serial);
std::string EncodePngDataUrl(const Texture& texture, PngThreading threading = PngThreading::Serial);
// With the writer's other options (alpha is dropped whatever they say).
std::string EncodePngDataUrl(const Texture& texture, PngOptions options);

}  // namespace eng
