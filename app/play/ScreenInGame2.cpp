/*
 * Turns the sketch on the canvas into pictures from a render source and shows the newest one.
 * Strokes, undo, redo and background changes arm named timers that end in Renimg, while the level
 * start and several buttons call for a render directly. RenderRoutine captures the sketch, awaits
 * a preview picture or a generation, and passes the texture to ApplyPicture, which shares it with
 * the session in Game(). Cancelling goes by id: KillGen empties m_ListRenderRunning, and a routine
 * that no longer finds its id there after the await drops its picture.
 */
#include "app/play/ScreenInGame2.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/config/GameConfig.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawTool.h"
#include "app/drawing/PopupChooseColor.h"
#include "app/play/LiveRecapController.h"
#include "app/play/PlayAnalytics.h"
#include "app/play/ScreenPreview.h"
#include "app/play/ScreenResult.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/LocalTicks.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/TextFit.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIGroup.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/async/Waits.h"
#include "engine/core/Log.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/PngDataUrl.h"
#include "engine/input/Input.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

// A finished render leaves its id here; KillGen is what empties the list. Ids are appended in
// rising order, so RenderRoutine need compare a new one only with the last.
std::vector<int64_t> ScreenInGame2::m_ListRenderRunning;

namespace {
// The game flow, the preview screen and the screen manager may be absent from a scene (tests,
// tools); each call is then skipped.
void CompleteTut(int step) {
    if (auto* play = Pool::Find<GamePlayGroup>()) play->SetCompleteTut(step);
}
void NewLevel(int level) {
    if (auto* play = Pool::Find<GamePlayGroup>()) play->SetNewLevel(level, false);
}
void SetPreviewCompletedInteractable(bool on) {
    if (auto* preview = Pool::Find<ScreenPreview>())
        if (preview->btnCompleted) preview->btnCompleted->SetInteractable(on);
}
void ShowPreviewScreen() {
    if (auto* ui = Pool::Find<UIGroup>()) ui->ShowScreen(ui->ScreenPreview());
}
}  // namespace

namespace {

// Holds one count of the loading popup and gives it back exactly once: on the paths that hide
// it, or when the render's routine ends early (its host went away).
class LoadingHold {
public:
    // Pass false when no popup was shown, so that a live render does not lower a count it never
    // raised.
    explicit LoadingHold(bool held) : held_(held) {}
    ~LoadingHold() { Release(); }
    LoadingHold(const LoadingHold&) = delete;
    LoadingHold& operator=(const LoadingHold&) = delete;
    void Release() {
        // The flag drops before the popup is touched, so the destructor does nothing after an
        // explicit Release.
        if (!std::exchange(held_, false)) return;
        if (auto* popup = Pool::Find<PopupLoading>()) popup->CheckHide();
    }

private:
    bool held_;
};

ScreenInGame2::TextureRef LoadPictureFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto decoded = eng::DecodeImage(bytes);
    return decoded ? std::move(decoded).ToTexture() : nullptr;
}

}  // namespace

// ---- lifecycle ----

void ScreenInGame2::Awake() {
    if (canvas) {
        // The canvas keeps this callback, so it refers to the screen weakly: a stroke that begins
        // after the screen is gone finds null and does nothing.
        eng::WeakRef<ScreenInGame2> self(this);
        canvas->SetOnStrokeBegin([self] {
            if (auto* screen = self.Get()) screen->OnDrawBegin();
        });
    }
    if (auto* picker = Pool::Find<PopupChooseColor>()) picker->SetDrawScreen(this, this);
}

void ScreenInGame2::Start() {
    WireButtons();
}

void ScreenInGame2::OnDisable() {
    KillGen();
    // A stroke cannot outlive the screen: its lift happens elsewhere and is never seen here.
    m_IsDrawing = false;
}

