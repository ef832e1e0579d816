/*
 * Fills the level grid for the tab held in the shared Game state, and lets the tab buttons and
 * category chips change that state. A tab tap writes currentTab and calls SetChoose, which
 * switches the visible elements and ends in ReloadScroll, where the grid gets its levels. A chip
 * tap goes through LoadScrollData to the network and returns in OnCategoryLoaded, which shows the
 * new list or restores the session saved before the request. SetChoose and ReloadScroll are
 * virtual, so the handlers wired here also drive a derived screen.
 */
#include "app/home/ScreenHome.h"

#include "app/backend/NetworkGroup.h"
#include "app/home/ButtonTab.h"
#include "app/home/CategoryUI.h"
#include "app/home/CollectionScollerControl.h"
#include "app/services/TrackingEvent/GameEvent.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ObjectPool.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

namespace Qor {
namespace {

bool HasHomeTab(const Qor::Game& game) {
    return game.customPromptConfig && game.customPromptConfig->home_tab == 1;
}
// Any non-zero logic value turns the custom prompt on, while the home tab above needs exactly 1. A
// missing config counts as off for both.
bool HasCustomPrompt(const Qor::Game& game) {
    return game.customPromptConfig && game.customPromptConfig->custom_prompt_logic != 0;
}

}  // namespace

const char* ScreenHome::TabTitle(int tab) {
    switch (tab) {
        case static_cast<int>(HomeTab::Home):
            return "Home";
        case static_cast<int>(HomeTab::Recent):
            return "Recent";
        default:
            return "Saved";
    }
}

// Sets m_IsInit itself, so an Init that calls this must test the flag first.
void ScreenHome::InitCommon() {
    m_IsInit = true;
    if (heartTemplate && !m_HeartPool) {
        auto& pool =
            gameObject().AddChild("HeartPool").AddComponent<eng::ObjectPool>(heartTemplate);
        pool.Prewarm(HEART_POOL_SIZE);
        m_HeartPool = &pool;
    }
    // Both grids draw hearts from the one pool. A grid the scene did not set is skipped.
    for (auto* grid : {controlCollection.Get(), controlCollectionRecent.Get()})
        if (grid) grid->heartPool = m_HeartPool;
    auto tab = [this](ButtonTab* button, HomeTab which) {
        if (!button) return;
        SetEvent(button->btn(), [this, which] {
            // The tab is stored before SetChoose runs, because SetChoose takes no argument and
            // reads it back from Game.
            Game()->currentTab = which;
            SetChoose();
        });
    };
    tab(btnHome.Get(), HomeTab::Home);
    tab(btnRecent.Get(), HomeTab::Recent);
}

void ScreenHome::Init() {
    if (m_IsInit) return;
    InitCommon();
    if (auto* grid = controlCollection.Get()) grid->Init();
    if (auto* grid = controlCollectionRecent.Get()) grid->Init();
    InitTopScroll();
    // The chips exist by now, and the tab must be set before SetChoose, which lays out whatever
    // tab it finds in Game.
    Game()->currentTab = HomeTab::Home;
    SetChoose();
}

void ScreenHome::Show() {
    ScreenUI::Show();
    // A Show that comes before Init skips the reload, as the grids have not been initialised yet.
    if (m_IsInit) ReloadScroll();
    FixSizeCategory();
    Game()->isPlayCustomLevel = false;
}

// Rebuilds the category chips from Game's list: old children are destroyed, then one chip per
// category is taken from the pool, which is created on the first call and kept. Without a template
// there is no pool and the bar stays empty.
void ScreenHome::InitTopScroll() {
    eng::GameObject* top = scrollTop.Get();
    if (!top) return;
    for (auto& child : top->children()) eng::Destroy(child.get());
    m_ListCategoryUI.clear();
    if (!m_CategoryPool && categoryTemplate)
        m_CategoryPool =
            &gameObject().AddChild("CategoryPool").AddComponent<eng::ObjectPool>(categoryTemplate);
    eng::ObjectPool* pool = m_CategoryPool.Get();
    if (!pool) return;
    const auto& categories = Game()->ListCategoriesData;
    for (size_t i = 0; i < categories.size(); ++i) {
        const auto& category = categories[i];
        auto* chip = pool->Get(*top).GetComponent<CategoryUI>();
        if (!chip) continue;
        chip->gameObject().SetName("Category " + category.code.value_or(""));
        // A category without a name still needs a readable chip.
        std::string name = category.name.value_or("");
        if (name.empty()) name = category.code.value_or("");
        chip->SetTitle(name);
        chip->Reload();
        if (auto* rt = eng::GetRect(chip->gameObject())) rt->SetLocalScale({1, 1, 1});
        // The first category starts out highlighted; this only marks the chip and loads nothing.
        chip->SetChoose(i == 0);
        // The handler keeps its own copy of the code and a weak reference to the chip, so it
        // depends neither on the category list staying unchanged nor on the chip staying alive.
        const std::string code = category.code.value_or("");
        eng::WeakRef<CategoryUI> weak(chip);
        SetEvent(chip->btn(), [this, weak, code] {
            if (auto* c = weak.Get()) LoadScrollData(c, code);
        });
        m_ListCategoryUI.push_back(chip);
    }
    LayoutContent();
}

void ScreenHome::FixSizeCategory() {
    const size_t n = m_ListCategoryUI.size();
    // Killing the pending call of the same id means that several Shows in quick succession leave
    // one measurement, made FIX_SIZE_DELAY after the last.
    eng::Tweens().Kill("ScreenHome.FixSizeCategory");
    eng::Tweens()
        .DelayedCall(FIX_SIZE_DELAY,
                     [weak = eng::WeakRef<ScreenHome>(this), n] {
                         ScreenHome* self = weak.Get();
                         eng::RectTransform* content = self ? self->categoryContent.Get() : nullptr;
                         if (!content) return;
                         float width = 0;
                         // Chip widths are read when the delayed call runs, not when it was
                         // scheduled. Three chips of 100 with spacing 10 and side padding of 20
                         // give 300 + 20 + 40 = 360.
                         for (auto& chip : self->m_ListCategoryUI)
                             if (auto* c = chip.Get())
                                 if (auto* rt = eng::GetRect(c->gameObject()))
                                     width += rt->rect().width;
                         float spacing = 0, left = 0, right = 0;
                         if (auto* row = content->gameObject().GetComponent<eng::LayoutGroup>()) {
                             spacing = row->spacing();
                             left = row->padding().left;
                             right = row->padding().right;
                         }
                         // There is one gap fewer than chips. The test also keeps the unsigned n -
                         // 1 from wrapping round to a huge number when there are no chips.
                         if (n > 1) width += spacing * static_cast<float>(n - 1);
                         content->SetSize({width + left + right, content->rect().height});
                     })
        .SetId("ScreenHome.FixSizeCategory")
        .SetLink(LifeToken());
}

// A null button leaves no chip highlighted, which is what a rollback needs when nothing was chosen
// before.
void ScreenHome::SelectOnly(CategoryUI* button) {
    for (auto& chip : m_ListCategoryUI)
        if (auto* c = chip.Get()) c->SetChoose(false);
    if (button) button->SetChoose(true);
}

void ScreenHome::LoadScrollData(CategoryUI* button, const std::string& code) {
    if (m_LoadingCategory || !button) return;
    Qor::Game* game = Game();
    // Checked before the loading flag goes up; otherwise a missing network group would leave the
    // flag set and block later taps.
    NetworkGroup* network = Network();
    if (!network) {
        eng::Log::Error("category: no network group in the scene");
        return;
    }
    m_LoadingCategory = true;
    m_PreviousCategory = game->currentCategory;
    // A full copy, since the request can clear the live page map while the old list is still on
    // screen.
    m_PreviousPages = game->dictListLevelDataCategory;
    m_PreviousButton = nullptr;
    for (auto& chip : m_ListCategoryUI)
        if (auto* c = chip.Get(); c && c->isChoose) m_PreviousButton = c;
    if (auto* ui = UI())
        if (auto* popup = ui->PopupLoading()) popup->Show();
    // The reply may arrive after the screen or the chip is gone, so the callback holds both weakly
    // and gives up if the screen no longer exists.
    eng::WeakRef<ScreenHome> self(this);
    eng::WeakRef<CategoryUI> weakButton(button);
    auto done = [self, weakButton, code](bool rejected) {
        ScreenHome* screen = self.Get();
        if (!screen) return;
        bool ok = !rejected;
        // A request that succeeds is still a failure if page 1 is absent from the selected map.
        // The page only has to be there: an empty page 1 passes. The completed category skips this
        // test.
        if (ok && code != Game::CATEGORY_COMPLETED) {
            const LevelPages* pages = Pool::Get<Qor::Game>()->SelectedPageMap();
            ok = pages && pages->count(1) != 0;
        }
        screen->OnCategoryLoaded(weakButton.Get(), code, ok);
    };
    network->GetListLevel(1, code).Then([done] { done(false); },
                                        [done](const eng::Rejection&) { done(true); });
}

void ScreenHome::OnCategoryLoaded(CategoryUI* button, const std::string& code, bool ok) {
    // Cleared ahead of both outcomes, so chips respond again after a failure too.
    m_LoadingCategory = false;
    Qor::Game* game = Game();
    if (!ok) {
        eng::Log::Warning("category " + code + ": page 1 did not load; the last list stays");
        if (auto* ui = UI())
            if (auto* popup = ui->PopupLoading()) popup->CheckHide();
        // The request moved the session to the new category and may have cleared the page map
        // the last list came from: both go back to what they were.
        game->currentCategory = m_PreviousCategory;
        game->dictListLevelDataCategory = std::move(m_PreviousPages);
        // The grid was never reloaded, so restoring the state and the highlight is enough to match
        // what it still shows.
        SelectOnly(m_PreviousButton.Get());
        if (auto* toasts = ToastGroup())
            if (auto* notify = toasts->Notify()) notify->SetContent(CATEGORY_FAILED).Show();
        return;
    }
    m_PreviousPages.clear();
    TrackingEvent::SelectCategory evt;
    TrackingEvent::Push(evt);
    // The highlight moves only now that the list has arrived, not at the tap.
    SelectOnly(button);
    ReloadScroll();
    if (auto* ui = UI())
        if (auto* popup = ui->PopupLoading()) popup->CheckHide();
    (void)code;
}

LevelList ScreenHome::HomeList() const {
    LevelPages pages = Game()->dictListLevelData();
    auto it = pages.find(1);
    return it != pages.end() ? it->second : LevelList{};
}

void ScreenHome::SetPromptSlotHeight(float height) {
    // Negative heights become 0, so the slot can never pull the list upwards.
    m_PromptSlotHeight = height < 0 ? 0 : height;
    if (auto* slot = promptSlot.Get()) slot->SetSize({slot->rect().width, m_PromptSlotHeight});
    LayoutContent();
}

// Stacks the screen from contentTop downwards. With contentTop 200 and a bar of 100, the bar sits
// at -200 and the grid starts at 300 on Home, or at 200 on the other tabs, where the bar takes no
// room. It reads activeSelf, so elements must be switched on or off before the call.
void ScreenHome::LayoutContent() {
    const bool home = Game()->currentTab == HomeTab::Home;
    float y = contentTop;
    if (eng::GameObject* bar = categoryGroup.Get()) {
        if (auto* rt = eng::GetRect(*bar)) rt->SetAnchoredPosition({rt->anchoredPosition().x, -y});
        if (home && bar->activeSelf()) y += categoryBarHeight;
    }
    if (auto* group = scrollGroup.Get()) group->StretchToParent(0, 0, 0, y);
    // The prompt box leads the Home feed: it sits above the first card, inside the list's
    // content, and scrolls away with the cards.
    eng::RectTransform* slot = promptSlot.Get();
    const bool slotShown = home && slot && slot->gameObject().activeSelf();
    if (auto* list = scroll.Get()) {
        const float top = slotShown ? m_PromptSlotHeight : 0;
        // The list is reloaded only when its top padding really changes, which keeps repeated
        // layouts cheap.
        if (list->paddingTop() != top) {
            list->SetPadding(top, list->paddingBottom());
            list->ReloadData();
        }
    }
}

void ScreenHome::SetChoose() {
    Qor::Game* game = Game();
    const HomeTab tab = game->currentTab;
    const bool home = tab == HomeTab::Home;
    if (auto* b = btnHome.Get()) b->SetChoose(home);
    if (auto* b = btnRecent.Get()) b->SetChoose(tab == HomeTab::Recent);
    SetActive(m_Tab.Get(), HasHomeTab(*game));
    if (auto* t = tabTitle.Get())
        t->SetText(home ? "Free <b>Draw</b>" : tab == HomeTab::Recent ? "<b>Recent</b>" : "Saved");
    // On Home the prompt object and its title replace the plain title and the spacer; the two sets
    // are never shown together.
    const bool custom = HasCustomPrompt(*game);
    SetActive(customPromptObj.Get(), home && custom);
    SetActive(titleFreeDraw.Get(), home && custom);
    SetActive(titleHome.Get(), home && !custom);
    SetActive(m_Space.Get(), home && !custom);
    SetActive(titleRecent.Get(), tab == HomeTab::Recent);
    SetActive(m_ScrollRecent.Get(), tab == HomeTab::Recent);
    SetActive(m_ScrollHome.Get(), home);
    SetActive(categoryGroup.Get(), home);
    // Comes last because it refines the visibility set above, for example hiding the Recent list
    // when it has no levels.
    ReloadScroll();
}

void ScreenHome::ReloadScroll() {
    Qor::Game* game = Game();
    if (game->currentTab == HomeTab::Recent) {
        auto* grid = controlCollectionRecent.Get();
        eng::ListView* list = scrollRecent.Get();
        const LevelList& recent = PlayerData()->GetListLevelRecent();
        SetActive(list ? &list->gameObject() : nullptr, !recent.empty());
        SetActive(noRecent.Get(), recent.empty());
        // Measured before the new data goes in, then applied as the final position after the load
        // and the jump.
        const float top = list ? list->GetScrollPositionForDataIndex(0) : 0;
        if (grid) grid->LoadLargeData(recent);
        if (list) {
            // The jump targets index 1, so it needs at least two entries.
            if (recent.size() > 1) list->JumpToDataIndex(1, -1095);
            list->SetScrollPosition(top);
        }
        return;
    }
    SetActive(noRecent.Get(), false);
    auto* grid = controlCollection.Get();
    eng::ListView* list = scroll.Get();
    // The very top, with the prompt box that leads the feed above the first row.
    const float top = 0;
    const LevelList levels = HomeList();
    if (grid) grid->LoadLargeData(levels);
    // Judged by what the grid holds after loading; with no grid the empty notice stays hidden.
    SetActive(noHome.Get(), grid && grid->data.empty());
    if (list) {
        list->JumpToDataIndex(game->currentScrollIndex);
        list->SetScrollPosition(top);
    }
}

// Gives JSON null when there is no UIGroup or its home screen is not a ScreenHome. The cast also
// accepts derived screens.
nlohmann::json HomeDumpSection() {
    auto* ui = Pool::Find<UIGroup>();
    auto* home =
        ui ? dynamic_cast<ScreenHome*>(ui->ScreenHome(Pool::Get<Qor::Game>()->uxVersion)) : nullptr;
    if (!home) return nullptr;
    const Qor::Game* game = Pool::Get<Qor::Game>();
    nlohmann::json levels = nlohmann::json::array();
    if (auto* grid = home->controlCollection.Get())
        for (const auto& level : grid->levels())
            if (levels.size() < 50) levels.push_back(level->level);
    // Stays -1 when no chip is highlighted.
    int selected = -1;
    for (size_t i = 0; i < home->m_ListCategoryUI.size(); ++i)
        if (auto* c = home->m_ListCategoryUI[i].Get(); c && c->isChoose)
            selected = static_cast<int>(i);
    nlohmann::json codes = nlohmann::json::array();
    for (const auto& c : game->ListCategoriesData) codes.push_back(c.code.value_or(""));
    // Indexed by the numeric value of HomeTab, so the order here must follow that enum.
    static const char* kTabs[] = {"home", "recent", "saved"};
    return {
        {"shown", home->IsShow()},
        {"tab", kTabs[static_cast<int>(game->currentTab) % 3]},
        {"category", game->currentCategory.value_or("")},
        {"selectedCategory", selected},
        {"categories", codes},
        {"levels", levels},
    };
}

}  // namespace Qor
