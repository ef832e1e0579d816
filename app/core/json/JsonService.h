#pragma once
// IJsonService over nlohmann's ordered JSON. Stateless and cheap to make; safe to share between
// threads (the server's workers do).
//
// Parsing outside input is bounded: texts nested deeper than kMaxDepth are refused before the
// parser sees them. Dumping never throws: text that is not valid UTF-8 is written with U+FFFD in
// place of the bad bytes.
#include "app/core/json/IJsonService.h"

namespace Qor {

class JsonService final : public IJsonService {
public:
    static constexpr size_t kMaxDepth = 200;

    std::string Dump(const json::Value& tree) const override;
    std::optional<json::Value> Parse(std::string_view text,
                                     std::string* error = nullptr) const override;
};

}  // namespace Qor
