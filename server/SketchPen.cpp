/*
 * Draws strokes by measuring how far each pixel centre near a shape lies from its ideal outline
 * and turning that distance into a coverage, which Blend mixes into the image. Line, Circle and
 * FillCircle measure directly, while Arc and Ellipse sample points and pass them through Polyline
 * to Line. The pen holds only a reference to the image, so the image must outlive it and later
 * strokes paint over earlier ones.
 */
#include "server/SketchPen.h"

#include <algorithm>
#include <cmath>

namespace sbserver {

// Callers pass raw coverage: zero or less means outside the stroke, and anything above 1 is capped
// so the mix cannot overshoot. Adding 0.5 rounds: 200 towards 100 at 0.25 gives 175.5, stored as
// 175.
void SketchPen::Blend(int x, int y, float coverage, Rgb c) {
    if (coverage <= 0 || x < 0 || y < 0 || x >= img_.width || y >= img_.height) return;
    coverage = std::min(coverage, 1.0f);
    uint8_t* p = img_.Row(y) + x * 3;
    p[0] = static_cast<uint8_t>(p[0] + (c.r - p[0]) * coverage + 0.5f);
    p[1] = static_cast<uint8_t>(p[1] + (c.g - p[1]) * coverage + 0.5f);
    p[2] = static_cast<uint8_t>(p[2] + (c.b - p[2]) * coverage + 0.5f);
}

void SketchPen::Line(Point a, Point b, float width, Rgb color) {
    float r = width * 0.5f;
    int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) - r - 1));
    int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x) + r + 1));
    int y0 = static_cast<int>(std::floor(std::min(a.y, b.y) - r - 1));
    int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y) + r + 1));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img_.width - 1);
    y1 = std::min(y1, img_.height - 1);
    float dx = b.x - a.x, dy = b.y - a.y;
    float len2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float px = x + 0.5f - a.x, py = y + 0.5f - a.y;
            // Position of the nearest point along the segment; clamping it to the ends makes the
            // round caps. A zero-length segment would divide by zero, so it becomes a dot.
            float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
            float ex = px - t * dx, ey = py - t * dy;
            float d = std::sqrt(ex * ex + ey * ey);
            // A one-pixel ramp centred on the edge: for width 6, distance 2.5 gives 1, 3 gives 0.5
            // and 3.5 gives 0.
            Blend(x, y, r + 0.5f - d, color);
        }
    }
}

void SketchPen::Polyline(const std::vector<Point>& pts, float width, Rgb color, bool closed) {
    // Segments overlap at the joints; max-coverage compositing would be exact, but repeated
    // blending of the same opaque colour converges to it and keeps this simple.
    for (size_t i = 1; i < pts.size(); ++i) Line(pts[i - 1], pts[i], width, color);
    // With two points, the closing segment would only retrace the first.
    if (closed && pts.size() > 2) Line(pts.back(), pts.front(), width, color);
}

void SketchPen::Arc(Point c, float radius, float a0, float a1, float width, Rgb color) {
    // Chords of about 6 pixels: radius 90 over half a turn gives 47 steps.
    int steps = std::max(8, static_cast<int>(std::fabs(a1 - a0) * radius / 6));
    std::vector<Point> pts;
    pts.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        float a = a0 + (a1 - a0) * i / steps;
        pts.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    Polyline(pts, width, color);
}

void SketchPen::Ellipse(Point c, float rx, float ry, float width, Rgb color) {
    int steps = std::max(16, static_cast<int>((rx + ry) / 4));
    std::vector<Point> pts;
    pts.reserve(steps);
    // Stops before the full turn because the closed Polyline joins the last point to the first.
    for (int i = 0; i < steps; ++i) {
        float a = 6.2831853f * i / steps;
        pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
    Polyline(pts, width, color, true);
}

void SketchPen::Circle(Point c, float radius, float width, Rgb color) {
    float r = width * 0.5f;
    int x0 = std::max(0, static_cast<int>(c.x - radius - r - 2));
    int x1 = std::min(img_.width - 1, static_cast<int>(c.x + radius + r + 2));
    int y0 = std::max(0, static_cast<int>(c.y - radius - r - 2));
    int y1 = std::min(img_.height - 1, static_cast<int>(c.y + radius + r + 2));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = x + 0.5f - c.x, dy = y + 0.5f - c.y;
            float d = std::fabs(std::sqrt(dx * dx + dy * dy) - radius);
            Blend(x, y, r + 0.5f - d, color);
        }
    }
}

void SketchPen::FillCircle(Point c, float radius, Rgb color) {
    int x0 = std::max(0, static_cast<int>(c.x - radius - 2));
    int x1 = std::min(img_.width - 1, static_cast<int>(c.x + radius + 2));
    int y0 = std::max(0, static_cast<int>(c.y - radius - 2));
    int y1 = std::min(img_.height - 1, static_cast<int>(c.y + radius + 2));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = x + 0.5f - c.x, dy = y + 0.5f - c.y;
            // Well inside the disc this exceeds 1 and Blend caps it.
            Blend(x, y, radius + 0.5f - std::sqrt(dx * dx + dy * dy), color);
        }
    }
}

}  // namespace sbserver
