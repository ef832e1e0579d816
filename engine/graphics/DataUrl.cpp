/*
 * Builds Base64 data URLs and reads them back, leniently or strictly. ParseDataUrl splits the text
 * at the first comma, checks the header piece by piece as views into the caller's string, and only
 * then touches the payload. Its checks run from cheap to costly: header, allowed type, computed
 * length, decoding, picture signature. Each failure leaves through Fail, whose non-empty message
 * is what marks the result as refused, so a Fail message must never be empty.
 */
#include "engine/graphics/DataUrl.h"

#include <algorithm>

#include "engine/graphics/Base64.h"
#include "engine/graphics/ImageDecoder.h"

namespace eng {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// RFC 2045 token characters: printable ASCII without spaces and tspecials.
bool IsTokenChar(char c) {
    // Where char is signed, bytes from 128 up are negative and fail the first test; where it is
    // unsigned, the second test catches them.
    if (c <= ' ' || c >= 127) return false;
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

ParsedDataUrl Fail(std::string message) {
    ParsedDataUrl r;
    r.error = std::move(message);
    return r;
}

}  // namespace

std::string MakeDataUrl(std::string_view mediaType, std::span<const uint8_t> bytes) {
    std::string url;
    // 5 is the length of "data:" and 8 that of ";base64,", so the appends below fit in one
    // allocation.
    url.reserve(5 + mediaType.size() + 8 + Base64EncodedLength(bytes.size()));
    url += "data:";
    url += mediaType;
    url += ";base64,";
    Base64EncodeAppend(bytes, url);
    return url;
}

std::string_view DataUrlPayload(std::string_view url) {
    size_t comma = url.find(',');
    return comma == std::string_view::npos ? url : url.substr(comma + 1);
}

std::optional<std::vector<uint8_t>> DecodeDataUrlPayload(std::string_view url) {
    return Base64Decode(DataUrlPayload(url));
}

ParsedDataUrl ParseDataUrl(std::string_view url,
                           std::initializer_list<std::string_view> allowedMediaTypes,
                           size_t maxBytes) {
    constexpr std::string_view kScheme = "data:";
    if (url.size() < kScheme.size() || !EqualsIgnoreCase(url.substr(0, kScheme.size()), kScheme))
        return Fail("not a data URL: it must begin with \"data:\"");
    size_t comma = url.find(',');
    if (comma == std::string_view::npos) return Fail("data URL has no ',' before its data");
    // The scheme holds no comma, so comma is at least 5 here and the subtraction cannot wrap.
    std::string_view header = url.substr(kScheme.size(), comma - kScheme.size());
    std::string_view payload = url.substr(comma + 1);

    // header: type "/" subtype *( ";" attribute "=" value ) ";base64"
    size_t semi = header.find(';');
    // Without a ';' semi is npos, and substr then yields the whole header.
    std::string_view type = header.substr(0, semi);
    std::string_view params =
        semi == std::string_view::npos ? std::string_view{} : header.substr(semi);
    size_t slash = type.find('/');
    if (slash == std::string_view::npos || !IsToken(type.substr(0, slash)) ||
        !IsToken(type.substr(slash + 1)))
        return Fail("data URL has no valid media type (expected e.g. \"image/png\")");

    bool base64 = false;
    // At the top of each round params is empty or starts with ';'. For ";charset=utf-8;base64" the
    // first round checks "charset=utf-8" and leaves ";base64"; the second finds the marker with
    // nothing after it and stops.
    while (!params.empty()) {
        params.remove_prefix(1);  // the ';'
        size_t next = params.find(';');
        std::string_view param = params.substr(0, next);
        params = next == std::string_view::npos ? std::string_view{} : params.substr(next);
        if (EqualsIgnoreCase(param, "base64")) {
            if (!params.empty()) return Fail("data URL has parameters after \";base64\"");
            base64 = true;
            break;
        }
        size_t eq = param.find('=');
        // The name must be a token and the value must not be empty; "a=" fails because its size is
        // eq + 1. The characters of the value are not examined.
        if (eq == std::string_view::npos || !IsToken(param.substr(0, eq)) || param.size() == eq + 1)
            return Fail("data URL has a malformed parameter");
    }
    if (!base64) return Fail("data URL is not Base64-encoded (\";base64\" missing)");

    ParsedDataUrl result;
    result.mediaType.reserve(type.size());
    // Lower case here lets the comparisons with "image/png" and "image/jpeg" below be exact.
    for (char c : type) result.mediaType += Lower(c);
    if (allowedMediaTypes.size() != 0 &&
        std::none_of(allowedMediaTypes.begin(), allowedMediaTypes.end(),
                     [&](std::string_view t) { return EqualsIgnoreCase(t, result.mediaType); })) {
        std::string expected;
        for (std::string_view t : allowedMediaTypes)
            expected += (expected.empty() ? "" : " or ") + std::string(t);
        return Fail("data URL media type \"" + result.mediaType + "\" is not accepted (expected " +
                    expected + ")");
    }

    // The length is worked out from the text alone, so an oversized payload is refused before
    // result.bytes grows.
    auto length = Base64DecodedLength(payload);
    if (!length) return Fail("data URL payload is not valid Base64 (wrong length or padding)");
    if (*length > maxBytes)
        return Fail("data URL payload is too large (" + std::to_string(*length) +
                    " bytes, at most " + std::to_string(maxBytes) + ")");
    if (!Base64DecodeAppend(payload, result.bytes))
        return Fail("data URL payload is not valid Base64 (invalid character or padding)");

    ImageType declared = result.mediaType == "image/png"    ? ImageType::Png
                         : result.mediaType == "image/jpeg" ? ImageType::Jpeg
                                                            : ImageType::Unknown;
    // Types other than PNG and JPEG stay Unknown and are accepted without a look at their bytes.
    if (declared != ImageType::Unknown && SniffImageType(result.bytes) != declared)
        return Fail("data URL says " + result.mediaType + " but its data is not such a picture");
    return result;
}

}  // namespace eng
