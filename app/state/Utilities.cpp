/*
 * Keeps level pictures as PNG files and hands the current picture to the gallery or a share sheet.
 * Picture files are written through WritePng, which checks and encodes the texture, and
 * WriteFileAtomic, which swaps the file in; they are loaded through ReadPicture, which gives null
 * on failure. GetImgPath names the files, while a recent entry goes by its stored path, passed
 * through CurrentRecentPath first. The textures and the player record are shared state fetched
 * from Pool at each call. Saving and sharing report their outcome through Notify.
 */
#include "app/state/Utilities.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/core/Pool.h"
#include "app/core/json/DateTime.h"
#include "app/core/settings/DataDirectory.h"
#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/core/Log.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/PngWriter.h"
#include "engine/platform/gallery/GallerySaver.h"
#include "engine/platform/gallery/ShareSheet.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Qor {
namespace fs = std::filesystem;

namespace {

// Also the fallback file name in PictureFileName when a title leaves nothing usable.
constexpr const char* kGalleryAlbum = "Sketchbloom";
// What the user is told; the details go to the log.
constexpr const char* kSavedToPictures = "Saved to Pictures";
constexpr const char* kSaveFailed = "Couldn't save the picture. Try again.";
constexpr const char* kShareFailed = "Couldn't share the picture. Try again.";
constexpr const char* kNoShareSavedInstead = "Sharing isn't available here. Saved to Pictures.";
// The folder, inside the data directory, that the platform reports as persistent data path.
constexpr const char* kPersistentFolder = "pictures";

// A function-local static is built on first use, so a notifier can be set at any point of
// start-up.
Utilities::Notifier& NotifierSlot() {
    static Utilities::Notifier notifier;
    return notifier;
}

// A null check alone is not enough: SaveDestroy leaves destroyed textures in the Game fields, and
// their pixels must not be encoded or copied.
bool IsLive(const TextureRef& t) {
    return t && !t->IsDestroyed() && t->width() > 0 && t->height() > 0;
}

// Replaces the file whole: written beside it, then renamed over it.
bool WriteFileAtomic(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // No bytes means there is nothing to store; stopping here keeps the existing file instead of
    // replacing it with an empty one.
    if (bytes.empty()) return false;
    fs::path temp = path;
    // Appended to the whole name, giving level_3_Full.png.tmp in the same folder, so the rename
    // below stays within one directory.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            eng::Log::Warning("cannot write " + temp.string());
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Flushing before the check brings out errors still held in the buffer while the old file
        // is untouched. The enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) {
            eng::Log::Warning("cannot write " + temp.string());
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        // Logged before the clean-up, because the remove below reuses ec and would overwrite the
        // reason.
        eng::Log::Warning("cannot replace " + path.string() + ": " + ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool WritePng(const fs::path& path, const TextureRef& texture, const char* what) {
    if (!IsLive(texture)) {
        eng::Log::Warning(std::string("no ") + what + " to write to " + path.string());
        return false;
    }
    return WriteFileAtomic(path, eng::EncodePng(*texture));
}

// `expected` decides only whether a missing file is logged; a file that is there but does not
// decode is logged either way. Both give null.
TextureRef ReadPicture(const fs::path& path, bool expected) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (expected) eng::Log::Warning("picture file missing: " + path.string());
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto decoded = eng::DecodeImage(bytes);
    if (!decoded) {
        eng::Log::Warning("cannot read picture " + path.string() + ": " + decoded.error);
        return nullptr;
    }
    return std::move(decoded).ToTexture();
}

Game& TheGame() {
    return *Pool::Get<Game>();
}
PlayerSecret& ThePlayer() {
    return *Pool::Get<PlayerSecret>();
}

}  // namespace

// ---- files ----

std::string Utilities::PersistentDataPath() {
    fs::path dir = DataDirectory::Current() / kPersistentFolder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string s = dir.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// A Recent picture gets a different name while home_tab is 1: number 3 gives
// level_3_RecentCustomPrompt.png instead of level_3_Recent.png. The result thus depends on the
// current tab, so a recent entry must be found by its stored path and not by calling this again.
std::string Utilities::GetImgPath(int level, PathType type) {
    if (type == PathType::Recent) {
        auto& cfg = TheGame().customPromptConfig;
        if (cfg && cfg->home_tab == 1) type = PathType::RecentCustomPrompt;
    }
    // Joined with a separator: the files belong inside the pictures folder.
    return PersistentDataPath() + "/level_" + std::to_string(level) + "_" +
           std::string(PathTypeName(type)) + ".png";
}

namespace {

// Earlier builds joined folder and name without a separator, leaving
// <data-dir>/pictureslevel_3_Full.png beside the folder. The same file's place now, or empty
// when `path` is not of that form.
std::string OldFormToCurrent(const fs::path& path) {
    const std::string oldPrefix = std::string(kPersistentFolder) + "level_";
    fs::path root = fs::path(DataDirectory::Current()).lexically_normal();
    fs::path p = path.lexically_normal();
    std::string name = p.filename().string();
    // The file must lie directly in the data directory, start with "pictureslevel_" and end in
    // .png; rfind with position 0 tests the start of the name only.
    if (p.parent_path() != root || name.rfind(oldPrefix, 0) != 0 || p.extension() != ".png")
        return {};
    // Drops the 8 letters of "pictures" from the name: pictureslevel_3_Full.png becomes
    // pictures/level_3_Full.png under the data directory.
    return (root / kPersistentFolder / name.substr(std::string(kPersistentFolder).size())).string();
}

// Where a recent entry's stored path points now: old-form paths are read at their new place.
// Empty for a path outside the data directory.
std::string CurrentRecentPath(const std::string& stored) {
    // Stored paths are checked before anything else is done with them; callers take the empty
    // result as a refusal.
    if (!Utilities::IsInDataDirectory(stored)) return {};
    std::string moved = OldFormToCurrent(stored);
    return moved.empty() ? fs::path(stored).lexically_normal().string() : moved;
}

}  // namespace

int Utilities::MoveOldPictureFiles() {
    fs::path root = DataDirectory::Current();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return 0;
    PersistentDataPath();  // makes the folder
    int moved = 0;
    // If the directory cannot be opened, the iterator equals the end and nothing moves. The walk
    // is not recursive, so files moved into the pictures folder are not met again.
    for (auto& entry : fs::directory_iterator(root, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string target = OldFormToCurrent(entry.path());
        if (target.empty()) continue;
        if (fs::exists(target, ec)) {
            // Never overwrite: the newer file stays, the old one is left where it was.
            eng::Log::Warning("picture " + entry.path().string() + " not moved: " + target +
                              " exists");
            continue;
        }
        fs::rename(entry.path(), target, ec);
        if (ec) {
            eng::Log::Warning("cannot move " + entry.path().string() + ": " + ec.message());
            continue;
        }
        ++moved;
    }
    if (moved > 0)
        eng::Log::Info("moved " + std::to_string(moved) + " pictures into " + PersistentDataPath());
    return moved;
}

// Compares path components, not text. With the data directory /data, /data/pictures/a.png becomes
// pictures/a.png and passes; /data/../x.png becomes ../x.png and fails, and so does
// /database/x.png, which a plain prefix test would let through.
bool Utilities::IsInDataDirectory(const std::string& path) {
    fs::path p(path);
    if (path.empty() || !p.is_absolute()) return false;
    fs::path root = fs::path(DataDirectory::Current()).lexically_normal();
    // lexically_relative gives an empty path when only one side is absolute, so a relative data
    // directory has to be made absolute first.
    if (!root.is_absolute()) root = fs::absolute(root).lexically_normal();
    fs::path rel = p.lexically_normal().lexically_relative(root);
    // Refuses the data directory itself, and paths that have no relative form, such as those on
    // another drive.
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

void Utilities::SaveLevelData() {
    int level = ThePlayer().level;
    WritePng(GetImgPath(level, PathType::Full), TheGame().aiTexture, "picture");
    WritePng(GetImgPath(level, PathType::Thumb), TheGame().thumbTexture, "thumbnail");
}

bool Utilities::LoadLevelData(int level) {
    auto tex = ReadPicture(GetImgPath(level, PathType::Full), true);
    // Leaves before the assignment, so a failed load keeps the picture now in Game.
    if (!tex) return false;
    TheGame().aiTexture = std::move(tex);
    return true;
}

TextureRef Utilities::LoadThumb(int level) {
    return ReadPicture(GetImgPath(level, PathType::Thumb), true);
}

TextureRef Utilities::GetImagePreview(int level) {
    // A level without a preview is an ordinary case here, so a missing file is not logged.
    return ReadPicture(GetImgPath(level, PathType::Preview), false);
}

bool Utilities::SaveImagePreview(int level, const TextureRef& texture) {
    return WritePng(GetImgPath(level, PathType::Preview), texture, "preview");
}

// Moves the record to the front of the list, first settling which file it owns. A usable stored
// path is kept; otherwise a free number is searched for. The texture is written last, to the path
// the record now holds.
void Utilities::AddLevelRecent(const LevelRef& level, const TextureRef& texture) {
    if (!level) return;
    LevelList& list = ThePlayer().GetListLevelRecent();
    auto it = std::find(list.begin(), list.end(), level);  // this very record, not an equal one
    // Counted before the record is taken out: a list of four starts at 5 even when this record is
    // one of the four.
    const int firstNumber = static_cast<int>(list.size()) + 1;
    std::string path;
    if (it != list.end()) {
        // The entry keeps its file, unless the stored path points outside our data.
        if (level->imageUrl) path = CurrentRecentPath(*level->imageUrl);
        if (path.empty())
            eng::Log::Warning("recent level " + std::to_string(level->level) +
                              " had a picture path outside the data directory; given a new file");
        list.erase(it);
    }
    if (path.empty()) {
        // A new file: never one another entry points at (stored paths may come from an
        // earlier data directory, so the list size alone can repeat a number).
        std::vector<std::string> taken;
        for (auto& other : list)
            if (other && other->imageUrl) {
                // Both forms count as taken: the place an entry is read from now, and the path as
                // stored. The first is empty for a path outside the data directory, which matches
                // no candidate.
                taken.push_back(CurrentRecentPath(*other->imageUrl));
                taken.push_back(fs::path(*other->imageUrl).lexically_normal().string());
            }
        // Ends because the taken paths are finite and each n gives a new name. With
        // level_5_Recent.png and level_6_Recent.png taken, a start at 5 settles on 7.
        for (int n = firstNumber;; ++n) {
            path = GetImgPath(n, PathType::Recent);
            if (std::find(taken.begin(), taken.end(), path) == taken.end()) break;
        }
    }
    level->imageUrl = path;
    list.insert(list.begin(), level);
    WritePng(path, texture, "recent picture");
}

TextureRef Utilities::GetTextureRecent(const LevelResponseData& level) {
    if (!level.imageUrl) return nullptr;
    // Runs the same check and translation as AddLevelRecent, so an entry is read from the file it
    // was written to even if its stored path has the old form.
    std::string path = CurrentRecentPath(*level.imageUrl);
    if (path.empty()) {
        eng::Log::Warning("recent picture path outside the data directory ignored");
        return nullptr;
    }
    return ReadPicture(path, false);
}

// ---- textures ----

bool Utilities::Resize(TextureRef& target, const TextureRef& source, int newWidth, int newHeight) {
    // Checked before the target is touched, so a refused call leaves it as it was.
    if (!IsLive(source) || newWidth < 1 || newHeight < 1) return false;
    // Writing in place means other holders of the same texture see the new pixels. When a new
    // texture is made, they go on holding the old one, which is not destroyed here.
    if (!(IsLive(target) && target->format() == eng::PixelFormat::RGBA8 &&
          target->width() == newWidth && target->height() == newHeight))
        target = eng::Texture::Create(newWidth, newHeight, eng::PixelFormat::RGBA8);
    const int sw = source->width(), sh = source->height();
    const int sbpp = eng::BytesPerPixel(source->format());
    const uint8_t* src = source->data();
    uint8_t* dst = target->data();
    // Source columns are worked out once and reused for each row. Each is the source pixel under
    // the centre of target pixel x, (x + 0.5) * sw / newWidth in whole numbers: from 4 to 2
    // pixels, x = 0 gives 1 * 4 / 4 = 1 and x = 1 gives 3 * 4 / 4 = 3. Rows follow the same rule.
    std::vector<int> columns(newWidth);
    for (int x = 0; x < newWidth; ++x)
        columns[x] = std::min(
            sw - 1, static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * sw / (2 * newWidth)));
    for (int y = 0; y < newHeight; ++y) {
        int sy = std::min(
            sh - 1, static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * sh / (2 * newHeight)));
        const uint8_t* row = src + static_cast<size_t>(sy) * sw * sbpp;
        uint8_t* out = dst + static_cast<size_t>(y) * newWidth * 4;
        for (int x = 0; x < newWidth; ++x, out += 4) {
            const uint8_t* p = row + static_cast<size_t>(columns[x]) * sbpp;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            // Without a fourth byte there is no alpha to copy, so the pixel becomes opaque.
            out[3] = sbpp == 4 ? p[3] : 255;
        }
    }
    // The pixels were written straight through data(), so the texture has to be told that they
    // changed.
    target->MarkChanged();
    return true;
}

TextureRef Utilities::ToTexture(const TextureRef& renderTarget) {
    if (!IsLive(renderTarget)) return nullptr;
    return renderTarget->CopyAs(eng::PixelFormat::RGB24);
}

TextureRef Utilities::CloneTexture(const TextureRef& texture) {
    if (!IsLive(texture)) return nullptr;
    return eng::Texture::FromPixels(texture->width(), texture->height(), texture->format(),
                                    texture->pixels());
}

// Destroys the texture for all who share it, not just this reference; holders see it through
// IsDestroyed.
void Utilities::SaveDestroy(const TextureRef& texture) {
    if (texture) texture->Destroy();
}

void Utilities::SaveDestroy(eng::GameObject* object) {
    if (object) object->Destroy();
}

void Utilities::SaveDestroy(eng::Component* component) {
    if (component) eng::Destroy(component);
}

void Utilities::ClearTexture() {
    SaveDestroy(TheGame().thumbTexture);
}
void Utilities::ClearPreviewTexture() {
    SaveDestroy(TheGame().aiTexture);
}
void Utilities::ClearUserTexture() {
    SaveDestroy(TheGame().userTexture);
}

// ---- device ----

std::string Utilities::PictureFileName() {
    // The level's title, made safe as a file name on every system: no separators, no control
    // characters, none of the characters some file systems refuse; spaces collapsed.
    const std::string& title = TheGame().currentTitle.value_or("");
    std::string name;
    // Read as unsigned, so the bytes of non-ASCII characters (0x80 and up) do not count as below
    // 0x20 and are kept.
    for (unsigned char c : title) {
        const bool bad = c < 0x20 || c == 0x7f ||
                         std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        // Refused characters turn into spaces and a run of spaces keeps one: "a/b: c" becomes "a b
        // c".
        const char out = bad ? ' ' : static_cast<char>(c);
        if (out == ' ' && (name.empty() || name.back() == ' ')) continue;
        name += out;
    }
    // At most 80 bytes, cut between characters, not inside one.
    if (name.size() > 80) {
        // Steps back over UTF-8 continuation bytes (binary 10xxxxxx). If a three-byte character
        // fills bytes 79 to 81, the cut moves from 80 to 79 and the character is dropped whole.
        size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    // No leading or trailing dots or spaces: hidden files, "..", names some systems refuse.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    // Trimming comes after the cut, which can itself leave a space or dot at the end. For an empty
    // name the search finds nothing and the erase length is 0.
    size_t start = name.find_first_not_of(". ");
    name.erase(0, start == std::string::npos ? name.size() : start);
    if (name.empty()) name = kGalleryAlbum;
    // Taken from LocalTicks, so a replaced clock source also sets the date in the name.
    DateTime today(LocalTicks::Now(), DateTimeKind::Local);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.Year(), today.Month(), today.Day());
    return name + " " + date;
}

void Utilities::SaveToDevice() {
    const TextureRef& picture = TheGame().aiTexture;
    // A dead picture and a failed encoding both end as an empty buffer, so one check below covers
    // them.
    std::vector<uint8_t> png = IsLive(picture) ? eng::EncodePng(*picture) : std::vector<uint8_t>();
    if (png.empty()) {
        eng::Log::Warning("gallery: there is no picture to save");
        Notify(kSaveFailed);
        return;
    }
    // The callback captures nothing, so it does not depend on this call still running when the
    // result comes.
    eng::GallerySaver::Current().SaveImage(png, kGalleryAlbum, PictureFileName(),
                                           [](const eng::GallerySaveResult& r) {
                                               if (r.ok)
                                                   eng::Log::Info("gallery: saved " + r.path);
                                               else
                                                   eng::Log::Warning("gallery: " + r.error);
                                               Notify(r.ok ? kSavedToPictures : kSaveFailed);
                                           });
}

fs::path Utilities::ShareDirectory() {
    return DataDirectory::Current() / "share";
}

void Utilities::Share() {
    const TextureRef& picture = TheGame().aiTexture;
    if (!IsLive(picture)) {
        eng::Log::Warning("share: there is no picture to share");
        Notify(kShareFailed);
        return;
    }
    fs::path dir = ShareDirectory();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The name holds only title and date, so sharing under the same title again that day replaces
    // the earlier file.
    fs::path file = dir / (PictureFileName() + ".png");
    // A folder that could not be made stops here, before a write is tried.
    if (ec || !WritePng(file, picture, "picture")) {
        Notify(kShareFailed);
        return;
    }
    eng::ShareSheet::Current().ShareFile(file.string(), "", [](const eng::ShareResult& r) {
        switch (r.status) {
            case eng::ShareStatus::Opened:
                Notify("Opening your picture");
                break;
            case eng::ShareStatus::NoSheet: {
                // Nothing here shares files: keep the picture where the user finds it.
                eng::Log::Info("share: no share sheet; the file is at " + r.path);
                // Read back from the shared file, so the gallery gets the very picture offered for
                // sharing, whatever Game.aiTexture holds by then.
                std::ifstream in(r.path, std::ios::binary);
                std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
                // stem() takes off only the final ".png", so the gallery name equals the
                // PictureFileName() used for the file.
                eng::GallerySaver::Current().SaveImage(
                    png, kGalleryAlbum, fs::path(r.path).stem().string(),
                    [](const eng::GallerySaveResult& saved) {
                        if (!saved.ok) eng::Log::Warning("gallery: " + saved.error);
                        Notify(saved.ok ? kNoShareSavedInstead : kShareFailed);
                    });
                break;
            }
            case eng::ShareStatus::Failed:
                eng::Log::Warning("share: " + r.error);
                Notify(kShareFailed);
                break;
        }
    });
}

void Utilities::SetNotifier(Notifier notifier) {
    NotifierSlot() = std::move(notifier);
}

void Utilities::Notify(const std::string& text) {
    // A set notifier takes over completely: neither the log line nor the toast below happens.
    if (auto& n = NotifierSlot()) return n(text);
    eng::Log::Info("notify: " + text);
    // Without a group or a free toast from it, the text stays in the log only.
    if (auto* group = Pool::Find<ToastGroup>())
        if (auto* toast = group->Notify()) toast->SetContent(text).Show();
}

// ---- layout ----

void Utilities::ResetZ(eng::RectTransform& rect) {
    auto p = rect.anchoredPosition3D();
    rect.SetAnchoredPosition3D({p.x, p.y, 0});
}

void Utilities::SetY(eng::RectTransform& rect, float y) {
    rect.SetAnchoredPosition({rect.anchoredPosition().x, y});
}

Vector2Int Utilities::ConvertToVector2(int value, int width) {
    // Keeps a zero width from reaching the division.
    if (width < 1) return {};
    // Cells are numbered row by row: value 7 at width 3 gives column 1, row 2.
    return {value % width, value / width};
}

// The inverse of ConvertToVector2 for the same width of at least 1: column 1, row 2 at width 3
// gives 3 * 2 + 1 = 7.
int Utilities::ConvertToInt(Vector2Int cell, int width) {
    return width * cell.y + cell.x;
}

}  // namespace Qor
