/*
 * Recolours a size item by swapping two colours between its background and icon.
 */
#include "app/drawing/ToolSizeUI.h"

#include "engine/ui/Graphic.h"

namespace Qor {

void ToolSizeUI::SetChoose(bool isChosen) {
    ChooseUI::SetChoose(isChosen);
    if (auto* b = bg.Get()) b->SetColor(isChosen ? colorOff : colorOn);
    if (auto* i = icon.Get()) i->SetColor(isChosen ? colorOn : colorOff);
}

void ToolSizeUI::SetColor(const eng::Color& c) {
    colorOff = c == eng::Color::White() ? eng::Color::Black() : c;
    // Passes the current selection back in, so only the colours change.
    SetChoose(isChoose);
}

}  // namespace Qor
