#pragma once
// The level events: a new game, a level won or lost (end time, progress, save, analytics), the
// counted and reported play of each level start, and the start of the backend login once the
// app-analytics side has given its instance id. A controller under the event bus; main thread.
//
//   "GamePlay.LEVEL_WIN" -> OnGameOver (level + 1) -> win screen -> "GamePlay.END_LEVEL_ADS"
//   -> "GamePlay.NEW_GAME" -> OnNewGame -> SetNewLevel(PlayerData().level, false)
#include <string>
#include <vector>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class GameController : public _BaseBehaviour,
                       public IController,
                       public IEventListener,
                       public IEventAwake,
                       public IEventStart {
public:
    static constexpr const char* PLAY_LEVEL_EVENT = "play_level_{0}";
    static constexpr const char* PLAY_LEVEL_FIRST_TIME_EVENT = "play_level_first_time_{0}";
    static constexpr const char* USER_PROPERTY_LEVEL = "Level";

    // Levels whose every play, or whose first play, is also reported as a numbered event;
    // filled from the attribution event table at the start call.
    std::vector<int> m_ListLevelAttribution;
    std::vector<int> m_ListLevelFirstTimeAttribution;

    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string& gameEvent, EventParam param) override;
    void BehaviourAwake() override;
    void BehaviourStart() override;

    // Counts and reports a play of PlayerData().level, then asks for a save.
    void PushPlayLevelEvent();
    void OnNewGame();
    void OnGameOver();

    // The numbered play event goes out for this level by the number rule alone: 0 to 9, and
    // every number that is one non-zero digit followed by zeros (10, 20, ..., 100, 200, ...);
    // never a negative one (the minus sign counts as a digit).
    static bool IsRoundLevel(int level);
    // "play_level_{0}" with the level in place of {0}.
    static std::string NumberedEvent(const char* pattern, int level);
};

}  // namespace Qor
