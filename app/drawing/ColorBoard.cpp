#include "app/drawing/ColorBoard.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Math.h"

namespace Qor {

namespace {

struct Rgb {
    float r, g, b;
};

float ToSrgb(float linear) {
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

// OKLab to linear sRGB (Björn Ottosson's matrices).
Rgb OklabToLinear(float L, float a, float b) {
    float l_ = L + 0.3963377774f * a + 0.2158037573f * b;
    float m_ = L - 0.1055613458f * a - 0.0638541728f * b;
    float s_ = L - 0.0894841775f * a - 1.2914855480f * b;
    float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

bool InGamut(const Rgb& c) {
    constexpr float e = 1e-4f;
    return c.r >= -e && c.r <= 1 + e && c.g >= -e && c.g <= 1 + e && c.b >= -e && c.b <= 1 + e;
}

eng::Color FromOklch(float L, float chroma, float hueDegrees) {
    float h = hueDegrees * eng::math::Pi / 180;
    // The most colourful in-gamut chroma at this lightness and hue, found by bisection.
    float lo = 0, hi = 0.4f;
    for (int i = 0; i < 24; ++i) {
        float mid = (lo + hi) / 2;
        (InGamut(OklabToLinear(L, mid * std::cos(h), mid * std::sin(h))) ? lo : hi) = mid;
    }
    float c = std::min(chroma, lo * 0.92f);
    Rgb lin = OklabToLinear(L, c * std::cos(h), c * std::sin(h));
    // Quantised as the picture stores them, so a colour read back from it is the same value.
    auto ch = [](float v) { return eng::Color::ToByte(ToSrgb(eng::math::Clamp01(v))); };
    return eng::Color::FromBytes(ch(lin.r), ch(lin.g), ch(lin.b));
}

// Hues start at red and go round in even steps; lightness falls row by row.
constexpr float kFirstHue = 20;
constexpr float kHueStep = 360.0f / ColorBoard::kColumns;
constexpr float kTopLightness = 0.93f;
constexpr float kBottomLightness = 0.36f;

// Most colourful in the middle rows, softer towards the pastels and the deep shades, so no hue
// shouts where the others cannot follow (yellow could be far more vivid when light).
float ChromaFor(float lightness) {
    float t = std::fabs(lightness - 0.62f) / 0.45f;
    return 0.21f * std::pow(std::max(0.0f, 1 - t), 0.7f) + 0.02f;
}

}  // namespace

eng::Color ColorBoard::CellColor(int column, int row) {
    column = eng::math::Clamp(column, 0, kColumns - 1);
    row = eng::math::Clamp(row, 0, kRows - 1);
    if (row == 0) {
        // White to black in even perceived steps.
        float L = 1.0f - static_cast<float>(column) / (kColumns - 1);
        return FromOklch(L, 0, 0);
    }
    float t = static_cast<float>(kRows - 1 - row) / (kRows - 2);  // 0 at the top row
    float L = kTopLightness + (kBottomLightness - kTopLightness) * t;
    return FromOklch(L, ChromaFor(L), kFirstHue + kHueStep * column);
}

std::shared_ptr<eng::Texture> ColorBoard::MakeTexture(int cellPixels, float cornerRadius) {
    cellPixels = std::max(1, cellPixels);
    const int w = cellPixels * kColumns, h = cellPixels * kRows;
    auto tex = eng::Texture::Create(w, h, eng::PixelFormat::RGBA8);
    std::array<std::array<eng::Color, kColumns>, kRows> cells;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) cells[r][c] = CellColor(c, r);
    const float rad = std::clamp(cornerRadius, 0.0f, cellPixels * 1.0f);
    uint8_t* px = tex->data();
    for (int y = 0; y < h; ++y) {
        const int row = kRows - 1 - y / cellPixels;  // texture rows run top to bottom
        for (int x = 0; x < w; ++x, px += 4) {
            const eng::Color& c = cells[row][x / cellPixels];
            // Coverage of the rounded outer corners, anti-aliased over one pixel.
            float cover = 1;
            if (rad > 0) {
                float fx = x + 0.5f, fy = y + 0.5f;
                float dx = std::max({rad - fx, fx - (w - rad), 0.0f});
                float dy = std::max({rad - fy, fy - (h - rad), 0.0f});
                if (dx > 0 && dy > 0)
                    cover = eng::math::Clamp01(rad - std::sqrt(dx * dx + dy * dy) + 0.5f);
            }
            px[0] = c.R8();
            px[1] = c.G8();
            px[2] = c.B8();
            px[3] = eng::Color::ToByte(cover);
        }
    }
    tex->MarkChanged();
    return tex;
}

}  // namespace Qor
