#pragma once
// Pushes an event object through the scene's services hub (ServicesController::PushEvent). With
// no hub in the scene the event is dropped with a warning naming it, so screens built alone
// (tests, playgrounds) still work. Main thread.
//
//   Qor::TrackingEvent::ClickBtnShare evt;
//   Qor::TrackingEvent::Push(evt);
#include "app/services/TrackingEvent/AnalyticEvent.h"

namespace Qor::TrackingEvent {

void Push(AnalyticEvent& evt);

}  // namespace Qor::TrackingEvent
