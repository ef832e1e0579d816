// The picture store: file names, level pictures, recent levels, texture helpers, gallery and
// share hand-over, grid cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/Pool.h"
#include "app/core/json/DateTime.h"
#include "app/core/settings/DataDirectory.h"
#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/core/Application.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/PngWriter.h"
#include "engine/platform/gallery/GallerySaver.h"
#include "engine/platform/gallery/ShareSheet.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Qor;
namespace fs = std::filesystem;

// Fills a texture with a repeatable byte pattern, so a test can rebuild the expected picture from
// the same arguments instead of keeping a copy. Bytes wrap at 256 and seeds 1 and 2 differ in
// every colour byte. In RGBA8 each fourth byte is then set opaque: seed 1 starts 1, 8, 15, 255.
TextureRef Picture(int w, int h, uint8_t seed, eng::PixelFormat format = eng::PixelFormat::RGBA8) {
    auto t = eng::Texture::Create(w, h, format);
    for (size_t i = 0; i < t->pixels().size(); ++i)
        t->data()[i] = static_cast<uint8_t>(i * 7 + seed);
    if (format == eng::PixelFormat::RGBA8)
        for (size_t i = 3; i < t->pixels().size(); i += 4) t->data()[i] = 255;
    return t;
}

// A gallery and a share sheet that remember what they were given and answer as told.
class FakeGallery : public eng::GallerySaver {
public:
    // Answers through done before it returns, so a test can check the toast straight after the
    // call. The bytes are copied because the span only views the caller's buffer.
    void SaveImage(std::span<const uint8_t> png, const std::string& album,
                   const std::string& fileName, Done done) override {
        saved.assign(png.begin(), png.end());
        this->album = album;
        this->fileName = fileName;
        done({ok, "/x/" + fileName + ".png", ok ? "" : "refused"});
    }
    bool ok = true;
    std::vector<uint8_t> saved;
    std::string album, fileName;
};

class FakeShare : public eng::ShareSheet {
public:
    // Records the path and answers at once with the chosen status. It neither reads nor writes the
    // file, so a file found at that path later was written by the code under test.
    void ShareFile(const std::string& path, const std::string& text, Done done) override {
        this->path = path;
        done({status, path, {}});
    }
    eng::ShareStatus status = eng::ShareStatus::Opened;
    std::string path;
};

