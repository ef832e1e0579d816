// Finding the user's pictures folder from the XDG user-directory settings.
#include <gtest/gtest.h>

#include "engine/platform/gallery/UserDirectories.h"
#include "tests/engine/gallery/GalleryTestUtil.h"

namespace {

using eng::ParseUserDirsEntry;
namespace fs = std::filesystem;

struct EntryCase {
    // Becomes part of the generated test name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    const char* text;
    // No value means that the parser must find no usable entry in the text.
    std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class UserDirsEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(UserDirsEntry, Parses) {
    const auto& c = GetParam();
    // The last argument is what $HOME stands for, so "$HOME/Pictures" becomes /home/ann/Pictures.
    auto got = ParseUserDirsEntry(c.text, "XDG_PICTURES_DIR", "/home/ann");
    if (!c.expected) {
        // The message is built only when the check fails, which is exactly when got holds a path,
        // so the dereference is valid.
        EXPECT_FALSE(got) << got->string();
    } else {
        ASSERT_TRUE(got);
        EXPECT_EQ(got->string(), *c.expected);
    }
}

// An accepted value is quoted and is either absolute or starts with $HOME and a slash;
// "$HOMEPictures" and a bare "Pictures" are therefore dropped. The path is normalised, so
// "$HOME/x/../Pics" gives /home/ann/Pics. A value naming the home itself counts as no entry, and
// the key must match in full, so XDG_PICTURES_DIRX is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirsEntry,
    ::testing::Values(
        EntryCase{"home_relative", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        EntryCase{"absolute", "XDG_PICTURES_DIR=\"/data/photos\"", "/data/photos"},
        EntryCase{"localised_with_escape", "XDG_PICTURES_DIR=\"$HOME/Mes \\\"Images\\\"\"",
                  "/home/ann/Mes \"Images\""},
        EntryCase{"comments_and_others",
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  "
                  "XDG_PICTURES_DIR = \"$HOME/Bilder\"  \n",
                  "/home/ann/Bilder"},
        EntryCase{"last_one_wins", "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"",
                  "/home/ann/B"},
        EntryCase{"missing", "XDG_MUSIC_DIR=\"$HOME/Music\"", std::nullopt},
        EntryCase{"relative_value_ignored", "XDG_PICTURES_DIR=\"Pictures\"", std::nullopt},
        EntryCase{"unquoted_ignored", "XDG_PICTURES_DIR=$HOME/Pictures", std::nullopt},
        EntryCase{"home_itself_switches_off", "XDG_PICTURES_DIR=\"$HOME/\"", std::nullopt},
        EntryCase{"dotdot_normalised", "XDG_PICTURES_DIR=\"$HOME/x/../Pics\"", "/home/ann/Pics"},
        EntryCase{"home_prefix_without_slash", "XDG_PICTURES_DIR=\"$HOMEPictures\"", std::nullopt},
        EntryCase{"similar_key_not_taken", "XDG_PICTURES_DIRX=\"$HOME/P\"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserPicturesDirectory, ReadsTheSettingsFileUnderConfigHome) {
    gallerytest::TempHome home;
    home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    EXPECT_EQ(eng::UserPicturesDirectory(home.Env()), home.path() / "Fotos");
}

TEST(UserPicturesDirectory, XdgConfigHomeTakesPrecedence) {
    gallerytest::TempHome home;
    // Both files exist with different values, so the result tells which of them was read.
    home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Wrong\"\n");
    home.Write("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Right\"\n");
    home.vars["XDG_CONFIG_HOME"] = (home.path() / "cfg").string();
    EXPECT_EQ(eng::UserPicturesDirectory(home.Env()), home.path() / "Right");
}

TEST(UserPicturesDirectory, FallsBackToPicturesInHome) {
    gallerytest::TempHome home;
    EXPECT_EQ(eng::UserPicturesDirectory(home.Env()), home.path() / "Pictures");
    // An entry naming the home itself gives no folder, so the result is the same as with no
    // settings file at all.
    home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/\"\n");  // switched off
    EXPECT_EQ(eng::UserPicturesDirectory(home.Env()), home.path() / "Pictures");
}

TEST(UserPicturesDirectory, NothingWithoutAnAbsoluteHome) {
    gallerytest::TempHome home;
    // A relative home is treated like a missing one: the result is an empty path and not one that
    // depends on the current directory.
    home.vars["HOME"] = "relative/home";
    EXPECT_TRUE(eng::UserPicturesDirectory(home.Env()).empty());
    home.vars.erase("HOME");
    EXPECT_TRUE(eng::UserPicturesDirectory(home.Env()).empty());
}

}  // namespace
