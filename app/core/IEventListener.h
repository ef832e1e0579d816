#pragma once
// A receiver of the events raised on the bus. Delivery is synchronous, on the main thread; a
// handler compares the name with the constants of EventList it knows and ignores the rest.
#include <string>

#include "app/core/EventParam.h"
#include "app/core/IEventBehaviour.h"

namespace Qor {

class IEventListener : public virtual IEventBehaviour {
public:
    virtual void OnEventRaise(const std::string& gameEvent, EventParam param) = 0;
};

}  // namespace Qor
