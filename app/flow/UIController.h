#pragma once
// Shows the screen that belongs to each level event: the in-game screen for a new game, the win
// and lose screens, the home screen of the UX version in force. A controller under the event
// bus; main thread. It does not rely on GameController having seen the event first.
#include <string>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class UIController : public _BaseBehaviour,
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
