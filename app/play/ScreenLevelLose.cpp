/*
 * Builds the lost-level screen as a hidden object, then wires its retry button when Start runs.
 * Start reads btnRetry, which BuildScreenLevelLose fills, so the field must be set before Start is
 * called.
 */
#include "app/play/ScreenLevelLose.h"

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/play/EndScreenLook.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RectTransform.h"

namespace Qor {

void ScreenLevelLose::Start() {
    // A screen without a button adds no null entry to the list. The press only raises an event, so
    // this class starts no level itself.
    if (btnRetry) listButtonHideOnClick.emplace_back(btnRetry);
    SetEvent(btnRetry,
             [] { EventController::RaiseEvent(EventList::GamePlay::END_LEVEL_ADS, EventParam()); });
}

ScreenLevelLose& BuildScreenLevelLose(eng::GameObject& parent) {
    auto& root = EndScreenLook::ScreenRoot(parent, "ScreenLevelLose");
    auto& screen = root.gameObject().AddComponent<ScreenLevelLose>();
    screen.isHideAllOtherScreen = true;
    eng::Button& retry = EndScreenLook::EndCard(
        root.gameObject(), "mood", "Not quite this time",
        "Every sketch teaches something. Give it another go.", "refresh", "Try again");
    retry.gameObject().SetName("BtnRetry");
    screen.btnRetry = &retry;
    root.gameObject().SetActive(false);
    return screen;
}

}  // namespace Qor
