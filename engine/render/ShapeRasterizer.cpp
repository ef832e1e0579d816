/*
 * Computes how much of each pixel a rounded rectangle or an ellipse covers, from the distance
 * between the pixel's centre and the shape's edge. RasterizeShape stores that coverage as the
 * alpha of a white picture, while RoundedCopy resamples a picture and multiplies its alpha by it.
 * Both use RoundedRectCoverage for their corners, so a mask and a rounded picture of the same size
 * and radius match at the edge. Nothing is kept between calls.
 */
#include "engine/render/ShapeRasterizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

namespace {

// Coverage of a pixel by a disc edge at signed distance d (negative inside), one pixel wide ramp.
inline float EdgeCoverage(float d) {
    // Half a pixel inside the edge gives 1, on the edge 0.5, half a pixel outside 0.
    return math::Clamp01(0.5f - d);
}

}  // namespace

float RoundedRectCoverage(float px, float py, float w, float h, float r) {
    // Distance from the pixel centre to the rounded rectangle's edge.
    float cx = px + 0.5f, cy = py + 0.5f;
    // Folding around the centre lets one corner stand for all four; q is the offset from the inner
    // rectangle whose corners are the arcs' centres. With a 10x10 shape and r = 3, pixel (1, 0)
    // gives q = (1.5, 2.5), d = 2.915 - 3 = -0.085 and a coverage of about 0.585.
    float qx = std::fabs(cx - w / 2) - (w / 2 - r);
    float qy = std::fabs(cy - h / 2) - (h / 2 - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // The square root counts outside the inner rectangle and the min term inside it; at most one
    // of the two is non-zero.
    float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
    return EdgeCoverage(d);
}

static float EllipseCoverage(float px, float py, float w, float h) {
    float rx = w / 2, ry = h / 2;
    float x = px + 0.5f - rx, y = py + 0.5f - ry;
    // Approximate signed distance: the implicit function scaled by its gradient.
    float k = std::sqrt(x * x / (rx * rx) + y * y / (ry * ry));
    // The exact centre has no gradient, and the next lines would divide zero by zero.
    if (k == 0) return 1;
    float gx = x / (rx * rx), gy = y / (ry * ry);
    float g = std::sqrt(gx * gx + gy * gy) / k;
    float d = (k - 1) / std::max(g, 1e-6f);
    return EdgeCoverage(d);
}

std::shared_ptr<Texture> RasterizeShape(ImageShape shape, int width, int height, float radius,
                                        float radialFill) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    auto tex = Texture::Create(width, height, PixelFormat::RGBA8);
    uint8_t* p = tex->data();
    float r = std::clamp(radius, 0.0f, std::min(width, height) / 2.0f);
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float fillAngle = math::Clamp01(radialFill) * 2 * math::Pi;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float c;
            if (shape == ImageShape::Circle) {
                c = EllipseCoverage(static_cast<float>(x), static_cast<float>(y), w, h);
            } else if (shape == ImageShape::RoundedRect && r > 0) {
                // Outside the corner squares the edges fall on whole pixel borders, so coverage
                // there is full without measuring a distance.
                bool inCornerBand = (x < r || x >= w - r) && (y < r || y >= h - r);
                c = inCornerBand
                        ? RoundedRectCoverage(static_cast<float>(x), static_cast<float>(y), w, h, r)
                        : 1.0f;
            } else {
                c = 1;
            }
            if (radialFill < 1 && c > 0) {
                // Clockwise from 12 o'clock, in screen space (y down).
                float dx = x + 0.5f - w / 2, dy = y + 0.5f - h / 2;
                float a = std::atan2(dx, -dy);
                if (a < 0) a += 2 * math::Pi;
                float span = fillAngle - a;
                // A soft edge about one pixel wide at the rim.
                float dist = std::sqrt(dx * dx + dy * dy);
                // Angle times distance is the arc length to the cut in pixels: 0.5 on the cut, and
                // 0 from half a pixel past it. The floor of 1 on the distance stops the ramp from
                // spreading over the pixels next to the centre.
                c *= math::Clamp01(span * std::max(dist, 1.0f) + 0.5f);
            }
            uint8_t* px = p + (static_cast<size_t>(y) * width + x) * 4;
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<uint8_t>(c * 255.0f + 0.5f);
        }
    }
    tex->MarkChanged();
    return tex;
}

std::shared_ptr<Texture> RoundedCopy(const Texture& src, int width, int height, float radius) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    auto out = Texture::Create(width, height, PixelFormat::RGBA8);
    if (src.IsDestroyed() || src.width() <= 0 || src.height() <= 0) return out;
    int bpp = BytesPerPixel(src.format());
    const uint8_t* s = src.data();
    uint8_t* d = out->data();
    float r = std::clamp(radius, 0.0f, std::min(width, height) / 2.0f);
    float sx = static_cast<float>(src.width()) / width,
          sy = static_cast<float>(src.height()) / height;
    // The column taps are the same on every row.
    struct Tap {
        int x0, x1;
        float t;
    };
    std::vector<Tap> cols(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Pixel centres are matched, hence the two halves: shrinking 4 columns to 2 puts column 0
        // at 0.5, an even mix of source columns 0 and 1. The clamp repeats the border pixels
        // instead of reading outside.
        float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(src.width() - 1));
        int x0 = static_cast<int>(fx);
        cols[static_cast<size_t>(x)] = {x0 * bpp, std::min(x0 + 1, src.width() - 1) * bpp, fx - x0};
    }
    const size_t stride = src.stride();
    for (int y = 0; y < height; ++y) {
        float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(src.height() - 1));
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, src.height() - 1);
        float ty = fy - y0;
        const uint8_t* r0 = s + static_cast<size_t>(y0) * stride;
        const uint8_t* r1 = s + static_cast<size_t>(y1) * stride;
        const bool cornerRow = y < r || y >= height - r;
        uint8_t* px = d + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, px += 4) {
            const Tap& c = cols[static_cast<size_t>(x)];
            const float tx = c.t;
            float acc[4];
            for (int ch = 0; ch < bpp; ++ch) {
                float a = r0[c.x0 + ch], b = r0[c.x1 + ch], e = r1[c.x0 + ch], g = r1[c.x1 + ch];
                float top = a + (b - a) * tx;
                float bot = e + (g - e) * tx;
                acc[ch] = top + (bot - top) * ty;
            }
            if (bpp == 3) acc[3] = 255;
            bool corner = cornerRow && (x < r || x >= width - r);
            float cov = corner ? RoundedRectCoverage(static_cast<float>(x), static_cast<float>(y),
                                                     static_cast<float>(width),
                                                     static_cast<float>(height), r)
                               : 1.0f;
            px[0] = static_cast<uint8_t>(acc[0] + 0.5f);
            px[1] = static_cast<uint8_t>(acc[1] + 0.5f);
            px[2] = static_cast<uint8_t>(acc[2] + 0.5f);
            // The mask scales alpha alone and leaves the colour as sampled, as straight (not
            // premultiplied) alpha needs.
            px[3] = static_cast<uint8_t>(acc[3] * cov + 0.5f);
        }
    }
    out->MarkChanged();
    return out;
}

}  // namespace eng
