#pragma once
// The end screen of a won level ("GamePlay.LEVEL_WIN"): its one button hides itself and goes on
// to the next game ("GamePlay.END_LEVEL_ADS", then "GamePlay.NEW_GAME"). Shown again, the
// button is back. A ScreenUI under UIGroup; main thread.
#include "app/state/ILevelScreen.h"
#include "app/ui/ScreenUI.h"

namespace eng {
class Button;
class GameObject;
}  // namespace eng

namespace Qor {

class ScreenLevelWin : public ScreenUI, public ILevelScreen {
public:
    Role LevelRole() const override { return Role::LevelWin; }

    eng::Button* btnNext = nullptr;  // set in the scene

    void Start() override;
};

ScreenLevelWin& BuildScreenLevelWin(eng::GameObject& parent);

}  // namespace Qor
