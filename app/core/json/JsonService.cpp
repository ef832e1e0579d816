#include "app/core/json/JsonService.h"

#include <charconv>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Qor {
namespace {

// Strings this long or longer (a picture's Base64 in a data URL) are lifted out of the text
// before the tree is built: the general parser walks a string byte by byte, which for one
// 160 kB picture costs more than all the rest of an answer.
constexpr size_t kLiftBytes = 2048;

// Length of the run of bytes from p that may stand in a JSON string as they are: printable
// ASCII without '"' and '\\'. Stops at the first other byte (or at end).
size_t PlainRun(const char* p, const char* end) {
    const char* q = p;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                  space = _mm_set1_epi8(' ');
    for (; end - q >= 16; q += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // Signed: bytes of 0x80 and up count as below ' ' too.
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmplt_epi8(v, space));
        if (int mask = _mm_movemask_epi8(stop))
            return static_cast<size_t>(q - p) + __builtin_ctz(mask);
    }
#endif
    for (; q < end; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    }
    return static_cast<size_t>(q - p);
}

// The text with every long plain string value replaced by "\u0000<n>", the n-th lifted string.
// A string holding a NUL can only be written as \u0000 in JSON, so when the text has no such
// escape no string of its own can be taken for a placeholder. Empty when nothing was lifted.
// Only string boundaries are tracked, as the parser's own scan finds them, so the rewritten text
// is valid JSON exactly when the original is.
std::string LiftLongStrings(std::string_view text, std::vector<std::string_view>& lifted) {
    if (text.size() < kLiftBytes || text.find("\\u0000") != std::string_view::npos) return {};
    std::string out;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* copied = begin;  // text before this is in out already
    const char* p = begin;
    while (true) {
        p = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!p) break;
        const char* body = p + 1;
        const char* q = body + PlainRun(body, end);
        if (q < end && *q == '"') {
            const char* after = q + 1;
            while (after < end &&
                   (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r'))
                ++after;
            const bool key = after < end && *after == ':';
            if (!key && static_cast<size_t>(q - body) >= kLiftBytes) {
                if (out.empty()) out.reserve(4096);
                out.append(copied, p);
                out += "\"\\u0000";
                out += std::to_string(lifted.size());
                out += '"';
                lifted.emplace_back(body, static_cast<size_t>(q - body));
                copied = q + 1;
            }
            p = q + 1;
            continue;
        }
        // Escapes, control or non-ASCII bytes: find the string's end the slow way.
        bool escaped = false;
        for (; q < end; ++q) {
            if (escaped)
                escaped = false;
            else if (*q == '\\')
                escaped = true;
            else if (*q == '"')
                break;
        }
        if (q >= end) break;  // unterminated: the parser says so
        p = q + 1;
    }
    if (lifted.empty()) return {};
    out.append(copied, end);
    return out;
}

// Puts the lifted strings back where their placeholders ended up in the tree.
void RestoreLifted(json::Value& node, const std::vector<std::string_view>& lifted) {
    if (node.is_string()) {
        auto& s = node.get_ref<std::string&>();
        if (s.size() < 2 || s[0] != '\0') return;
        size_t index = 0;
        auto [at, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), index);
        if (ec == std::errc() && at == s.data() + s.size() && index < lifted.size())
            s.assign(lifted[index]);
        return;
    }
    if (node.is_structured())
        for (auto& child : node) RestoreLifted(child, lifted);
}

// Deepest nesting of arrays and objects, found without parsing, so a hostile text of a million
// brackets is refused in linear time and constant memory. Plain runs inside strings (a sketch's
// Base64) are skipped 16 bytes at a time.
size_t NestingDepth(std::string_view text, size_t stopAt) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        if (inString) {
            if (escaped) {
                escaped = false;
                continue;
            }
            p += PlainRun(p, end);
            if (p == end) break;
            if (*p == '\\')
                escaped = true;
            else if (*p == '"')
                inString = false;
            continue;
        }
        switch (*p) {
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

// True when s is long and would be written exactly as it is (no escapes).
bool IsLongPlain(const std::string& s) {
    return s.size() >= kLiftBytes && PlainRun(s.data(), s.data() + s.size()) == s.size();
}

// A copy of the tree with every long plain string replaced by "\0<n>", pointing at the n-th
// original in lifted. Sets *nul when any other string or key holds a NUL (placeholders could
// then be mistaken).
json::Value Skeleton(const json::Value& node, std::vector<const std::string*>& lifted, bool* nul) {
    if (node.is_string()) {
        const auto& s = node.get_ref<const std::string&>();
        if (IsLongPlain(s)) {
            lifted.push_back(&s);
            return std::string(1, '\0') + std::to_string(lifted.size() - 1);
        }
        if (s.find('\0') != std::string::npos) *nul = true;
        return node;
    }
    if (node.is_object()) {
        json::Value out = json::Value::object();
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (it.key().find('\0') != std::string::npos) *nul = true;
            out[it.key()] = Skeleton(it.value(), lifted, nul);
        }
        return out;
    }
    if (node.is_array()) {
        json::Value out = json::Value::array();
        for (const auto& child : node) out.push_back(Skeleton(child, lifted, nul));
        return out;
    }
    return node;
}

std::string DumpTree(const json::Value& tree) {
    return tree.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

// Long plain strings (a sketch's Base64) are spliced into the text as they are instead of
// being walked byte by byte by the general writer; the text is the same either way.
std::string JsonService::Dump(const json::Value& tree) const {
    std::vector<const std::string*> lifted;
    bool nul = false;
    const json::Value skeleton = Skeleton(tree, lifted, &nul);
    if (lifted.empty() || nul) return DumpTree(tree);
    const std::string text = DumpTree(skeleton);
    size_t total = text.size();
    for (const std::string* s : lifted) total += s->size();
    std::string out;
    out.reserve(total);
    constexpr std::string_view kMark = "\"\\u0000";
    size_t from = 0;
    for (size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, from)) {
        size_t index = 0;
        const char* digits = text.data() + at + kMark.size();
        auto [end, ec] = std::from_chars(digits, text.data() + text.size(), index);
        if (ec != std::errc() || end >= text.data() + text.size() || *end != '"' ||
            index >= lifted.size())
            return DumpTree(tree);  // not ours after all
        out.append(text, from, at - from);
        out += '"';
        out += *lifted[index];
        out += '"';
        from = static_cast<size_t>(end - text.data()) + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::optional<json::Value> JsonService::Parse(std::string_view text, std::string* error) const {
    if (NestingDepth(text, kMaxDepth) > kMaxDepth) {
        if (error) *error = "the text nests deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    try {
        std::vector<std::string_view> lifted;
        const std::string rewritten = LiftLongStrings(text, lifted);
        if (lifted.empty()) return json::Value::parse(text.begin(), text.end());
        try {
            json::Value tree = json::Value::parse(rewritten.begin(), rewritten.end());
            RestoreLifted(tree, lifted);
            return tree;
        } catch (const std::exception&) {
            // Invalid either way; the original text gives the parser's own message.
        }
        return json::Value::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace Qor
