#pragma once
// A frame platform without window or picture, for tests and tools: each frame it starts Input's
// frame and runs the input queued for that frame. Tests drive widgets with it exactly as the
// window would, one frame at a time.
//
//   eng::InputPlatform input;
//   app.SetPlatform(&input);
//   input.Tap({540, 960});            // press this frame, release the next
//   app.RunFrames(2);
#include <deque>
#include <functional>

#include "engine/core/FramePlatform.h"
#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace eng {

class InputPlatform final : public FramePlatform {
public:
    InputPlatform() { Input::Reset(); }

    void PollInput(Application& app) override {
        Input::BeginFrame();
        if (!frames_.empty()) {
            auto feed = std::move(frames_.front());
            frames_.pop_front();
            if (feed) feed();
        }
        if (hook_) hook_(app);
    }
    void Render(Application& app) override {}

    // Input for the next frame not yet given some; Then() an empty step to leave a frame idle.
    void Then(std::function<void()> feed) { frames_.push_back(std::move(feed)); }
    void Tap(Vector2 p) {
        Then([p] { Input::FeedPointerMove(p), Input::FeedPointerDown(p); });
        Then([p] { Input::FeedPointerUp(p); });
    }
    // Press at `from`, one move per frame to `to` over `frames` frames, release at `to`.
    void Drag(Vector2 from, Vector2 to, int frames) {
        Then([from] { Input::FeedPointerMove(from), Input::FeedPointerDown(from); });
        for (int i = 1; i <= frames; ++i) {
            Vector2 p = Vector2::Lerp(from, to, static_cast<float>(i) / frames);
            Then([p] { Input::FeedPointerMove(p); });
        }
        Then([to] { Input::FeedPointerUp(to); });
    }
    void Key(eng::Key k) {
        Then([k] { Input::FeedKeyDown(k); });
        Then([k] { Input::FeedKeyUp(k); });
    }
    void Type(std::string text) {
        Then([t = std::move(text)] { Input::FeedText(t); });
    }
    size_t pendingFrames() const { return frames_.size(); }
    void SetHook(std::function<void(Application&)> hook) { hook_ = std::move(hook); }

private:
    std::deque<std::function<void()>> frames_;
    std::function<void(Application&)> hook_;
};

}  // namespace eng
