/*
 * Turns UTF-8 text and icon code points into widths and coverage bitmaps through SDL_ttf. Measure,
 * LineHeight and the two render methods get their fonts from Font, which opens one at the first
 * request for a face and pixel size and keeps it in fonts_. Measured widths are kept apart in
 * measured_. Both caches are mutable and unlocked, so even the const methods write to them, and
 * calls must not overlap between threads.
 */
#include "engine/platform/sdl/SdlFontBackend.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>

#include "engine/core/Log.h"

namespace eng {

std::unique_ptr<SdlFontBackend> SdlFontBackend::Create(const FontPaths& paths, std::string* error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("font engine: ") + TTF_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlFontBackend> f(new SdlFontBackend());
    f->paths_ = paths;
    // Opening the three faces at 100 px brings a bad path out here, with its name, rather than at
    // the first draw.
    for (int which = 0; which < 3; ++which) {
        if (!f->Font(which, 100)) {
            const std::string& p = which == 0   ? paths.regular
                                   : which == 1 ? paths.bold
                                                : paths.icons;
            if (error) *error = "cannot open font " + p + ": " + TTF_GetError();
            return nullptr;
        }
    }
    // Height per pixel of size, for sizes LineHeight cannot ask a font about: a height of 136 at
    // 100 px gives 1.36.
    f->lineHeightPerPx_ = TTF_FontHeight(static_cast<TTF_Font*>(f->Font(0, 100))) / 100.0f;
    return f;
}

SdlFontBackend::~SdlFontBackend() {
    // Once SDL_ttf has shut down its fonts must not be closed, so the owner destroys this object
    // before TTF_Quit.
    if (!TTF_WasInit()) return;
    for (auto& [k, font] : fonts_) TTF_CloseFont(static_cast<TTF_Font*>(font));
}

void* SdlFontBackend::Font(int which, int px) const {
    px = std::max(px, 1);
    auto key = std::make_pair(which, px);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const std::string& path = which == 0 ? paths_.regular : which == 1 ? paths_.bold : paths_.icons;
    TTF_Font* font = TTF_OpenFont(path.c_str(), px);
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // A failed open is stored as null too, so a missing size is not tried again on later calls.
    fonts_[key] = font;
    return font;
}

float SdlFontBackend::Measure(std::string_view s, FontStyle style, float size) const {
    if (s.empty() || size <= 0) return 0;
    int px = static_cast<int>(std::lround(size));
    if (px < 1) px = 1;
    // The letter ends the size, so size 1 with text "2" gives "1r2" and cannot be mistaken for
    // size 12.
    std::string key = std::to_string(px) + (style == FontStyle::Bold ? "b" : "r") + std::string(s);
    auto it = measured_.find(key);
    float w;
    if (it != measured_.end()) {
        w = it->second;
    } else {
        int iw = 0, ih = 0;
        auto* font = static_cast<TTF_Font*>(Font(style == FontStyle::Bold ? 1 : 0, px));
        // If there is no font or it cannot measure the text, the guess is half the size per byte:
        // 10 bytes at 16 px count as 80.
        if (!font || TTF_SizeUTF8(font, std::string(s).c_str(), &iw, &ih) != 0)
            iw = static_cast<int>(s.size() * px / 2);
        w = static_cast<float>(iw);
        // Bounds the memory used by changing texts; dropped widths are simply measured again.
        if (measured_.size() > 20000) measured_.clear();
        measured_.emplace(std::move(key), w);
    }
    // The cached width belongs to the rounded size, so it is scaled to the real one: 80 at 16 px
    // becomes 82 for size 16.4.
    return w * size / static_cast<float>(px);
}

float SdlFontBackend::LineHeight(float size) const {
    int px = static_cast<int>(std::lround(size));
    if (px >= 1 && px == size) {
        if (auto* font = static_cast<TTF_Font*>(Font(0, px)))
            return static_cast<float>(TTF_FontHeight(font));
    }
    return size * lineHeightPerPx_;
}

// Takes over the surface and frees it on each path. The text is drawn in solid white, so the alpha
// channel alone holds the glyph coverage.
static CoverageBitmap FromSurface(SDL_Surface* s) {
    CoverageBitmap out;
    if (!s) return out;
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!conv) return out;
    out.width = conv->w;
    out.height = conv->h;
    out.alpha.resize(static_cast<size_t>(out.width) * out.height);
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y) {
        // Rows are pitch bytes apart, which may be more than width times 4.
        const uint8_t* row =
            static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch;
        for (int x = 0; x < conv->w; ++x)
            out.alpha[static_cast<size_t>(y) * out.width + x] = row[x * 4 + 3];
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return out;
}

CoverageBitmap SdlFontBackend::RenderText(std::string_view utf8, FontStyle style, int px) {
    auto* font = static_cast<TTF_Font*>(Font(style == FontStyle::Bold ? 1 : 0, px));
    if (!font || utf8.empty()) return {};
    return FromSurface(
        TTF_RenderUTF8_Blended(font, std::string(utf8).c_str(), SDL_Color{255, 255, 255, 255}));
}

CoverageBitmap SdlFontBackend::RenderIcon(char32_t cp, int px) {
    auto* font = static_cast<TTF_Font*>(Font(2, px));
    if (!font) return {};
    return FromSurface(
        TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(cp), SDL_Color{255, 255, 255, 255}));
}

}  // namespace eng
