/*
 * Checks how Qor::ParseAppOptions turns an argument list and a supplied environment lookup into
 * options or an error text. The tests wrap a plain map with Env as that lookup, so the variables
 * of the machine running them play no part. Default directories and rejected command lines come
 * from parameter tables, and the usage text is compared with the option table itself. Expected
 * relative paths are worked out from the current directory, so it must stay the same during a
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/scene/AppOptions.h"

namespace {

// The map is captured by value because callers pass a temporary that is gone before the lookup
// runs. An absent name gives an empty string, so unset and set-but-empty look the same to the
// parser.
Qor::EnvLookup Env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& k) {
        auto it = vars.find(k);
        return it == vars.end() ? std::string() : it->second;
    };
}

TEST(AppOptions, ReadsEveryOptionInBothSpellings) {
    // Only --config is joined to its value by an equals sign; the other values follow as separate
    // arguments.
    auto p = Qor::ParseAppOptions({"--headless", "--data-dir", "/d", "--config=/c.json", "--script",
                                   "s.txt", "--widgets", "--size", "1080x1920"},
                                  Env({}));
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.headless);
    EXPECT_TRUE(p.options.widgets);
    EXPECT_EQ(p.options.dataDir, "/d");
    EXPECT_EQ(p.options.configFile, "/c.json");
    EXPECT_EQ(p.options.scriptFile, "s.txt");
    EXPECT_EQ(p.options.width, 1080);
    EXPECT_EQ(p.options.height, 1920);
    EXPECT_FALSE(p.options.help);
}

struct DirCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DirCase.
void PrintTo(const DirCase& c, std::ostream* os) {
    *os << c.name;
}

class DataDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(DataDir, DefaultsFollowTheDesktopConvention) {
    auto p = Qor::ParseAppOptions({}, Env(GetParam().env));
    // The expected path gets the same treatment as the option, so the ".sketchbloom" row compares
    // against the current directory plus that name.
    EXPECT_EQ(p.options.dataDir,
              std::filesystem::absolute(GetParam().expected).lexically_normal().string());
}

// Stored picture paths are absolute; a relative directory would fail the check against them.
TEST(AppOptions, ARelativeDataDirectoryIsMadeAbsoluteOnce) {
    auto cwd = std::filesystem::current_path();
    struct Case {
        std::string given, expected;
    } cases[] = {{"data", (cwd / "data").string()},
                 {"./a/../data/", (cwd / "data").string()},
                 {"/abs/dir/", "/abs/dir"}};
    for (auto& c : cases) {
        auto p = Qor::ParseAppOptions({"--data-dir", c.given}, Env({}));
        EXPECT_EQ(p.options.dataDir, c.expected) << c.given;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataDir,
    ::testing::Values(DirCase{"xdg", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/sketchbloom"},
                      DirCase{"home", {{"HOME", "/h"}}, "/h/.local/share/sketchbloom"},
                      DirCase{"relative xdg ignored",
                              {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
                              "/h/.local/share/sketchbloom"},
                      DirCase{"nothing", {}, ".sketchbloom"}));

struct BadCase {
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.message;
}

class BadCommandLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLines, SayWhatIsWrong) {
    auto p = Qor::ParseAppOptions(GetParam().args, Env({}));
    // A substring match lets the error carry more text, while an empty error still fails.
    EXPECT_NE(p.error.find(GetParam().message), std::string::npos) << p.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLines,
                         ::testing::Values(BadCase{{"--frobnicate"},
                                                   "unknown option '--frobnicate'"},
                                           BadCase{{"--script"}, "--script needs FILE"},
                                           BadCase{{"--data-dir="}, "--data-dir needs a value"},
                                           BadCase{{"--headless=yes"}, "--headless takes no value"},
                                           BadCase{{"--size", "big"}, "--size takes WIDTHxHEIGHT"},
                                           BadCase{{"--size", "5x5"}, "between 16 and 8192"}));

TEST(AppOptions, UsageListsEveryOption) {
    std::string u = Qor::AppUsage();
    // Looping over the table makes an option without a usage entry fail here.
    for (auto& spec : Qor::AppOptionTable())
        EXPECT_NE(u.find(spec.name), std::string::npos) << spec.name;
    EXPECT_TRUE(Qor::ParseAppOptions({"--help"}, Env({})).options.help);
}

}  // namespace
