#pragma once
// Who keeps the screen on top for the game flow. UIGroup tells it every time the top screen
// changes (a show, or a hide that uncovers another screen); the game flow's group implements it.
// Found in the scene when needed, so the screen manager does not depend on the game flow.
namespace Qor {

class ScreenUI;

class IGameStateHolder {
public:
    virtual ~IGameStateHolder() = default;
    virtual void SetGameState(ScreenUI* screen) = 0;
};

}  // namespace Qor
