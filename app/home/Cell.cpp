/*
 * Fills a tile of the two-column grid from one level record and starts that level on a tap.
 * SetData resets the recycled tile, marks it as played or new, then looks for the picture in the
 * cache, in the stored thumbnail of a played level and last by download. OnTap works from the
 * record and scroll position that SetData kept, so a tap on a tile not yet bound does nothing.
 */
#include "app/home/Cell.h"

#include "app/home/HomePictures.h"
#include "app/home/HomeText.h"
#include "app/services/TrackingEvent/LevelInfoEvents.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

void Cell::Start() {
    SetEvent(btn.Get(), [this] { OnTap(); });
    TurnSpinner(*this, loading);
}

void Cell::SetData(const ContentScroller::Level& level, int id) {
    // A new number for each binding. Example: the tile asks for level 5 as bind 1 and is recycled
    // for level 8 as bind 2; the picture of 5 that arrives late carries 1 and is dropped.
    const uint64_t bind = ++m_Bind;
    scrollId = id;
    data = level;
    if (auto* t = textTitle.Get()) {
        auto* rt = eng::GetRect(t->gameObject());
        const eng::Rect r = rt ? rt->rect() : eng::Rect{};
        HomeText::Fit(*t, level.levelText, {r.width, r.height}, 36, 26);
    }
    SetActive(loading.Get(), true);
    SetActive(tick.Get(), false);
    SetActive(newObj.Get(), false);
    if (auto* img = image.Get()) img->SetTexture(nullptr);

    const bool played = PlayerData()->IsPlayLevel(level.level);
    SetActive(played ? tick.Get() : newObj.Get(), true);
    if (auto* bg = title.Get()) bg->SetColor(played ? titleGreen : titleGrey);

    auto show = [this](HomeTexture texture) {
        SetActive(loading.Get(), false);
        if (auto* img = image.Get()) img->SetTexture(std::move(texture));
    };
    if (HomeTexture cached = ThumbnailRequests::Cached(level.level)) {
        show(std::move(cached));
        return;
    }
    // The stored thumbnail is tried for played levels alone. A null result goes into the cache as
    // well and falls through to the download.
    if (played) {
        HomeTexture own = Utilities::LoadThumb(level.level);
        Game()->dictCacheThumb[level.level] = own;
        if (own) {
            show(std::move(own));
            return;
        }
    }
    eng::WeakRef<Cell> self(this);
    Pool::Get<ThumbnailRequests>()->Load(level.level, level.url, [self, bind](HomeTexture t) {
        Cell* cell = self.Get();
        if (!cell || cell->m_Bind != bind) return;
        cell->SetActive(cell->loading.Get(), false);
        if (auto* img = cell->image.Get()) img->SetTexture(std::move(t));
    });
}

void Cell::OnTap() {
    if (!data) return;
    Qor::Game* game = Game();
    PlayerSecret* player = PlayerData();
    const int level = data->level;
    game->currentScrollIndex = scrollId;
    TrackingEvent::SelectLevel evt;
    TrackingEvent::Push(evt);
    const bool homeTab = game->customPromptConfig && game->customPromptConfig->home_tab == 1;
    // With isGoHomeFirst set and the tutorial still open, this tap completes the tutorial and
    // takes the played branch, even for a level that was not played.
    const bool tutorialShortcut = game->isGoHomeFirst && !player->isCompleteTut;
    if (player->IsPlayLevel(level) || tutorialShortcut) {
        if (tutorialShortcut) player->isCompleteTut = true;
        if (homeTab) {
            for (const auto& entry : player->listLevelRecentCustomPrompt)
                if (entry && entry->level == level) {
                    // Here the recent list's own entry is handed on, while the category branch
                    // below hands on a clone.
                    game->currentLevelRecent = entry;
                    break;
                }
        }
    } else if (homeTab) {
        // The entry of the current category list with this level number: positions and level
        // numbers differ once a list is filtered or sorted.
        const LevelPages pages = game->dictListLevelData();
        const auto page = pages.find(1);
        for (const auto& entry : page != pages.end() ? page->second : LevelList{})
            if (entry && entry->level == level) {
                game->currentLevelRecent = LevelResponseData::CloneOf(*entry);
                break;
            }
    }
    if (auto* play = GamePlay())
        play->SetNewLevel(level, false);
    else
        eng::Log::Error("tile: no game-play group in the scene");
}

}  // namespace Qor
