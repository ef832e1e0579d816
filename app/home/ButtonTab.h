#pragma once
// One tab of the home screen's tab bar: an icon for the selected state, one for the other, and
// the tab's name in the matching colour. The button is the one on the same object.
#include "app/drawing/ChooseUI.h"
#include "engine/graphics/Color.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class Text;
}  // namespace eng

namespace Qor {

class ButtonTab : public ChooseUI {
public:
    // Set in the scene.
    eng::WeakRef<eng::GameObject> iconOn;
    eng::WeakRef<eng::GameObject> iconOff;
    eng::WeakRef<eng::Text> tabName;
    eng::Color colorOn = eng::Color::Black();
    eng::Color colorOff = eng::Color::Black();

    eng::Button* btn();
    void SetChoose(bool choose) override;
};

}  // namespace Qor
