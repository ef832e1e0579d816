#include "app/core/json/JsonService.h"

namespace Qor {
namespace {

// Deepest nesting of arrays and objects, found without parsing, so a hostile text of a million
// brackets is refused in linear time and constant memory.
size_t NestingDepth(std::string_view text, size_t stopAt) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                if (deepest > stopAt) return deepest;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

}  // namespace

std::string JsonService::Dump(const json::Value& tree) const {
    return tree.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::optional<json::Value> JsonService::Parse(std::string_view text, std::string* error) const {
    if (NestingDepth(text, kMaxDepth) > kMaxDepth) {
        if (error) *error = "the text nests deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    try {
        return json::Value::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace Qor