void ScreenInGame2::Update() {
    // Set every frame from one flag, so both Completed buttons stay off from a level's
    // initialisation until a generated picture has been applied.
    if (btnCompleted) btnCompleted->SetInteractable(m_IsChangeImagePreview);
    SetPreviewCompletedInteractable(m_IsChangeImagePreview);
    if (renderingIndicator) {
        const bool waiting = rendersAwaited() > 0;
        if (renderingIndicator->activeSelf() != waiting) renderingIndicator->SetActive(waiting);
    }
    if (offlineIndicator) {
        const bool offline = Source().IsOffline();
        if (offlineIndicator->activeSelf() != offline) offlineIndicator->SetActive(offline);
    }
    // The canvas callback reports only the beginning of a stroke. The end is read from the input
    // itself, so it does not depend on where the pointer is lifted.
    if (m_IsDrawing && eng::Input::PointerReleasedThisFrame()) OnDrawEnd();
}

IRenderSource& ScreenInGame2::Source() {
    // Created on first use, so a source given to SetRenderSource earlier is kept. Setting null
    // there brings the network source back at the next call.
    if (!m_Source) m_Source = std::make_shared<NetworkRenderSource>();
    return *m_Source;
}

int ScreenInGame2::rendersAwaited() const {
    // A cancelled request stays in m_InFlight until its answer comes and must be filtered out.
    // With 10, 11 and 12 in flight and only 12 still in the running list, the result is 1.
    return static_cast<int>(std::count_if(m_InFlight.begin(), m_InFlight.end(),
                                          [](int64_t id) { return !IsCancelRender(id); }));
}

// ---- show and hide ----

void ScreenInGame2::Show() {
    ScreenUI::Show();
    UpdateDescription();
    if (txtTitle) txtTitle->SetText(Game()->currentTitle.value_or(""));
    if (btnPrompt) btnPrompt->SetInteractable(Game()->isPlayCustomLevel);

    // The flag comes from InitLevel and asks for a fresh session: tools, background, history and
    // picture are reset. Without it the user is returning to a drawing in progress, which is kept
    // and gets one delayed render.
    if (m_IsNeedInitLevel) {
        Qor::Game& game = *Game();
        game.penColorId = -1;
        if (drawTool) drawTool->ResetDraw();
        if (previewImg) {
            Utilities::SaveDestroy(previewImg->texture());
            previewImg->SetTexture(nullptr);
        }
        if (canvas) {
            // The tutorial picture serves both a first tutorial and a replayed one. If it cannot
            // be loaded, the page falls back to the session's colour.
            if (!PlayerData()->isCompleteTut || game.isInTut) {
                if (auto tut = TutorialBackground())
                    canvas->SetBackground(tut);
                else
                    canvas->SetBackground(game.currentBGColor);
            } else {
                canvas->SetBackground(game.currentBGColor);
            }
        }
        m_IsChangeImagePreview = false;
        // A custom level opens with a complete generation, Renimg(true, true, false). Any other
        // level opens with its preview picture, Renimg(true, false, true).
        const bool custom = game.isPlayCustomLevel;
        (void)Renimg(true, custom, !custom);
        // Setting the background is itself an undoable step, so the history is cleared after it.
        // Otherwise the first undo could take the opening background away.
        if (canvas) canvas->ClearHistory();
        SetBtn();
    } else {
        CheckRenImg();
    }
    m_IsNeedInitLevel = false;

    if (!m_IsScale) {
        // The layout fix multiplies the current scale, so it must run only once per screen: a
        // factor of 0.9 applied twice would give 0.81.
        m_IsScale = true;
        StartLayoutFix();
    }
}

void ScreenInGame2::Hide() {
    KillGen();
    m_IsDrawing = false;
    ScreenUI::Hide();
}

