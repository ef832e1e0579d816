#pragma once
// A colour swatch of the tool panel: its own image shows the colour, its own button takes the
// tap, and the `choose` mark shows while it is selected. Lives on the swatch's object.
#include "app/drawing/ChooseUI.h"
#include "engine/graphics/Color.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class Image;
}  // namespace eng

namespace Qor {

class ChooseColorUI : public ChooseUI {
public:
    // Set in the scene: the selection mark.
    eng::WeakRef<eng::GameObject> choose;

    // The components on the swatch's own object, fetched once.
    eng::Image* m_Img();
    eng::Button* btn();

    // Stores the flag and shows the mark exactly when selected.
    void SetChoose(bool choose) override;
    void SetColor(const eng::Color& color);
    eng::Color color();
};

}  // namespace Qor
