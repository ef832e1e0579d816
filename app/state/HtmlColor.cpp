/*
 * Turns colour text into a colour in two ways: a leading "#" commits the text to hexadecimal, and
 * anything else is looked up in a small table of names. Both report failure as an empty optional,
 * which Parse alone turns into transparent black.
 */
#include "app/state/HtmlColor.h"

#include <array>
#include <cstdint>
#include <string>

namespace Qor {
namespace {

struct NamedColor {
    // Must be lower case, because the lookup lowers only the text it is given.
    std::string_view name;
    uint8_t r, g, b;
};

// The basic names, with the usual HTML values.
constexpr std::array<NamedColor, 23> kNames{{
    {"red", 255, 0, 0},       {"cyan", 0, 255, 255},        {"blue", 0, 0, 255},
    {"darkblue", 0, 0, 160},  {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},
    {"yellow", 255, 255, 0},  {"lime", 0, 255, 0},          {"fuchsia", 255, 0, 255},
    {"white", 255, 255, 255}, {"silver", 192, 192, 192},    {"grey", 128, 128, 128},
    {"gray", 128, 128, 128},  {"black", 0, 0, 0},           {"orange", 255, 165, 0},
    {"brown", 165, 42, 42},   {"maroon", 128, 0, 0},        {"green", 0, 128, 0},
    {"olive", 128, 128, 0},   {"navy", 0, 0, 128},          {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},    {"magenta", 255, 0, 255},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Marks a character that is not a hexadecimal digit; 0 would be mistaken for a real digit.
    return -1;
}

std::optional<eng::Color> ParseHex(std::string_view hex) {
    const size_t n = hex.size();
    // Rejecting other lengths first also keeps the loop below within the eight slots of d.
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    std::array<int, 8> d{};
    for (size_t i = 0; i < n; ++i)
        if ((d[i] = HexDigit(hex[i])) < 0) return std::nullopt;
    // Takes the channel's position, not the digit's. In "FFCC00" channel 1 reads digits 2 and 3,
    // so 12 * 16 + 12 = 204; in "FC0" it reads digit 1, and 12 * 17 is also 204.
    auto channel = [&](size_t i) -> uint8_t {
        // Short forms repeat each digit: "F" means "FF".
        if (n <= 4) return static_cast<uint8_t>(d[i] * 17);
        return static_cast<uint8_t>(d[2 * i] * 16 + d[2 * i + 1]);
    };
    const bool hasAlpha = n == 4 || n == 8;
    // Without alpha digits the colour is opaque, and channel(3) must not be read because its
    // digits were never parsed.
    return eng::Color::FromBytes(channel(0), channel(1), channel(2), hasAlpha ? channel(3) : 255);
}

}  // namespace

std::optional<eng::Color> HtmlColor::TryParse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') return ParseHex(text.substr(1));
    // The view is read-only, so the lowering needs its own copy. Spaces are not trimmed: " red"
    // matches no name.
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& named : kNames)
        if (named.name == lower) return eng::Color::FromBytes(named.r, named.g, named.b, 255);
    return std::nullopt;
}

eng::Color HtmlColor::Parse(std::string_view text) {
    return TryParse(text).value_or(eng::Color::Clear());
}

}  // namespace Qor
