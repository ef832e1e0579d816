/*
 * Checks that new access tokens have the expected shape and do not repeat, that hashing one is
 * repeatable and does not return the token itself, and that near misses of the shape are refused.
 */
#include <gtest/gtest.h>

#include <set>

#include "server/AccessTokens.h"

namespace sbserver {
namespace {

TEST(AccessTokens, FreshTokensAreLongRandomAndWellFormed) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto t = NewAccessToken();
        ASSERT_TRUE(t);
        EXPECT_TRUE(LooksLikeAccessToken(*t)) << *t;
        EXPECT_TRUE(seen.insert(*t).second) << "repeated token";
    }
}

TEST(AccessTokens, HashIsStableAndNotTheToken) {
    auto t = *NewAccessToken();
    EXPECT_EQ(HashAccessToken(t), HashAccessToken(t));
    EXPECT_NE(HashAccessToken(t), t);
    // Pins one exact output, so a change of algorithm or encoding fails here even if the two
    // checks above still pass.
    EXPECT_EQ(HashAccessToken(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(AccessTokens, OnlyOurShapeLooksLikeAToken) {
    // In order: empty, too short, right length but with capitals, a last character beyond f, and
    // 65 characters instead of 64.
    for (const char* bad :
         {"", "abc", "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg",
          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"}) {
        EXPECT_FALSE(LooksLikeAccessToken(bad)) << bad;
    }
}

}  // namespace
}  // namespace sbserver
