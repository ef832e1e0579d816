#pragma once
// The end screen of a lost level ("GamePlay.LEVEL_LOSE"): its one button hides itself and starts
// the next game ("GamePlay.END_LEVEL_ADS", then "GamePlay.NEW_GAME", the same level again).
// A ScreenUI under UIGroup; main thread.
#include "app/ui/ScreenUI.h"

namespace eng {
class Button;
class GameObject;
}  // namespace eng

namespace Qor {

class ScreenLevelLose : public ScreenUI {
public:
    eng::Button* btnRetry = nullptr;  // set in the scene

    void Start() override;
};

ScreenLevelLose& BuildScreenLevelLose(eng::GameObject& parent);

}  // namespace Qor
