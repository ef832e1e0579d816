#pragma once
// FontBackend over SDL2_ttf with Noto Sans (regular, bold) and the Material icon font. Fonts are
// opened once per pixel size; measurements are cached. Needs TTF_Init (SdlPlatform does it).
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/render/FontBackend.h"

namespace eng {

struct FontPaths {
    std::string regular = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    std::string bold = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";
    std::string icons =
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
};

class SdlFontBackend final : public FontBackend {
public:
    // Null with a message when a font file cannot be opened.
    static std::unique_ptr<SdlFontBackend> Create(const FontPaths& paths, std::string* error);
    ~SdlFontBackend() override;

    float Measure(std::string_view utf8, FontStyle style, float size) const override;
    float LineHeight(float size) const override;
    CoverageBitmap RenderText(std::string_view utf8, FontStyle style, int pixelSize) override;
    CoverageBitmap RenderIcon(char32_t codepoint, int pixelSize) override;

private:
    SdlFontBackend() = default;
    void* Font(int which, int pixelSize) const;  // 0 regular, 1 bold, 2 icons

    FontPaths paths_;
    mutable std::map<std::pair<int, int>, void*> fonts_;
    mutable std::unordered_map<std::string, float> measured_;
    float lineHeightPerPx_ = 1.36f;
};

}  // namespace eng
