/*
 * Colours the listed graphics by whether the watched button can be pressed; until a button is
 * watched, entries are only stored.
 */
#include "app/ui/InteractableLook.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace Qor {

void InteractableLook::Watch(eng::Selectable& button) {
    button_ = &button;
    eng::SelectableColors colors = button.colors();
    colors.disabled = eng::Color::White();
    button.SetColors(colors);
    Apply(true);
}

void InteractableLook::Add(eng::Graphic& graphic, const eng::Color& on, const eng::Color& off) {
    entries_.push_back({&graphic, on, off});
    // Forced because the state may already have been applied, and the new graphic would otherwise
    // keep its old colour until the next change.
    Apply(true);
}

void InteractableLook::Refresh() {
    Apply(true);
}

void InteractableLook::Apply(bool force) {
    auto* button = button_.Get();
    if (!button) return;
    const int state = button->IsInteractable() ? 1 : 0;
    if (!force && state == shown_) return;
    shown_ = state;
    for (auto& e : entries_)
        if (auto* g = e.graphic.Get()) g->SetColor(state ? e.on : e.off);
}

}  // namespace Qor
