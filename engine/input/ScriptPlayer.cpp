/*
 * Turns script text into a list of actions and plays them as input, frame by frame. ParseScript
 * checks every line before anything runs and converts durations to frame counts, so Step works
 * with whole frames only. Tick picks the current action and calls Step, which feeds Input or calls
 * the host and says whether the action is complete. index_ and frameInAction carry the position
 * from one Tick to the next.
 */
#include "engine/input/ScriptPlayer.h"

#include <cmath>
#include <sstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace eng {

namespace {

// Stripping "\r" lets scripts with Windows line endings parse the same way.
std::string Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

bool ParseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // The whole string must be consumed, so "12x" is refused, as are infinities and NaN. The
    // output is untouched on failure.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Longer durations are refused: the frame counts must fit an int with room for the frames an
// action adds around them.
constexpr double kMaxDurationFrames = 10'000'000;

// "0.5" or "0.5s" seconds, "12f" frames.
bool ParseDuration(const std::string& s, int fps, int* frames) {
    if (s.empty()) return false;
    if (s.back() == 'f') {
        float v;
        // Frame counts must be whole and not negative: "12f" passes, "1.5f" does not. The upper
        // limit is tested before the cast to int, which could not hold a huge value.
        if (!ParseFloat(s.substr(0, s.size() - 1), &v) || v < 0 || v != std::floor(v) ||
            v > kMaxDurationFrames)
            return false;
        *frames = static_cast<int>(v);
        return true;
    }
    std::string num = s.back() == 's' ? s.substr(0, s.size() - 1) : s;
    float v;
    if (!ParseFloat(num, &v) || v < 0 || double(v) * fps > kMaxDurationFrames) return false;
    *frames = static_cast<int>(std::lround(double(v) * fps));
    // At 60 fps, 0.5 gives 30 frames, but 0.001 gives 0.06 and rounds to 0. It is raised to 1 so
    // that a short time still takes a frame; an exact 0 stays 0.
    if (v > 0 && *frames == 0) *frames = 1;
    return true;
}

}  // namespace

std::optional<Script> ParseScript(std::string_view text, std::string* error, int fps) {
    Script script;
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    // The first error ends parsing and discards the actions read so far. A null error pointer is
    // accepted.
    auto fail = [&](const std::string& msg) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + msg;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        // Blank lines and comments count too, so messages match the line numbers in an editor.
        ++lineNo;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t sp = line.find_first_of(" \t");
        std::string cmd = line.substr(0, sp);
        // rest keeps its inner spaces for typed text and file paths, while the words in a serve
        // the commands with separate arguments.
        std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
        std::istringstream args(rest);
        std::vector<std::string> a;
        for (std::string w; args >> w;) a.push_back(w);

        ScriptAction act;
        act.line = lineNo;
        if (cmd == "wait") {
            if (a.size() != 1 || !ParseDuration(a[0], fps, &act.frames))
                return fail("wait takes one duration: seconds (0.5) or frames (30f)");
            act.kind = ScriptAction::Kind::Wait;
        } else if (cmd == "frames") {
            // Adding "f" reuses the whole-number check of ParseDuration. "frames 30s" becomes
            // "30sf" and is refused.
            if (a.size() != 1 || !ParseDuration(a[0] + "f", fps, &act.frames))
                return fail("frames takes a whole number");
            act.kind = ScriptAction::Kind::Wait;
        } else if (cmd == "tap") {
            if (a.size() != 2 || !ParseFloat(a[0], &act.from.x) || !ParseFloat(a[1], &act.from.y))
                return fail("tap takes x y");
            act.kind = ScriptAction::Kind::Tap;
        } else if (cmd == "drag") {
            if (a.size() != 5 || !ParseFloat(a[0], &act.from.x) || !ParseFloat(a[1], &act.from.y) ||
                !ParseFloat(a[2], &act.to.x) || !ParseFloat(a[3], &act.to.y) ||
                !ParseDuration(a[4], fps, &act.frames))
                return fail("drag takes x1 y1 x2 y2 duration");
            // Step divides by this count, so a drag of duration 0 must become one frame.
            act.frames = std::max(act.frames, 1);
            act.kind = ScriptAction::Kind::Drag;
        } else if (cmd == "key") {
            if (a.empty() || a.size() > 2)
                return fail("key takes a key name and an optional hold duration");
            act.key = KeyFromName(a[0]);
            if (act.key == Key::Count) return fail("unknown key '" + a[0] + "'");
            act.frames = 1;
            if (a.size() == 2 && !ParseDuration(a[1], fps, &act.frames))
                return fail("bad hold duration '" + a[1] + "'");
            // A hold of 0 is raised to 1, so the key goes up in a later frame than it went down.
            act.frames = std::max(act.frames, 1);
            act.kind = ScriptAction::Kind::Key;
        } else if (cmd == "type") {
            if (rest.empty()) return fail("type takes the text to type");
            // \n in the text types a line break.
            std::string t;
            for (size_t i = 0; i < rest.size(); ++i) {
                // Only backslash followed by n is special; any other backslash, including one at
                // the end, is typed as it stands.
                if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
                    t += '\n';
                    ++i;
                } else {
                    t += rest[i];
                }
            }
            act.text = t;
            act.kind = ScriptAction::Kind::Type;
        } else if (cmd == "screenshot" || cmd == "dump") {
            if (rest.empty()) return fail(cmd + " takes a file path");
            act.text = rest;
            act.kind =
                cmd == "screenshot" ? ScriptAction::Kind::Screenshot : ScriptAction::Kind::Dump;
        } else if (cmd == "quit") {
            act.kind = ScriptAction::Kind::Quit;
        } else {
            return fail("unknown action '" + cmd + "'");
        }
        script.actions.push_back(std::move(act));
    }
    return script;
}

