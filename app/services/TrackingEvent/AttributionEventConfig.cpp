/*
 * Reads the attribution table from JSON and derives lookups from its rows. FromJson turns reading
 * errors into an empty result with a reason; the list and map queries then scan listData afresh at
 * each call and keep nothing between calls.
 */
#include "app/services/TrackingEvent/AttributionEventConfig.h"

#include <charconv>
#include <exception>

#include "app/core/json/JsonCodec.h"

namespace Qor {
namespace {

// The whole text as a decimal integer (an optional sign, digits, nothing else).
std::optional<int> ParseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    // std::from_chars accepts a minus but not a leading plus, so the plus is stepped over here.
    if (*begin == '+') ++begin;
    int value = 0;
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), value);
    // Rejects trailing characters and numbers too large for int, not just text without digits.
    if (ec != std::errc() || ptr != text.data() + text.size() || begin == ptr) return std::nullopt;
    return value;
}

}  // namespace

std::optional<AttributionEventConfig> AttributionEventConfig::FromJson(const json::Value& value,
                                                                       std::string* error) {
    if (!value.is_object()) {
        if (error) *error = "the attribution event table is not an object";
        return std::nullopt;
    }
    AttributionEventConfig out;
    try {
        json::Codec<AttributionEventConfig>::Read(value, out);
    } catch (const json::ReadError& e) {
        // The path, when there is one, tells which field of the table failed.
        if (error) *error = e.path().empty() ? e.what() : e.path() + ": " + e.what();
        return std::nullopt;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    return out;
}

std::vector<int> AttributionEventConfig::GetListValueEvent(const std::string& prefix,
                                                           const std::string& end,
                                                           const std::string& ignore) const {
    std::vector<int> out;
    for (const Param& row : listData) {
        const std::string& name = row.gameEvent;
        if (!ignore.empty() && name.find(ignore) != std::string::npos) continue;
        const size_t at = name.find(prefix);
        if (at == std::string::npos) continue;
        const size_t from = at + prefix.size();
        size_t to = name.size();
        if (!end.empty()) {
            to = name.find(end, from);
            if (to == std::string::npos) continue;
        }
        // With prefix "play_level_" and no end, "play_level_12" adds 12. "play_level_first_time_5"
        // also contains the prefix, but leaves "first_time_5", which is not a number and is
        // skipped; this keeps first-time rows out of the plain list.
        if (auto number = ParseInt(name.substr(from, to - from))) out.push_back(*number);
    }
    return out;
}

std::map<std::string, std::string> AttributionEventConfig::GetDictEvent() const {
    std::map<std::string, std::string> out;
    for (const Param& row : listData)
        if (!row.gameEvent.empty() && !row.android.attributionEventId.empty())
            out[row.gameEvent] = row.android.attributionEventId;
    return out;
}

}  // namespace Qor
