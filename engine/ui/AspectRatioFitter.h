#pragma once
// Keeps its element at an aspect ratio (width / height): one side drives the other, or the
// element fits inside (or covers) its parent, centred. Applied by the layout pass and by
// UpdateRect() at once.
#include "engine/scene/Component.h"

namespace eng {

enum class AspectMode {
    None,
    WidthControlsHeight,
    HeightControlsWidth,
    FitInParent,
    EnvelopeParent
};

class AspectRatioFitter : public Component {
public:
    AspectMode aspectMode() const { return mode_; }
    void SetAspectMode(AspectMode m) { mode_ = m; }
    float aspectRatio() const { return ratio_; }
    void SetAspectRatio(float r) { ratio_ = r > 0.0001f ? r : 0.0001f; }

    void UpdateRect();

private:
    AspectMode mode_ = AspectMode::None;
    float ratio_ = 1;
};

}  // namespace eng
