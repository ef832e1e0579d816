/*
 * Shows the Home, Recent and Saved tabs through a single grid, swapping its data instead of
 * switching between lists. A tap stores the tab in Game and calls SetChoose, which sets
 * visibility, then lays out, then calls ReloadScroll to pick the list for that tab. Category
 * loading, the chips and the layout come from ScreenHome, whose code reaches the overrides here
 * through virtual calls.
 */
#include "app/home/ScreenHome2.h"

#include "app/home/ButtonTab.h"
#include "app/home/CollectionScollerControl.h"
#include "app/state/data/PlayerSecret.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

namespace Qor {
namespace {

const char* Subtitle(HomeTab tab) {
    switch (tab) {
        case HomeTab::Home:
            return "Pick a picture and make it yours";
        case HomeTab::Recent:
            return "Your finished drawings, newest first";
        default:
            return "The pictures you keep for later";
    }
}

}  // namespace

// Replaces the base Init without calling it, so the shared steps are repeated here. InitTopScroll
// must precede SetChoose, which hides the category bar while there are no chips.
void ScreenHome2::Init() {
    if (m_IsInit) return;
    InitCommon();
    if (auto* grid = controlCollection.Get()) grid->Init();
    InitTopScroll();
    Game()->currentTab = HomeTab::Home;
    SetChoose();
    if (auto* b = btnSave.Get()) {
        SetEvent(b->btn(), [this] {
            Game()->currentTab = HomeTab::Saved;
            SetChoose();
        });
    }
}

void ScreenHome2::SetChoose() {
    const HomeTab tab = Game()->currentTab;
    if (auto* b = btnHome.Get()) b->SetChoose(tab == HomeTab::Home);
    if (auto* b = btnRecent.Get()) b->SetChoose(tab == HomeTab::Recent);
    if (auto* b = btnSave.Get()) b->SetChoose(tab == HomeTab::Saved);
    // The bar and the prompt slot are switched before LayoutContent, which reads their active
    // state to decide how far down the grid starts and how much padding it gets.
    SetActive(categoryGroup.Get(), tab == HomeTab::Home && !m_ListCategoryUI.empty());
    SetActive(promptSlot.Get(), tab == HomeTab::Home);
    if (auto* t = tabTitle.Get()) t->SetText(TabTitle(static_cast<int>(tab)));
    if (auto* t = tabSubtitle.Get()) t->SetText(Subtitle(tab));
    LayoutContent();
    ReloadScroll();
}

LevelList ScreenHome2::SavedList() const {
    LevelList saved;
    auto& all = Game()->dictListLevelDataAll;
    auto page = all.find(1);
    if (page == all.end()) return saved;
    PlayerSecret* player = PlayerData();
    // Null entries are skipped and page order is kept: with levels 12, 15 and 20 on the page and
    // 12 and 20 saved, the result is 12, 20.
    for (const auto& level : page->second)
        if (level && player->GetLevelStatus(level->level).isSave) saved.push_back(level);
    return saved;
}

void ScreenHome2::ReloadScroll() {
    eng::ListView* list = scroll.Get();
    if (list)
        if (auto* content = list->scrollView() ? list->scrollView()->content() : nullptr) {
            // Only the depth is reset; x and y keep their values.
            eng::Vector3 at = content->anchoredPosition3D();
            at.z = 0;
            content->SetAnchoredPosition3D(at);
        }
    eng::GameObject* group = scrollGroup ? &scrollGroup->gameObject() : nullptr;
    // Starts from one known state, grid visible and notices hidden, so each case below only has to
    // handle its own empty list and no notice survives from the previous tab.
    SetActive(group, true);
    SetActive(noSaved.Get(), false);
    SetActive(noRecent.Get(), false);
    SetActive(noHome.Get(), false);
    // The very top, with the prompt box that leads the Home feed above the first row.
    const float top = 0;
    auto* grid = controlCollection.Get();
    switch (Game()->currentTab) {
        case HomeTab::Home: {
            const LevelList levels = HomeList();
            if (grid) grid->LoadLargeData(levels);
            // Home tests the grid's data after the load, and a missing grid counts as empty. Saved
            // and Recent test their source list instead.
            if (!grid || grid->data.empty()) {
                SetActive(group, false);
                SetActive(noHome.Get(), true);
            }
            break;
        }
        case HomeTab::Saved: {
            const LevelList saved = SavedList();
            if (saved.empty()) {
                SetActive(group, false);
                SetActive(noSaved.Get(), true);
                // The grid is emptied as well as hidden, so it does not keep the levels of the tab
                // shown before.
                if (grid) grid->LoadLargeData({});
            } else if (grid) {
                grid->LoadLargeData(saved);
            }
            break;
        }
        case HomeTab::Recent: {
            const LevelList& recent = PlayerData()->GetListLevelRecent();
            if (recent.empty()) {
                SetActive(group, false);
                SetActive(noRecent.Get(), true);
                if (grid) grid->LoadLargeData({});
            } else if (grid) {
                grid->LoadLargeData(recent);
            }
            break;
        }
    }
    // Done after the switch, so the position applies to the newly loaded data.
    if (list) list->SetScrollPosition(top);
}

}  // namespace Qor
