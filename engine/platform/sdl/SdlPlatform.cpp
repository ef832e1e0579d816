/*
 * Joins SDL's window, events and fonts to the engine's frame. Create builds the fonts, then the
 * device, then the UIRenderer that uses both, and the destructor undoes this in reverse. In a
 * frame, PollInput turns the window's events into Input calls in canvas coordinates, and Render
 * draws the scene, serves the queued screenshots and presents. Without a window there are no
 * events to read, and the input hook is the one source of input here.
 */
#include "engine/platform/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Canvas.h"

namespace eng {

namespace {

// Several keys can share one meaning: the keypad's Enter acts as Return, and the system back key
// as Escape. Keys without a mapping give Key::Count.
Key MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        default:
            return Key::Count;
    }
}

}  // namespace

// On an early return the unique_ptr runs the destructor on a half-built platform, so a step added
// here needs a member the destructor can test.
std::unique_ptr<SdlPlatform> SdlPlatform::Create(const PlatformOptions& o, std::string* error) {
    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    if (TTF_Init() != 0) {
        if (error) *error = std::string("font engine: ") + TTF_GetError();
        return nullptr;
    }
    std::string err;
    p->fonts_ = SdlFontBackend::Create(FontPaths{}, &err);
    if (!p->fonts_) {
        if (error) *error = err;
        return nullptr;
    }
    // A headless platform starts no video system and leaves window_ null, which is what headless()
    // tests.
    if (o.headless) {
        p->device_ = SdlRenderDevice::CreateHeadless(o.width, o.height, &err);
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            if (error) *error = std::string("cannot start the video system: ") + SDL_GetError();
            return nullptr;
        }
        // Set only after the subsystems have started, so the destructor stops them just when this
        // object started them.
        p->ownsVideo_ = true;
        // SDL reads this hint when a texture is created, so it is set before the device makes its
        // first one.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        p->window_ =
            SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             o.width, o.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!p->window_) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        p->device_ = SdlRenderDevice::CreateForWindow(p->window_, o.softwareRenderer, &err);
        // Agrees with textInputOn_, which starts false; PollInput calls SDL only when the wanted
        // state differs from that flag.
        SDL_StopTextInput();
    }
    if (!p->device_) {
        if (error) *error = err;
        return nullptr;
    }
    p->renderer_ = std::make_unique<UIRenderer>(*p->device_, p->fonts_.get());
    return p;
}

SdlPlatform::~SdlPlatform() {
    // The renderer uses the device and the fonts, so it goes first. The device must go before its
    // window, and the fonts before TTF_Quit, since closing a font needs the library running.
    renderer_.reset();
    device_.reset();
    fonts_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    TTF_Quit();
}

RenderDevice& SdlPlatform::device() {
    return *device_;
}

Vector2 SdlPlatform::WindowToCanvas(float x, float y) const {
    // Mouse coordinates are in window points; the renderer's output may be in pixels (HiDPI).
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Points to output pixels: a 540-point window with a 1080-pixel output gives 2, so x = 270
    // becomes pixel 540. The letterbox offset is then taken off and the rest divided by the fit
    // scale. A window size of zero falls back to 1.
    float sx = ww > 0 ? static_cast<float>(device_->width()) / ww : 1;
    float sy = wh > 0 ? static_cast<float>(device_->height()) / wh : 1;
    auto fit = CanvasScaler::Compute(canvasSize_, device_->width(), device_->height());
    return {(x * sx - fit.offset.x) / fit.scale, (y * sy - fit.offset.y) / fit.scale};
}

void SdlPlatform::PollInput(Application& app) {
    Input::BeginFrame();
    if (window_) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    app.Quit(0);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT)
                        Input::FeedPointerDown(WindowToCanvas(e.button.x, e.button.y));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT)
                        Input::FeedPointerUp(WindowToCanvas(e.button.x, e.button.y));
                    break;
                case SDL_MOUSEMOTION:
                    Input::FeedPointerMove(WindowToCanvas(e.motion.x, e.motion.y));
                    break;
                case SDL_MOUSEWHEEL:
                    Input::FeedScroll({e.wheel.preciseX, e.wheel.preciseY});
                    break;
                case SDL_KEYDOWN: {
                    Key k = MapKey(e.key.keysym.sym);
                    // Held editing keys repeat as the desktop does; others press once.
                    bool repeats = k == Key::Backspace || k == Key::Delete || k == Key::Left ||
                                   k == Key::Right;
                    // Holding Return or Escape therefore gives one press, however long it is held.
                    if (e.key.repeat && !repeats) break;
                    // Input still holds the key as down from the first press, so a release is fed
                    // first to make the repeat a new press.
                    if (e.key.repeat) Input::FeedKeyUp(k);
                    Input::FeedKeyDown(k);
                    break;
                }
                case SDL_KEYUP:
                    Input::FeedKeyUp(MapKey(e.key.keysym.sym));
                    break;
                case SDL_TEXTINPUT:
                    Input::FeedText(e.text.text);
                    break;
                case SDL_WINDOWEVENT:
                    // Releases that happen while another window has the focus may not arrive here,
                    // so a held button or key could otherwise stay down.
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Input::Reset();
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) device_->RepaintWindow();
                    if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) app.SetPaused(true);
                    // SDL also sends this event when a maximized window returns to its normal
                    // size, so the pause is lifted only if there is one.
                    if (e.window.event == SDL_WINDOWEVENT_RESTORED && app.IsPaused())
                        app.SetPaused(false);
                    break;
                default:
                    break;
            }
        }
        // Read after the events, so a change of text focus they caused takes effect in the same
        // frame.
        bool want = Input::TextInputWanted();
        if (want != textInputOn_) {
            textInputOn_ = want;
            if (want)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }
    }
    // Runs for a headless platform too, after any window events, so what it feeds comes last in
    // the frame.
    if (inputHook_) inputHook_(app);
}

void SdlPlatform::RequestScreenshot(std::string path,
                                    std::function<void(bool, const std::string&)> done) {
    // Only queues the request; the file is written and done called inside the next Render.
    shots_.push_back({std::move(path), std::move(done)});
}

std::shared_ptr<Texture> SdlPlatform::CaptureLastFrame() {
    if (headless()) return device_->ReadPixels();
    return lastFrame_;
}

void SdlPlatform::Render(Application& app) {
    renderer_->Render(app.scene());
    if (!shots_.empty()) {
        // Read after the scene is drawn and before it is presented; one read serves the whole
        // queue.
        auto frame = device_->ReadPixels();
        lastFrame_ = frame;
        for (auto& s : shots_) {
            // This text is reported when frame is null, because the && then skips WritePngFile and
            // nothing else sets err.
            std::string err = "the frame could not be read back";
            bool ok = frame && WritePngFile(*frame, s.path, &err);
            if (ok)
                Log::Info("screenshot written to " + s.path);
            else
                Log::Error("screenshot " + s.path + ": " + err);
            // On success err may still hold the text set above, so an empty string is passed
            // instead.
            if (s.done) s.done(ok, ok ? std::string() : err);
        }
        shots_.clear();
    }
    device_->Present();
}

}  // namespace eng
