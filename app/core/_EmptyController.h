#pragma once
// The shape every controller follows: registered under its own class when the bus locates it,
// active while its own object's own flag is set, awake and start steps through the bus, events
// compared with the names it knows.
#include <string>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class _EmptyController : public _BaseBehaviour,
                         public IController,
                         public IEventListener,
                         public IEventAwake,
                         public IEventStart {
public:
    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string& gameEvent, EventParam param) override;
    void BehaviourAwake() override {}
    void BehaviourStart() override {}
};

}  // namespace Qor
