/*
 * Builds the won-level screen out of the shared end-card parts and leaves it inactive until
 * something shows it. The card's button is kept in btnNext, and Start turns a press on it into an
 * END_LEVEL_ADS event with empty parameters.
 */
#include "app/play/ScreenLevelWin.h"

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/play/EndScreenLook.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RectTransform.h"

namespace Qor {

void ScreenLevelWin::Start() {
    if (btnNext) listButtonHideOnClick.emplace_back(btnNext);
    SetEvent(btnNext,
             [] { EventController::RaiseEvent(EventList::GamePlay::END_LEVEL_ADS, EventParam()); });
}

ScreenLevelWin& BuildScreenLevelWin(eng::GameObject& parent) {
    auto& root = EndScreenLook::ScreenRoot(parent, "ScreenLevelWin");
    auto& screen = root.gameObject().AddComponent<ScreenLevelWin>();
    screen.isHideAllOtherScreen = true;
    eng::Button& next = EndScreenLook::EndCard(root.gameObject(), "emoji_events", "Level complete!",
                                               "Your sketch came to life. Ready for the next one?",
                                               "arrow_forward", "Next level");
    next.gameObject().SetName("BtnNext");
    screen.btnNext = &next;
    // Switched off last, once the component and its button pointer are in place, so whoever shows
    // the screen finds it complete.
    root.gameObject().SetActive(false);
    return screen;
}

}  // namespace Qor
