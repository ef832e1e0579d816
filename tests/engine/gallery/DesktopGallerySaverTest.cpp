// Saving pictures into an album folder under the user's pictures directory.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/gallery/DesktopGallerySaver.h"
#include "tests/engine/gallery/GalleryTestUtil.h"

namespace {

namespace fs = std::filesystem;
using gallerytest::ReadFile;
using gallerytest::TempHome;

// Not a complete picture: the tests only compare stored bytes with these. The line-ending bytes
// among them would expose a write that converts text.
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};

// The callback writes to locals by reference, which works only because the saver answers before
// SaveImage returns. The check on called guards that assumption; without an answer the caller gets
// a default result.
eng::GallerySaveResult Save(eng::GallerySaver& saver, const std::vector<uint8_t>& png,
                            const std::string& album, const std::string& name) {
    eng::GallerySaveResult got;
    bool called = false;
    saver.SaveImage(png, album, name, [&](const eng::GallerySaveResult& r) {
        got = r;
        called = true;
    });
    EXPECT_TRUE(called) << "the desktop saver answers before returning";
    return got;
}

TEST(DesktopGallerySaver, WritesIntoTheAlbumFolder) {
    TempHome home;
    eng::DesktopGallerySaver saver(home.Env());
    auto r = Save(saver, kPng, "Sketchbloom", "level_3");
    ASSERT_TRUE(r.ok) << r.error;
    // The caller passes a bare name and the saver appends the extension, so "level_3" becomes
    // "level_3.png".
    fs::path expected = home.path() / "Pictures" / "Sketchbloom" / "level_3.png";
    EXPECT_EQ(r.path, expected.string());
    EXPECT_EQ(ReadFile(expected), std::string(kPng.begin(), kPng.end()));
    // Nothing but the picture is left in the album.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(expected.parent_path()), fs::directory_iterator()), 1);
}

TEST(DesktopGallerySaver, FollowsTheUserDirsSetting) {
    TempHome home;
    // The setting replaces the default Pictures folder, and the album is then created below
    // Bilder.
    home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    eng::DesktopGallerySaver saver(home.Env());
    auto r = Save(saver, kPng, "Sketchbloom", "level_1");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::exists(home.path() / "Bilder" / "Sketchbloom" / "level_1.png"));
}

TEST(DesktopGallerySaver, KeepsEarlierPicturesOfTheSameName) {
    TempHome home;
    eng::DesktopGallerySaver saver(home.Env());
    // Each copy ends in an extra byte of its own, so an overwritten picture would show in its
    // contents and not just in the names.
    std::vector<uint8_t> second = kPng, third = kPng;
    second.push_back(2);
    third.push_back(3);
    ASSERT_TRUE(Save(saver, kPng, "Sketchbloom", "level_3").ok);
    auto r2 = Save(saver, second, "Sketchbloom", "level_3");
    auto r3 = Save(saver, third, "Sketchbloom", "level_3");
    fs::path album = home.path() / "Pictures" / "Sketchbloom";
    // The picture without a number counts as the first, so numbering starts at 2 and goes before
    // the extension.
    EXPECT_EQ(r2.path, (album / "level_3 (2).png").string());
    EXPECT_EQ(r3.path, (album / "level_3 (3).png").string());
    EXPECT_EQ(ReadFile(album / "level_3.png"), std::string(kPng.begin(), kPng.end()));
    EXPECT_EQ(ReadFile(album / "level_3 (2).png"), std::string(second.begin(), second.end()));
}

TEST(DesktopGallerySaver, RefusesNamesThatLeaveTheAlbum) {
    TempHome home;
    eng::DesktopGallerySaver saver(home.Env());
    // Each bad name is tried once as the file and once as the album, next to a valid partner, so a
    // refusal can come only from the bad part. The list covers parent steps, dot names, an empty
    // name, both kinds of slash and a line break.
    for (const char* bad : {"../escape", "..", ".", "", "a/b", "a\\b", "line\nbreak"}) {
        auto byName = Save(saver, kPng, "Sketchbloom", bad);
        EXPECT_FALSE(byName.ok) << "file name '" << bad << "'";
        auto byAlbum = Save(saver, kPng, bad, "level_1");
        EXPECT_FALSE(byAlbum.ok) << "album '" << bad << "'";
    }
    EXPECT_FALSE(fs::exists(home.path() / "escape.png"));
    // From the album folder, "../escape" would resolve to Pictures/escape.png; the check above
    // covers one level higher.
    EXPECT_FALSE(fs::exists(home.path() / "Pictures" / "escape.png"));
}

