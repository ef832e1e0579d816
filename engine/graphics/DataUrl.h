#pragma once
// Data URLs ("data:<media type>;base64,<Base64>"), the form in which pictures travel to and from
// the generation backend. Two ways to read one:
//  - DataUrlPayload: the lenient reading the application uses on answers: the text after the
//    first ','. A text without ',' is taken whole, so a bare Base64 answer still decodes.
//  - ParseDataUrl: the strict reading for input from outside (the server): scheme, media type,
//    ";base64", a size bound checked before anything is allocated, valid Base64, and for picture
//    types a check that the bytes really are that kind of picture.
//
//   std::string url = eng::MakePngDataUrl(png);            // "data:image/png;base64,iVBOR..."
//   auto parsed = eng::ParseDataUrl(url, {"image/png"}, 8 << 20);
//   if (!parsed) reply(400, parsed.error);
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";
inline constexpr std::string_view kJpegDataUrlPrefix = "data:image/jpeg;base64,";

std::string MakeDataUrl(std::string_view mediaType, std::span<const uint8_t> bytes);
inline std::string MakePngDataUrl(std::span<const uint8_t> png) {
    return MakeDataUrl("image/png", png);
}
inline std::string MakeJpegDataUrl(std::span<const uint8_t> jpeg) {
    return MakeDataUrl("image/jpeg", jpeg);
}

// The text after the first ',' (the whole text when there is none).
std::string_view DataUrlPayload(std::string_view url);
// Base64-decodes DataUrlPayload(url); nullopt when that is not valid Base64.
std::optional<std::vector<uint8_t>> DecodeDataUrlPayload(std::string_view url);

struct ParsedDataUrl {
    std::string mediaType;       // lower case, without parameters, e.g. "image/png"
    std::vector<uint8_t> bytes;  // the decoded payload
    std::string error;           // empty when the URL was accepted; otherwise says why not
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// allowedMediaTypes empty: any media type. maxBytes bounds the decoded payload.
ParsedDataUrl ParseDataUrl(std::string_view url,
                           std::initializer_list<std::string_view> allowedMediaTypes = {},
                           size_t maxBytes = std::numeric_limits<size_t>::max());

}  // namespace eng
