#pragma once
// The look of the eraser cursor: keeps the cursor image's sprite drawn for the size it is shown
// at, so its outline stays a crisp line of the same width whatever the eraser size (the tool
// panel only scales the element). The sprite's outer edge is the element's edge, which the tool
// panel sizes to the eraser's band. Lives on the cursor's object beside its Image.
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class EraserCursor : public _BaseBehaviour {
public:
    // Canvas units across, as shown (the element's width times its scale).
    float ShownDiameter();

    void OnEnable() override { Refresh(); }
    void LateUpdate() override { Refresh(); }

private:
    void Refresh();
    float m_DrawnFor = -1;
};

}  // namespace Qor
