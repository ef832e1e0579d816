/*
 * Keeps the screens under one group as a stack and hands the game state and the focus to the one
 * on top. LocateGroup registers the group, lets the screens locate themselves and subscribes to
 * their events; from then on onShow and onHideDone drive OnScreenShow and OnScreenHideDone. The
 * ShowOrder written on a show decides which screen is on top after a hide. The screen list is
 * cached and holds weak references, so a destroyed screen reads as null and the walks test for it.
 */
#include "app/ui/UIGroup.h"

#include "app/ui/IGameStateHolder.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete

namespace Qor {

const std::vector<eng::WeakRef<ScreenUI>>& UIGroup::ListScreen() {
    return SingleCreateIfNotExist<std::vector<eng::WeakRef<ScreenUI>>>("ListScreen", [this] {
        auto found = gameObject().GetComponentsInChildren<ScreenUI>(eng::IncludeInactive::Yes);
        return std::vector<eng::WeakRef<ScreenUI>>(found.begin(), found.end());
    });
}

void UIGroup::LocateGroup() {
    // The group goes into Pool before the screens locate themselves, so a lookup of it from there
    // succeeds.
    Pool::Set<UIGroup>(this);
    for (auto& s : ListScreen())
        if (auto* screen = s.Get()) screen->LocateScreen();
    for (auto* fitter :
         gameObject().GetComponentsInChildren<eng::AspectRatioFitter>(eng::IncludeInactive::Yes))
        fitter->UpdateRect();
    // Controllers show their first screens in their start step, which may come before this
    // group's own Start: the stack must already be listening then.
    AttachStackListeners();
}

void UIGroup::Start() {
    AttachStackListeners();
}

void UIGroup::AttachStackListeners() {
    // Both LocateGroup and Start come here; without the flag each show and hide would be handled
    // twice.
    if (m_StackListenersAttached) return;
    m_StackListenersAttached = true;
    for (auto& s : ListScreen()) {
        ScreenUI* screen = s.Get();
        if (!screen) continue;
        eng::WeakRef<ScreenUI> weak(screen);
        screen->onShow.AddListener([this, weak] {
            if (auto* shown = weak.Get()) OnScreenShow(*shown);
        });
        screen->onHideDone.AddListener([this] { OnScreenHideDone(); });
    }
}

void UIGroup::OnScreenShow(ScreenUI& screen) {
    // The newly shown screen already counts: the first one shown gets 1.
    screen.SetShowOrder(CountScreenShowing());
    SetGameState(&screen);
    for (auto& s : ListScreen())
        if (auto* other = s.Get(); other && other != &screen && other->IsShow()) other->LostFocus();
}

void UIGroup::OnScreenHideDone() {
    ScreenUI* top = nullptr;
    // The comparison is strict, so on equal orders the screen earlier in the list stays on top.
    // With nothing showing, state and focus are left as they were.
    for (auto& s : ListScreen())
        if (auto* screen = s.Get();
            screen && screen->IsShow() && (!top || screen->ShowOrder() > top->ShowOrder()))
            top = screen;
    if (!top) return;
    SetGameState(top);
    top->HaveFocus();
}

void UIGroup::SetGameState(ScreenUI* screen) {
    // The weak component reference guards the raw interface pointer: once the holder is destroyed
    // it reads null and the search runs again.
    if (!m_HolderComponent) {
        m_Holder =
            gameObject().scene().FindObjectOfType<IGameStateHolder>(eng::IncludeInactive::Yes);
        m_HolderComponent = dynamic_cast<eng::Component*>(m_Holder);
    }
    if (m_HolderComponent) m_Holder->SetGameState(screen);
}

void UIGroup::ShowScreen(ScreenUI* screen) {
    if (!screen) return;
    // Hiding comes first, so the count taken in OnScreenShow leaves out the screens just covered:
    // after HideAllScreens the new one gets order 1.
    if (screen->isHideAllOtherScreen) {
        HideAllScreens();
    } else {
        for (auto& s : screen->listHideNoEffect) HideScreen(s.Get(), false);
        for (auto& s : screen->listHideHaveEffect) HideScreen(s.Get(), true);
    }
    screen->Show();
}

void UIGroup::HideScreen(ScreenUI* screen, bool isUseEffect) {
    if (!screen || screen->IsHide()) return;
    if (isUseEffect)
        screen->Hide();
    else
        screen->SetActive(false);
    screen->SetShowOrder(0);
}

void UIGroup::HideAllScreens() {
    for (auto& s : ListScreen()) HideScreen(s.Get(), false);
}

bool UIGroup::IsPauseGame() {
    for (auto& s : ListScreen())
        if (auto* screen = s.Get(); screen && screen->IsShow() && screen->IS_PAUSE_GAME())
            return true;
    return false;
}

int UIGroup::CountScreenShowing() {
    int count = 0;
    for (auto& s : ListScreen())
        if (auto* screen = s.Get(); screen && screen->IsShow()) ++count;
    return count;
}

ScreenUI* UIGroup::ScreenHome(int uxVersion) {
    // Any version other than 1 gets ScreenHome2.
    return uxVersion == 1 ? ScreenHome1.Get() : ScreenHome2.Get();
}

void UIGroup::Update() {
    if (eng::Input::KeyHeld(eng::kBackKey)) PressBackKey();
}

void UIGroup::PressBackKey() {
    BackKeyTarget best;
    for (auto& s : ListScreen()) {
        ScreenUI* screen = s.Get();
        if (!screen || !screen->gameObject().activeInHierarchy()) continue;
        BackKeyTarget target = screen->BackKey();
        // Rank 0 in best means nothing is chosen yet. Ranks 3, 1, 2 end with 1, and on a tie the
        // first screen found keeps its place.
        if (target.rank > 0 && target.button && (best.rank == 0 || target.rank < best.rank))
            best = target;
    }
    if (best.button) best.button->Click();
}

}  // namespace Qor
