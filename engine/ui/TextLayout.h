#pragma once
// Breaks a text into lines of styled pieces: `<b>`...`</b>` runs (with rich text on), explicit
// newlines, word wrapping at a width (a word longer than the line is broken between characters),
// and the horizontal alignment, justified included (every line of a paragraph but its last gets
// both edges flush). With a line limit, a text that needs more lines keeps the lines that fit and
// its last one ends in an ellipsis ("…"), shortened until the ellipsis fits the width too.
// Positions are in the units of the font size given (canvas units or pixels).
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/TextMetrics.h"

namespace eng {

enum class HorizontalAlign { Left, Center, Right, Justified };

struct TextPiece {
    std::string text;  // no whitespace inside
    FontStyle style = FontStyle::Regular;
    float x = 0;  // from the left edge of the layout box
    float width = 0;
};

struct TextLine {
    std::vector<TextPiece> pieces;
    float top = 0;    // from the top of the layout box
    float width = 0;  // from the first piece's left to the last piece's right
};

struct TextLayoutParams {
    float fontSize = 40;
    FontStyle style = FontStyle::Regular;
    float maxWidth = 0;  // 0 or less: no wrapping
    float lineSpacing = 1;
    HorizontalAlign align = HorizontalAlign::Left;
    bool richText = true;
    int maxLines = 0;  // 0 or less: no limit
};

inline constexpr std::string_view kEllipsis = "\u2026";

struct TextLayoutResult {
    std::vector<TextLine> lines;
    float width = 0;   // widest line
    float height = 0;  // lines * line height * spacing
    float lineHeight = 0;
    bool truncated = false;  // lines were left out for the line limit
};

TextLayoutResult LayoutText(std::string_view text, const TextLayoutParams& params,
                            const TextMetrics& metrics);

// The text without its `<b>` tags (what a reader sees).
std::string StripRichText(std::string_view text);

}  // namespace eng
