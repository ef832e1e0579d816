/*
 * Drives a recycled level card: binding a record, finding its picture, and answering like, save,
 * try and view. SetData stores the record and raises a bind number, and late downloads are checked
 * against that number before ShowPicture runs. Like and save change the player's status record
 * directly, then raise SAVE_DATA and redraw the icons. Try and View read the full entry back from
 * the grid by cellIndex, so control and cellIndex must be set before the card is bound. Hearts are
 * borrowed from the grid's pool and go back when their animation ends or the card is bound again.
 */
#include "app/home/Cell2.h"

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/home/CollectionScollerControl.h"
#include "app/home/HomePictures.h"
#include "app/home/HomeText.h"
#include "app/home/ScreenHome.h"
#include "app/play/ScreenReDraw.h"
#include "app/services/TrackingEvent/ImgEvents.h"
#include "app/services/TrackingEvent/LevelInfoEvents.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/data/LevelStatus.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenTargets.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/ObjectPool.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {
namespace {

// Unscaled time, so that slowing or pausing the game's time does not stretch the double-tap
// window. Without an application it is 0.
double Now() {
    auto* app = eng::Application::Current();
    return app ? app->time().unscaledTime : 0;
}

// A label that is missing or has no rect is left as it was, so callers need no checks of their
// own.
void FitInBox(eng::Text* text, const std::string& content, float size, float minSize) {
    if (!text) return;
    auto* rt = eng::GetRect(text->gameObject());
    if (!rt) return;
    const eng::Rect r = rt->rect();
    HomeText::Fit(*text, content, {r.width, r.height}, size, minSize);
}

}  // namespace

bool Cell2::IsRecent() const {
    return Game()->currentTab == HomeTab::Recent;
}

// Points at the player data's own record, so a write through it changes the state that SAVE_DATA
// is raised for. Null until the first SetData.
LevelStatus* Cell2::Status() const {
    return data ? &PlayerData()->GetLevelStatus(data->level) : nullptr;
}

// False from the start of SetData until a picture is shown, because SetData both clears the
// texture and hides the image object.
bool Cell2::HasPicture() const {
    auto* img = image.Get();
    return img && img->texture() && img->gameObject().activeSelf();
}

void Cell2::Start() {
    SetEvent(btnLike.Get(), [this] { OnLike(); });
    SetEvent(btnSave.Get(), [this] { OnSave(); });
    SetEvent(btnImage.Get(), [this] { OnImageTap(); });
    SetEvent(btnTry.Get(), [this] { OnTry(); });
    SetEvent(btnView.Get(), [this] { OnView(); });
    StartSpinner();
}

void Cell2::StartSpinner() {
    // The flag is set only when there is a spinner to turn: a call without one leaves a later call
    // free to start it, and a second call does not stack another turn.
    if (m_SpinnerStarted || !loading) return;
    m_SpinnerStarted = true;
    TurnSpinner(*this, loading);
}

