#pragma once
// The preview screen: the latest generated picture of the level being drawn, full size, with
// the prompt, a button back to drawing and one that finishes the level. Opened by the in-game
// screen's preview button once its final picture is in. A ScreenUI under UIGroup; main thread.
#include "app/ui/ScreenUI.h"

namespace eng {
class Button;
class GameObject;
class RawImage;
class Text;
}  // namespace eng

namespace Qor {

class ScreenPreview : public ScreenUI {
public:
    // Set in the scene (children of the screen).
    eng::RawImage* imgUser = nullptr;  // the sketch; kept hidden, the picture speaks for it
    eng::RawImage* imgAI = nullptr;
    eng::Button* btnDraw = nullptr;
    eng::Button* btnCompleted =
        nullptr;  // usable once a picture was shown (the in-game screen sets it)
    eng::Text* txtPrompt = nullptr;

    void Show() override;
    BackKeyTarget BackKey() override { return {BackKeyTarget::PREVIEW, btnDraw}; }

    void Start() override;

private:
    void OnDraw();
    void OnCompleted();
};

// Laid out on the 1080 x 1920 canvas under `parent` (UIGroup's object), hidden.
ScreenPreview& BuildScreenPreview(eng::GameObject& parent);

}  // namespace Qor