eng::Promise<void> ScreenInGame2::RequestImage() {
    // The screen is passed as a parameter, not captured. The lambda is a temporary that dies at
    // the end of this expression, while parameters are copied into the coroutine's frame and
    // survive its suspensions.
    return eng::Spawn(*this, [](ScreenInGame2* self) -> eng::Task<void> {
        auto render = self->Renimg(true, true, false);
        const bool applied = co_await std::move(render);
        if (!applied) co_return;  // the toast said so; the buttons stay usable
        ShowPreviewScreen();
    }(this));
}

// The tutorial canvas picture, decoded once from the assets.
ScreenInGame2::TextureRef ScreenInGame2::TutorialBackground() {
    // The cached texture may have been destroyed since it was loaded, in which case the file is
    // decoded again.
    if (m_TutTexture && !m_TutTexture->IsDestroyed()) return m_TutTexture;
    auto* config = Pool::Find<GameConfig>();
    if (!config || config->tutTexture.empty()) return nullptr;
    m_TutTexture = LoadPictureFile(config->TutTexturePath());
    if (!m_TutTexture)
        eng::Log::Warning("ScreenInGame2: the tutorial background does not load: " +
                          config->TutTexturePath().string());
    return m_TutTexture;
}

void ScreenInGame2::StartLayoutFix() {
    if (!scalerTop || !scalerDraw) return;
    eng::WeakRef<eng::RectTransform> top(scalerTop), draw(scalerDraw);
    eng::StartRoutine(*this, [this, top, draw]() -> eng::Task<void> {
        // Waits until scalerDraw has a positive scale. A vanished object also ends the wait, so
        // the routine cannot poll forever, and both references are therefore checked again
        // afterwards.
        auto scaled = [draw] { return !draw.Get() || draw->localScale().x > 0; };
        co_await eng::WaitUntil(scaled);
        if (!top.Get() || !draw.Get()) co_return;
        // An aspect ratio of 1.78 is below the limit of about 2.17, so a top scale of 1 with
        // scalerDraw at 0.9 becomes 0.9. At 2.2 the top block keeps its scale.
        if (Game()->aspectRatio() < kTallAspect) {
            const float k = draw->localScale().x;
            const eng::Vector3 s = top->localScale();
            top->SetLocalScale({s.x * k, s.y * k, s.z * k});
        }
    });
}

// ---- strokes and timers ----

void ScreenInGame2::OnDrawBegin() {
    if (m_IsDrawing) return;
    // OnDragRender cancels too, but it is not called when live rendering is off. Without this call
    // an answer for the older sketch could then still be applied during the stroke.
    KillGen();
    if (Game()->isHaveLiveRender) OnDragRender();
    CompleteTut(0);
    m_IsDrawing = true;
}

void ScreenInGame2::OnDrawEnd() {
    if (!m_IsDrawing) return;
    // The KillGen inside also stops the repeating timer and drops live answers still on their way.
    // One render of the finished sketch takes their place.
    CheckRenImg();
    SetBtn();
    m_IsDrawing = false;
}

void ScreenInGame2::KillGen() {
    eng::Tweens().Kill(TIMER_END_DRAG);
    eng::Tweens().Kill(TIMER_ON_DRAG);
    // Requests already sent are not aborted. Each routine runs on, finds its id missing and
    // destroys the picture it received.
    m_ListRenderRunning.clear();
}

void ScreenInGame2::OnDragRender() {
    KillGen();
    // With a period of 0.5 seconds, renders start at 0, 0.5, 1.0 and so on. A tick does not cancel
    // the one before it, so several may be in flight at once. The callback holds a raw this, hence
    // the link to the screen's life token.
    eng::Tweens()
        .RepeatingCall(
            Game()->timeDelayRequestRender, [this] { RepeatGen(); }, eng::FirstCall::Immediately)
        .SetId(TIMER_ON_DRAG)
        .SetLink(LifeToken());
}

