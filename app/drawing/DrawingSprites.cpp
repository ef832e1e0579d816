/*
 * Paints small square or rectangular RGBA8 pictures on the CPU, one pixel at a time. Each painter
 * measures a signed distance from the pixel's centre to a shape's edge and turns it into alpha,
 * which gives the smooth edges without supersampling. The painters share one order: clamp the
 * size, create the texture, walk data() row by row from the top, then call MarkChanged after the
 * last write. Ring and EraserCursor stack several bands with Over, while CornerPiece and Outline
 * write plain white and vary only the alpha.
 */
#include "app/drawing/DrawingSprites.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"

namespace Qor {

namespace {

// Signed distance to a rounded box centred at the origin (half size b), negative inside; the
// corner radius depends on the quadrant (y up): tl, tr, br, bl.
float RoundedBoxDistance(float px, float py, float bx, float by, const float (&radius)[4]) {
    // The quadrant chooses the radius, with y up, so callers must flip their row numbers. With b =
    // 10 and r = 4, the point (10, 0) gives qx = 4 and qy = -6, so the result is 0 + 4 - 4 = 0,
    // exactly on the edge.
    float r = px < 0 ? (py > 0 ? radius[0] : radius[3]) : (py > 0 ? radius[1] : radius[2]);
    float qx = std::fabs(px) - bx + r, qy = std::fabs(py) - by + r;
    float outside = std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) +
                              std::max(qy, 0.0f) * std::max(qy, 0.0f));
    return std::min(std::max(qx, qy), 0.0f) + outside - r;
}

struct Layer {
    float r, g, b, a;
};

// Source-over of straight-alpha colours.
Layer Over(Layer top, Layer under) {
    // The sums weight colours by alpha, so dividing by the total returns to straight alpha; the
    // early return keeps that division off zero. White at 0.5 over black at 0.5 gives alpha 0.75
    // and grey 0.5 / 0.75 = 0.67.
    float a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    return {(top.r * top.a + under.r * under.a * (1 - top.a)) / a,
            (top.g * top.a + under.g * under.a * (1 - top.a)) / a,
            (top.b * top.a + under.b * under.a * (1 - top.a)) / a, a};
}

// Coverage of the band between distances `from` and `to` (from < to), one pixel of smoothing.
float Band(float d, float from, float to) {
    // Each factor is a ramp one pixel wide centred on its limit, so two bands that share a limit
    // both have half coverage there and meet without a hard step.
    return eng::math::Clamp01(0.5f + to - d) * eng::math::Clamp01(0.5f + d - from);
}

std::shared_ptr<eng::Texture> Ring(int pixels, const float (&radius)[4]) {
    pixels = std::max(8, pixels);
    auto tex = eng::Texture::Create(pixels, pixels, eng::PixelFormat::RGBA8);
    const float half = pixels / 2.0f;
    // Widths follow the picture: 96 pixels give 6.72 of white and 2.4 of dark. The floors take
    // over below about 43 and 60 pixels, so small marks keep visible lines.
    const float white = std::max(3.0f, pixels * 0.07f), dark = std::max(1.5f, pixels * 0.025f);
    uint8_t* px = tex->data();
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x, px += 4) {
            float cx = x + 0.5f - half, cy = half - (y + 0.5f);
            // The box is inset by one pixel to leave room for the outer half of the edge ramp and
            // part of the shadow.
            float d = RoundedBoxDistance(cx, cy, half - 1, half - 1, radius);
            Layer c = Over({1, 1, 1, Band(d, -white, 0)},
                           {0.1f, 0.1f, 0.18f, 0.55f * Band(d, -white - dark, -white)});
            // A soft shadow just outside lifts the mark off light cells.
            c = Over(c, {0.1f, 0.1f, 0.18f, 0.25f * Band(d, 0, 1.5f)});
            px[0] = eng::Color::ToByte(c.r);
            px[1] = eng::Color::ToByte(c.g);
            px[2] = eng::Color::ToByte(c.b);
            px[3] = eng::Color::ToByte(c.a);
        }
    tex->MarkChanged();
    return tex;
}

}  // namespace

