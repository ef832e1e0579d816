#pragma once
// The screen manager: every screen and popup is a child of this group. It registers the screens
// in Pool, shows a screen while hiding the ones it covers, keeps the stack (ShowOrder) and the
// focus, tells the game flow which screen is on top (IGameStateHolder), and turns the back key
// into the back button of the screen in front. Main thread only.
//
//   UI()->ShowScreen(UI()->ScreenResult());
//   UI()->HideScreen(popup, true);
//
// Back key: every frame in which Escape is held, among the screens active in the scene whose
// BackKey() names a button, the one with the lowest rank has its button clicked: the preview
// screen's draw button first, then the in-game and re-draw screens' back buttons (see
// BackKeyTarget in ScreenUI.h).
#include <vector>

#include "app/core/IGroup.h"
#include "app/core/Pool.h"
#include "app/core/_BaseBehaviour.h"
#include "app/ui/ScreenUI.h"
#include "engine/scene/Object.h"

namespace eng {
class Canvas;
class CanvasScaler;
class EventSystem;
class Text;
}  // namespace eng

namespace Qor {

class IGameStateHolder;
class ScreenInGame2;
class ScreenLevelWin;
class ScreenLevelLose;
class ScreenReDraw;
class ScreenPreview;
class ScreenResult;
class ScreenLoading;
class PopupLoading;
class PopupChooseColor;
class PopupOneLastStep;
class PopupEnterPromptInGame;

class UIGroup : public _BaseBehaviour, public IGroup {
public:
    // Set in the scene.
    eng::WeakRef<eng::Canvas> canvas;
    eng::WeakRef<eng::CanvasScaler> canvasScaler;
    eng::WeakRef<eng::EventSystem> eventSystem;
    eng::WeakRef<eng::Text> textHello;
    eng::WeakRef<ScreenUI> ScreenHome1;  // the home screen of UX version 1
    eng::WeakRef<ScreenUI> ScreenHome2;  // the home screen of the other versions

    // Every screen under the group, inactive ones included, in scene order; built once.
    const std::vector<eng::WeakRef<ScreenUI>>& ListScreen();

    void LocateGroup() override;
    void ShowScreen(ScreenUI* screen);
    void HideScreen(ScreenUI* screen, bool isUseEffect);
    void HideAllScreens();
    bool IsPauseGame();
    int CountScreenShowing();

    // The home screen of a UX version (the session's Game.uxVersion is the one in force).
    ScreenUI* ScreenHome(int uxVersion);
    template <class T = Qor::ScreenInGame2>
    T* ScreenInGame() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ScreenLevelWin>
    T* ScreenLevelWin() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ScreenLevelLose>
    T* ScreenLevelLose() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ScreenReDraw>
    T* ScreenReDraw() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ScreenPreview>
    T* ScreenPreview() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ScreenResult>
    T* ScreenResult() {
        return Pool::Get<T>();
    }
    template <class T = Qor::ScreenLoading>
    T* ScreenLoading() {
        return Pool::Get<T>();
    }
    template <class T = Qor::PopupLoading>
    T* PopupLoading() {
        return Pool::Get<T>();
    }
    template <class T = Qor::PopupChooseColor>
    T* PopupChooseColor() {
        return Pool::Get<T>();
    }
    template <class T = Qor::PopupOneLastStep>
    T* PopupOneLastStep() {
        return Pool::Get<T>();
    }
    template <class T = Qor::PopupEnterPromptInGame>
    T* PopupEnterPromptInGame() {
        return Pool::Get<T>();
    }

    void Start() override;
    void Update() override;

private:
    void AttachStackListeners();
    void OnScreenShow(ScreenUI& screen);
    void OnScreenHideDone();
    void SetGameState(ScreenUI* screen);
    void PressBackKey();

    // The game flow's holder of the top screen, found once it exists.
    eng::WeakRef<eng::Component> m_HolderComponent;
    IGameStateHolder* m_Holder = nullptr;
    bool m_StackListenersAttached = false;
};

}  // namespace Qor