void ScreenInGame2::CheckRenImg() {
    // Cancelling first restarts the wait, so quick changes end in one request: with a delay of 1
    // second, undo at 0 and again at 0.6 gives a single render at 1.6.
    KillGen();
    eng::Tweens()
        .DelayedCall(Game()->timeDelayRequestRender, [this] { RepeatGen(); })
        .SetId(TIMER_END_DRAG)
        .SetClock(eng::TweenClock::Unscaled)
        .SetLink(LifeToken());
}

void ScreenInGame2::RepeatGen() {
    (void)Renimg(false, false, false);
}

bool ScreenInGame2::IsCancelRender(int64_t renderId) {
    // Being absent from the list is the only mark of cancellation.
    return std::find(m_ListRenderRunning.begin(), m_ListRenderRunning.end(), renderId) ==
           m_ListRenderRunning.end();
}

// ---- one render ----

eng::Promise<bool> ScreenInGame2::Renimg(bool isLoading, bool isCompleted, bool isPreview) {
    return eng::Spawn(
        *this, RenderRoutine(
                   {.isLoading = isLoading, .isCompleted = isCompleted, .isPreview = isPreview}));
}

eng::Task<bool> ScreenInGame2::RenderRoutine(RenderOptions options) {
    const bool isLoading = options.isLoading;
    const bool isCompleted = options.isCompleted;
    const bool isPreview = options.isPreview;
    if (isLoading) ShowLoading();
    // Lives in the coroutine's frame, so each co_return below gives the popup back without a call
    // of its own. Failure paths release it early to have the popup down before the toast appears.
    LoadingHold loading(isLoading);

    // Ticks of the local clock; two renders of one tick still get distinct ids.
    int64_t renderId = LocalTicks::Now();
    // If the last id is 500 and the clock still reads 500, this render gets 501. A clock that has
    // stepped back is handled the same way, which keeps the list rising.
    if (!m_ListRenderRunning.empty() && renderId <= m_ListRenderRunning.back())
        renderId = m_ListRenderRunning.back() + 1;
    m_ListRenderRunning.push_back(renderId);
    // Unlike the id list, the serial is not reset by KillGen, so the start order of renders stays
    // comparable across cancellations.
    const uint64_t serial = ++m_RenderSerial;

    Qor::Game& game = *Game();
    Utilities::SaveDestroy(game.thumbTexture);

    SketchCapture capture = canvas ? canvas->Capture() : SketchCapture{};
    // Only live renders are skipped for an unchanged sketch. Complete and preview renders go ahead
    // regardless, and m_ResendSketch lets a live one repeat a sketch that got no picture.
    if (!isCompleted && !isPreview && !m_ResendSketch &&
        capture.dataUrl == game.currentImageBase64.value_or("")) {
        Utilities::SaveDestroy(capture.texture);
        co_return false;  // the sketch has not changed since the last request
    }
    if (IsCancelRender(renderId)) {
        Utilities::SaveDestroy(capture.texture);
        co_return false;
    }
    // A preview render does not need the sketch, so an empty capture is an error only for a
    // generation.
    if (!capture.texture && !isPreview) {
        eng::Log::Error("ScreenInGame2: nothing to capture on the canvas");
        if (isLoading) {
            loading.Release();
            NotifyRenderFailed();
        }
        co_return false;
    }
    // The session takes over the captured texture here; the exits above had to destroy it
    // themselves. This must precede GeneratePicture, because the request is built from the
    // session. The stored sketch is also what the next live render is compared with, even if this
    // request fails.
    if (capture.texture) {
        Utilities::SaveDestroy(game.userTexture);
        game.userTexture = capture.texture;
        game.currentImageBase64 = capture.dataUrl;
    }
    // Stays -1 for a preview picture. GeneratePicture writes through the pointer, which remains
    // valid because this frame waits for it to finish.
    int id = -1;

    m_InFlight.insert(renderId);
    TextureRef picture;
    try {
        eng::Task<TextureRef> work =
            isPreview ? LoadPreviewPicture() : GeneratePicture(options, &id);
        picture = co_await std::move(work);
    } catch (const eng::RejectedError& e) {
        eng::Log::Warning("ScreenInGame2: render failed: " + e.reason().message);
    } catch (const std::exception& e) {
        eng::Log::Warning(std::string("ScreenInGame2: render failed: ") + e.what());
    }
    // Both handlers fall through to here, so the id leaves the set after a failure as well as
    // after a success.
    m_InFlight.erase(renderId);

    // Other strokes, hides and renders may have run during the await. This check precedes the
    // failure handling so that a cancelled render shows no toast and arms no retry.
    if (IsCancelRender(renderId)) {
        Utilities::SaveDestroy(picture);
        co_return false;  // dropped without a word: a newer stroke or a hide cancelled it
    }
    if (!picture) {
        if (isLoading) {
            loading.Release();
            NotifyRenderFailed();
        }
        if (!isPreview && Source().IsOffline()) {
            // Tried again until the backend answers, without waiting for the next stroke.
            m_ResendSketch = true;
            // During a stroke the repeating timer already tries again, and a render behind the
            // popup has reported its failure by toast. The retry uses TIMER_END_DRAG so that
            // KillGen stops it too.
            if (!m_IsDrawing && !isLoading)
                eng::Tweens()
                    .DelayedCall(kOfflineRetrySeconds, [this] { RepeatGen(); })
                    .SetId(TIMER_END_DRAG)
                    .SetClock(eng::TweenClock::Unscaled)
                    .SetLink(LifeToken());
        }
        co_return false;  // a live render that failed is dropped; the next tick tries again
    }
    if (!isPreview) m_ResendSketch = false;
    // If renders 4 and 5 are started and 5 is shown first, m_ShownSerial is 5, so the late answer
    // of 4 is destroyed here.
    if (serial < m_ShownSerial) {
        Utilities::SaveDestroy(picture);
        co_return false;  // a newer picture is already on screen
    }
    m_ShownSerial = serial;
    ApplyPicture(std::move(picture), isPreview, id);
    co_return true;
}

