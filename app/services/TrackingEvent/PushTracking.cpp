/*
 * Looks the services controller up again on every push and keeps no pointer, so a controller that
 * appears later receives the next event.
 */
#include "app/services/TrackingEvent/PushTracking.h"

#include "app/core/Controllers.h"
#include "app/services/ServicesController.h"
#include "engine/core/Log.h"

namespace Qor::TrackingEvent {

void Push(AnalyticEvent& evt) {
    if (auto* services = Controllers::Get<ServicesController>()) {
        services->PushEvent(evt);
        return;
    }
    eng::Log::Warning("analytics event " + evt.Name() + " dropped: no services controller");
}

}  // namespace Qor::TrackingEvent
