// The surface size reaches Game at start and on every resize.
#include <gtest/gtest.h>

#include "app/scene/SurfaceSizeFeed.h"
#include "app/state/Game.h"

namespace {

using Qor::Game;
using Qor::SurfaceSize;

TEST(SurfaceSizeFeed, GivesGameTheRealSizeAtStartAndOnResize) {
    SurfaceSize surface{1080, 2400};  // a tall phone: the in-game top block must not scale
    Qor::SurfaceSizeFeed feed([&] { return surface; });
    Game game;
    EXPECT_TRUE(feed.Poll());
    EXPECT_FLOAT_EQ(game.aspectRatio(), 2400.0f / 1080.0f);
    EXPECT_FALSE(feed.Poll()) << "unchanged: nothing passed on";

    surface = {800, 1600};  // the window is resized
    EXPECT_TRUE(feed.Poll());
    EXPECT_FLOAT_EQ(game.aspectRatio(), 2.0f);

    surface = {0, 0};  // minimised: the last real size stays
    EXPECT_FALSE(feed.Poll());
    EXPECT_FLOAT_EQ(game.aspectRatio(), 2.0f);
}

}  // namespace
