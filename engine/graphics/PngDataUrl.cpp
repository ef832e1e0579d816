/*
 * Encodes pixels as a PNG and appends its Base64 text to the data URL prefix; every overload ends
 * in the one helper that does this.
 */
#include "engine/graphics/PngDataUrl.h"

#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"

namespace eng {

namespace {

std::string Encode(const uint8_t* pixels, int width, int height, PixelFormat format, size_t stride,
                   PngOptions options) {
    // options is a copy, so the caller's own setting is untouched.
    options.alpha = PngAlpha::Drop;
    const std::vector<uint8_t> png = EncodePng(pixels, width, height, format, stride, options);
    // Without this, a failed encode would return the bare prefix, which is not empty and would
    // look like success.
    if (png.empty()) return {};
    std::string url;
    // Reserves the full length up front, so appending the text does not regrow the string.
    url.reserve(kPngDataUrlPrefix.size() + Base64EncodedLength(png.size()));
    url += kPngDataUrlPrefix;
    Base64EncodeAppend(png, url);
    return url;
}

}  // namespace

std::string EncodePngDataUrl(const uint8_t* pixels, int width, int height, PixelFormat format,
                             size_t stride, PngThreading threading) {
    PngOptions options;
    options.threading = threading;
    return Encode(pixels, width, height, format, stride, options);
}

std::string EncodePngDataUrl(const Texture& texture, PngOptions options) {
    return Encode(texture.data(), texture.width(), texture.height(), texture.format(),
                  texture.stride(), options);
}

std::string EncodePngDataUrl(const Texture& texture, PngThreading threading) {
    return EncodePngDataUrl(texture.data(), texture.width(), texture.height(), texture.format(),
                            texture.stride(), threading);
}

}  // namespace eng
