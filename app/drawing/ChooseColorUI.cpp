/*
 * Gives a swatch its colour and selection mark, working on the image and button of its own object.
 */
#include "app/drawing/ChooseColorUI.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Image.h"

namespace Qor {

eng::Image* ChooseColorUI::m_Img() {
    return SingleGet<eng::Image>();
}
eng::Button* ChooseColorUI::btn() {
    return SingleGet<eng::Button>();
}

void ChooseColorUI::SetChoose(bool isChosen) {
    ChooseUI::SetChoose(isChosen);
    if (auto* mark = choose.Get()) mark->SetActive(isChosen);
}

void ChooseColorUI::SetColor(const eng::Color& c) {
    if (auto* img = m_Img()) img->SetColor(c);
}

eng::Color ChooseColorUI::color() {
    auto* img = m_Img();
    // A swatch without an image reads as clear, and SetColor leaves it alone.
    return img ? img->color() : eng::Color::Clear();
}

}  // namespace Qor
