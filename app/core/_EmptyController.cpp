/*
 * Hands the controller to the Controllers registry when located; of the raised events only
 * EventList::NONE is acted on, with a log line, and param is ignored.
 */
#include "app/core/_EmptyController.h"

#include "app/core/Controllers.h"
#include "app/core/EventList.h"
#include "engine/core/Log.h"

namespace Qor {

void _EmptyController::LocateController() {
    Controllers::Add<_EmptyController>(this);
}

bool _EmptyController::IsActive() {
    return gameObject().activeSelf();
}

void _EmptyController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    if (gameEvent == EventList::NONE) eng::Log::Info("event none");
}

}  // namespace Qor
