/*
 * Drives the static input state by hand: BeginFrame opens a frame, the Feed calls report events
 * inside it, and the queries are read before the next BeginFrame. Press, release and text queries
 * describe the current frame alone, while held states last until the matching up event. Because
 * the state is shared by the whole process, the fixture resets it before each of its tests.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"

namespace {

class InputState : public ::testing::Test {
protected:
    void SetUp() override { eng::Input::Reset(); }
};

TEST_F(InputState, PointerPressHoldAndReleaseAreSeenInTheirFramesOnly) {
    eng::Input::BeginFrame();
    eng::Input::FeedPointerDown({10, 20});
    EXPECT_TRUE(eng::Input::PointerPressedThisFrame());
    EXPECT_TRUE(eng::Input::PointerHeld());
    EXPECT_EQ(eng::Input::PointerPosition(), (eng::Vector2{10, 20}));

    eng::Input::BeginFrame();
    eng::Input::FeedPointerMove({15, 30});
    EXPECT_FALSE(eng::Input::PointerPressedThisFrame());
    EXPECT_TRUE(eng::Input::PointerHeld());
    // Measured from the position left by the previous frame: (15, 30) minus (10, 20).
    EXPECT_EQ(eng::Input::PointerDelta(), (eng::Vector2{5, 10}));

    eng::Input::BeginFrame();
    eng::Input::FeedPointerUp({15, 30});
    EXPECT_TRUE(eng::Input::PointerReleasedThisFrame());
    EXPECT_FALSE(eng::Input::PointerHeld());

    eng::Input::BeginFrame();
    EXPECT_FALSE(eng::Input::PointerReleasedThisFrame());
}

TEST_F(InputState, ARepeatedDownWhileHeldIsNotANewPress) {
    eng::Input::BeginFrame();
    eng::Input::FeedPointerDown({0, 0});
    eng::Input::BeginFrame();
    eng::Input::FeedPointerDown({0, 0});
    EXPECT_FALSE(eng::Input::PointerPressedThisFrame());
    eng::Input::FeedPointerUp({0, 0});
    // This second up finds nothing held, and it must not wipe out the release recorded by the
    // first one in the same frame.
    eng::Input::FeedPointerUp({0, 0});
    EXPECT_TRUE(eng::Input::PointerReleasedThisFrame());
}

TEST_F(InputState, KeysAndTextAreKeptPerFrame) {
    eng::Input::BeginFrame();
    // Fed under one name and queried as Escape below: the back key and Escape share one state.
    eng::Input::FeedKeyDown(eng::kBackKey);
    eng::Input::FeedText("ab");
    eng::Input::FeedText("ç");
    EXPECT_TRUE(eng::Input::KeyPressedThisFrame(eng::Key::Escape));
    EXPECT_TRUE(eng::Input::KeyHeld(eng::Key::Escape));
    EXPECT_EQ(eng::Input::TextThisFrame(), "abç");
    eng::Input::BeginFrame();
    EXPECT_FALSE(eng::Input::KeyPressedThisFrame(eng::Key::Escape));
    EXPECT_TRUE(eng::Input::KeyHeld(eng::Key::Escape));
    EXPECT_EQ(eng::Input::TextThisFrame(), "");
    eng::Input::FeedKeyUp(eng::Key::Escape);
    EXPECT_TRUE(eng::Input::KeyReleasedThisFrame(eng::Key::Escape));
    EXPECT_FALSE(eng::Input::KeyHeld(eng::Key::Escape));
    EXPECT_FALSE(eng::Input::KeyHeld(eng::Key::Count));  // out of range is simply never held
}

TEST(KeyNames, NamesMapBothWays) {
    EXPECT_EQ(eng::KeyFromName("back"), eng::Key::Escape);
    EXPECT_EQ(eng::KeyFromName("enter"), eng::Key::Return);
    // Key::Count doubles as the "no such key" result, so callers must check for it before using
    // the key.
    EXPECT_EQ(eng::KeyFromName("nope"), eng::Key::Count);
    EXPECT_STREQ(eng::KeyName(eng::Key::Backspace), "backspace");
}

}  // namespace
