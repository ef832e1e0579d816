#pragma once
// Tweens of the usual properties of any target type that offers them: scale
// (localScale/SetLocalScale), anchored position (anchoredPosition/SetAnchoredPosition) and alpha
// (alpha/SetAlpha). The target must offer LifeToken() (every eng::Object does): the tween ends
// quietly once the target is freed. The target is also the tween's target for KillTarget.
//
//   eng::TweenScale(*mainPanel, eng::Vector3::Zero(), 0.3f).SetEase(eng::Ease::InBack);
//   eng::TweenAnchorPosY(*toolImage, -60, 0.2f);
//   eng::TweenAlpha(*canvasGroup, 0, 0.5f).OnComplete([this] { Hide(); });
#include <concepts>
#include <memory>

#include "engine/core/Math.h"
#include "engine/tween/TweenManager.h"

namespace eng {

template <class T>
concept TweenLinked = requires(const T& t) {
    { t.LifeToken() } -> std::convertible_to<std::weak_ptr<void>>;
};
template <class T>
concept ScaleTarget = TweenLinked<T> && requires(T& t, Vector3 v) {
    { t.localScale() } -> std::convertible_to<Vector3>;
    t.SetLocalScale(v);
};
template <class T>
concept AnchoredTarget = TweenLinked<T> && requires(T& t, Vector2 v) {
    { t.anchoredPosition() } -> std::convertible_to<Vector2>;
    t.SetAnchoredPosition(v);
};
template <class T>
concept AlphaTarget = TweenLinked<T> && requires(T& t, float a) {
    { t.alpha() } -> std::convertible_to<float>;
    t.SetAlpha(a);
};

template <ScaleTarget T>
ValueTween<Vector3> TweenScale(T& target, Vector3 end, double duration,
                               TweenManager& tweens = Tweens()) {
    return tweens
        .To<Vector3>([&target] { return Vector3(target.localScale()); },
                     [&target](const Vector3& v) { target.SetLocalScale(v); }, end, duration,
                     target.LifeToken())
        .SetTarget(&target);
}

template <AnchoredTarget T>
ValueTween<Vector2> TweenAnchorPos(T& target, Vector2 end, double duration,
                                   TweenManager& tweens = Tweens()) {
    return tweens
        .To<Vector2>([&target] { return Vector2(target.anchoredPosition()); },
                     [&target](const Vector2& v) { target.SetAnchoredPosition(v); }, end, duration,
                     target.LifeToken())
        .SetTarget(&target);
}

// One axis only; the other keeps whatever it is at each step.
template <AnchoredTarget T>
ValueTween<float> TweenAnchorPosX(T& target, float end, double duration,
                                  TweenManager& tweens = Tweens()) {
    return tweens
        .To<float>([&target] { return Vector2(target.anchoredPosition()).x; },
                   [&target](const float& x) {
                       target.SetAnchoredPosition({x, Vector2(target.anchoredPosition()).y});
                   },
                   end, duration, target.LifeToken())
        .SetTarget(&target);
}

template <AnchoredTarget T>
ValueTween<float> TweenAnchorPosY(T& target, float end, double duration,
                                  TweenManager& tweens = Tweens()) {
    return tweens
        .To<float>([&target] { return Vector2(target.anchoredPosition()).y; },
                   [&target](const float& y) {
                       target.SetAnchoredPosition({Vector2(target.anchoredPosition()).x, y});
                   },
                   end, duration, target.LifeToken())
        .SetTarget(&target);
}

template <AlphaTarget T>
ValueTween<float> TweenAlpha(T& target, float end, double duration,
                             TweenManager& tweens = Tweens()) {
    return tweens
        .To<float>([&target] { return static_cast<float>(target.alpha()); },
                   [&target](const float& a) { target.SetAlpha(a); }, end, duration,
                   target.LifeToken())
        .SetTarget(&target);
}

}  // namespace eng
