/*
 * Pushes the two history flags into the buttons and their paired looks; every reference is checked
 * on its own, so a screen can leave some of them unset.
 */
#include "app/drawing/UndoRedoButtons.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete

namespace Qor {

void UndoRedoButtons::Refresh(bool canUndo, bool canRedo) const {
    if (auto* b = btnUndo.Get()) b->SetInteractable(canUndo);
    if (auto* b = btnRedo.Get()) b->SetInteractable(canRedo);
    if (auto* o = enableUndo.Get()) o->SetActive(canUndo);
    if (auto* o = disableUndo.Get()) o->SetActive(!canUndo);
    if (auto* o = enableRedo.Get()) o->SetActive(canRedo);
    if (auto* o = disableRedo.Get()) o->SetActive(!canRedo);
}

}  // namespace Qor