eng::Task<ScreenInGame2::TextureRef> ScreenInGame2::LoadPreviewPicture() {
    // Read once before the await, so the picture is saved under the level it was requested for
    // even if the player's level changes meanwhile.
    const int level = PlayerData()->level;
    if (auto stored = Utilities::GetImagePreview(level)) co_return stored;
    auto request = Source().GetImagePreview(level);
    auto answer = co_await std::move(request);
    if (!answer || !answer->HasData() || !answer->GetData()) {
        eng::Log::Warning("ScreenInGame2: no preview picture for level " + std::to_string(level));
        co_return nullptr;
    }
    auto bytes = eng::DecodeDataUrlPayload(*answer->GetData());
    if (!bytes) {
        eng::Log::Warning("ScreenInGame2: the preview picture is not valid Base64");
        co_return nullptr;
    }
    auto decoded = eng::DecodeImage(*bytes);
    if (!decoded) {
        eng::Log::Warning("ScreenInGame2: the preview picture does not decode: " + decoded.error);
        co_return nullptr;
    }
    TextureRef texture = std::move(decoded).ToTexture();
    // Stored only after it has decoded, so a broken payload is not kept and a later opening can do
    // without the request.
    Utilities::SaveImagePreview(level, texture);
    co_return texture;
}

eng::Task<ScreenInGame2::TextureRef> ScreenInGame2::GeneratePicture(RenderOptions options,
                                                                    int* id) {
    const bool isLoading = options.isLoading;
    const bool isCompleted = options.isCompleted;
    // Every request of this screen is a complete generation, live ones included.
    auto request = Source().GenerateImage(isLoading, true);
    auto answer = co_await std::move(request);
    // Points into answer, which must stay alive until the picture and its id have been read.
    const ImageResponse* first = answer ? answer->FirstImage() : nullptr;
    if (!first || !first->url) {
        if (answer) eng::Log::Warning("ScreenInGame2: the generation answer holds no picture");
        co_return nullptr;
    }
    auto bytes = eng::DecodeDataUrlPayload(*first->url);
    if (!bytes) {
        eng::Log::Warning("ScreenInGame2: the generated picture is not valid Base64");
        co_return nullptr;
    }
    // A live frame is only ever shown in previewImg: it decodes at the size shown there. The
    // full bytes still go to the recap, and a complete picture (result, preview screen, store)
    // decodes at full size.
    auto decoded = isCompleted ? eng::DecodeImage(*bytes) : DecodeLiveFrame(*bytes);
    if (!decoded) {
        eng::Log::Warning("ScreenInGame2: the generated picture does not decode: " + decoded.error);
        co_return nullptr;
    }
    // This and the recap frame below come before RenderRoutine checks for cancellation, so a
    // render whose picture is then dropped still counts.
    PlayerData()->AddRenderCount();
    // Only pictures that decode become recap frames: the recap fades between them later.
    if (!isCompleted)
        if (auto* recap = LiveRecapController::Instance) recap->AddFrame(std::move(*bytes));
    *id = answer->data->id;
    co_return std::move(decoded).ToTexture();
}