void Cell2::SetData(const ContentScroller::Level& level) {
    // Raised on every path, also on those that start no download (Recent, cached), so that a
    // request from an earlier binding cannot overwrite what they show. Example: level 3 is
    // requested as bind 7, then the card goes to a cached level as bind 8; the answer for 3
    // carries 7 and is ignored.
    const uint64_t bind = ++m_Bind;
    if (auto* img = image.Get()) {
        img->SetTexture(nullptr);
        img->gameObject().SetActive(false);
    }
    // Must come before SetIcon below, which finds the like and save state through this record's
    // level number.
    data = level;
    FitInBox(txtLike.Get(), level.likeDescription, 34, 26);
    std::string des = "<b>" + level.levelText + "</b>";
    if (!level.levelDescription.empty()) des += " " + level.levelDescription;
    FitInBox(txtDes.Get(), des, 42, 30);
    FitInBox(txtPrompt.Get(), level.prompt, 32, 24);
    SetActive(promptBox.Get(), !level.prompt.empty());
    SetActive(loading.Get(), true);
    SetActive(placeholder.Get(), true);
    SetActive(noPicture.Get(), false);

    // The state of the record bound now, at once: a recycled card never shows the last
    // record's like, save or buttons while its picture is on its way.
    SetIcon();
    ApplyTabLook();
    StopHearts();

    if (IsRecent()) {
        // The grid's list is the recent list as loaded (without empty entries).
        LevelRef entry = control ? control->LevelAt(cellIndex) : nullptr;
        // Both a missing entry and an entry without a picture end in ShowPicture(nullptr), the
        // no-picture state. No download is tried on this tab.
        ShowPicture(entry ? Pool::Get<RecentPictures>()->Get(*entry) : nullptr);
        return;
    }
    if (HomeTexture cached = ThumbnailRequests::Cached(level.level)) {
        ShowPicture(std::move(cached));
        return;
    }
    // The download may outlast the card, so the callback holds a weak reference and checks it
    // before the bind number.
    eng::WeakRef<Cell2> self(this);
    Pool::Get<ThumbnailRequests>()->Load(level.level, level.url, [self, bind](HomeTexture t) {
        Cell2* cell = self.Get();
        // Re-bound meanwhile (to another level, or to this one again with a newer request).
        if (!cell || cell->m_Bind != bind) return;
        cell->ShowPicture(std::move(t));
    });
}

// Ends the loading state for good or bad: a null texture hides the image and leaves the
// placeholder with the no-picture note over it.
void Cell2::ShowPicture(std::shared_ptr<eng::Texture> texture) {
    SetActive(loading.Get(), false);
    const bool has = texture != nullptr;
    if (auto* img = image.Get()) {
        img->SetTexture(texture);
        img->gameObject().SetActive(has);
    }
    SetActive(placeholder.Get(), !has);
    SetActive(noPicture.Get(), !has);
}

void Cell2::ApplyTabLook() {
    const bool recent = IsRecent();
    SetActive(txtLike.Get(), !recent);
    SetActive(btnGroup.Get(), !recent);
    SetActive(btnTry.Get(), !recent);
    SetActive(btnView.Get(), recent);
    SetActive(recentMark.Get(), recent);
    // Switched back on here because the block below may have turned them off for an earlier
    // binding of this card.
    SetActive(txtDes.Get(), true);
    if (auto* b = btnImage.Get()) b->SetInteractable(true);
    const auto& custom = Game()->customPromptConfig;
    // Comes after the tab's own look so that it wins. Try or View stays as the tab set it, and the
    // picture no longer takes taps, which also rules out the double-tap like.
    if (custom && custom->home_tab == 1) {
        SetActive(txtLike.Get(), false);
        SetActive(txtDes.Get(), false);
        if (auto* b = btnImage.Get()) b->SetInteractable(false);
        SetActive(btnGroup.Get(), false);
    }
}

void Cell2::SetIcon() {
    LevelStatus* status = Status();
    const bool liked = status && status->isLike;
    const bool saved = status && status->isSave;
    if (auto* i = imgSave.Get()) {
        i->SetName(saved ? iconSaveOn : iconSaveOff);
        i->SetColor(saved ? colorSaveOn : colorSaveOff);
    }
    if (auto* i = imgLike.Get()) {
        i->SetName(liked ? iconLikeOn : iconLikeOff);
        i->SetColor(liked ? colorLikeOn : colorLikeOff);
    }
}

// Takes back hearts still in flight, so that a card bound to another record does not carry the
// last one's animation along.
void Cell2::StopHearts() {
    eng::ObjectPool* pool = control ? control->heartPool.Get() : nullptr;
    for (auto& weak : m_ListAnimLike) {
        eng::GameObject* heart = weak.Get();
        if (!heart) continue;
        heart->SetActive(false);
        // The scale and rise run on the rect and the fade on the graphic, so both targets are
        // stopped. Otherwise a heart given out again by the pool could still be moved or faded by
        // its old tweens.
        if (auto* rt = eng::GetRect(*heart)) eng::Tweens().KillTarget(rt);
        if (auto* g = heart->GetComponent<eng::Graphic>()) eng::Tweens().KillTarget(g);
        if (pool)
            pool->Release(*heart);
        else
            eng::Destroy(heart);
    }
    m_ListAnimLike.clear();
}

