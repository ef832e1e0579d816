/*
 * Holds a colour as a plain value, converting bytes to floats on the way in and floats to bytes on
 * the way out. Lerp and the product work on the raw floats and don't clamp, so results may leave
 * 0..1 until ToByte brings them back into range.
 */
#pragma once
// A colour as four floats in 0..1, straight (not premultiplied) alpha.
#include <cstdint>

namespace eng {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }

    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    // t is not limited: 0 gives x, and a t above 1 runs on past y.
    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr bool operator==(const Color&) const = default;

    // 0..255 with rounding, clamped.
    uint8_t R8() const { return ToByte(r); }
    uint8_t G8() const { return ToByte(g); }
    uint8_t B8() const { return ToByte(b); }
    uint8_t A8() const { return ToByte(a); }
    static uint8_t ToByte(float v) {
        // Clamping comes before the cast because converting an out-of-range float to uint8_t is
        // undefined. 0.5 becomes 127.5 + 0.5 = 128.
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
};

}  // namespace eng
