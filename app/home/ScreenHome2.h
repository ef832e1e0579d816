#pragma once
// The home screen of UX version 2: Home (the catalogue of the chosen category), Recent (the
// finished drawings, newest first) and Saved (the saved catalogue levels), all in one grid of
// large cards.
#include "app/home/ScreenHome.h"

namespace Qor {

class ScreenHome2 : public ScreenHome {
public:
    // Set in the scene.
    eng::WeakRef<ButtonTab> btnSave;
    eng::WeakRef<eng::GameObject> noSaved;

    void Init() override;
    void SetChoose() override;
    void ReloadScroll() override;
    // Page 1 of "all", kept to the levels the player saved, in order.
    LevelList SavedList() const;
};

// The UX-2 home screen, full-screen and hidden, under `parent` (UIGroup's object).
ScreenHome2& BuildScreenHome2(eng::GameObject& parent);

}  // namespace Qor
