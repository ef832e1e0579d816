#include "app/scene/LaunchLevel.h"

#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"

namespace Qor {

std::function<void(int, bool)> LaunchLevel::TutorialHook() {
    eng::WeakRef<LaunchLevel> self(this);
    return [self](int level, bool isActionRedraw) {
        if (auto* launch = self.Get(); launch && launch->IsPending()) {
            eng::Log::Info("first-run level skipped: the command line asked for another level");
            return;
        }
        if (auto* play = Pool::Find<GamePlayGroup>())
            play->SetNewLevel(level, isActionRedraw);
        else
            eng::Log::Error("the first-run level cannot start: no game-play group");
    };
}

bool LaunchLevel::IsStartupFinished() {
    auto* game = Pool::Get<Qor::Game>();
    if (!game->IsLoginSuccess()) return false;
    auto page = game->dictListLevelDataAll.find(1);
    if (page == game->dictListLevelDataAll.end() || page->second.empty()) return false;
    auto* ui = Pool::Find<UIGroup>();
    if (!ui) return false;
    ScreenUI* home = ui->ScreenHome(Game()->uxVersion);
    if (!home || !home->IsShow()) return false;
    auto* loading = Pool::Find<ScreenLoading>();
    return !loading || loading->IsHide();
}

void LaunchLevel::LateUpdate() {
    // Polled rather than hooked on an event: the start-up ends inside the loading bar's tween,
    // and the level must start after everything that step does. Late in the frame, after the
    // tweens: the home screen the start-up shows is covered before that frame is drawn, as the
    // first-run level covers it.
    if (!IsPending()) {
        SetEnabled(false);  // nothing asked for, or done: no more polling
        return;
    }
    if (!IsStartupFinished()) return;
    m_Done = true;
    Launch();
}

void LaunchLevel::Launch() {
    Qor::Game* game = Game();
    auto* play = GamePlay();
    if (!play) {
        eng::Log::Error("launch: no game-play group in the scene");
        return;
    }
    // The level asked for replaces the first-run tutorial, so it draws on its own background.
    game->isInTut = false;
    play->SetCompleteTut(0);
    if (request.prompt) {
        game->currentPrompt = *request.prompt;
        game->isPlayCustomLevel = true;
        auto record = std::make_shared<LevelResponseData>();
        record->title = std::string(CUSTOM_PROMPT_TITLE);
        record->prompt = *request.prompt;
        record->description = *request.prompt;
        record->isCustomPromptLevel = true;
        record->level = -1;
        game->currentLevelRecent = record;
        eng::Log::Info("launch: typed prompt");
        play->SetNewLevel(-1, false);
        return;
    }

    const int level = *request.level;
    LevelRef entry;
    for (const auto& [page, levels] : game->dictListLevelDataAll) {
        for (const auto& candidate : levels)
            if (candidate && candidate->level == level) {
                entry = candidate;
                break;
            }
        if (entry) break;
    }
    if (!entry) {
        const std::string text = "Level " + std::to_string(level) + " is not in the catalogue";
        eng::Log::Warning("launch: " + text);
        if (auto* toasts = Pool::Find<Qor::ToastGroup>())
            if (auto* notify = toasts->Notify()) notify->SetContent(text).Show();
        return;
    }
    game->isPlayCustomLevel = false;
    game->currentCategory = std::string(Qor::Game::CATEGORY_ALL);
    // As a catalogue card does before it starts its level.
    game->currentLevelRecent = LevelResponseData::CloneOf(*entry);
    eng::Log::Info("launch: level " + std::to_string(level));
    play->SetNewLevel(level, false);
}

}  // namespace Qor