// Only counts and logs: the script plays on, and the count decides the exit code in Tick.
void ScriptPlayer::ReportFailure(const std::string& message) {
    ++failures_;
    Log::Error("script: " + message);
}

bool ScriptPlayer::Step(Application& app, const ScriptAction& a) {
    // f is 0 on an action's first frame. Tick resets the counter when the action completes.
    int f = frameInAction++;
    switch (a.kind) {
        case ScriptAction::Kind::Wait:
            // The current frame counts: a wait of 3 completes when f is 2, its third frame.
            return f + 1 >= a.frames;
        case ScriptAction::Kind::Tap:
            if (f == 0) {
                Input::FeedPointerMove(a.from);
                Input::FeedPointerDown(a.from);
                return false;
            }
            // The release comes a frame after the press, so widgets see the pointer held in
            // between.
            Input::FeedPointerUp(a.from);
            return true;
        case ScriptAction::Kind::Drag:
            if (f == 0) {
                Input::FeedPointerMove(a.from);
                Input::FeedPointerDown(a.from);
                return false;
            }
            // With frames 4, f = 0 presses, f = 1 to 4 move to 0.25, 0.5, 0.75 and 1 of the way,
            // and f = 5 releases. A drag thus takes frames + 2 frames.
            if (f <= a.frames) {
                Input::FeedPointerMove(
                    Vector2::Lerp(a.from, a.to, static_cast<float>(f) / a.frames));
                return false;
            }
            Input::FeedPointerUp(a.to);
            return true;
        case ScriptAction::Kind::Key:
            if (f == 0) {
                Input::FeedKeyDown(a.key);
                return false;
            }
            // With frames 3 the key goes down at f = 0 and up at f = 3.
            if (f < a.frames) return false;
            Input::FeedKeyUp(a.key);
            return true;
        case ScriptAction::Kind::Type:
            Input::FeedText(a.text);
            return true;
        case ScriptAction::Kind::Screenshot:
            host_.Screenshot(a.text);
            return true;
        case ScriptAction::Kind::Dump:
            host_.Dump(a.text);
            return true;
        // Tick handles Quit before it calls Step; the case completes the switch.
        case ScriptAction::Kind::Quit:
            return true;
    }
    return true;
}

void ScriptPlayer::Tick(Application& app) {
    if (done_) return;
    // Actions that take no frame of their own (type, screenshot, dump) run back to back; the
    // first one that needs frames ends this frame's work.
    while (index_ < script_.actions.size()) {
        const ScriptAction& a = script_.actions[index_];
        if (a.kind == ScriptAction::Kind::Quit) {
            // Skips the remaining actions and falls through to the shared ending below.
            index_ = script_.actions.size();
            break;
        }
        // A wait of 0 frames counts as instant; otherwise it would still cost the frame it
        // completes in.
        bool instant = a.kind == ScriptAction::Kind::Type ||
                       a.kind == ScriptAction::Kind::Screenshot ||
                       a.kind == ScriptAction::Kind::Dump ||
                       (a.kind == ScriptAction::Kind::Wait && a.frames == 0);
        bool complete = Step(app, a);
        if (complete) {
            ++index_;
            // Must restart at 0, or the next action would begin partway through and a tap would
            // miss its press.
            frameInAction = 0;
            // A wait of n frames has used its n frames; the next action starts next frame.
            if (!instant) return;
            continue;
        }
        // The action needs more frames, so index_ stays and the next Tick continues it.
        return;
    }
    // Set so that later Ticks return at once and Quit is requested a single time. After a last
    // action that took frames, this point is reached on the following Tick; an empty script gets
    // here on its first.
    done_ = true;
    app.Quit(failures_ > 0 ? 1 : 0);
}

}  // namespace eng
