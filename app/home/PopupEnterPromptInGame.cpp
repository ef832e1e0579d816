/*
 * Moves the prompt from the running game into an edit box and back. Show fills the box from Game,
 * Update keeps the button in step with it, and UpdatePrompt hands the text to the in-game screen,
 * or writes it to Game when there is none, and closes.
 */
#include "app/home/PopupEnterPromptInGame.h"

#include "app/home/EnterPrompt.h"
#include "app/play/ScreenInGame2.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/services/TrackingEvent/TrackingEvents.h"
#include "app/state/Game.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // InputField.h needs these complete
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace Qor {

void PopupEnterPromptInGame::Start() {
    WireButtons();
}

// Called from both Start and Show, whichever comes first; the flag keeps the button from being
// given its action, and the box from being initialised, twice.
void PopupEnterPromptInGame::WireButtons() {
    if (m_IsWired) return;
    m_IsWired = true;
    SetEvent(btnUpdate, [this] { UpdatePrompt(); });
    if (enterPrompt) enterPrompt->Init();
}

void PopupEnterPromptInGame::Update() {
    // The box's text changes by typing, clearing and random prompts alike.
    if (btnUpdate && enterPrompt) btnUpdate->SetInteractable(enterPrompt->HasPrompt());
}

void PopupEnterPromptInGame::Show() {
    BasePopup::Show();
    WireButtons();
    if (!enterPrompt) return;
    enterPrompt->SetPromptText(Game()->currentPrompt.value_or(""));
    enterPrompt->SetTextCount();
    // Set at once, so the button does not show the state of the last opening until the next
    // Update.
    if (btnUpdate) btnUpdate->SetInteractable(enterPrompt->HasPrompt());
}

void PopupEnterPromptInGame::UpdatePrompt() {
    // Checked here too, since the method is public and can be reached without the button.
    if (!enterPrompt || !enterPrompt->HasPrompt()) return;
    if (enterPrompt->inputPrompt) enterPrompt->inputPrompt->DeactivateInputField();
    TrackingEvent::ClickUpdateCustomPrompt evt;
    TrackingEvent::Push(evt);
    const std::string text = enterPrompt->PromptText();
    if (auto* inGame = Pool::Find<ScreenInGame2>()) {
        inGame->OnPromptConfirmed(text);
    } else {
        Game()->currentPrompt = text;
        Game()->currentDescription = text;
        eng::Log::Warning("PopupEnterPromptInGame: no in-game screen to render the new prompt");
    }
    Close();
}

void PopupEnterPromptInGame::Close() {
    if (auto* ui = Pool::Find<UIGroup>())
        ui->HideScreen(this, true);
    else
        Hide();
}

BackKeyTarget PopupEnterPromptInGame::BackKey() {
    if (!IsShow()) return {};
    // Ranked with the preview screen: both sit over the in-game screen, never together.
    return {BackKeyTarget::PREVIEW, btnClose.Get()};
}

}  // namespace Qor