void Cell2::OnLike() {
    LevelStatus* status = Status();
    if (!status) return;
    if (status->isLike) {
        status->isLike = false;
    } else {
        // The button bounce and the heart go with a new like; taking a like back changes the icon
        // without either.
        status->isLike = true;
        AnimLike();
        SpawnHeart(false);
    }
    EventController::RaiseEvent(EventList::SAVE_DATA);
    TrackingEvent::LikeInteractLevel evt;
    evt.likeState = status->isLike;
    TrackingEvent::Push(evt);
    SetIcon();
}

void Cell2::OnSave() {
    LevelStatus* status = Status();
    if (!status) return;
    status->isSave = !status->isSave;
    const bool state = status->isSave;
    // The icon is redrawn before the reload below, while the card still stands for the record that
    // was toggled.
    SetIcon();
    EventController::RaiseEvent(EventList::SAVE_DATA);
    // The reload may rebind this very card to another record: read nothing from it after.
    if (Game()->currentTab == HomeTab::Saved)
        if (auto* ui = UI())
            if (auto* home = dynamic_cast<ScreenHome*>(ui->ScreenHome(Game()->uxVersion)))
                home->ReloadScroll();
    TrackingEvent::SaveLevelInteract evt;
    evt.saveState = state;
    TrackingEvent::Push(evt);
}

// Two taps less than 0.5 s apart like the level; a double tap does not take a like back. Example:
// taps at 10.0 and 10.3 count as a pair, and the counter returns to 0.
void Cell2::OnImageTap() {
    if (IsRecent()) return;
    const int c = m_TapCount;
    m_TapCount = c + 1;
    const double now = Now();
    if (c == 0) {
        m_TimeFirstTap = now;
        return;
    }
    if (now - m_TimeFirstTap < DOUBLE_TAP_SECONDS) {
        m_TapCount = 0;
        LevelStatus* status = Status();
        if (!status) return;
        if (!status->isLike) AnimLike();
        status->isLike = true;
        EventController::RaiseEvent(EventList::SAVE_DATA);
        SetIcon();
        SpawnHeart(true);
    } else {
        // Too late for a pair, so this tap becomes the first of a new one. Example: after taps at
        // 10.0 and 10.7, a tap at 11.0 is 0.3 s from the second and likes the level.
        m_TapCount = 1;
        m_TimeFirstTap = now;
    }
}

void Cell2::AnimLike() {
    auto* b = btnLike.Get();
    auto* rt = b ? eng::GetRect(b->gameObject()) : nullptr;
    if (!rt) return;
    // A quick second like would otherwise leave two sequences pulling at the same scale. The new
    // one starts from whatever scale the stopped one had reached.
    eng::Tweens().KillTarget(rt);
    auto seq = eng::Tweens().Sequence();
    seq.Insert(0, eng::TweenScale(*rt, {0.7f, 0.7f, 1}, 0.1).SetEase(eng::Ease::Linear));
    seq.Insert(0.1, eng::TweenScale(*rt, {1, 1, 1}, 0.2).SetEase(eng::Ease::OutBack));
    seq.SetLink(rt->LifeToken());
}

