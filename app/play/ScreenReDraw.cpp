/*
 * Shows a finished level's picture and title and lets the player draw it again, save it, share it
 * or go home. Show picks the source, either the entry opened from the Recent list or the saved
 * data of the player's level, and puts the picture in Game.aiTexture, which replaces what was
 * there. OnReDraw makes the same kind of choice to find the level to start, so the two must agree
 * on which level is open.
 */
#include "app/play/ScreenReDraw.h"

#include "app/play/EndScreenLook.h"
#include "app/services/TrackingEvent/ImgEvents.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIGroup.h"
#include "app/ui/UIStyle.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

void ScreenReDraw::Show() {
    Qor::Game* game = Game();
    std::string title;
    if (game->IsHaveRecentTab()) {
        const LevelRef& entry = game->currentLevelRecent;
        // A missing entry gives a null texture and leaves the title empty, so nothing of the level
        // shown before remains.
        game->aiTexture = entry ? Utilities::GetTextureRecent(*entry) : nullptr;
        if (entry) title = entry->title.value_or("");
    } else {
        // Without the file the screen shows no picture rather than the last level's.
        if (!Utilities::LoadLevelData(PlayerData()->level)) game->aiTexture = nullptr;
        title = game->currentTitle.value_or("");
    }
    if (!game->aiTexture) eng::Log::Warning("re-draw: no saved picture for this level");
    if (txtTitle) txtTitle->SetText(title);
    ScreenUI::Show();
    if (imgPreview) imgPreview->SetTexture(game->aiTexture);
    // The placeholder and the picture follow the same test, so the placeholder is on exactly when
    // there is no texture.
    SetActive(emptyPicture, game->aiTexture == nullptr);
}

void ScreenReDraw::Start() {
    SetEvent(btnBack, [this] {
        // The home screen is looked up at the press, so it follows the uxVersion in force then.
        if (auto* ui = UI()) ui->ShowScreen(ui->ScreenHome(Game()->uxVersion));
    });
    SetEvent(btnReDraw, [this] { OnReDraw(); });
    SetEvent(btnSaveToDevice, [] {
        TrackingEvent::ClickSaveToDevice evt;
        TrackingEvent::Push(evt);
        Utilities::SaveToDevice();
    });
    SetEvent(btnShare, [] {
        Utilities::Share();
        TrackingEvent::ClickBtnShare evt;
        TrackingEvent::Push(evt);
    });
}

void ScreenReDraw::OnReDraw() {
    TrackingEvent::ClickBtnReDraw evt;
    TrackingEvent::Push(evt);
    Qor::Game* game = Game();
    // A custom level is passed as -1, even when it was opened from the Recent list. Otherwise a
    // Recent entry wins over the player's own level: with the player on level 12 and an entry of
    // level 7 open, 7 is started.
    int level = game->isPlayCustomLevel ? -1 : PlayerData()->level;
    // An entry opened from the Recent list is its own level, whatever was played last.
    if (!game->isPlayCustomLevel && game->IsHaveRecentTab() && game->currentLevelRecent)
        level = game->currentLevelRecent->level;
    if (auto* play = GamePlay())
        play->SetNewLevel(level, true);
    else
        eng::Log::Error("re-draw: no game-play group in the scene");
}

ScreenReDraw& BuildScreenReDraw(eng::GameObject& parent) {
    using namespace EndScreenLook;
    namespace style = UIStyle;
    auto& root = ScreenRoot(parent, "ScreenReDraw");
    auto& screen = root.gameObject().AddComponent<ScreenReDraw>();
    screen.isHideAllOtherScreen = true;
    eng::GameObject& o = root.gameObject();

    // TopBar gets the address of btnBack to fill in, and PictureCard below gets that of
    // emptyPicture, which Show later switches on and off.
    screen.txtTitle = &TopBar(o, "", &screen.btnBack, "arrow_back");
    if (screen.txtTitle) screen.txtTitle->SetOverflow(eng::TextOverflow::Ellipsis);
    screen.imgPreview = &PictureCard(o, "Picture", 60, 260, 960, &screen.emptyPicture,
                                     "This picture is no longer on this device");

    auto& noteRt = eng::AddUIObjectAt(o, "Note", 60, 1250, 960, 70);
    Label(noteRt, "Draw it again for a new picture. This one stays in your list.", 36,
          style::kMuted);

    // The wide button ends at 1360 + 160 = 1520, which leaves 40 above the lower row. That row
    // splits the same width: 60 + 465 = 525, a gap of 30, then 555 + 465 = 1020.
    screen.btnReDraw = &PillButton(o, "BtnReDraw", "brush", "Draw again", 60, 1360, 960, 160, true);
    screen.btnSaveToDevice =
        &PillButton(o, "BtnSaveToDevice", "photo_library", "Save", 60, 1560, 465, 144, false);
    screen.btnShare = &PillButton(o, "BtnShare", "share", "Share", 555, 1560, 465, 144, false);

    o.SetActive(false);
    return screen;
}

}  // namespace Qor
