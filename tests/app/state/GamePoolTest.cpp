// The catalogue view reads the player record from Pool, as the screens use it.
#include <gtest/gtest.h>

#include "app/core/Pool.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"

namespace {

using namespace Qor;

TEST(GameWithPlayer, CompletedViewAndLookupUseThePlayerRecordInPool) {
    Pool::Set<PlayerSecret>(std::make_shared<PlayerSecret>());
    Pool::Get<PlayerSecret>()->dictLevel[4] = false;  // shown once: the key is what counts

    Game game;
    for (int level : {2, 4, 6}) {
        auto l = std::make_shared<LevelResponseData>();
        l->level = level;
        game.dictListLevelDataAll[1].push_back(l);
    }
    game.currentCategory = "completed";
    auto view = game.dictListLevelData();
    ASSERT_EQ(view[1].size(), 1u);
    EXPECT_EQ(view[1][0]->level, 4);
    EXPECT_EQ(game.GetLevelData(1, 4), view[1][0]);
    EXPECT_EQ(game.GetLevelData(1, 2), nullptr);
    Pool::ClearAll();
}

}  // namespace
