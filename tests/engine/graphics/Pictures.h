#pragma once
// Pictures made in code for the codec tests and benchmarks: noise (incompressible), flat colour,
// a sketch (white canvas with anti-aliased coloured strokes, what a capture looks like) and a
// photo-like picture (smooth gradients with grain). Deterministic for a seed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/graphics/Texture.h"

namespace sbtest {

struct Picture {
    int width = 0, height = 0;
    eng::PixelFormat format = eng::PixelFormat::RGB24;
    std::vector<uint8_t> pixels;

    int bpp() const { return eng::BytesPerPixel(format); }
    size_t stride() const { return static_cast<size_t>(width) * bpp(); }
    uint8_t* at(int x, int y) {
        return pixels.data() + static_cast<size_t>(y) * stride() + static_cast<size_t>(x) * bpp();
    }
};

inline Picture Blank(int w, int h, eng::PixelFormat f) {
    return Picture{w, h, f,
                   std::vector<uint8_t>(static_cast<size_t>(w) * h * eng::BytesPerPixel(f), 0)};
}

inline Picture NoisePicture(int w, int h, eng::PixelFormat f, uint32_t seed = 1) {
    Picture p = Blank(w, h, f);
    std::mt19937 rng(seed);
    for (auto& b : p.pixels) b = static_cast<uint8_t>(rng());
    return p;
}

inline Picture FlatPicture(int w, int h, eng::PixelFormat f, uint8_t r, uint8_t g, uint8_t b,
                           uint8_t a = 255) {
    Picture p = Blank(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = r, px[1] = g, px[2] = b;
            if (p.bpp() == 4) px[3] = a;
        }
    return p;
}

// A white canvas with `strokes` wavy pen strokes, 3 to 18 pixels wide, with a one-pixel
// anti-aliased edge, in random colours. An RGBA picture is a paint layer: transparent white
// where nothing is drawn, strokes partly transparent.
inline Picture SketchPicture(int w, int h, eng::PixelFormat f, int strokes = 30,
                             uint32_t seed = 7) {
    Picture p = FlatPicture(w, h, f, 255, 255, 255, 0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int s = 0; s < strokes; ++s) {
        const float cr = unit(rng) * 255, cg = unit(rng) * 255, cb = unit(rng) * 255;
        const float radius = 1.5f + unit(rng) * 7.5f;
        const float alpha = p.bpp() == 4 ? 0.6f + 0.4f * unit(rng) : 1.0f;
        // A wavy polyline across part of the canvas.
        float x = unit(rng) * w, y = unit(rng) * h;
        float heading = unit(rng) * 6.2832f;
        const int segments = 12 + static_cast<int>(unit(rng) * 20);
        for (int k = 0; k < segments; ++k) {
            heading += (unit(rng) - 0.5f) * 0.9f;
            const float step = 6 + unit(rng) * 10;
            const float nx = std::clamp(x + std::cos(heading) * step, 0.0f, w - 1.0f);
            const float ny = std::clamp(y + std::sin(heading) * step, 0.0f, h - 1.0f);
            const int x0 = std::max(0, static_cast<int>(std::min(x, nx) - radius - 2));
            const int x1 = std::min(w - 1, static_cast<int>(std::max(x, nx) + radius + 2));
            const int y0 = std::max(0, static_cast<int>(std::min(y, ny) - radius - 2));
            const int y1 = std::min(h - 1, static_cast<int>(std::max(y, ny) + radius + 2));
            const float dx = nx - x, dy = ny - y, len2 = std::max(dx * dx + dy * dy, 1e-6f);
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px) {
                    const float t = std::clamp(((px - x) * dx + (py - y) * dy) / len2, 0.0f, 1.0f);
                    const float ex = px - (x + t * dx), ey = py - (y + t * dy);
                    const float coverage =
                        std::clamp(radius + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
                    if (coverage <= 0) continue;
                    const float k2 = coverage * alpha;
                    uint8_t* d = p.at(px, py);
                    auto mix = [&](uint8_t& c, float target) {
                        const float v = c + (target - c) * k2;
                        c = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
                    };
                    mix(d[0], cr), mix(d[1], cg), mix(d[2], cb);
                    if (p.bpp() == 4)
                        d[3] = std::max(d[3], static_cast<uint8_t>(std::lround(255 * k2)));
                }
            x = nx, y = ny;
        }
    }
    return p;
}

// Smooth colour fields with fine grain, as a generated picture looks to a codec.
inline Picture PhotoPicture(int w, int h, eng::PixelFormat f, uint32_t seed = 3) {
    Picture p = Blank(w, h, f);
    std::mt19937 rng(seed);
    std::normal_distribution<float> grain(0.0f, 3.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
            const float r = 128 + 100 * std::sin(6.0f * u + 2.0f * v),
                        g = 120 + 90 * std::cos(4.0f * v - 3.0f * u * v);
            const float b = 140 + 80 * std::sin(9.0f * u * v + 1.0f);
            uint8_t* d = p.at(x, y);
            d[0] = static_cast<uint8_t>(std::clamp(r + grain(rng), 0.0f, 255.0f));
            d[1] = static_cast<uint8_t>(std::clamp(g + grain(rng), 0.0f, 255.0f));
            d[2] = static_cast<uint8_t>(std::clamp(b + grain(rng), 0.0f, 255.0f));
            if (p.bpp() == 4) d[3] = static_cast<uint8_t>(200 + 55 * u);
        }
    return p;
}

}  // namespace sbtest
