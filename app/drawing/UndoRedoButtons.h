#pragma once
// The undo and redo buttons of a drawing screen with their enabled and disabled looks, and the
// rule that refreshes them from the history: a button is interactable exactly when its step is
// possible, and shows its enabled look then, its disabled look otherwise.
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
}  // namespace eng

namespace Qor {

struct UndoRedoButtons {
    eng::WeakRef<eng::Button> btnUndo, btnRedo;
    eng::WeakRef<eng::GameObject> enableUndo, disableUndo, enableRedo, disableRedo;

    void Refresh(bool canUndo, bool canRedo) const;
};

}  // namespace Qor
