#pragma once
// A 2-D affine transform (rotation, scale, translation) as the UI tree composes them:
//   | a c tx |
//   | b d ty |
#include <cmath>

#include "engine/core/Math.h"

namespace eng {

struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const Affine2&) const = default;
    static Affine2 Identity() { return {}; }
    static Affine2 Translate(Vector2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    // Translation, then rotation (degrees, counter-clockwise in y-up space), then scale.
    static Affine2 TRS(Vector2 t, float degrees, Vector2 s) {
        float r = degrees * math::Pi / 180.0f;
        float cs = std::cos(r), sn = std::sin(r);
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }

    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vector2 ApplyVector(Vector2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float Determinant() const { return a * d - b * c; }
    // A collapsed transform (scale 0) has no inverse; callers check Invertible() first.
    bool Invertible() const { return std::fabs(Determinant()) > 1e-12f; }
    Affine2 Inverse() const {
        float det = Determinant();
        if (std::fabs(det) <= 1e-12f) return {0, 0, 0, 0, 0, 0};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Lengths of the transformed unit axes, and the rotation of the x axis in degrees.
    float ScaleX() const { return std::sqrt(a * a + b * b); }
    float ScaleY() const { return std::sqrt(c * c + d * d); }
    float RotationDegrees() const { return std::atan2(b, a) * 180.0f / math::Pi; }
};

}  // namespace eng