// Gives each test an empty data directory, a fresh Game and PlayerSecret in the Pool, and a
// notifier that collects messages in toasts. Utilities reaches these through process-wide state,
// not parameters, so SetUp must install them before the first call and TearDown must undo what
// points back at the test. The data directory lies one level below root, which leaves room for
// files that are outside it yet still removed at the end.
class PictureStore : public ::testing::Test {
protected:
    void SetUp() override {
        root = sbtest::MakeTempDir("sb-utilities");
        DataDirectory::SetCurrent(root / "data");
        fs::create_directories(root / "data");
        Pool::Set<Game>(std::make_shared<Game>());
        Pool::Set<PlayerSecret>(std::make_shared<PlayerSecret>());
        Utilities::SetNotifier([this](const std::string& t) { toasts.push_back(t); });
    }
    void TearDown() override {
        // The notifier captured this fixture, so it has to go before the fixture does. The gallery
        // and share sheet are cleared too, or the next test would inherit this one's fakes.
        Utilities::SetNotifier(nullptr);
        eng::GallerySaver::SetCurrent(nullptr);
        eng::ShareSheet::SetCurrent(nullptr);
        // With an error code remove_all reports failure through ec instead of throwing, so a file
        // that cannot be deleted does not fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Game& game() { return *Pool::Get<Game>(); }
    PlayerSecret& player() { return *Pool::Get<PlayerSecret>(); }
    std::string Data() const { return (root / "data").string(); }
    // Returns the pixel bytes by value, so comparisons are by content and not by which texture a
    // reference points to.
    static std::vector<uint8_t> Bytes(const TextureRef& t) { return t->pixels(); }
    static TextureRef Decode(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        return eng::DecodeImage(b).ToTexture();
    }

    fs::path root;
    std::vector<std::string> toasts;
};

// ---- paths ----

// A separator between folder and name, unlike the unjoined form that left every file beside the
// pictures folder in the data directory itself.
TEST_F(PictureStore, PathsLieInsideThePicturesFolderNotBesideIt) {
    EXPECT_EQ(Utilities::PersistentDataPath(), Data() + "/pictures");
    EXPECT_EQ(Utilities::GetImgPath(3, PathType::Full), Data() + "/pictures/level_3_Full.png");
    EXPECT_EQ(fs::path(Utilities::GetImgPath(3, PathType::Full)).parent_path().string(),
              Data() + "/pictures");
    // SaveLevelData takes no arguments: the level number comes from the player and the two
    // pictures from the Game, so all three are set first.
    game().aiTexture = Picture(4, 4, 1);
    game().thumbTexture = Picture(2, 2, 1);
    player().level = 3;
    Utilities::SaveLevelData();
    EXPECT_TRUE(fs::exists(root / "data" / "pictures" / "level_3_Full.png"));
    EXPECT_FALSE(fs::exists(root / "data" / "pictureslevel_3_Full.png"));
}

TEST_F(PictureStore, OldFormFilesMoveIntoTheFolderAndTheirRecentsStillRead) {
    // Writes files directly, not through Utilities, because the old names under test are ones that
    // GetImgPath no longer produces.
    auto write = [](const fs::path& p, const TextureRef& t) {
        auto png = eng::EncodePng(*t);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    };
    // An ofstream does not create folders, so the new folder must exist before the file that
    // blocks level 6 can be placed in it.
    fs::create_directories(root / "data" / "pictures");
    write(root / "data" / "pictureslevel_1_Recent.png", Picture(4, 4, 1));
    write(root / "data" / "pictureslevel_5_Full.png", Picture(4, 4, 2));
    // Its new place is taken: nothing is overwritten, the old file stays.
    write(root / "data" / "pictureslevel_6_Thumb.png", Picture(4, 4, 3));
    write(root / "data" / "pictures" / "level_6_Thumb.png", Picture(4, 4, 4));
    std::ofstream(root / "data" / "notes.txt") << "not a picture";

    // Two of the four files move: the level 1 recent and the level 5 picture. The level 6 thumb
    // finds its new name taken, and notes.txt does not have the old form.
    EXPECT_EQ(Utilities::MoveOldPictureFiles(), 2);
    EXPECT_FALSE(fs::exists(root / "data" / "pictureslevel_1_Recent.png"));
    EXPECT_TRUE(fs::exists(root / "data" / "pictures" / "level_1_Recent.png"));
    ASSERT_TRUE(Utilities::LoadLevelData(5));
    EXPECT_EQ(Bytes(game().aiTexture), Bytes(Picture(4, 4, 2)));
    EXPECT_TRUE(fs::exists(root / "data" / "pictureslevel_6_Thumb.png"));
    // Seed 4 is the file that was already in the folder; seed 3 here would mean the old file had
    // replaced it.
    EXPECT_EQ(Bytes(Utilities::LoadThumb(6)), Bytes(Picture(4, 4, 4)));
    EXPECT_TRUE(fs::exists(root / "data" / "notes.txt"));

    // A recent stored with the old path reads its moved file and keeps it when re-added.
    auto level = std::make_shared<LevelResponseData>();
    // The record still holds the old path, although its file has moved. Reading must find the file
    // anyway, without the record being rewritten first.
    level->imageUrl = Data() + "/pictureslevel_1_Recent.png";
    ASSERT_TRUE(Utilities::GetTextureRecent(*level));
    EXPECT_EQ(Bytes(Utilities::GetTextureRecent(*level)), Bytes(Picture(4, 4, 1)));
    player().listLevelRecent.push_back(level);
    Utilities::AddLevelRecent(level, Picture(4, 4, 9));
    // Re-adding stores the new path but keeps file number 1, so the record leaves its old path
    // behind without taking a second file.
    EXPECT_EQ(level->imageUrl, Data() + "/pictures/level_1_Recent.png");
    EXPECT_EQ(Utilities::MoveOldPictureFiles(), 0) << "a second start moves nothing";
}

TEST_F(PictureStore, PathNamesEveryType) {
    struct Case {
        int level;
        PathType type;
        const char* suffix;
    } cases[] = {{0, PathType::Thumb, "level_0_Thumb.png"},
                 {12, PathType::Full, "level_12_Full.png"},
                 {-1, PathType::Preview, "level_-1_Preview.png"},
                 {4, PathType::Recent, "level_4_Recent.png"},
                 {4, PathType::RecentCustomPrompt, "level_4_RecentCustomPrompt.png"}};
    // The level number goes into the name unchanged, so 0 and -1 give level_0 and level_-1 and are
    // not treated as missing.
    for (auto& c : cases)
        EXPECT_EQ(Utilities::GetImgPath(c.level, c.type), Data() + "/pictures/" + c.suffix);
}

TEST_F(PictureStore, RecentBecomesCustomPromptWhenTheHomeTabSaysSo) {
    // A home_tab of 1 redirects the Recent type alone; Full keeps its name in the check below. The
    // configuration is read at each call, so setting it back to 0 takes effect at once.
    game().customPromptConfig = CustomPromptConfig{.custom_prompt_logic = 0, .home_tab = 1};
    EXPECT_EQ(Utilities::GetImgPath(1, PathType::Recent),
              Data() + "/pictures/level_1_RecentCustomPrompt.png");
    EXPECT_EQ(Utilities::GetImgPath(1, PathType::Full), Data() + "/pictures/level_1_Full.png");
    game().customPromptConfig->home_tab = 0;
    EXPECT_EQ(Utilities::GetImgPath(1, PathType::Recent), Data() + "/pictures/level_1_Recent.png");
}

TEST_F(PictureStore, DataDirectoryCheck) {
    // A path counts as inside only after its dot-dot parts are resolved:
    // data/pictures/../../escape.png climbs out of pictures and then out of data. A plain prefix
    // comparison would wrongly accept that one and the sibling folder whose name merely starts the
    // same. The data directory itself, a relative path and an empty one are not inside.
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {{Data() + "/pictures/level_1_Recent.png", true},
                 {Data() + "/sub/x.png", true},
                 {Data() + "/../escape.png", false},
                 {Data() + "/pictures/../../escape.png", false},
                 {Data() + "x/level_1_Recent.png", false},  // a sibling sharing the prefix
                 {"/etc/passwd", false},
                 {"pictureslevel_1_Recent.png", false},  // relative
                 {"", false},
                 {Data(), false}};
    for (auto& c : cases) EXPECT_EQ(Utilities::IsInDataDirectory(c.path), c.inside) << c.path;
}

// ---- level pictures ----

TEST_F(PictureStore, SavedLevelPicturesReadBackIdentically) {
    player().level = 7;
    game().aiTexture = Picture(64, 48, 1);
    game().thumbTexture = Picture(16, 16, 2);
    Utilities::SaveLevelData();
    EXPECT_TRUE(fs::exists(Utilities::GetImgPath(7, PathType::Full)));

    auto thumb = Utilities::LoadThumb(7);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(Bytes(thumb), Bytes(game().thumbTexture));

    // Keeps the first texture alive under another name and empties the field, so the picture
    // checked below can only have come from the file.
    auto before = game().aiTexture;
    game().aiTexture = nullptr;
    ASSERT_TRUE(Utilities::LoadLevelData(7));
    ASSERT_TRUE(game().aiTexture);
    // Compares the references: loading must create a new texture. The next line then compares the
    // contents.
    EXPECT_NE(game().aiTexture, before);
    EXPECT_EQ(Bytes(game().aiTexture), Bytes(before));
}

TEST_F(PictureStore, SavingAgainReplacesTheFiles) {
    player().level = 2;
    game().aiTexture = Picture(8, 8, 1);
    game().thumbTexture = Picture(4, 4, 1);
    Utilities::SaveLevelData();
    // Only the large picture changes between the two saves, so reading seed 9 back shows that the
    // second save replaced the file.
    game().aiTexture = Picture(8, 8, 9);
    Utilities::SaveLevelData();
    ASSERT_TRUE(Utilities::LoadLevelData(2));
    EXPECT_EQ(Bytes(game().aiTexture), Bytes(Picture(8, 8, 9)));
    // No temporary files stay behind.
    for (auto& e : fs::directory_iterator(Utilities::PersistentDataPath()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(PictureStore, MissingOrBrokenFilesGiveNothing) {
    EXPECT_FALSE(Utilities::LoadThumb(5));
    EXPECT_FALSE(Utilities::GetImagePreview(5));
    auto keep = Picture(4, 4, 3);
    game().aiTexture = keep;
    // A load that fails must return false before it touches aiTexture; the picture set above has
    // to remain the very same object.
    EXPECT_FALSE(Utilities::LoadLevelData(5));
    EXPECT_EQ(game().aiTexture, keep) << "a failed load keeps the picture on show";

    // Here the file exists but cannot be decoded, which must give the same empty result as a
    // missing file.
    std::ofstream(Utilities::GetImgPath(5, PathType::Preview)) << "not a picture";
    EXPECT_FALSE(Utilities::GetImagePreview(5));
}

TEST_F(PictureStore, PreviewRoundTrip) {
    auto preview = Picture(32, 32, 4, eng::PixelFormat::RGB24);
    ASSERT_TRUE(Utilities::SaveImagePreview(11, preview));
    auto back = Utilities::GetImagePreview(11);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 32);
    // Samples every fifth row and third column. Comparing colours through GetPixel, not raw bytes,
    // leaves the loaded texture free to have another pixel format than the RGB24 original.
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 32; x += 3) EXPECT_EQ(back->GetPixel(x, y), preview->GetPixel(x, y));
    // A null picture is refused before a file is created, so no empty preview is left to be found
    // later.
    EXPECT_FALSE(Utilities::SaveImagePreview(12, nullptr));
    EXPECT_FALSE(fs::exists(Utilities::GetImgPath(12, PathType::Preview)));
}

// ---- recent levels ----

LevelRef Level(int number) {
    // Makes a new record with no image path. Each call gives a distinct object, which matters
    // because AddLevelRecent tells records apart by identity, not by their values.
    auto l = std::make_shared<LevelResponseData>();
    l->level = number;
    return l;
}

TEST_F(PictureStore, FirstRecentGetsFileOneAndComesFirst) {
    auto level = Level(4);
    Utilities::AddLevelRecent(level, Picture(8, 8, 1));
    ASSERT_EQ(player().listLevelRecent.size(), 1u);
    EXPECT_EQ(player().listLevelRecent[0], level);
    // The 1 in the name is the number of the recent file, not the level, which is 4 here.
    EXPECT_EQ(level->imageUrl, Data() + "/pictures/level_1_Recent.png");
    auto back = Utilities::GetTextureRecent(*level);
    ASSERT_TRUE(back);
    EXPECT_EQ(Bytes(back), Bytes(Picture(8, 8, 1)));
}

TEST_F(PictureStore, CustomPromptRecentsUseTheirOwnListAndName) {
    game().customPromptConfig = CustomPromptConfig{.custom_prompt_logic = 0, .home_tab = 1};
    auto level = Level(-1);
    Utilities::AddLevelRecent(level, Picture(8, 8, 1));
    EXPECT_TRUE(player().listLevelRecent.empty());
    ASSERT_EQ(player().listLevelRecentCustomPrompt.size(), 1u);
    // The custom prompt list is numbered on its own and starts at 1. The level's own number, -1,
    // does not appear in the name.
    EXPECT_EQ(level->imageUrl, Data() + "/pictures/level_1_RecentCustomPrompt.png");
}

TEST_F(PictureStore, ReAddingARecordKeepsItsFileAndMovesItFirst) {
    auto a = Level(4), b = Level(9);
    Utilities::AddLevelRecent(a, Picture(8, 8, 1));
    Utilities::AddLevelRecent(b, Picture(8, 8, 2));
    EXPECT_EQ(b->imageUrl, Data() + "/pictures/level_2_Recent.png");

    // This is the same object as before, so it keeps file 1 and only moves to the front. The list
    // stays at two entries, and b's file must not change.
    Utilities::AddLevelRecent(a, Picture(8, 8, 3));
    ASSERT_EQ(player().listLevelRecent.size(), 2u);
    EXPECT_EQ(player().listLevelRecent[0], a);
    EXPECT_EQ(player().listLevelRecent[1], b);
    EXPECT_EQ(a->imageUrl, Data() + "/pictures/level_1_Recent.png");
    EXPECT_EQ(Bytes(Utilities::GetTextureRecent(*a)), Bytes(Picture(8, 8, 3)))
        << "its file is overwritten";
    EXPECT_EQ(Bytes(Utilities::GetTextureRecent(*b)), Bytes(Picture(8, 8, 2)));
}

TEST_F(PictureStore, AnEqualButDifferentRecordGetsANewFile) {
    auto a = Level(4);
    Utilities::AddLevelRecent(a, Picture(8, 8, 1));
    // The twin carries a's image path but is another object. Matching by level or path would make
    // it overwrite a's file; matching by identity gives it file 2 and leaves a's picture alone.
    auto twin = LevelResponseData::CloneOf(*a);  // same level number, same image path
    Utilities::AddLevelRecent(twin, Picture(8, 8, 2));
    ASSERT_EQ(player().listLevelRecent.size(), 2u);
    EXPECT_EQ(twin->imageUrl, Data() + "/pictures/level_2_Recent.png");
    EXPECT_EQ(Bytes(Utilities::GetTextureRecent(*a)), Bytes(Picture(8, 8, 1)));
}

TEST_F(PictureStore, StoredPathsOutsideTheDataDirectoryAreNeverUsed) {
    fs::path outside = root / "outside.png";
    auto victim = Picture(4, 4, 5);
    // The buffer returned by EncodePng is a temporary that lives until the end of the full
    // expression, so data() remains valid while write runs.
    std::ofstream(outside, std::ios::binary)
        .write(reinterpret_cast<const char*>(eng::EncodePng(*victim).data()),
               static_cast<std::streamsize>(eng::EncodePng(*victim).size()));
    // The size serves as a fingerprint: the file holds a 4 x 4 picture, and the one added later is
    // 8 x 8 with other contents.
    auto before = fs::file_size(outside);

    auto level = Level(3);
    level->imageUrl = outside.string();
    EXPECT_FALSE(Utilities::GetTextureRecent(*level)) << "not read";
    // This starts with the data directory's own path but resolves to the same outside file, so the
    // check has to work on the resolved path.
    level->imageUrl = Data() + "/../outside.png";
    EXPECT_FALSE(Utilities::GetTextureRecent(*level));

    // A listed record whose stored path leaves the data directory is given a fresh file.
    player().listLevelRecent.push_back(level);
    // The record is already listed, yet its path may not be reused, so it gets a new file as a
    // newcomer would. With one entry in the list that is number 2. The list still has one entry
    // afterwards, as the record is moved and not added twice.
    Utilities::AddLevelRecent(level, Picture(8, 8, 1));
    EXPECT_EQ(level->imageUrl, Data() + "/pictures/level_2_Recent.png");
    EXPECT_EQ(fs::file_size(outside), before) << "not written";
    EXPECT_EQ(player().listLevelRecent.size(), 1u);
}

TEST_F(PictureStore, ARelativeDataDirectoryKeepsRecentFiles) {
    // As `--data-dir data` gives it, seen from the working directory.
    auto cwd = fs::current_path();
    // Makes root the working directory, so the relative name data refers to the folder that SetUp
    // created.
    fs::current_path(root);
    DataDirectory::SetCurrent("data");
    // The directory is made absolute when it is set. Otherwise the stored image paths would change
    // meaning with the working directory.
    EXPECT_TRUE(DataDirectory::Current().is_absolute());
    auto a = Level(4);
    Utilities::AddLevelRecent(a, Picture(8, 8, 1));
    std::string first = a->imageUrl.value_or("");
    EXPECT_TRUE(Utilities::GetTextureRecent(*a)) << first;
    Utilities::AddLevelRecent(a, Picture(8, 8, 2));
    EXPECT_EQ(a->imageUrl.value_or(""), first) << "re-adding keeps its file";
    // The working directory belongs to the whole process, so it must be put back for later tests.
    // The checks above are EXPECT and not ASSERT, because a failing ASSERT would return before
    // this line.
    fs::current_path(cwd);
    EXPECT_EQ(Bytes(Utilities::GetTextureRecent(*a)), Bytes(Picture(8, 8, 2)))
        << "still found from another working directory";
}

TEST_F(PictureStore, ANewRecentFileIsNeverOneAnotherEntryUses) {
    // Recents a(1) and b(2) were saved under an earlier data directory; this one is new.
    auto a = Level(1), b = Level(2), c = Level(3);
    // Both paths lie outside the present data directory, so neither can be reused, although their
    // file names look just like the ones this directory would give.
    a->imageUrl = "/old/pictures/level_1_Recent.png";
    b->imageUrl = "/old/pictures/level_2_Recent.png";
    player().listLevelRecent = {b, a};
    Utilities::AddLevelRecent(a, Picture(8, 8, 1));  // outside: a gets a new file
    Utilities::AddLevelRecent(c, Picture(8, 8, 2));
    // Both paths are optional and are dereferenced next, so the test must stop here if either is
    // missing.
    ASSERT_TRUE(a->imageUrl && c->imageUrl);
    EXPECT_NE(*a->imageUrl, *c->imageUrl);
    EXPECT_EQ(Bytes(Utilities::GetTextureRecent(*a)), Bytes(Picture(8, 8, 1)))
        << "a's picture is not overwritten";

    // Numbers in use inside this directory are skipped too.
    auto d = Level(4);
    player().listLevelRecent = {b};
    // b now holds number 2 inside the current directory. With one entry listed 2 would be d's
    // turn, so d has to skip to 3; taking 2 would overwrite b's picture.
    b->imageUrl = Utilities::GetImgPath(2, PathType::Recent);
    Utilities::AddLevelRecent(d, Picture(8, 8, 3));
    EXPECT_EQ(d->imageUrl, Data() + "/pictures/level_3_Recent.png");
}

TEST_F(PictureStore, RecentWithoutAPathOrFileGivesNothing) {
    auto level = Level(3);
    // The record has no image path at all here; below it has one that is well formed and inside
    // the directory, but no file exists there. Both give an empty result.
    EXPECT_FALSE(Utilities::GetTextureRecent(*level));
    level->imageUrl = Data() + "/pictures/level_9_Recent.png";
    EXPECT_FALSE(Utilities::GetTextureRecent(*level));
}

// ---- textures ----

TEST(TextureHelpers, ResizeIsNearestNeighbour) {
    // 4 x 2 source with one distinct colour per pixel.
    auto src = eng::Texture::Create(4, 2, eng::PixelFormat::RGB24);
    // Steps of 60 across and 200 down give the reds 0, 60, 120, 180 and the greens 0, 200. All fit
    // in a byte, so each colour names exactly one source pixel.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) src->SetPixel(x, y, eng::Color::FromBytes(x * 60, y * 200, 7));
    // The source index is the whole part of (target + 0.5) * source size / target size. Going from
    // 4 columns to 3 gives 0.67, 2.0 and 3.33, so columns 0, 2 and 3; going from 2 rows to 3 gives
    // 0.33, 1.0 and 1.67, so rows 0, 1 and 1.
    struct Case {
        int w, h;
        std::vector<int> columns, rows;  // source pixel each target pixel takes
    } cases[] = {// Each target pixel takes the source pixel under its centre, as point filtering
                 // samples: halving takes the second of each pair.
                 {2, 1, {1, 3}, {1}},
                 {8, 4, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1}},  // double: each pixel twice
                 {4, 2, {0, 1, 2, 3}, {0, 1}},                    // same size: a plain copy
                 {3, 3, {0, 2, 3}, {0, 1, 1}}};
    for (auto& c : cases) {
        TextureRef out;
        ASSERT_TRUE(Utilities::Resize(out, src, c.w, c.h));
        ASSERT_EQ(out->width(), c.w);
        ASSERT_EQ(out->height(), c.h);
        // The result is RGBA8 even though the source is RGB24, so the expected colours below are
        // given full alpha before they are compared.
        EXPECT_EQ(out->format(), eng::PixelFormat::RGBA8);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(out->GetPixel(x, y), src->GetPixel(c.columns[x], c.rows[y]).WithAlpha(1))
                    << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST(TextureHelpers, ResizeReusesAFittingTargetAndReplacesOthers) {
    auto src = eng::Texture::Create(8, 8);
    src->Fill(eng::Color(1, 0, 0, 1));
    auto fitting = eng::Texture::Create(4, 4);
    // Both names refer to one texture. If Resize writes in place, the new pixels can also be seen
    // through fitting.
    TextureRef target = fitting;
    ASSERT_TRUE(Utilities::Resize(target, src, 4, 4));
    EXPECT_EQ(target, fitting) << "written in place";
    EXPECT_EQ(fitting->GetPixel(3, 3), eng::Color(1, 0, 0, 1));

    auto destroyed = eng::Texture::Create(4, 4);
    // Size alone does not make a target reusable: this one is 4 x 4 as asked, but it has been
    // destroyed and must be replaced.
    destroyed->Destroy();
    target = destroyed;
    ASSERT_TRUE(Utilities::Resize(target, src, 4, 4));
    EXPECT_NE(target, destroyed);
    EXPECT_EQ(target->width(), 4);

    // Starts from an empty target, so the last check shows that a missing source or a zero width
    // fails without creating a texture.
    target = nullptr;
    EXPECT_FALSE(Utilities::Resize(target, nullptr, 4, 4));
    EXPECT_FALSE(Utilities::Resize(target, src, 0, 4));
    EXPECT_FALSE(target);
}

TEST(TextureHelpers, ToTextureDropsAlpha) {
    auto rt = eng::Texture::Create(3, 2, eng::PixelFormat::RGBA8);
    // Fully transparent, yet its colour must survive: alpha is dropped, not multiplied into the
    // other channels.
    rt->SetPixel(0, 0, eng::Color::FromBytes(10, 20, 30, 0));
    rt->SetPixel(2, 1, eng::Color::FromBytes(200, 100, 50, 128));
    auto rgb = Utilities::ToTexture(rt);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->format(), eng::PixelFormat::RGB24);
    EXPECT_EQ(rgb->width(), 3);
    EXPECT_EQ(rgb->height(), 2);
    // Three bytes for each of the 3 x 2 pixels, 18 in all, with no padding at the ends of the
    // rows.
    EXPECT_EQ(rgb->pixels().size(), 3u * 2 * 3);
    EXPECT_EQ(rgb->GetPixel(0, 0), eng::Color::FromBytes(10, 20, 30));
    EXPECT_EQ(rgb->GetPixel(2, 1), eng::Color::FromBytes(200, 100, 50));
    rt->SetPixel(0, 0, eng::Color::White());
    EXPECT_EQ(rgb->GetPixel(0, 0), eng::Color::FromBytes(10, 20, 30)) << "a copy, not a view";
    EXPECT_FALSE(Utilities::ToTexture(nullptr));
}

TEST(TextureHelpers, CloneCopiesSizeFormatAndPixels) {
    for (auto format : {eng::PixelFormat::RGBA8, eng::PixelFormat::RGB24}) {
        auto t = Picture(5, 3, 9, format);
        auto c = Utilities::CloneTexture(t);
        ASSERT_TRUE(c);
        EXPECT_NE(c, t);
        EXPECT_EQ(c->format(), format);
        EXPECT_EQ(c->pixels(), t->pixels());
        // Flipping all bits changes the byte whatever its value was. If the two textures shared
        // their storage, they would still compare equal.
        c->data()[0] ^= 0xff;
        EXPECT_NE(c->pixels(), t->pixels());
    }
    auto gone = Picture(2, 2, 1);
    // The reference is not null but its texture is destroyed, and cloning must treat that as
    // nothing to copy.
    gone->Destroy();
    EXPECT_FALSE(Utilities::CloneTexture(gone));
}

TEST_F(PictureStore, ClearHelpersDestroyTheSessionTexturesButKeepTheFields) {
    game().thumbTexture = Picture(2, 2, 1);
    game().aiTexture = Picture(2, 2, 2);
    game().userTexture = Picture(2, 2, 3);
    Utilities::ClearTexture();
    // The field still points to the texture, now marked as destroyed, so code that reads these
    // fields has to check IsDestroyed as well as null.
    EXPECT_TRUE(game().thumbTexture && game().thumbTexture->IsDestroyed());
    EXPECT_FALSE(game().aiTexture->IsDestroyed());
    // This destroys aiTexture, while ClearTexture above took only the thumbnail and
    // ClearUserTexture below takes only the user's picture.
    Utilities::ClearPreviewTexture();
    EXPECT_TRUE(game().aiTexture->IsDestroyed());
    EXPECT_FALSE(game().userTexture->IsDestroyed());
    Utilities::ClearUserTexture();
    EXPECT_TRUE(game().userTexture->IsDestroyed());

    game().aiTexture = nullptr;
    Utilities::ClearPreviewTexture();  // nothing to destroy
    // The casts choose an overload; a bare nullptr would fit both the object and the component
    // form.
    Utilities::SaveDestroy(static_cast<eng::GameObject*>(nullptr));
    Utilities::SaveDestroy(static_cast<eng::Component*>(nullptr));
}

// ---- device ----

// Named by the level's title and the date, not by the level number (-1 for every typed prompt).
TEST_F(PictureStore, PicturesLeaveNamedByTitleAndDate) {
    // Fixes the local clock at one evening, so the date in the expected names does not depend on
    // the day the test runs.
    LocalTicks::SetSource([] { return DateTime::FromParts(2026, 12, 24, 18, 30)->Ticks(); });
    // Separators and other characters not allowed in file names become single spaces, and what is
    // left at the front is trimmed, so ../../etc/passwd gives "etc passwd". A missing or blank
    // title gets a fallback. The title may take 80 bytes: 79 letters plus a two-byte é would make
    // 81, so the é is dropped whole rather than split.
    struct Case {
        std::optional<std::string> title;
        std::string name;
    } cases[] = {{"Snow fox", "Snow fox 2026-12-24"},
                 {std::nullopt, "Sketchbloom 2026-12-24"},
                 {"  ", "Sketchbloom 2026-12-24"},
                 {"../../etc/passwd", "etc passwd 2026-12-24"},
                 {"a\tb:c*d?e\"f<g>h|i\\j", "a b c d e f g h i j 2026-12-24"},
                 {"Café 🦊 ثعلب", "Café 🦊 ثعلب 2026-12-24"},
                 {std::string(120, 'x'), std::string(80, 'x') + " 2026-12-24"},
                 {std::string(79, 'x') + "é", std::string(79, 'x') + " 2026-12-24"}};
    for (auto& c : cases) {
        game().currentTitle = c.title;
        EXPECT_EQ(Utilities::PictureFileName(), c.name) << c.title.value_or("(none)");
        EXPECT_TRUE(eng::IsPlainFileName(Utilities::PictureFileName()));
    }
    // The clock source is process-wide too, and this fixture's TearDown does not reset it, so the
    // test does so itself.
    LocalTicks::SetSource(nullptr);
}

TEST_F(PictureStore, SaveToDeviceHandsThePngToTheAlbumAndSaysWhereInWords) {
    auto gallery = std::make_shared<FakeGallery>();
    eng::GallerySaver::SetCurrent(gallery);
    player().level = -1;
    game().currentTitle = "Snow fox";
    game().aiTexture = Picture(16, 8, 3);
    Utilities::SaveToDevice();
    EXPECT_EQ(gallery->album, "Sketchbloom");
    EXPECT_EQ(gallery->fileName, Utilities::PictureFileName());
    EXPECT_EQ(gallery->fileName.rfind("Snow fox ", 0), 0u) << gallery->fileName;
    // PNG is lossless, so decoding the bytes that were handed over must give back exactly the
    // picture's pixels.
    auto decoded = eng::DecodeImage(gallery->saved);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.pixels, game().aiTexture->pixels());
    EXPECT_EQ(toasts, std::vector<std::string>{"Saved to Pictures"});

    // The same picture is saved again, this time with a gallery that refuses it. The message must
    // follow the gallery's answer, not the mere fact that a picture was handed over.
    gallery->ok = false;
    Utilities::SaveToDevice();
    EXPECT_EQ(toasts.back(), "Couldn't save the picture. Try again.");
}

TEST_F(PictureStore, SaveToDeviceWithoutAPictureFails) {
    auto gallery = std::make_shared<FakeGallery>();
    eng::GallerySaver::SetCurrent(gallery);
    // The new Game has no picture. A working gallery is installed, so the empty file name proves
    // that the call stopped before reaching it.
    Utilities::SaveToDevice();
    EXPECT_TRUE(gallery->fileName.empty()) << "nothing handed over";
    EXPECT_EQ(toasts, std::vector<std::string>{"Couldn't save the picture. Try again."});
}

TEST_F(PictureStore, ShareWritesTheNamedFileAndReportsTheOutcomeInWords) {
    auto sheet = std::make_shared<FakeShare>();
    auto gallery = std::make_shared<FakeGallery>();
    eng::ShareSheet::SetCurrent(sheet);
    eng::GallerySaver::SetCurrent(gallery);
    player().level = -1;
    game().currentTitle = "Snow fox";
    game().aiTexture = Picture(8, 8, 4);
    // The shared file bears the same name as a gallery save, with the extension added here because
    // PictureFileName leaves it out.
    const std::string file =
        (Utilities::ShareDirectory() / (Utilities::PictureFileName() + ".png")).string();
    // One case for each answer of the sheet. NoSheet is the one that falls back to the gallery, so
    // its message depends on that save having succeeded, as it does with the fake's default of ok.
    struct Case {
        eng::ShareStatus status;
        std::string toast;
    } cases[] = {{eng::ShareStatus::Opened, "Opening your picture"},
                 {eng::ShareStatus::NoSheet, "Sharing isn't available here. Saved to Pictures."},
                 {eng::ShareStatus::Failed, "Couldn't share the picture. Try again."}};
    for (auto& c : cases) {
        sheet->status = c.status;
        Utilities::Share();
        EXPECT_EQ(sheet->path, file);
        EXPECT_EQ(toasts.back(), c.toast);
        // A slash would betray a file path in the message, since none of the three texts contains
        // one.
        EXPECT_EQ(toasts.back().find('/'), std::string::npos) << "no path on screen";
    }
    // Without a sheet the picture went to the gallery under the same name.
    EXPECT_EQ(gallery->fileName, Utilities::PictureFileName());
    EXPECT_EQ(eng::DecodeImage(gallery->saved).pixels, game().aiTexture->pixels());
    // The fake sheet only noted the path, so a picture that decodes here was written by Share
    // itself.
    ASSERT_TRUE(Decode(sheet->path));
    EXPECT_EQ(Bytes(Decode(sheet->path)), Bytes(game().aiTexture));
    EXPECT_TRUE(Utilities::IsInDataDirectory(sheet->path));
}

TEST_F(PictureStore, WithoutANotifierTheToastTellsTheUser) {
    // Removes the notifier that SetUp installed, because messages go to the toast only when there
    // is none.
    Utilities::SetNotifier(nullptr);
    eng::Application app(std::make_unique<eng::ManualClock>());
    app.scene().Load([](eng::Scene& s) {
        auto& canvas = eng::Canvas::Create(s, "Canvas");
        auto& group = eng::AddUIObject(canvas.gameObject(), "Toasts");
        group.gameObject().AddComponent<ToastGroup>();
        auto& toast = eng::AddUIObject(group.gameObject(), "Notify");
        toast.gameObject().AddComponent<ToastNotify>();
        eng::AddUIObject(toast.gameObject(), "Text").gameObject().AddComponent<eng::Text>();
    });
    auto* group = app.scene().FindObjectOfType<ToastGroup>();
    // This scene has no event bus to locate the groups, so the test does it by hand. It must come
    // before the save, as it registers the group and hides its toasts.
    group->LocateGroup();
    ASSERT_FALSE(group->Notify()->IsShowing());

    eng::GallerySaver::SetCurrent(std::make_shared<FakeGallery>());
    game().aiTexture = Picture(4, 4, 1);
    Utilities::SaveToDevice();
    // No frame has run since the save: the fake gallery answers at once and the toast is shown
    // within that same call.
    EXPECT_TRUE(group->Notify()->IsShowing());
    EXPECT_EQ(group->Notify()->text()->text(), "Saved to Pictures");
}

// ---- layout ----

TEST(GridCells, ConvertBothWays) {
    // x is the remainder and y the quotient of value by width: 23 with width 10 gives (3, 2), and
    // 2 * 10 + 3 leads back to 23. Value 119 is the last cell of a grid 12 wide and 10 high, 9 *
    // 12 + 11. A width of 1 puts each value in its own row.
    struct Case {
        int value, width;
        Vector2Int cell;
    } cases[] = {{23, 10, {3, 2}},   {0, 12, {0, 0}},   {11, 12, {11, 0}}, {12, 12, {0, 1}},
                 {119, 12, {11, 9}}, {108, 12, {0, 9}}, {5, 1, {0, 5}}};
    for (auto& c : cases) {
        EXPECT_EQ(Utilities::ConvertToVector2(c.value, c.width), c.cell)
            << c.value << " / " << c.width;
        EXPECT_EQ(Utilities::ConvertToInt(c.cell, c.width), c.value);
    }
    // Only this direction divides by the width, so it needs an answer for a width of 0.
    EXPECT_EQ(Utilities::ConvertToVector2(7, 0), (Vector2Int{0, 0}))
        << "no grid, no division by zero";
}

TEST(LayoutHelpers, ResetZAndSetY) {
    eng::Scene scene;
    auto& obj = scene.CreateObject("o");
    auto& rt = obj.AddComponent<eng::RectTransform>();
    // Three different values, so a helper that changed the wrong coordinate would show: ResetZ may
    // touch only the 7 and SetY only the 6.
    rt.SetAnchoredPosition3D({5, 6, 7});
    Utilities::ResetZ(rt);
    EXPECT_EQ(rt.anchoredPosition3D(), eng::Vector3(5, 6, 0));
    Utilities::SetY(rt, -60);
    EXPECT_EQ(rt.anchoredPosition3D(), eng::Vector3(5, -60, 0));
}

}  // namespace
