/*
 * Compares the player's level with a threshold, at start and after each won level, and initialises
 * the notification behaviour once it is reached. m_IsInitNoti is shared by both paths, so a win
 * does not repeat an Init already made from here.
 */
#include "app/services/Notification/NotificationController.h"

#include "app/core/EventList.h"
#include "app/core/ModuleController.h"
#include "app/services/Notification/NotificationBehaviour.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor {

void NotificationController::LocateController() {
    Controllers::Add<NotificationController>(this);
}

bool NotificationController::IsActive() {
    return gameObject().activeSelf();
}

NotificationBehaviour* NotificationController::Behaviour() {
    auto* host = gameObject().scene().FindObjectOfType<_QorModules::ModuleController>();
    // A host whose reference is empty or of another type falls through to the scene-wide search,
    // which may itself return null; callers check for that.
    if (host)
        if (auto* b = dynamic_cast<NotificationBehaviour*>(host->notificationBehaviour.Get()))
            return b;
    return gameObject().scene().FindObjectOfType<NotificationBehaviour>();
}

void NotificationController::BehaviourStart() {
    auto* player = PlayerData();
    auto* behaviour = Behaviour();
    if (!player || !behaviour) return;
    if (player->level >= m_LevelNoti) {
        behaviour->Init();
        m_IsInitNoti = true;
    }
}

void NotificationController::OnEventRaise(const std::string& gameEvent, EventParam) {
    if (gameEvent != EventList::GamePlay::LEVEL_WIN) return;
    auto* player = PlayerData();
    auto* behaviour = Behaviour();
    // The bar is one higher than at start: with m_LevelNoti at 4, level 4 is enough there but a
    // win needs 5.
    if (!player || !behaviour || player->level < m_LevelNoti + 1) return;
    if (!m_IsInitNoti) behaviour->Init();
    // Runs on every qualifying win, even when Init was done earlier.
    behaviour->Notification().RequestAuthorization();
    m_IsInitNoti = true;
}

}  // namespace Qor
