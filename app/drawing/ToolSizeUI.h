#pragma once
// A size item of a size panel: a background and an icon that swap two colours when it is
// selected (selected: bg = colorOff, icon = colorOn; not: bg = colorOn, icon = colorOff), and a
// button. The pen's items take the pen colour as colorOff (SetColor), white turned to black so
// a white pen still shows on the light item.
#include "app/drawing/ChooseUI.h"
#include "engine/graphics/Color.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class Graphic;
}  // namespace eng

namespace Qor {

class ToolSizeUI : public ChooseUI {
public:
    // Set in the scene.
    eng::Color colorOn = eng::Color::White();
    eng::Color colorOff = eng::Color::Black();
    eng::WeakRef<eng::Graphic> bg;
    eng::WeakRef<eng::Graphic> icon;
    eng::WeakRef<eng::Button> btn;

    void SetChoose(bool choose) override;
    // colorOff = the colour (opaque white becomes opaque black), then the look is applied again.
    void SetColor(const eng::Color& color);
};

}  // namespace Qor
