#pragma once
// One chip of the home screen's category bar: a pill sized to its title, with a selected look
// (objOn) and the title's colour for each state. Button, background and size fitter are the
// components on the same object.
#include <string>

#include "app/core/_BaseBehaviour.h"
#include "engine/graphics/Color.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class ContentSizeFitter;
class GameObject;
class Image;
class Text;
}  // namespace eng

namespace Qor {

class CategoryUI : public _BaseBehaviour {
public:
    // Set in the scene.
    eng::WeakRef<eng::GameObject> objOn;
    eng::Color titleColorOn = eng::Color::White();
    eng::Color titleColorOff = eng::Color::Black();
    eng::WeakRef<eng::Text> txtTitle;

    bool isChoose = false;

    eng::Button* btn();
    eng::Image* bg();
    eng::ContentSizeFitter* fitter();

    void SetChoose(bool choose);
    void SetTitle(const std::string& title);
    // Fits the chip to its title now.
    void Reload();
};

}  // namespace Qor
