#pragma once
// The in-memory state of one run: the level being drawn, what the backend delivered, the screen
// variant and a few timers. Held in Pool (made on first read; an AB test replaces it once at
// start-up) and never stored. Main thread only.
//
// Textures it holds belong to the code that made them: whoever replaces one destroys the old one.
// Levels are shared records (LevelRef): the catalogue pages, the recent lists and
// currentLevelRecent may point at the same one.
//
// The "completed" catalogue view needs the player record; dictListLevelData() and GetLevelData()
// read it from Pool, so include "app/state/data/PlayerSecret.h" where you call them (or pass a
// played-level test to the overloads that take one).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/json/DateTime.h"
#include "app/records/CategoriesResponseData.h"
#include "app/records/CustomPromptConfig.h"
#include "app/records/LevelResponseData.h"
#include "app/records/LiveRenderConfig.h"
#include "app/records/LiveVideoConfig.h"
#include "app/state/HomeTab.h"
#include "app/state/data/IData.h"
#include "app/state/data/IDataExt.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"

namespace Qor {

class PlayerSecret;

// Catalogue pages: page number -> the levels of that page.
using LevelPages = std::map<int, LevelList>;
using TextureRef = std::shared_ptr<eng::Texture>;

class Game : public IData {
public:
    static constexpr const char* CATEGORY_ALL = "all";
    static constexpr const char* CATEGORY_COMPLETED = "completed";

    bool isDebugReset = false;  // the debug menu reset the player data: saving is skipped
    int abVersion = 0;
    int64_t lastTickPreview = 0;   // local ticks
    int64_t lastTickPlayTime = 0;  // local ticks
    DateTime timeStartLevel;       // the earliest date-time until set
    DateTime timeEndLevel;
    std::optional<std::string> currentPrompt;
    std::optional<std::string> currentImageBase64;  // the last sketch sent, as a PNG data URL
    std::optional<std::string> currentTitle;
    std::optional<std::string> currentDescription;
    std::optional<std::string> accessToken;  // never log it
    int imgId = 0;
    int previewCount = 0;
    std::optional<Qor::LiveVideoConfig> LiveVideoConfig;
    std::optional<Qor::LiveRenderConfig> liveRenderConfig;
    std::optional<Qor::CustomPromptConfig> customPromptConfig;
    LevelPages dictListLevelDataAll;
    LevelPages dictListLevelDataCategory;
    std::vector<CategoriesResponseData> ListCategoriesData;
    std::optional<std::string> currentCategory = std::string(CATEGORY_ALL);
    TextureRef aiTexture;
    TextureRef userTexture;
    TextureRef thumbTexture;
    eng::Color currentBGColor = eng::Color::Clear();
    eng::Color currentPenColor = eng::Color::Clear();
    int defaultIndex = 2;
    float timeDelayRequestRender = 0.5f;
    int currentScrollIndex = 0;
    HomeTab currentTab = HomeTab::Home;
    std::map<int, TextureRef> dictCacheThumb;
    LevelRef currentLevelRecent;
    int bgColorId = -1;
    int penColorId = -1;
    bool isInTut = false;
    bool isPlayCustomLevel = false;
    bool isGoHomeFirst = false;
    int uxVersion = 2;
    bool isHaveLiveRecap = false;
    bool isHaveLiveRender = false;

    // ---- derived values ----

    // The access token is there and not blank.
    bool IsLoginSuccess() const;
    // Whole seconds from timeStartLevel to timeEndLevel, fraction dropped.
    int64_t TimeFinishLevel() const;
    // Screen height / width of the last size the platform reported (SetScreenSize).
    float aspectRatio() const;
    int levelVersion() const { return uxVersion == 2 ? 4 : 3; }
    bool IsHaveRecentTab() const {
        return uxVersion == 2 || (customPromptConfig && customPromptConfig->home_tab == 1);
    }

    // The catalogue view of currentCategory: "all" -> the all pages; "completed" -> a new map
    // whose page 1 holds the played levels of the all map's page 1, in order (empty while that
    // page is not loaded); anything else, or none -> the category pages.
    template <class P = PlayerSecret>
    LevelPages dictListLevelData() const {
        return dictListLevelData(PlayedInPool<P>());
    }
    LevelPages dictListLevelData(const std::function<bool(int level)>& isPlayLevel) const;

    // The stored page map that currentCategory selects, for the code that fills and clears it;
    // null for "completed", which is computed on each read.
    LevelPages* SelectedPageMap();

    // The first level of `page` in the current view whose number is `level`, or null.
    template <class P = PlayerSecret>
    LevelRef GetLevelData(int page, int level) const {
        return GetLevelData(page, level, PlayedInPool<P>());
    }
    LevelRef GetLevelData(int page, int level,
                          const std::function<bool(int level)>& isPlayLevel) const;

    // ---- operations ----

    void SetTimeStartLevel();
    void SetTimeEndLevel();
    void StartCountTimePlay();
    void StartCountTimePreview();
    // Whole seconds since the matching StartCount call, fraction dropped.
    int64_t GetTimeFromPlay() const;
    int64_t GetTimeFromPreview() const;

    // The window or display size, reported by the platform layer when it changes.
    static void SetScreenSize(int width, int height);

private:
    bool IsCompletedView() const {
        return currentCategory && *currentCategory == CATEGORY_COMPLETED;
    }
    const LevelPages* StoredPages() const;

    template <class P>
    std::function<bool(int)> PlayedInPool() const {
        return [this](int level) {
            P* player = IDataExt::PlayerData<P>(*this);
            return player != nullptr && player->IsPlayLevel(level);
        };
    }
};

}  // namespace Qor
