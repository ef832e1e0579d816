/*
 * Keeps a tab's flag, its two icons and its name colour in step from a single call, so the icons
 * are switched as opposites.
 */
#include "app/home/ButtonTab.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Text.h"

namespace Qor {

eng::Button* ButtonTab::btn() {
    return gameObject().GetComponent<eng::Button>();
}

void ButtonTab::SetChoose(bool choose) {
    isChoose = choose;
    SetActive(iconOn.Get(), choose);
    SetActive(iconOff.Get(), !choose);
    if (auto* name = tabName.Get()) name->SetColor(choose ? colorOn : colorOff);
}

}  // namespace Qor
