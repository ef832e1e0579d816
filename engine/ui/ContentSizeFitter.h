#pragma once
// Sizes its element to what it asks for (PreferredSize: its layout group's children, its text)
// on each axis set to Preferred. Applied by the layout pass after the children are laid out, or
// at once through ApplyHorizontal/ApplyVertical.
#include "engine/scene/Component.h"

namespace eng {

enum class FitMode { Unconstrained, Preferred };

class ContentSizeFitter : public Component {
public:
    FitMode horizontalFit() const { return horizontal_; }
    FitMode verticalFit() const { return vertical_; }
    void SetHorizontalFit(FitMode m) { horizontal_ = m; }
    void SetVerticalFit(FitMode m) { vertical_ = m; }

    void ApplyHorizontal();
    void ApplyVertical();
    void Apply() { ApplyHorizontal(), ApplyVertical(); }

private:
    FitMode horizontal_ = FitMode::Unconstrained;
    FitMode vertical_ = FitMode::Unconstrained;
};

}  // namespace eng
