#pragma once
// The in-game prompt popup: edits the prompt of a running custom level. It opens with the
// session's current prompt (edits not applied are dropped when it closes); its update button,
// pressable exactly while the text holds something to draw, makes the text the level's prompt
// and description, refreshes the in-game screen's text and asks for one complete rendering with
// the loading popup, then closes. A popup under UIGroup; main thread.
//
//   popup.Show();       // through the in-game screen's pencil: UI()->ShowScreen(&popup)
#include "app/ui/BasePopup.h"

namespace eng {
class Button;
}

namespace Qor {

class EnterPrompt;

class PopupEnterPromptInGame : public BasePopup {
public:
    // Set in the scene.
    eng::Button* btnUpdate = nullptr;
    EnterPrompt* enterPrompt = nullptr;

    void Show() override;
    // What the update button does.
    void UpdatePrompt();
    // The back key closes the popup before it reaches the in-game screen under it.
    BackKeyTarget BackKey() override;
    void OnHideClick() override { Close(); }

    void Start() override;
    void Update() override;

private:
    void Close();
    void WireButtons();

    bool m_IsWired = false;
};

}  // namespace Qor
