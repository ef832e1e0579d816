#pragma once
// The home screen of UX version 1, and the base of version 2's (ScreenHome2): the level grid of
// the chosen category under a sideways-scrolling category bar, and the Recent list. Initialised
// once by the start-up sequence (Init), refreshed on every Show. A screen under UIGroup; main
// thread.
//
// The prompt entry box is mounted into `promptSlot` (an empty element named "PromptSlot" at the
// top of the Home tab's content): give the slot its height with SetPromptSlotHeight and the
// category bar and the list move down under it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/records/LevelResponseData.h"
#include "app/state/Game.h"
#include "app/ui/IHomeScreen.h"
#include "app/ui/ScreenUI.h"
#include "engine/scene/Object.h"

namespace eng {
class GameObject;
class ListView;
class ObjectPool;
class RectTransform;
class ScrollView;
class Text;
}  // namespace eng

namespace Qor {

class ButtonTab;
class CategoryUI;
class CollectionScollerControl;

class ScreenHome : public ScreenUI, public IHomeScreen {
public:
    static constexpr const char* PROMPT_SLOT = "PromptSlot";
    static constexpr int HEART_POOL_SIZE = 5;
    static constexpr double FIX_SIZE_DELAY = 0.1;

    // Set in the scene.
    eng::WeakRef<CollectionScollerControl> controlCollection;
    eng::WeakRef<eng::ListView> scroll;
    eng::WeakRef<eng::GameObject> scrollTop;  // parent of the category chips
    eng::WeakRef<eng::RectTransform> categoryContent;
    eng::WeakRef<eng::ScrollView> categoryScroll;
    eng::WeakRef<ButtonTab> btnHome, btnRecent;
    eng::WeakRef<eng::Text> tabTitle;
    eng::WeakRef<eng::Text> tabSubtitle;  // may be null
    eng::WeakRef<eng::GameObject> categoryGroup;
    eng::WeakRef<eng::GameObject> noRecent;
    eng::WeakRef<eng::GameObject> noHome;  // the Home tab's list is empty
    eng::WeakRef<eng::RectTransform> promptSlot;
    // The element holding the main grid (moved under the category bar on Home).
    eng::WeakRef<eng::RectTransform> scrollGroup;
    // Where the Home tab's content starts (under the title) and the category bar's height.
    float contentTop = 0;
    float categoryBarHeight = 0;
    // Builds one category chip under a parent (the object pool's template).
    std::function<eng::GameObject&(eng::GameObject&)> categoryTemplate;
    // The heart of the like animation.
    std::function<eng::GameObject&(eng::GameObject&)> heartTemplate;

    // UX version 1 only.
    eng::WeakRef<CollectionScollerControl> controlCollectionRecent;
    eng::WeakRef<eng::ListView> scrollRecent;
    eng::WeakRef<eng::GameObject> customPromptObj, titleHome, titleFreeDraw, titleRecent;
    eng::WeakRef<eng::GameObject> m_Space, m_ScrollHome, m_ScrollRecent, m_Tab;

    std::vector<eng::WeakRef<CategoryUI>> m_ListCategoryUI;

    // One-time set-up before the first show; a second call does nothing.
    void Init() override;
    bool IsInit() const { return m_IsInit; }
    void Show() override;
    virtual void SetChoose();
    virtual void ReloadScroll();
    void InitTopScroll();
    void FixSizeCategory();
    // A category chip was tapped: load page 1 of `code`, then show it. While it loads, other
    // taps wait their turn (they are ignored).
    void LoadScrollData(CategoryUI* button, const std::string& code);
    bool IsLoadingCategory() const { return m_LoadingCategory; }

    // The category bar and the grid move down by the slot's height.
    void SetPromptSlotHeight(float height);
    eng::ObjectPool* HeartPool() const { return m_HeartPool.Get(); }
    // The list the Home tab shows now: page 1 of the current category (or the played levels for
    // "completed"); empty when there is none.
    LevelList HomeList() const;
    // The Home/Recent/Saved title of a tab (UX-2 wording).
    static const char* TabTitle(int tab);

    static constexpr const char* CATEGORY_FAILED = "Could not load that category.";

protected:
    // Prepares the heart pool and wires the tab buttons (both versions).
    void InitCommon();
    void LayoutContent();
    void OnCategoryLoaded(CategoryUI* button, const std::string& code, bool ok);
    void SelectOnly(CategoryUI* button);

    bool m_IsInit = false;
    bool m_LoadingCategory = false;
    float m_PromptSlotHeight = 0;
    std::optional<std::string> m_PreviousCategory;
    LevelPages m_PreviousPages;
    eng::WeakRef<CategoryUI> m_PreviousButton;
    eng::WeakRef<eng::ObjectPool> m_HeartPool;
    eng::WeakRef<eng::ObjectPool> m_CategoryPool;
};

// What a scene dump tells about the home screen in front: tab, category, the levels of the grid.
nlohmann::json HomeDumpSection();

// The UX-1 home screen, full-screen and hidden, under `parent` (UIGroup's object).
ScreenHome& BuildScreenHome(eng::GameObject& parent);

}  // namespace Qor
