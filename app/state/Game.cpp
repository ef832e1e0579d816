/*
 * Holds the session's timers and answers which catalogue pages the current category shows.
 * StoredPages makes that choice for both reading and filling: it points at one of two stored maps,
 * or is null for the completed view, which is then filtered from the first page of all levels. The
 * screen size is shared by all Game objects, so it outlives a replaced session.
 */
#include "app/state/Game.h"

#include <cctype>
#include <utility>

#include "app/state/LocalTicks.h"

namespace Qor {
namespace {

// The reference canvas the UI is laid out on, scaled down to the default window.
int g_ScreenWidth = 540;
int g_ScreenHeight = 960;

}  // namespace

bool Game::IsLoginSuccess() const {
    if (!accessToken) return false;
    // The unsigned type matters: isspace is undefined for negative values, which a plain char can
    // hold.
    for (unsigned char c : *accessToken)
        if (!std::isspace(c)) return true;
    return false;
}

int64_t Game::TimeFinishLevel() const {
    // Integer division drops the fraction: 12.9 seconds between the stamps gives 12. The result is
    // negative while the end stamp is older than the start.
    return (timeEndLevel.Ticks() - timeStartLevel.Ticks()) / DateTime::TICKS_PER_SECOND;
}

float Game::aspectRatio() const {
    // The float casts keep the fraction: 960 by 540 gives about 1.78, where integers would give 1.
    return static_cast<float>(g_ScreenHeight) / static_cast<float>(g_ScreenWidth);
}

void Game::SetScreenSize(int width, int height) {
    // A minimised window reports 0 x 0; keep the last real size rather than divide by zero.
    if (width <= 0 || height <= 0) return;
    g_ScreenWidth = width;
    g_ScreenHeight = height;
}

const LevelPages* Game::StoredPages() const {
    if (IsCompletedView()) return nullptr;
    // A missing category selects the category map, not the map of all levels.
    return currentCategory && *currentCategory == CATEGORY_ALL ? &dictListLevelDataAll
                                                               : &dictListLevelDataCategory;
}

LevelPages* Game::SelectedPageMap() {
    // Only removes the const that as_const added to reach the shared lookup; this object is itself
    // mutable here.
    return const_cast<LevelPages*>(std::as_const(*this).StoredPages());
}

LevelPages Game::dictListLevelData(const std::function<bool(int level)>& isPlayLevel) const {
    if (const LevelPages* stored = StoredPages()) return *stored;
    LevelPages completed;
    auto page1 = dictListLevelDataAll.find(1);
    if (page1 == dictListLevelDataAll.end()) return completed;
    // Creates page 1 even if no level passes the test, so a loaded page with nothing played gives
    // an empty list rather than no page.
    LevelList& played = completed[1];
    for (const auto& level : page1->second)
        if (level && isPlayLevel && isPlayLevel(level->level)) played.push_back(level);
    return completed;
}

LevelRef Game::GetLevelData(int page, int level,
                            const std::function<bool(int level)>& isPlayLevel) const {
    auto find = [&](const LevelPages& pages) -> LevelRef {
        auto it = pages.find(page);
        if (it == pages.end()) return nullptr;
        for (const auto& entry : it->second)
            if (entry && entry->level == level) return entry;
        return nullptr;
    };
    // The stored views are searched in place; only "completed" builds its map.
    if (const LevelPages* stored = StoredPages()) return find(*stored);
    // The temporary map dies here, but the returned LevelRef shares ownership and keeps its record
    // alive.
    return find(dictListLevelData(isPlayLevel));
}

void Game::SetTimeStartLevel() {
    timeStartLevel = LocalTicks::NowDateTime();
}
void Game::SetTimeEndLevel() {
    timeEndLevel = LocalTicks::NowDateTime();
}
void Game::StartCountTimePlay() {
    lastTickPlayTime = LocalTicks::Now();
}
void Game::StartCountTimePreview() {
    lastTickPreview = LocalTicks::Now();
}
int64_t Game::GetTimeFromPlay() const {
    return LocalTicks::WholeSecondsBetween(lastTickPlayTime, LocalTicks::Now());
}
int64_t Game::GetTimeFromPreview() const {
    return LocalTicks::WholeSecondsBetween(lastTickPreview, LocalTicks::Now());
}

}  // namespace Qor