eng::DecodedImage ScreenInGame2::DecodeLiveFrame(std::span<const uint8_t> bytes) const {
    eng::RectTransform* rt = previewImg ? previewImg->rectTransform() : nullptr;
    const eng::Rect shown = rt ? rt->ScreenRect() : eng::Rect{};
    // Rounded up so that the requested size does not fall below the area shown: 412.3 by 300.5
    // asks for 413 by 301.
    return eng::DecodeImageToCover(bytes, static_cast<int>(std::ceil(shown.width)),
                                   static_cast<int>(std::ceil(shown.height)));
}

void ScreenInGame2::ApplyPicture(TextureRef picture, bool isPreview, int id) {
    Qor::Game& game = *Game();
    if (!isPreview) m_IsChangeImagePreview = true;
    // The new picture is put on show before the old one is destroyed, so previewImg is not left
    // with a dead texture. The comparison below protects a texture that the session already holds.
    if (previewImg) previewImg->SetTexture(picture);
    if (game.aiTexture != picture) Utilities::SaveDestroy(game.aiTexture);
    game.aiTexture = std::move(picture);
    game.imgId = id;
}

void ScreenInGame2::ShowLoading() {
    if (auto* popup = Pool::Find<PopupLoading>()) popup->Show();
}

void ScreenInGame2::NotifyRenderFailed() {
    if (auto* toasts = Pool::Find<Qor::ToastGroup>())
        if (auto* notify = toasts->Notify()) notify->SetContent(kRenderFailedText).Show();
}

// ---- texts, colours, buttons ----

void ScreenInGame2::UpdateDescription() {
    if (!txtPrompt) return;
    // A typed prompt runs up to 300 characters: it shrinks, then ends in an ellipsis.
    FitText(*txtPrompt, Game()->currentDescription.value_or(""), kPromptFontSize,
            kPromptMinFontSize);
    txtPrompt->SetAlignment(Game()->isPlayCustomLevel ? eng::TextAlignment::TopLeft
                                                      : eng::TextAlignment::TopJustified);
}

void ScreenInGame2::SetColorBackground() {
    if (!canvas) return;
    canvas->SetBackground(Game()->currentBGColor);
    // The change is an undoable step: the buttons say so at once, and the live picture follows
    // the new page one period later, as after a stroke.
    SetBtn();
    CheckRenImg();
}

void ScreenInGame2::SetPenColor() {
    if (drawTool) drawTool->ResetPalette();
}

void ScreenInGame2::SetBtn() {
    // Without a canvas there is no history, so undo and redo are both shown as unavailable.
    UndoRedoButtons buttons{btnUndo, btnRedo, enableUndo, disableUndo, enableRedo, disableRedo};
    if (canvas)
        canvas->SetBtn(buttons);
    else
        buttons.Refresh(false, false);
}

