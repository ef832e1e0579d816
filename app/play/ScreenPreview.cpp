/*
 * Fills the preview screen from the current game state and sends the player either back to drawing
 * or on to the result. BuildScreenPreview creates the widgets and stores them in the screen's
 * fields, Start binds the two buttons, and each Show copies the current textures and prompt into
 * those widgets. Nothing is cached between showings, so Game has to hold the right pictures before
 * Show is called.
 */
#include "app/play/ScreenPreview.h"

#include "app/play/EndScreenLook.h"
#include "app/play/LiveRecapController.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenResult.h"
#include "app/services/TrackingEvent/LevelInfoEvents.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/state/Game.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/TextFit.h"
#include "app/ui/UIGroup.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

void ScreenPreview::Show() {
    Qor::Game* game = Game();
    game->StartCountTimePreview();
    if (imgUser) imgUser->SetTexture(game->userTexture);
    if (imgAI) imgAI->SetTexture(game->aiTexture);
    // Both buttons are switched on at each showing and the sketch is switched off again, whatever
    // state the last visit left them in.
    SetActive(btnCompleted, true);
    SetActive(btnDraw, true);
    SetActive(imgUser, false);
    ScreenUI::Show();
    if (txtPrompt) FitText(*txtPrompt, game->currentDescription.value_or(""), 40, 26);
}

void ScreenPreview::Start() {
    SetEvent(btnDraw, [this] { OnDraw(); });
    SetEvent(btnCompleted, [this] { OnCompleted(); });
}

void ScreenPreview::OnDraw() {
    // Runs before the drawing screen is shown, so that screen opens after the textures have been
    // cleared.
    Utilities::ClearTexture();
    if (auto* ui = UI()) ui->ShowScreen(Pool::Find<ScreenInGame2>());
    TrackingEvent::ClickBtnDrawPreview evt;
    TrackingEvent::Push(evt);
}

void ScreenPreview::OnCompleted() {
    // Finishing from here offers no recap of this level.
    if (auto* recap = LiveRecapController::Instance) recap->Clear();
    PlayerData()->doneTutorialSession = true;
    // ScreenResult stores the finished level in its own Show, so this handler saves nothing. The
    // recap is cleared before this point because the result screen decides on its recap buttons as
    // it is enabled.
    if (auto* ui = UI()) ui->ShowScreen(Pool::Find<ScreenResult>());
}

ScreenPreview& BuildScreenPreview(eng::GameObject& parent) {
    using namespace EndScreenLook;
    namespace style = UIStyle;
    auto& root = ScreenRoot(parent, "ScreenPreview");
    auto& screen = root.gameObject().AddComponent<ScreenPreview>();
    screen.isHideAllOtherScreen = true;
    eng::GameObject& o = root.gameObject();

    auto& titleRt = eng::AddUIObjectAt(o, "Title", 60, 80, 960, 90);
    Label(titleRt, "Your picture so far", style::kTitleSize, style::kInk, true);
    auto& hintRt = eng::AddUIObjectAt(o, "Hint", 60, 170, 960, 60);
    Label(hintRt, "Keep drawing to change it, or finish when you love it", 36, style::kMuted);

    screen.imgAI = &PictureCard(o, "PictureAI", 60, 270, 960);
    // The sketch sits on the same spot, hidden: the generated picture is what this screen shows.
    auto& userRt = eng::AddUIObjectAt(o, "PictureUser", 84, 294, 912, 912);
    // The sketch is inset by 24 units on each side of the card: 60 + 24 = 84, 270 + 24 = 294 and
    // 960 - 48 = 912. Moving or resizing the card means redoing these numbers.
    screen.imgUser = &userRt.gameObject().AddComponent<eng::RawImage>();
    screen.imgUser->SetCornerRadius(style::kCardRadius - 16);

    auto& promptCard = eng::AddUIObjectAt(o, "PromptCard", 60, 1280, 960, 300);
    Card(promptCard, style::kCardRadius);
    // Children of the card are placed from the card's corner, not the screen's. The prompt text
    // ends at 130 + 140 = 270, inside the card's height of 300.
    auto& promptIcon = eng::AddUIObjectAt(promptCard.gameObject(), "PromptIcon", 40, 40, 72, 72);
    IconIn(promptIcon, "auto_awesome", 56, style::kAccent);
    auto& promptHead =
        eng::AddUIObjectAt(promptCard.gameObject(), "PromptHeading", 130, 40, 780, 72);
    auto& head = Label(promptHead, "Prompt", 38, style::kMuted, true, false);
    head.SetAlignment(eng::TextAlignment::MiddleLeft);
    auto& promptRt = eng::AddUIObjectAt(promptCard.gameObject(), "TxtPrompt", 40, 130, 880, 140);
    screen.txtPrompt = &Label(promptRt, "", style::kBodySize, style::kInk, false, false);
    screen.txtPrompt->SetOverflow(eng::TextOverflow::Ellipsis);

    // The two buttons share the 960 width: 60 + 455 = 515, a gap of 50, then 565 + 455 = 1020.
    screen.btnDraw = &PillButton(o, "BtnDraw", "brush", "Keep drawing", 60, 1664, 455, 144, false);
    screen.btnCompleted =
        &PillButton(o, "BtnCompleted", "check", "Finish", 565, 1664, 455, 144, true);

    o.SetActive(false);
    return screen;
}

}  // namespace Qor
