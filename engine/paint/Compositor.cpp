/*
 * Flattens a background and a stack of paint layers into one RGBA8 texture. BuildGround blends the
 * base image over the background colour once, for the whole canvas; CompositeArea then rebuilds
 * just a given rectangle from that ground and the layers, so the ground can be reused while layers
 * change. Blending is done on premultiplied colour, and the last step for a row turns it into
 * straight alpha.
 */
#include "engine/paint/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/paint/PaintLayer.h"

namespace eng {

namespace {

inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

// Coordinates outside the image take the nearest edge texel. Premultiplying here, before any
// mixing, keeps the hidden colour of transparent texels from bleeding into their neighbours.
Premul SampleTexel(const Texture& t, int x, int y) {
    x = std::clamp(x, 0, t.width() - 1);
    y = std::clamp(y, 0, t.height() - 1);
    const uint8_t* p =
        t.data() + (static_cast<size_t>(y) * t.width() + x) * BytesPerPixel(t.format());
    const float a = t.format() == PixelFormat::RGBA8 ? p[3] / 255.0f : 1.0f;
    return {p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a};
}

Premul Sample(const Texture& t, TextureFilter filter, float u, float v) {
    // u, v: texel space with texel centres at integer + 0.5.
    if (filter == TextureFilter::Point)
        return SampleTexel(t, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
    // Shifts to texel centres: u = 0.5 gives x0 = 0, tx = 0, exactly texel 0. At u = 0.25, fx is
    // -0.25 and floor gives -1, where a plain cast would give 0; both neighbours then clamp to
    // texel 0.
    const float fx = u - 0.5f, fy = v - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    const Premul a = SampleTexel(t, x0, y0), b = SampleTexel(t, x0 + 1, y0);
    const Premul c = SampleTexel(t, x0, y0 + 1), d = SampleTexel(t, x0 + 1, y0 + 1);
    auto mix = [&](float pa, float pb, float pc, float pd) {
        return (pa * (1 - tx) + pb * tx) * (1 - ty) + (pc * (1 - tx) + pd * tx) * ty;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
            mix(a.a, b.a, c.a, d.a)};
}

uint32_t ToPixel(const Premul& p) {
    return PackPixel(Color::ToByte(p.r), Color::ToByte(p.g), Color::ToByte(p.b),
                     Color::ToByte(p.a));
}

}  // namespace

std::vector<uint32_t> BuildGround(int width, int height, const LayerSettings& settings) {
    const Color& bg = settings.backgroundColor;
    const float bgA = math::Clamp01(bg.a);
    const Premul back{math::Clamp01(bg.r) * bgA, math::Clamp01(bg.g) * bgA,
                      math::Clamp01(bg.b) * bgA, bgA};
    std::vector<uint32_t> ground(static_cast<size_t>(width) * height, ToPixel(back));
    const Texture* base = settings.baseImage.get();
    if (!base || base->IsDestroyed() || base->width() <= 0 || base->height() <= 0) return ground;

    const bool sameSize = base->width() == width && base->height() == height;
    // Base texels per canvas pixel. With a 200 wide base on a 100 wide canvas sx is 2, so pixel 0
    // samples u = 1.0, midway between texels 0 and 1.
    const float sx = static_cast<float>(base->width()) / width;
    const float sy = static_cast<float>(base->height()) / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Premul s = sameSize
                                 ? SampleTexel(*base, x, y)
                                 : Sample(*base, settings.filter, (x + 0.5f) * sx, (y + 0.5f) * sy);
            const float k = 1 - s.a;
            ground[static_cast<size_t>(y) * width + x] =
                ToPixel({s.r + back.r * k, s.g + back.g * k, s.b + back.b * k, s.a + back.a * k});
        }
    }
    return ground;
}

void CompositeArea(const IntRect& areaIn, const std::vector<uint32_t>& ground,
                   const std::vector<const PaintLayer*>& layers, Texture& out) {
    const int width = out.width(), height = out.height();
    IntRect area = areaIn;
    // The sizes come first because they need the unclamped x and y: x = -5, w = 8 leaves w = 3,
    // while clamping x beforehand would leave 8.
    area.w = std::min(area.x + area.w, width) - std::max(area.x, 0);
    area.h = std::min(area.y + area.h, height) - std::max(area.y, 0);
    area.x = std::max(area.x, 0);
    area.y = std::max(area.y, 0);
    if (area.Empty() || out.format() != PixelFormat::RGBA8 ||
        ground.size() != static_cast<size_t>(width) * height)
        return;

    std::vector<const uint8_t*> paint;
    // One row offset serves the ground, the output and the layers, so a layer of another size
    // cannot be read and is left out. Later layers end up on top.
    for (const PaintLayer* l : layers)
        if (l && l->width() == width && l->height() == height) paint.push_back(l->bytes());

    for (int y = area.y; y < area.y + area.h; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * width + area.x;
        const uint8_t* g = reinterpret_cast<const uint8_t*>(ground.data() + rowStart);
        uint8_t* o = out.data() + rowStart * 4;
        std::memcpy(o, g, static_cast<size_t>(area.w) * 4);
        for (const uint8_t* layerBytes : paint) {
            const uint8_t* p = layerBytes + rowStart * 4;
            for (int i = 0; i < area.w * 4; i += 4) {
                const uint32_t pa = p[i + 3];
                if (pa == 0) continue;
                if (pa == 255) {
                    std::memcpy(o + i, p + i, 4);
                    continue;
                }
                // Cannot overflow a byte as long as the paint's colour does not exceed its alpha:
                // the second term is at most keep, and pa + keep is 255.
                const uint32_t keep = 255 - pa;
                o[i] = static_cast<uint8_t>(p[i] + Div255(o[i] * keep));
                o[i + 1] = static_cast<uint8_t>(p[i + 1] + Div255(o[i + 1] * keep));
                o[i + 2] = static_cast<uint8_t>(p[i + 2] + Div255(o[i + 2] * keep));
                o[i + 3] = static_cast<uint8_t>(pa + Div255(o[i + 3] * keep));
            }
        }
        // The texture holds straight alpha.
        for (int i = 0; i < area.w * 4; i += 4) {
            const uint32_t a = o[i + 3];
            if (a == 255) continue;
            // Handled apart because the division below needs a nonzero alpha.
            if (a == 0) {
                o[i] = o[i + 1] = o[i + 2] = 0;
                continue;
            }
            // Divides by alpha with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. The cap catches a colour greater than its alpha.
            for (int c = 0; c < 3; ++c)
                o[i + c] =
                    static_cast<uint8_t>(std::min<uint32_t>(255, (o[i + c] * 255u + a / 2) / a));
        }
    }
    // Reports the clipped rectangle; the early return above reports nothing, as no pixel was
    // written.
    out.MarkChanged(area);
}

}  // namespace eng
