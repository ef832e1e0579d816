#pragma once
// Answer to the suggested-prompt request.
#include <optional>
#include <string>

#include "app/records/Response.h"

namespace Qor {

struct CustomPromptResponseData {
    std::optional<std::string> stringValue;  // the suggested prompt

    static void Describe(auto& v, auto& self) { v.Field("stringValue", self.stringValue); }
};

using CustomPromptResponse = DataResponse<CustomPromptResponseData>;

}  // namespace Qor