void Cell2::SpawnHeart(bool isDoubleTap) {
    auto* img = image.Get();
    eng::ObjectPool* pool = control ? control->heartPool.Get() : nullptr;
    if (!img || !pool) return;
    auto* pictureRt = eng::GetRect(img->gameObject());
    if (!pictureRt) return;
    // The heart starts at the picture's origin, and at the finger for a double tap if the pointer
    // can be turned into the picture's coordinates.
    eng::Vector2 p{0, 0};
    if (isDoubleTap) {
        eng::Vector2 local;
        if (pictureRt->ScreenToLocal(eng::Input::PointerPosition(), &local)) p = local;
    }
    // A card without a picture still shows the heart: over the picture's place.
    eng::GameObject& parent =
        img->gameObject().activeSelf() ? img->gameObject() : *img->gameObject().parent();
    eng::GameObject& heart = pool->Get(parent);
    auto* rt = eng::GetRect(heart);
    if (!rt) return;
    // Clears z, since SetAnchoredPosition below sets x and y alone.
    rt->SetAnchoredPosition3D({0, 0, 0});
    auto* graphic = heart.GetComponent<eng::Graphic>();
    // A heart that has played before comes back from the pool faded to alpha 0; white makes it
    // visible again.
    if (graphic) graphic->SetColor(eng::Color::White());
    heart.SetActive(true);
    rt->SetLocalScale({0, 0, 1});
    rt->SetAnchoredPosition(p);
    m_ListAnimLike.push_back(&heart);

    auto seq = eng::Tweens().Sequence();
    seq.Insert(0, eng::TweenScale(*rt, {1, 1, 1}, 0.3).SetEase(eng::Ease::OutQuint));
    // Growth takes the first 0.3 s, then rise and fade run together until 0.8 s. Example: a tap at
    // y = -120 sends the heart up to 380.
    seq.Insert(0.3, eng::TweenAnchorPosY(*rt, p.y + HEART_RISE, 0.5).SetEase(eng::Ease::Linear));
    if (graphic) seq.Insert(0.3, eng::TweenAlpha(*graphic, 0, 0.5).SetEase(eng::Ease::Linear));
    eng::WeakRef<Cell2> self(this);
    eng::WeakRef<eng::GameObject> weakHeart(&heart);
    eng::WeakRef<eng::ObjectPool> weakPool(pool);
    // After 0.8 s the heart, the card or the pool may be gone, so each is checked by itself. The
    // heart leaves the card's list before it returns to the pool; left in, a later StopHearts
    // would take it from whoever holds it then.
    seq.OnComplete([self, weakHeart, weakPool] {
        eng::GameObject* h = weakHeart.Get();
        if (!h) return;
        if (auto* cell = self.Get()) {
            auto& list = cell->m_ListAnimLike;
            std::erase_if(list,
                          [h](const eng::WeakRef<eng::GameObject>& w) { return w.Get() == h; });
        }
        if (auto* p = weakPool.Get())
            p->Release(*h);
        else
            eng::Destroy(h);
    });
    seq.SetLink(rt->LifeToken());
}

void Cell2::OnTry() {
    if (!data) return;
    CollectionScollerControl* grid = control.Get();
    LevelRef entry = grid ? grid->LevelAt(cellIndex) : nullptr;
    if (!entry) {
        eng::Log::Warning("try: the card's level is no longer in the list");
        return;
    }
    Qor::Game* game = Game();
    // Try hands on a clone and clears the custom flag; OnView hands on the list's own entry and
    // takes the flag from it.
    game->currentLevelRecent = LevelResponseData::CloneOf(*entry);
    game->isPlayCustomLevel = false;
    if (auto* play = GamePlay())
        play->SetNewLevel(entry->level, false);
    else
        eng::Log::Error("try: no game-play group in the scene");
    TrackingEvent::SelectLevel evt;
    TrackingEvent::Push(evt);
}

void Cell2::OnView() {
    LevelRef entry = control ? control->LevelAt(cellIndex) : nullptr;
    if (!entry) {
        eng::Log::Warning("view: the card's drawing is no longer in the list");
        return;
    }
    Qor::Game* game = Game();
    game->currentLevelRecent = entry;
    game->isPlayCustomLevel = entry->isCustomPromptLevel;
    if (auto* ui = UI()) ui->ShowScreen(ui->ScreenReDraw());
    TrackingEvent::ClickBtnViewLevel evt;
    evt.id = entry->id;
    TrackingEvent::Push(evt);
}

}  // namespace Qor
