#pragma once
// Plays an input script, one step per frame, from the platform's input phase: taps, drags with
// a move every frame, keys, typed text, waits, screenshots and state dumps (docs/SCRIPTING.md has
// the format). Coordinates are screen points on the reference canvas. When the script ends the
// application quits with 0, or with 1 if a screenshot or dump failed. Main thread only.
//
//   auto script = eng::ParseScript(text, &error);          // nullopt + "line 3: ..." on error
//   eng::ScriptPlayer player(*script, host);
//   platform.SetInputHook([&](eng::Application& app) { player.Tick(app); });
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace eng {

class Application;

struct ScriptAction {
    enum class Kind { Wait, Tap, Drag, Key, Type, Screenshot, Dump, Quit };
    Kind kind = Kind::Wait;
    int frames = 0;    // Wait: frames to wait; Drag: frames the move takes; Key: frames held
    Vector2 from, to;  // Tap: from; Drag: from -> to
    Key key = Key::Count;
    std::string text;  // Type: the text; Screenshot/Dump: the path
    int line = 0;      // source line, for messages
};

struct Script {
    std::vector<ScriptAction> actions;
};

// Seconds become frames at `fps` (rounded, at least one for a non-zero time).
std::optional<Script> ParseScript(std::string_view text, std::string* error, int fps = 60);

// What the script's screenshot and dump actions need of the program running it.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Both may complete later (a screenshot at the end of the frame); report failures through
    // ScriptPlayer::ReportFailure.
    virtual void Screenshot(const std::string& path) = 0;
    virtual void Dump(const std::string& path) = 0;
};

class ScriptPlayer {
public:
    ScriptPlayer(Script script, ScriptHost& host) : script_(std::move(script)), host_(host) {}

    // Feeds this frame's scripted input. Call once per frame, after Input::BeginFrame.
    void Tick(Application& app);
    bool finished() const { return done_; }
    void ReportFailure(const std::string& message);
    int failures() const { return failures_; }
    size_t currentAction() const { return index_; }

private:
    bool Step(Application& app, const ScriptAction& a);  // true when the action is complete

    Script script_;
    ScriptHost& host_;
    size_t index_ = 0;
    int frameInAction = 0;
    int failures_ = 0;
    bool done_ = false;
};

}  // namespace eng
