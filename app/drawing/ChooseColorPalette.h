#pragma once
// The palette button of the tool panel: opens the colour picker and, once a picker colour is in
// use, shows it. Two marks tell whether the picker colour is the pen colour (choose) or not
// (unChoose).
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class Image;
}  // namespace eng

namespace Qor {

class ChooseColorPalette : public _BaseBehaviour {
public:
    // Set in the scene.
    eng::WeakRef<eng::GameObject> choose;
    eng::WeakRef<eng::GameObject> unChoose;
    eng::WeakRef<eng::Image> chooseColor;
    eng::WeakRef<eng::Button> btn;

    bool isChoose() const { return m_IsChoose; }
    // Shows `choose` exactly when selected and `unChoose` exactly when not.
    void SetChoose(bool isChoose);
    // chooseColor shows Game.currentPenColor.
    void SetColor();

private:
    bool m_IsChoose = false;
};

}  // namespace Qor
