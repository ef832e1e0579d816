#include "app/state/TutorialController.h"

#include "app/core/Controllers.h"
#include "app/core/EventList.h"
#include "app/state/data/PlayerSecret.h"
#include "engine/async/Waits.h"

namespace Qor {

std::shared_ptr<EventYieldWait> TutorialController::WaitForEvent(const std::string& gameEvent) {
    auto wait = std::make_shared<EventYieldWait>();
    m_DictYieldWait[gameEvent] = wait;
    return wait;
}

void TutorialController::LocateController() {
    Controllers::Add<TutorialController>(this);
}

bool TutorialController::IsActive() {
    return gameObject().activeSelf();
}

void TutorialController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    if (auto it = m_DictYieldWait.find(gameEvent); it != m_DictYieldWait.end()) {
        it->second->isKeepWaiting = false;
        m_DictYieldWait.erase(it);
    }
    if (gameEvent == EventList::GamePlay::NEW_GAME) {
        auto* player = PlayerData();
        if (player && player->level < 2) {
            // One template sequence at a time: a new game restarts it rather than piling up
            // sequences that wait for the same names.
            m_TemplateRoutine.Stop();
            m_TemplateRoutine = eng::StartRoutine(*this, TemplateSequence());
        }
    }
}

eng::Task<void> TutorialController::TemplateSequence() {
    // The waits live in this frame; the predicates only look at them. (Awaiters are named:
    // temporaries holding captures inside co_await are not reliable with every compiler.)
    m_TemplateStep = 1;
    std::shared_ptr<EventYieldWait> first = WaitForEvent(GAME_EVENT_1);
    EventYieldWait* firstWait = first.get();
    eng::WaitWhile untilFirst([firstWait] { return firstWait->keepWaiting(); });
    co_await untilFirst;
    m_TemplateStep = 2;
    std::shared_ptr<EventYieldWait> second = WaitForEvent(GAME_EVENT_2);
    EventYieldWait* secondWait = second.get();
    eng::WaitWhile untilSecond([secondWait] { return secondWait->keepWaiting(); });
    co_await untilSecond;
    m_TemplateStep = 3;
}
}  // namespace Qor
