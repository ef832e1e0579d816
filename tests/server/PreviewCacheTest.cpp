// Level previews answered from memory are the answers drawn afresh, byte for byte.
#include <gtest/gtest.h>

#include "server/Api.h"
#include "server/Catalogue.h"
#include "server/SketchRenderer.h"
#include "server/SqliteStore.h"
#include "tests/server/TempDir.h"

namespace sbserver {
namespace {

TEST(PreviewCache, KeptAnswersEqualFreshOnes) {
    testing_support::TempDir dir;
    auto seed = LoadCatalogueSeed(std::string(SB_SOURCE_DIR) + "/assets/catalogue");
    ASSERT_EQ(seed.error, "");
    SqliteStore store(dir.File("db"), Durability::Normal);
    EnsureCatalogue(store, seed.seed);
    SketchRenderer generator(64);
    ServerOptions cachedOptions, freshOptions;
    cachedOptions.workers = freshOptions.workers = 1;
    freshOptions.previewCache = false;
    Api cached(cachedOptions, store, generator, seed.seed);
    Api fresh(freshOptions, store, generator, seed.seed);

    const std::vector<Params> queries = {
        {{"level", "0"}},
        {{"level", "3"}},
        {{"level", "3"}, {"levelVersion", "v3"}},
        {{"level", "101"}, {"levelVersion", "v4"}},
        {{"level", "0"}, {"levelVersion", "v4"}},
    };
    for (const auto& q : queries) {
        Reply first = cached.ImagePreview(q);
        ASSERT_EQ(first.status, 200) << first.body.substr(0, 200);
        Reply again = cached.ImagePreview(q);
        Reply drawn = fresh.ImagePreview(q);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, first.body);
        EXPECT_EQ(again.contentType, first.contentType);
        EXPECT_EQ(drawn.body, first.body);
    }
    // What is not a level is never kept: it stays an error, and a level asked in the wrong
    // catalogue stays unknown.
    for (const Params& q :
         {Params{{"level", "99999"}}, Params{{"level", "101"}, {"levelVersion", "v3"}}}) {
        EXPECT_EQ(cached.ImagePreview(q).status, 404);
        EXPECT_EQ(cached.ImagePreview(q).status, 404);
    }
}

}  // namespace
}  // namespace sbserver
