/*
 * Turns an Ease value into a plain function pointer, so a tween can look its curve up once, store
 * it and call it on each update. Custom functions with the same signature fit in the same place.
 * No curve clamps t; callers keep it in range.
 */
#pragma once
// Easing curves: pure functions remapping normalised time t in [0, 1] to progress, with
// f(0) = 0 and f(1) = 1 (the back curves overshoot in between). Penner's formulas, back
// overshoot 1.70158.
#include <cmath>

namespace eng {

using EaseFunction = float (*)(float t);

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutQuint, InBack, OutBack };

namespace ease {

inline constexpr float kBackOvershoot = 1.70158f;

inline float Linear(float t) {
    return t;
}
inline float InQuad(float t) {
    return t * t;
}
inline float OutQuad(float t) {
    return -t * (t - 2);
}
inline float InOutQuad(float t) {
    t *= 2;
    if (t < 1) return 0.5f * t * t;
    t -= 1;
    return -0.5f * (t * (t - 2) - 1);
}
inline float OutQuint(float t) {
    t -= 1;
    return t * t * t * t * t + 1;
}
inline float InBack(float t) {
    return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
}
// InBack mirrored: at t = 0.5 it is already about 1.088, where InBack is about -0.088.
inline float OutBack(float t) {
    t -= 1;
    return t * t * ((kBackOvershoot + 1) * t + kBackOvershoot) + 1;
}

}  // namespace ease

inline EaseFunction EaseOf(Ease e) {
    switch (e) {
        case Ease::Linear:
            return ease::Linear;
        case Ease::InQuad:
            return ease::InQuad;
        case Ease::OutQuad:
            return ease::OutQuad;
        case Ease::InOutQuad:
            return ease::InOutQuad;
        case Ease::OutQuint:
            return ease::OutQuint;
        case Ease::InBack:
            return ease::InBack;
        case Ease::OutBack:
            return ease::OutBack;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return ease::Linear;
}

inline float Evaluate(Ease e, float t) {
    return EaseOf(e)(t);
}

}  // namespace eng