std::shared_ptr<eng::Texture> DrawingSprites::CornerPiece(int pixels) {
    pixels = std::max(2, pixels);
    auto tex = eng::Texture::Create(pixels, pixels, eng::PixelFormat::RGBA8);
    uint8_t* px = tex->data();
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x, px += 4) {
            // Distances run from the bottom-right corner, and alpha is one half where the distance
            // equals `pixels`. Away from the arc the value leaves 0..1, so this relies on ToByte
            // to limit it.
            float dx = pixels - (x + 0.5f), dy = pixels - (y + 0.5f);
            px[0] = px[1] = px[2] = 255;
            px[3] = eng::Color::ToByte(std::sqrt(dx * dx + dy * dy) - pixels + 0.5f);
        }
    tex->MarkChanged();
    return tex;
}

std::shared_ptr<eng::Texture> DrawingSprites::Outline(int w, int h, float radius, float thickness) {
    w = std::max(2, w);
    h = std::max(2, h);
    auto tex = eng::Texture::Create(w, h, eng::PixelFormat::RGBA8);
    const float hw = w / 2.0f, hh = h / 2.0f;
    // Capping at half the shorter side keeps opposite corners from overlapping: 200 x 80 with
    // radius 60 uses 40, a pill.
    const float r = std::min({radius, hw, hh});
    const float radii[4] = {r, r, r, r};
    uint8_t* px = tex->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, px += 4) {
            // The half-pixel inset puts the edge through the centres of the outermost pixels. With
            // thickness 3, a straight side has coverages 0.5, 1, 1, 0.5 going inward, which add up
            // to 3.
            float d =
                RoundedBoxDistance(x + 0.5f - hw, hh - (y + 0.5f), hw - 0.5f, hh - 0.5f, radii);
            px[0] = px[1] = px[2] = 255;
            px[3] = eng::Color::ToByte(Band(d, -thickness, 0));
        }
    tex->MarkChanged();
    return tex;
}

std::shared_ptr<eng::Texture> DrawingSprites::ChooseCenter(int pixels) {
    float r = pixels * 0.14f;
    return Ring(pixels, {r, r, r, r});
}

std::shared_ptr<eng::Texture> DrawingSprites::ChooseCorner(int pixels, float cornerRadius) {
    float r = pixels * 0.14f;
    // The first radius is the top-left one, the corner the picker's rotations start from. The
    // defaults give 34 there and 13.44 elsewhere.
    return Ring(pixels, {std::max(r, cornerRadius), r, r, r});
}

std::shared_ptr<eng::Texture> DrawingSprites::EraserCursor(int pixels, float diameter) {
    pixels = std::max(8, pixels);
    auto tex = eng::Texture::Create(pixels, pixels, eng::PixelFormat::RGBA8);
    const float half = pixels / 2.0f;
    // Line widths stay the same on screen whatever the brush size.
    const float unitsPerPixel = diameter > 0 ? diameter / pixels : 1;
    // Converts widths in canvas units to pixels. A 100 unit brush in 125 pixels has 0.8 units per
    // pixel, so the dark line takes 3.125 pixels and the white one 1.875. The floor of one pixel
    // stops lines from fading out on heavily enlarged pictures.
    const float dark = std::max(1.0f, 2.5f / unitsPerPixel),
                white = std::max(1.0f, 1.5f / unitsPerPixel);
    uint8_t* px = tex->data();
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x, px += 4) {
            float cx = x + 0.5f - half, cy = half - (y + 0.5f);
            float d = std::sqrt(cx * cx + cy * cy) - half;  // 0 on the brush's edge
            // The fill's lower limit lies one pixel beyond the centre, where d is -half, so the
            // disc is filled right to its middle.
            Layer c = Over({0.15f, 0.15f, 0.22f, 0.85f * Band(d, -dark, 0)},
                           Over({1, 1, 1, 0.9f * Band(d, -dark - white, -dark)},
                                {1, 1, 1, 0.28f * Band(d, -half - 1, -dark - white)}));
            px[0] = eng::Color::ToByte(c.r);
            px[1] = eng::Color::ToByte(c.g);
            px[2] = eng::Color::ToByte(c.b);
            px[3] = eng::Color::ToByte(c.a);
        }
    tex->MarkChanged();
    return tex;
}

}  // namespace Qor
