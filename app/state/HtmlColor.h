#pragma once
// Colours written in HTML notation, as the catalogue gives a level's background: "#RGB",
// "#RGBA", "#RRGGBB", "#RRGGBBAA" (hexadecimal, either case) or a basic colour name ("red",
// "white", ...; case-insensitive). Anything else reads as fully transparent black, so a bad
// colour from the backend never stops a level from starting.
//
//   eng::Color bg = Qor::HtmlColor::Parse("#FFCC00");
#include <optional>
#include <string_view>

#include "engine/graphics/Color.h"

namespace Qor {

class HtmlColor {
public:
    // The colour, or transparent black (0, 0, 0, 0) when the text is not readable.
    static eng::Color Parse(std::string_view text);
    // The colour, or none when the text is not readable.
    static std::optional<eng::Color> TryParse(std::string_view text);
};

}  // namespace Qor
