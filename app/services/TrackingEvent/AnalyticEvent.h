#pragma once
// The base of every analytics event object. An event is made where it happens, filled (the few
// classes with a field), pushed once through ServicesController::PushEvent and dropped; its
// parameters are read at the moment of the push, from the shared objects as they are then.
//
//   Qor::TrackingEvent::CompleteTutorial evt;
//   evt.tutStep = 1;
//   Qor::TrackingEvent::Push(evt);          // app/services/TrackingEvent/PushTracking.h
//
// Every class keeps its base's parameters first, in the base's order, and adds its own after
// them. The abstract-looking bases ("EVENT", "GAME", ...) are never pushed on their own.
#include <string>

#include "app/services/TrackingEvent/AnalyticParams.h"

namespace Qor::TrackingEvent {

class AnalyticEvent {
public:
    virtual ~AnalyticEvent() = default;

    virtual std::string Name() const { return "EVENT"; }
    virtual float GetValue() const { return 1; }
    // A new map at every call.
    virtual AnalyticParamsRef GetParams() const { return std::make_shared<AnalyticParams>(); }
};

}  // namespace Qor::TrackingEvent
