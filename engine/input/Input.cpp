/*
 * Holds one process-wide input state that the Feed functions write and the queries read. Positions
 * and held flags last across frames, while the pressed, released, scroll and text parts gather
 * until BeginFrame clears them. Events must therefore be fed after BeginFrame and before the code
 * that queries them.
 */
#include "engine/input/Input.h"

#include <array>
#include <string_view>

namespace eng {

namespace {

struct State {
    Vector2 position;
    Vector2 frameStartPosition;
    Vector2 scroll;
    bool held = false;
    bool pressed = false;
    bool released = false;
    std::array<bool, static_cast<size_t>(Key::Count)> keyHeld{};
    std::array<bool, static_cast<size_t>(Key::Count)> keyDown{};
    std::array<bool, static_cast<size_t>(Key::Count)> keyUp{};
    std::string text;
    bool textWanted = false;
};

State& S() {
    static State s;
    return s;
}

struct KeyNameEntry {
    std::string_view name;
    Key key;
};
// KeyName returns the first match, so the preferred spelling must precede its alias: Key::Escape
// gives "escape", not "back". The names are literals, which keeps data() null-terminated.
constexpr KeyNameEntry kKeyNames[] = {
    {"escape", Key::Escape}, {"back", Key::Escape},         {"return", Key::Return},
    {"enter", Key::Return},  {"backspace", Key::Backspace}, {"delete", Key::Delete},
    {"left", Key::Left},     {"right", Key::Right},         {"up", Key::Up},
    {"down", Key::Down},     {"home", Key::Home},           {"end", Key::End},
    {"tab", Key::Tab},       {"space", Key::Space},
};

size_t Index(Key k) {
    return static_cast<size_t>(k);
}
// Key::Count, the result for an unknown name, fails here, so queries answer false and feeds ignore
// it.
bool Valid(Key k) {
    return Index(k) < Index(Key::Count);
}

}  // namespace

Key KeyFromName(std::string_view name) {
    for (auto& e : kKeyNames)
        if (e.name == name) return e.key;
    return Key::Count;
}

const char* KeyName(Key key) {
    for (auto& e : kKeyNames)
        if (e.key == key) return e.name.data();
    return "unknown";
}

Vector2 Input::PointerPosition() {
    return S().position;
}
Vector2 Input::PointerDelta() {
    // Sums all moves of the frame: from (10,10) through (15,10) to (18,12) gives (8,2).
    return S().position - S().frameStartPosition;
}
bool Input::PointerHeld() {
    return S().held;
}
bool Input::PointerPressedThisFrame() {
    return S().pressed;
}
bool Input::PointerReleasedThisFrame() {
    return S().released;
}
Vector2 Input::ScrollDelta() {
    return S().scroll;
}
bool Input::KeyHeld(Key k) {
    return Valid(k) && S().keyHeld[Index(k)];
}
bool Input::KeyPressedThisFrame(Key k) {
    return Valid(k) && S().keyDown[Index(k)];
}
bool Input::KeyReleasedThisFrame(Key k) {
    return Valid(k) && S().keyUp[Index(k)];
}
const std::string& Input::TextThisFrame() {
    // The reference is to the live buffer, which the next BeginFrame empties; copy the text to
    // keep it.
    return S().text;
}
void Input::SetTextInputWanted(bool on) {
    S().textWanted = on;
}
bool Input::TextInputWanted() {
    return S().textWanted;
}

void Input::BeginFrame() {
    auto& s = S();
    s.pressed = s.released = false;
    s.scroll = {};
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.text.clear();
    s.frameStartPosition = s.position;
}

void Input::FeedPointerDown(Vector2 p) {
    auto& s = S();
    s.position = p;
    // A repeated down while held is no new press. Down and up within one frame leave both edge
    // flags set and held false.
    if (!s.held) s.pressed = true;
    s.held = true;
}

void Input::FeedPointerMove(Vector2 p) {
    S().position = p;
}

void Input::FeedPointerUp(Vector2 p) {
    auto& s = S();
    s.position = p;
    // An up without a preceding down moves the pointer but reports no release.
    if (s.held) s.released = true;
    s.held = false;
}

void Input::FeedScroll(Vector2 d) {
    S().scroll += d;
}

void Input::FeedKeyDown(Key k) {
    if (!Valid(k)) return;
    auto& s = S();
    // Key repeat from the platform does not count as another press.
    if (!s.keyHeld[Index(k)]) s.keyDown[Index(k)] = true;
    s.keyHeld[Index(k)] = true;
}

void Input::FeedKeyUp(Key k) {
    if (!Valid(k)) return;
    auto& s = S();
    if (s.keyHeld[Index(k)]) s.keyUp[Index(k)] = true;
    s.keyHeld[Index(k)] = false;
}

void Input::FeedText(std::string_view utf8) {
    S().text.append(utf8);
}

void Input::Reset() {
    // The wish for text input belongs to the field that asked, so it survives. Held keys and the
    // pointer are dropped without reporting a release.
    bool wanted = S().textWanted;
    S() = State{};
    S().textWanted = wanted;
}

}  // namespace eng
