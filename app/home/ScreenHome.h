#pragma once
// The home screen of UX version 1 (ScreenHome2, its subclass, is version 2's): a stand-in that
// the login flow initialises once and shows, until the catalogue screen itself is built.
// A screen under UIGroup; main thread.
#include "app/ui/IHomeScreen.h"
#include "app/ui/ScreenUI.h"

namespace eng {
class GameObject;
class Text;
}  // namespace eng

namespace Qor {

class ScreenHome : public ScreenUI, public IHomeScreen {
public:
    // Set in the scene.
    eng::WeakRef<eng::Text> tabTitle;

    // One-time set-up before the first show; a second call does nothing.
    void Init() override;
    bool IsInit() const { return m_IsInit; }

    // The stand-in look on a full-screen object: a soft background and the title; returns the
    // title text.
    static eng::Text& BuildStandInLook(eng::GameObject& screenObject);

protected:
    bool m_IsInit = false;
};

// A full-screen stand-in under `parent` (UIGroup's object), hidden.
ScreenHome& BuildScreenHome(eng::GameObject& parent);

}  // namespace Qor
