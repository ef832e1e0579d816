/*
 * Turns the new-game, win, lose and home events into one ShowScreen call each on the UI group, and
 * lets other events pass without effect.
 */
#include "app/flow/UIController.h"

#include "app/core/Controllers.h"
#include "app/core/EventList.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenLevelLose.h"
#include "app/play/ScreenLevelWin.h"
#include "app/state/Game.h"
#include "app/ui/UIGroup.h"

namespace Qor {

void UIController::LocateController() {
    Controllers::Add<UIController>(this);
}

bool UIController::IsActive() {
    return gameObject().activeSelf();
}

void UIController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    using GP = EventList::GamePlay;
    UIGroup* ui = UI();
    // An event that comes while there is no UI group is dropped, not queued: no screen is shown
    // for it later.
    if (!ui) return;
    if (gameEvent == GP::NEW_GAME)
        ui->ShowScreen(Pool::Find<ScreenInGame2>());
    else if (gameEvent == GP::LEVEL_WIN)
        ui->ShowScreen(Pool::Find<ScreenLevelWin>());
    else if (gameEvent == GP::LEVEL_LOSE)
        ui->ShowScreen(Pool::Find<ScreenLevelLose>());
    else if (gameEvent == GP::HOME)
        ui->ShowScreen(ui->ScreenHome(Game()->uxVersion));
}

}  // namespace Qor
