/*
 * Switches the two marks of the palette button and copies the current pen colour to its image,
 * skipping scene references that yield null.
 */
#include "app/drawing/ChooseColorPalette.h"

#include "app/state/Game.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"

namespace Qor {

void ChooseColorPalette::SetChoose(bool isChosen) {
    m_IsChoose = isChosen;
    if (auto* on = choose.Get()) on->SetActive(isChosen);
    if (auto* off = unChoose.Get()) off->SetActive(!isChosen);
}

void ChooseColorPalette::SetColor() {
    if (auto* img = chooseColor.Get()) img->SetColor(Game()->currentPenColor);
}

}  // namespace Qor
