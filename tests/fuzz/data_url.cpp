// Data URLs and Base64 text from outside: generation answers (lenient reading) and server
// requests (strict reading). Decoding must agree with the length it predicts, and encoding the
// decoded bytes must decode to them again.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto decoded = eng::Base64Decode(text);
    auto predicted = eng::Base64DecodedLength(text);
    if (decoded) {
        FUZZ_CHECK(predicted && *predicted == decoded->size());
        auto again = eng::Base64Decode(eng::Base64Encode(*decoded));
        FUZZ_CHECK(again && *again == *decoded);
    }
    std::vector<uint8_t> appended = {1, 2, 3};
    bool ok = eng::Base64DecodeAppend(text, appended);
    FUZZ_CHECK(ok == decoded.has_value());
    FUZZ_CHECK(ok ? appended.size() == 3 + decoded->size() : appended.size() == 3);

    // Any bytes survive the trip through Base64.
    std::span<const uint8_t> raw(data, size);
    auto trip = eng::Base64Decode(eng::Base64Encode(raw));
    FUZZ_CHECK(trip && std::equal(trip->begin(), trip->end(), raw.begin(), raw.end()));

    (void)eng::DecodeDataUrlPayload(text);
    auto strict = eng::ParseDataUrl(text, {"image/png", "image/jpeg"}, size_t{1} << 20);
    if (strict) FUZZ_CHECK(strict.mediaType == "image/png" || strict.mediaType == "image/jpeg");
    auto any = eng::ParseDataUrl(text);
    if (any) {
        auto back = eng::ParseDataUrl(eng::MakeDataUrl(any.mediaType, any.bytes));
        FUZZ_CHECK(back && back.bytes == any.bytes);
    }
    return 0;
}
