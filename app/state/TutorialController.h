#pragma once
// A controller that runs step sequences which pause until a named event arrives. Its template
// sequence (started on "GamePlay.NEW_GAME" while the player's level is below 2) waits for two
// events nothing raises, so it stays at its first step; the first-run tutorial itself lives in
// the in-game screen. Main thread only.
//
//   auto wait = WaitForEvent("Some.EVENT");
//   eng::WaitWhile untilArrived([w = wait.get()] { return w->keepWaiting(); });
//   co_await untilArrived;  // resumes the frame after the event came
#include <map>
#include <memory>
#include <string>

#include "app/core/EventYieldWait.h"
#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/async/RoutineScheduler.h"

namespace Qor {

class TutorialController : public _BaseBehaviour,
                           public IController,
                           public IEventListener,
                           public IEventAwake,
                           public IEventStart {
public:
    static constexpr const char* GAME_EVENT_1 = "EventList.GamePlay.GAME_EVENT_1";
    static constexpr const char* GAME_EVENT_2 = "EventList.GamePlay.GAME_EVENT_2";

    // A wait cleared when gameEvent is next raised; one per name, a newer one replacing an older.
    std::shared_ptr<EventYieldWait> WaitForEvent(const std::string& gameEvent);

    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string& gameEvent, EventParam param) override;
    void BehaviourAwake() override {}
    void BehaviourStart() override {}

    // The template sequence's progress: 0 not running, 1 and 2 waiting for its events, 3 done.
    int templateStep() const { return m_TemplateStep; }

private:
    eng::Task<void> TemplateSequence();

    std::map<std::string, std::shared_ptr<EventYieldWait>> m_DictYieldWait;
    eng::RoutineHandle m_TemplateRoutine;
    int m_TemplateStep = 0;
};

}  // namespace Qor