TEST(DesktopGallerySaver, ReportsFailures) {
    TempHome home;
    eng::DesktopGallerySaver saver(home.Env());
    EXPECT_FALSE(Save(saver, {}, "Sketchbloom", "level_1").ok) << "no picture";

    // The album's place is taken by a file: the folder cannot be made.
    home.Write("Pictures/Blocked", "not a folder");
    auto blocked = Save(saver, kPng, "Blocked", "level_1");
    EXPECT_FALSE(blocked.ok);
    EXPECT_FALSE(blocked.error.empty());

    // The lookup reads the map at each call, so removing HOME reaches the saver that was built
    // earlier.
    home.vars.erase("HOME");
    EXPECT_FALSE(Save(saver, kPng, "Sketchbloom", "level_1").ok) << "no home";
}

TEST(DesktopGallerySaver, AnUnwritableAlbumFailsWithoutLeftovers) {
    // The superuser can write despite the folder's permissions, so the save would succeed and the
    // test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempHome home;
    fs::path album = home.path() / "Pictures" / "Sketchbloom";
    fs::create_directories(album);
    // Read and execute without write let the folder be found and listed, but no file can be
    // created in it.
    fs::permissions(album, fs::perms::owner_read | fs::perms::owner_exec);
    eng::DesktopGallerySaver saver(home.Env());
    auto r = Save(saver, kPng, "Sketchbloom", "level_1");
    // Write access comes back right after the save and before the checks, so that a later removal
    // of the folder is not blocked.
    fs::permissions(album, fs::perms::owner_all);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(fs::is_empty(album));
}

// Files other than pictures (the recap animation) keep the same rules under their own extension.
TEST(DesktopGallerySaver, SavesOtherFilesUnderTheirExtension) {
    TempHome home;
    eng::DesktopGallerySaver saver(home.Env());
    const std::vector<uint8_t> webp = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    // Bytes, album and name stay fixed, so the outcome of each call depends on the extension and
    // on what is already in the album.
    auto save = [&](const std::string& extension) {
        eng::GallerySaveResult got;
        saver.SaveFile(webp, "Sketchbloom", "recap", extension,
                       [&](const eng::GallerySaveResult& r) { got = r; });
        return got;
    };
    fs::path album = home.path() / "Pictures" / "Sketchbloom";
    auto first = save("webp");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.path, (album / "recap.webp").string());
    EXPECT_EQ(ReadFile(album / "recap.webp"), std::string(webp.begin(), webp.end()));
    EXPECT_EQ(save("webp").path, (album / "recap (2).webp").string());
    // Refused are an empty extension, upper case, a dot, path separators and one of twelve
    // letters.
    for (const char* bad : {"", "WEBP", "we.bp", "../x", "averylongext", "w/p"})
        EXPECT_FALSE(save(bad).ok) << "extension '" << bad << "'";
    // Just recap.webp and recap (2).webp remain, so the refused saves left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(album), fs::directory_iterator()), 2);
}

// A gallery that keeps only pictures refuses other files in words instead of storing them as
// something they are not.
TEST(GallerySaver, APictureOnlyGalleryRefusesOtherFiles) {
    // Overrides only SaveImage, so the SaveFile calls below go through the base class, which
    // passes "png" on to SaveImage and turns "webp" down.
    struct PicturesOnly final : eng::GallerySaver {
        int pictures = 0;
        void SaveImage(std::span<const uint8_t>, const std::string&, const std::string&,
                       Done done) override {
            ++pictures;
            done({true, "saved", {}});
        }
    } gallery;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    eng::GallerySaveResult got;
    gallery.SaveFile(bytes, "Sketchbloom", "x", "webp",
                     [&](const eng::GallerySaveResult& r) { got = r; });
    EXPECT_FALSE(got.ok);
    EXPECT_FALSE(got.error.empty());
    gallery.SaveFile(bytes, "Sketchbloom", "x", "png",
                     [&](const eng::GallerySaveResult& r) { got = r; });
    EXPECT_TRUE(got.ok);
    // A count of one shows that the refused file never reached SaveImage.
    EXPECT_EQ(gallery.pictures, 1);
}

}  // namespace
