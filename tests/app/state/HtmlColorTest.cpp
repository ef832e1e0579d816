/*
 * Runs a table of colour texts through both ways of parsing and compares the outcome with one
 * expected colour per row. Parse gives a colour even for unreadable text, Color::Clear(), while
 * TryParse reports the same failure as an empty optional.
 */
#include <gtest/gtest.h>

#include "app/state/HtmlColor.h"

namespace {

using Qor::HtmlColor;

TEST(HtmlColor, Table) {
    struct Case {
        const char* text;
        eng::Color color;
    } cases[] = {
        {"#FF0000", eng::Color::FromBytes(255, 0, 0)},
        {"#00ff7f", eng::Color::FromBytes(0, 255, 127)},
        {"#12345678", eng::Color::FromBytes(0x12, 0x34, 0x56, 0x78)},
        {"#F80", eng::Color::FromBytes(0xFF, 0x88, 0x00)},
        {"#F808", eng::Color::FromBytes(0xFF, 0x88, 0x00, 0x88)},
        {"#000", eng::Color(0, 0, 0, 1)},
        {"red", eng::Color(1, 0, 0, 1)},
        {"White", eng::Color(1, 1, 1, 1)},
        {"BLACK", eng::Color(0, 0, 0, 1)},
        {"grey", eng::Color::FromBytes(128, 128, 128)},
        {"gray", eng::Color::FromBytes(128, 128, 128)},
        {"orange", eng::Color::FromBytes(255, 165, 0)},
        {"magenta", eng::Color(1, 0, 1, 1)},
        {"lightblue", eng::Color::FromBytes(173, 216, 230)},
        // Unreadable: transparent black.
        {"", eng::Color::Clear()},
        {"#", eng::Color::Clear()},
        {"#12", eng::Color::Clear()},
        {"#12345", eng::Color::Clear()},
        {"#1234567", eng::Color::Clear()},
        {"#123456789", eng::Color::Clear()},
        {"#GG0000", eng::Color::Clear()},
        {"FF0000", eng::Color::Clear()},
        {" #FF0000", eng::Color::Clear()},
        {"reddish", eng::Color::Clear()},
        {"rgb(1,2,3)", eng::Color::Clear()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlColor::Parse(c.text), c.color) << '"' << c.text << '"';
        // Success is derived from the expected colour, so Clear() doubles as the mark of failure.
        // A row whose text properly means transparent black, such as "#00000000", would not fit
        // this table: the line would expect TryParse to give nothing.
        EXPECT_EQ(HtmlColor::TryParse(c.text).has_value(), !(c.color == eng::Color::Clear()))
            << c.text;
    }
}

}  // namespace
