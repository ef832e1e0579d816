#pragma once
// Starts levels and knows which screen is on top. A group: registered in Pool when the bus
// locates groups, reached through GamePlay(). The screen manager tells it the top screen on
// every show and on every hide that uncovers another (IGameStateHolder); GameController sets it
// directly to the win, lose or in-game screen. Main thread only.
//
//   GamePlay()->SetNewLevel(5, false);    // a catalogue level
//   Game()->currentPrompt = text;         // a typed prompt runs as level -1
//   GamePlay()->SetNewLevel(-1, false);
#include <functional>

#include "app/core/IGroup.h"
#include "app/core/_BaseBehaviour.h"
#include "app/state/ILevelScreen.h"
#include "app/ui/IGameStateHolder.h"
#include "engine/scene/Object.h"

namespace Qor {

class ScreenUI;

class GamePlayGroup : public _BaseBehaviour, public IGroup, public IGameStateHolder {
public:
    static constexpr const char* CUSTOM_LEVEL_TITLE = "Custom Level";

    // The screen most recently brought to the top.
    eng::WeakRef<ScreenUI> GameState;

    // Set by the game flow, which builds on this layer: counts a play (its analytics events) and
    // reports the tutorial finished at `step`. Unset, nothing is reported.
    std::function<void()> onPlayLevel;
    std::function<void(int step)> onCompleteTut;

    // The level-win screen is on top.
    bool IsWin() const;

    void LocateGroup() override;
    // Copies the level into the session and opens it: the re-draw screen for a level already
    // finished on UX version 1 (unless re-drawing), else the in-game screen, counting a play.
    void SetNewLevel(int level, bool isActionRedraw);
    void SetGameState(ScreenUI* screen) override;
    // Ends the level as won ("GamePlay.LEVEL_WIN").
    void SetFinishPlay();
    // Once per install: reports the tutorial step it was finished at and sets the player's flag.
    void SetCompleteTut(int step);

    // The screen manager's screen of that role, or null.
    ScreenUI* LevelScreen(ILevelScreen::Role role) const;
};

}  // namespace Qor
