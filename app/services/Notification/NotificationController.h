#pragma once
// Decides when reminders switch on: at a start with the player at level 4 or more, or after a
// won level numbered 5 or more, which also asks for permission to notify. A controller under the
// event bus. Main thread.
#include <string>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class NotificationBehaviour;

class NotificationController : public _BaseBehaviour,
                               public IController,
                               public IEventListener,
                               public IEventStart {
public:
    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string& gameEvent, EventParam param) override;
    void BehaviourStart() override;

    NotificationBehaviour* Behaviour();
    bool IsInitNoti() const { return m_IsInitNoti; }

private:
    int m_LevelNoti = 4;
    bool m_IsInitNoti = false;
};

}  // namespace Qor
