#include "app/state/GamePlayGroup.h"

#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/state/Game.h"
#include "app/state/HtmlColor.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"

namespace Qor {

bool GamePlayGroup::IsWin() const {
    ScreenUI* top = GameState.Get();
    return top != nullptr && top == LevelScreen(ILevelScreen::Role::LevelWin);
}

ScreenUI* GamePlayGroup::LevelScreen(ILevelScreen::Role role) const {
    UIGroup* ui = UI();
    if (!ui) return nullptr;
    for (const auto& ref : ui->ListScreen()) {
        auto* level = dynamic_cast<ILevelScreen*>(ref.Get());
        if (level && level->LevelRole() == role) return ref.Get();
    }
    return nullptr;
}

void GamePlayGroup::LocateGroup() {
    Pool::Set<GamePlayGroup>(this);
}

void GamePlayGroup::SetGameState(ScreenUI* screen) {
    GameState = screen;
}

void GamePlayGroup::SetFinishPlay() {
    EventController::RaiseEvent(EventList::GamePlay::LEVEL_WIN);
}

void GamePlayGroup::SetCompleteTut(int step) {
    PlayerSecret* player = PlayerData();
    if (player->isCompleteTut) return;
    if (onCompleteTut) onCompleteTut(step);
    player->isCompleteTut = true;
}

void GamePlayGroup::SetNewLevel(int level, bool isActionRedraw) {
    PlayerSecret* player = PlayerData();
    Qor::Game* game = Game();
    player->level = level;

    LevelRef data = game->GetLevelData(1, level);
    if (game->IsHaveRecentTab()) {
        // The caller filled currentLevelRecent; a re-draw works on a copy without the picture
        // path, so its result becomes a new recent entry instead of overwriting the old one.
        if (isActionRedraw && game->currentLevelRecent) {
            game->currentLevelRecent = LevelResponseData::CloneOf(*game->currentLevelRecent);
            game->currentLevelRecent->imageUrl = std::string();
        }
        data = game->currentLevelRecent;
    }

    if (data) {
        game->currentPrompt = data->prompt;
        game->currentTitle = data->title;
        game->currentDescription = data->description;
        // A record made on the device for a typed prompt carries no colour: it draws on white
        // like any custom level. A colour text that is there but unreadable stays transparent.
        const bool hasColor = data->backgroundColor && !data->backgroundColor->empty();
        game->currentBGColor =
            hasColor ? HtmlColor::Parse(*data->backgroundColor) : eng::Color::White();
    } else {
        game->currentTitle = std::string(CUSTOM_LEVEL_TITLE);
        game->currentBGColor = eng::Color::White();
        game->currentDescription = game->currentPrompt;
    }

    game->previewCount = 0;
    game->StartCountTimePlay();

    UIGroup* ui = UI();
    ScreenUI* inGame = LevelScreen(ILevelScreen::Role::InGame);
    if (auto* level = dynamic_cast<ILevelScreen*>(inGame))
        level->InitLevel();
    else
        eng::Log::Error("SetNewLevel: no in-game screen in the scene");

    if (player->level >= 0 && player->IsPlayLevel(level) && !isActionRedraw &&
        game->uxVersion == 1) {
        if (ui) ui->ShowScreen(LevelScreen(ILevelScreen::Role::ReDraw));
        return;
    }

    if (onPlayLevel)
        onPlayLevel();
    else
        eng::Log::Warning("SetNewLevel: no game controller, the play is not counted");
    if (ui) ui->ShowScreen(inGame);
}

}  // namespace Qor
