#pragma once
// The input state behaviours read: one primary pointer (the mouse's left button, or the first
// touch), keys, and the text typed this frame. A platform (the SDL window, the scripted player,
// a test) feeds events between BeginFrame calls; the frame loop's input phase calls BeginFrame
// first, so "this frame" means "since the last BeginFrame". Process-wide, main thread only.
//
// Positions are screen points in canvas units (origin top-left, y down), already mapped from
// the window by the platform.
//
//   if (eng::Input::PointerPressedThisFrame()) begin(eng::Input::PointerPosition());
//   if (eng::Input::KeyHeld(eng::Key::Escape)) back();
#include <string>

#include "engine/core/Math.h"

namespace eng {

enum class Key {
    Escape,  // also the device back key
    Return,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Tab,
    Space,
    Count
};
inline constexpr Key kBackKey = Key::Escape;

// "escape", "back", "return", "enter", "backspace", ... (lower case); Key::Count if unknown.
Key KeyFromName(std::string_view name);
const char* KeyName(Key key);

class Input {
public:
    // ---- queries ----
    static Vector2 PointerPosition();
    static Vector2 PointerDelta();  // movement this frame
    static bool PointerHeld();      // down now
    static bool PointerPressedThisFrame();
    static bool PointerReleasedThisFrame();
    static Vector2 ScrollDelta();  // wheel this frame (y > 0: away from the user)

    static bool KeyHeld(Key key);
    static bool KeyPressedThisFrame(Key key);
    static bool KeyReleasedThisFrame(Key key);
    static const std::string& TextThisFrame();  // UTF-8

    // An input field asks for text input while it has focus (the platform shows an on-screen
    // keyboard or starts the desktop's text input).
    static void SetTextInputWanted(bool on);
    static bool TextInputWanted();

    // ---- feeding (platforms, the script player, tests) ----
    static void BeginFrame();
    static void FeedPointerDown(Vector2 position);
    static void FeedPointerMove(Vector2 position);
    static void FeedPointerUp(Vector2 position);
    static void FeedScroll(Vector2 delta);
    static void FeedKeyDown(Key key);
    static void FeedKeyUp(Key key);
    static void FeedText(std::string_view utf8);
    // Forgets everything (tests; a lost window focus).
    static void Reset();
};

}  // namespace eng
