#include "engine/paint/StrokePath.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Positions closer than this to the last one add nothing and are dropped.
constexpr float kMinMove = 1e-3f;
// Curves are followed as chords at most this long (pixels); short enough that dab spacing
// measured along chords equals spacing along the curve to well under a pixel.
constexpr float kMaxChord = 2.0f;
constexpr int kMaxChords = 2048;

}  // namespace

float StrokePath::SpacingFor(float radius) {
    return std::max(0.5f, radius * 0.2f);
}

StrokePath::StrokePath(PaintSurface& surface, float radius)
    : surface_(surface), radius_(std::max(radius, 0.5f)), spacing_(SpacingFor(radius_)) {}

void StrokePath::Stamp(Vector2 at) {
    surface_.Dab(at, radius_);
    ++dabs_;
}

std::vector<IntRect> StrokePath::Begin(Vector2 point) {
    if (begun_) return {};
    begun_ = true;
    last_ = drawnTo_ = point;
    surface_.BeginAtomic();
    Stamp(point);
    untilNext_ = spacing_;
    return surface_.EndAtomic();
}

std::vector<IntRect> StrokePath::Extend(Vector2 point) {
    if (!begun_ || ended_) return {};
    if ((point - last_).Length() < kMinMove) return {};
    surface_.BeginAtomic();
    const Vector2 mid = (last_ + point) * 0.5f;
    Quad(drawnTo_, last_, mid);
    drawnTo_ = mid;
    last_ = point;
    return surface_.EndAtomic();
}

std::vector<IntRect> StrokePath::End() {
    if (!begun_ || ended_) return {};
    ended_ = true;
    surface_.BeginAtomic();
    Line(drawnTo_, last_);
    drawnTo_ = last_;
    return surface_.EndAtomic();
}

void StrokePath::Line(Vector2 a, Vector2 b) {
    const Vector2 d = b - a;
    const float length = d.Length();
    if (length <= 0) return;
    while (untilNext_ <= length) {
        Stamp(a + d * (untilNext_ / length));
        untilNext_ += spacing_;
    }
    untilNext_ -= length;
}

void StrokePath::Quad(Vector2 a, Vector2 control, Vector2 b) {
    const float estimate = (control - a).Length() + (b - control).Length();
    const int chords = std::clamp(static_cast<int>(std::ceil(estimate / kMaxChord)), 1, kMaxChords);
    Vector2 from = a;
    for (int i = 1; i <= chords; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(chords);
        const float u = 1 - t;
        const Vector2 to = a * (u * u) + control * (2 * u * t) + b * (t * t);
        Line(from, to);
        from = to;
    }
}

}  // namespace eng
