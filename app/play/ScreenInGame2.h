#pragma once
// The in-game screen: one drawing session for one level. The canvas with its tool panel, the
// level's title and prompt, and previewImg, the latest picture from the generation backend.
// While the user draws, the sketch is captured at a fixed cadence and sent; every answer is
// recorded as a recap frame and shown. A ScreenUI under UIGroup, registered in Pool under its
// class. Main thread; renders are routines hosted by the screen.
//
// Timers: "OnDragRender" (a render at once, then one every Game.timeDelayRequestRender seconds
// while a stroke lasts) and "EndDragRender" (one render that long after a stroke, undo, redo or
// resume, in real time). KillGen stops both and cancels every outstanding render: its answer is
// dropped when it comes.
//
// Answers are shown in the order the renders were started: one that arrives after a newer one
// has been shown is not shown over it (it still becomes a recap frame, in arrival order).
//
//   screen.InitLevel();                     // by GamePlayGroup.SetNewLevel
//   UI()->ShowScreen(&screen);              // level start: opening picture, fresh canvas
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/drawing/IDrawScreen.h"
#include "app/play/RenderSource.h"
#include "app/state/ILevelScreen.h"
#include "app/ui/ScreenUI.h"
#include "engine/async/Promise.h"
#include "engine/async/Task.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/Texture.h"

namespace eng {
class Button;
class GameObject;
class RawImage;
class RectTransform;
class Text;
}  // namespace eng

namespace Qor {

class DrawCanvas;
class DrawTool;

class ScreenInGame2 : public ScreenUI, public IDrawScreen, public ILevelScreen {
public:
    Role LevelRole() const override { return Role::InGame; }

    using TextureRef = std::shared_ptr<eng::Texture>;

    static constexpr const char* TIMER_ON_DRAG = "OnDragRender";
    static constexpr const char* TIMER_END_DRAG = "EndDragRender";
    // 13/6 as a 32-bit float: below it the top block is scaled with the drawing block.
    static constexpr float kTallAspect = 13.0f / 6.0f;
    // txtPrompt's font size, and the smallest it shrinks to for a long prompt.
    static constexpr float kPromptFontSize = 36;
    static constexpr float kPromptMinFontSize = 26;
    static inline const char* kRenderFailedText = "Could not get the picture. Please try again.";

    // Set in the scene (children of the screen).
    eng::Text* txtTitle = nullptr;
    eng::Text* txtPrompt = nullptr;
    eng::RawImage* previewImg = nullptr;
    eng::RawImage* drawImage = nullptr;
    DrawCanvas* canvas = nullptr;
    DrawTool* drawTool = nullptr;
    eng::Button* btnBack = nullptr;
    eng::Button* btnRestart = nullptr;
    eng::Button* btnPreview = nullptr;
    eng::Button* btnUndo = nullptr;
    eng::Button* btnRedo = nullptr;
    eng::Button* btnCompleted = nullptr;
    eng::Button* btnChangeBgColor = nullptr;
    eng::Button* btnPrompt = nullptr;
    eng::Button* btnLevelWin = nullptr;
    eng::Button* btnLevelLose = nullptr;
    eng::GameObject* enableUndo = nullptr;
    eng::GameObject* disableUndo = nullptr;
    eng::GameObject* enableRedo = nullptr;
    eng::GameObject* disableRedo = nullptr;
    eng::RectTransform* scalerTop = nullptr;
    eng::RectTransform* scalerDraw = nullptr;
    // Shown over previewImg while a render is awaiting its answer (may be null).
    eng::GameObject* renderingIndicator = nullptr;
    // Shown on the live card while the backend cannot be reached (may be null).
    eng::GameObject* offlineIndicator = nullptr;
    // Seconds between tries of the same sketch while the backend cannot be reached.
    static constexpr float kOfflineRetrySeconds = 2.0f;

    // Ids of the renders whose answers may still be applied; shared by every instance.
    static std::vector<int64_t> m_ListRenderRunning;

    void InitLevel() override { m_IsNeedInitLevel = true; }
    void Show() override;
    void Hide() override;
    bool IS_PAUSE_GAME() const override { return false; }
    BackKeyTarget BackKey() override { return {BackKeyTarget::IN_GAME, btnBack}; }

    void OnDrawBegin();
    void OnDrawEnd();
    void KillGen();
    void OnDragRender();
    void CheckRenImg();
    void RepeatGen();
    // One render, from capture to display. Resolves true when its picture was applied.
    eng::Promise<bool> Renimg(bool isLoading, bool isCompleted, bool isPreview);
    static bool IsCancelRender(int64_t renderId);
    // A final picture with the loading popup, then the preview screen.
    eng::Promise<void> RequestImage();
    void UpdateDescription();
    void SetColorBackground() override;
    void SetPenColor() override;
    void SetBtn();
    // The prompt popup's confirmation: new prompt and description, then a complete render.
    void OnPromptConfirmed(const std::string& text);

    // Opens the in-game prompt popup (btnPrompt); set by whoever builds that popup, which calls
    // OnPromptConfirmed with the new text.
    std::function<void()> openPromptPopup;

    // Where pictures come from; the scene's NetworkGroup unless replaced.
    void SetRenderSource(std::shared_ptr<IRenderSource> source) { m_Source = std::move(source); }

    bool isChangeImagePreview() const { return m_IsChangeImagePreview; }
    bool isDrawing() const { return m_IsDrawing; }
    bool isNeedInitLevel() const { return m_IsNeedInitLevel; }
    // Renders started and not yet finished whose answers would still be applied.
    int rendersAwaited() const;

    void Awake() override;
    void Start() override;
    void Update() override;
    // Any way off the screen (a hide without effect included) cancels what is outstanding.
    void OnDisable() override;

private:
    // What one render is for: waited for behind the loading popup, the final picture, or the
    // level's preview picture in place of a generation.
    struct RenderOptions {
        bool isLoading = false;
        bool isCompleted = false;
        bool isPreview = false;
    };

    eng::Task<bool> RenderRoutine(RenderOptions options);
    eng::Task<TextureRef> LoadPreviewPicture();
    eng::Task<TextureRef> GeneratePicture(RenderOptions options, int* id);
    void ApplyPicture(TextureRef picture, bool isPreview, int id);
    // A live picture at the smallest decoder scale that still covers previewImg on screen.
    eng::DecodedImage DecodeLiveFrame(std::span<const uint8_t> bytes) const;
    static void NotifyRenderFailed();
    static void ShowLoading();
    TextureRef TutorialBackground();
    void StartLayoutFix();
    void WireButtons();
    IRenderSource& Source();
    void ShowResultAfterFinalRender();

    bool m_IsNeedInitLevel = false;
    bool m_IsDrawing = false;
    bool m_IsChangeImagePreview = false;
    bool m_IsScale = false;
    uint64_t m_RenderSerial = 0;   // order in which renders were started
    uint64_t m_ShownSerial = 0;    // serial of the picture on show
    bool m_ResendSketch = false;   // the last sketch sent got no picture: send it again
    std::set<int64_t> m_InFlight;  // ids awaiting an answer
    std::shared_ptr<IRenderSource> m_Source;
    TextureRef m_TutTexture;
};

}  // namespace Qor
