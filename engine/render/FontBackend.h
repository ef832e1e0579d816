#pragma once
// Fonts as the renderer needs them: the metrics layout uses (TextMetrics) plus coverage bitmaps
// of text pieces and icon glyphs at a pixel size. The SDL_ttf implementation lives in
// engine/platform/sdl; tests can supply a simple one.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/ui/TextMetrics.h"

namespace eng {

struct CoverageBitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;  // width * height, 0..255
};

class FontBackend : public TextMetrics {
public:
    // One line of text; the bitmap is LineHeight(pixelSize) tall, baseline where the font puts it.
    virtual CoverageBitmap RenderText(std::string_view utf8, FontStyle style, int pixelSize) = 0;
    // One icon glyph, pixelSize square-ish, tightly around the glyph's advance.
    virtual CoverageBitmap RenderIcon(char32_t codepoint, int pixelSize) = 0;
};

}  // namespace eng
