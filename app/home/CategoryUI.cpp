/*
 * Gives a category chip its title, its selected or plain look and a width that follows the title.
 */
#include "app/home/CategoryUI.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

eng::Button* CategoryUI::btn() {
    return gameObject().GetComponent<eng::Button>();
}
eng::Image* CategoryUI::bg() {
    return gameObject().GetComponent<eng::Image>();
}
eng::ContentSizeFitter* CategoryUI::fitter() {
    return gameObject().GetComponent<eng::ContentSizeFitter>();
}

void CategoryUI::SetChoose(bool choose) {
    isChoose = choose;
    SetActive(objOn.Get(), choose);
    if (auto* t = txtTitle.Get()) t->SetColor(choose ? titleColorOn : titleColorOff);
}

// Changes the text without refitting the chip; Reload does that and belongs after it.
void CategoryUI::SetTitle(const std::string& title) {
    if (auto* t = txtTitle.Get()) t->SetText(title);
}

void CategoryUI::Reload() {
    if (auto* f = fitter()) {
        // Passing through Unconstrained makes Preferred a real change of mode even when the fitter
        // was already on it, and both modes are applied at once.
        f->SetHorizontalFit(eng::FitMode::Unconstrained);
        f->ApplyHorizontal();
        f->SetHorizontalFit(eng::FitMode::Preferred);
        f->ApplyHorizontal();
    }
    if (auto* rt = eng::GetRect(gameObject())) eng::LayoutRebuilder::MarkForRebuild(*rt);
}

}  // namespace Qor
