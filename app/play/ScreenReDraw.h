#pragma once
// A level finished earlier, opened from the home screen's lists: its picture and title, with
// re-draw (the level again, keeping the old result), save to the gallery, share, and back home.
// A ScreenUI under UIGroup; main thread.
#include "app/state/ILevelScreen.h"
#include "app/ui/ScreenUI.h"

namespace eng {
class Button;
class GameObject;
class RawImage;
class Text;
}  // namespace eng

namespace Qor {

class ScreenReDraw : public ScreenUI, public ILevelScreen {
public:
    Role LevelRole() const override { return Role::ReDraw; }

    // Set in the scene (children of the screen).
    eng::Button* btnBack = nullptr;
    eng::Button* btnReDraw = nullptr;
    eng::Button* btnSaveToDevice = nullptr;
    eng::Button* btnShare = nullptr;
    eng::RawImage* imgPreview = nullptr;
    eng::Text* txtTitle = nullptr;
    // Shown instead of the picture when there is none (may be null).
    eng::GameObject* emptyPicture = nullptr;

    // Loads the entry's picture into Game.aiTexture (none when its file is missing), then shows.
    void Show() override;
    BackKeyTarget BackKey() override { return {BackKeyTarget::REDRAW, btnBack}; }

    void Start() override;

private:
    void OnReDraw();
};

ScreenReDraw& BuildScreenReDraw(eng::GameObject& parent);

}  // namespace Qor