void ScreenInGame2::OnPromptConfirmed(const std::string& text) {
    // The session must hold the new text before the render starts, as the request is built from
    // it. The render is a complete one, which also takes it past the unchanged-sketch check: that
    // check looks at the drawing and would miss a changed prompt.
    Game()->currentPrompt = text;
    Game()->currentDescription = text;
    UpdateDescription();
    (void)Renimg(true, true, false);
}

void ScreenInGame2::WireButtons() {
    SetEvent(btnBack, [this] {
        if (auto* recap = LiveRecapController::Instance) recap->Clear();
        PlayerData()->doneTutorialSession = true;
        if (auto* ui = Pool::Find<UIGroup>()) ui->ShowScreen(ui->ScreenHome(Game()->uxVersion));
        CompleteTut(0);
        Game()->isInTut = false;
    });
    SetEvent(btnRestart, [this] {
        // Requests the current level again instead of clearing anything here. SetNewLevel leads to
        // InitLevel, and the next Show does the reset.
        NewLevel(PlayerData()->level);
        PushPlayEvent(PlayEvent::ClickBtnReplay);
        CompleteTut(0);
    });
    SetEvent(btnPreview, [this] {
        // Must come before RequestImage, since a later KillGen would cancel the new render as
        // well. If no generated picture has been applied yet, the preview screen opens without a
        // request.
        KillGen();
        if (m_IsChangeImagePreview)
            (void)RequestImage();
        else
            ShowPreviewScreen();
        CompleteTut(0);
        PushPlayEvent(PlayEvent::ClickBtnPreview);
    });
    SetEvent(btnUndo, [this] {
        // The step is taken before SetBtn runs, so the buttons reflect the history after it.
        if (canvas) canvas->Undo();
        CheckRenImg();
        SetBtn();
    });
    SetEvent(btnRedo, [this] {
        if (canvas) canvas->Redo();
        CheckRenImg();
        SetBtn();
    });
    SetEvent(btnCompleted, [this] {
        CompleteTut(1);
        KillGen();
        ShowResultAfterFinalRender();
    });
    SetEvent(btnChangeBgColor, [this] {
        if (auto* popup = Pool::Find<PopupChooseColor>()) {
            popup->SetDrawScreen(this, this);
            popup->m_IsBgColor = true;
            if (auto* ui = Pool::Find<UIGroup>()) ui->ShowScreen(popup);
        }
    });
    SetEvent(btnPrompt, [this] {
        PushPlayEvent(PlayEvent::ClickEditCustomPrompt);
        // Calling an empty std::function throws, so a popup that nobody has connected is logged
        // instead.
        if (openPromptPopup)
            openPromptPopup();
        else
            eng::Log::Warning("ScreenInGame2: the in-game prompt popup is not in this scene");
    });
    SetEvent(btnLevelWin, [] { EventController::RaiseEvent(EventList::GamePlay::LEVEL_WIN); });
    SetEvent(btnLevelLose, [] { EventController::RaiseEvent(EventList::GamePlay::LEVEL_LOSE); });
}

void ScreenInGame2::ShowResultAfterFinalRender() {
    eng::StartRoutine(*this, [this]() -> eng::Task<void> {
        auto render = Renimg(true, true, false);
        const bool applied = co_await std::move(render);
        // A render cancelled while it was awaited also ends up here, and the result screen stays
        // closed.
        if (!applied) co_return;  // the toast said so; the buttons stay usable
        if (auto* ui = Pool::Find<UIGroup>()) ui->ShowScreen(ui->ScreenResult());
        // Cleared only once the final picture is in place, so a failed attempt leaves the tutorial
        // state as it was.
        Game()->isInTut = false;
    });
}

}  // namespace Qor
