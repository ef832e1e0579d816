#pragma once
// The picture store and texture helpers: the generated picture, thumbnail and preview of each
// level and the picture of each recent level as PNG files on the device; resizing, read-back and
// copies of textures; saving the current picture to the photo gallery and sharing it. All static,
// main thread only, file access synchronous. Textures the load operations make belong to the
// caller (destroy them with SaveDestroy when replacing them).
//
// File names: PersistentDataPath() (<data-dir>/pictures), a separator, "level_{n}_{type}.png",
// e.g. <data-dir>/pictures/level_3_Full.png. Recent entries keep that full path in their
// imageUrl; a stored path that does not lie inside the data directory is never read or written.
// Earlier builds left the files beside the folder (<data-dir>/pictureslevel_3_Full.png):
// MoveOldPictureFiles moves them in at start, and stored paths of that form are read at the
// new place.
//
//   Utilities::SaveLevelData();                               // the result of PlayerData().level
//   auto thumb = Utilities::LoadThumb(level);                  // null when missing or unreadable
//   Utilities::Resize(game.thumbTexture, game.aiTexture, 256, 256);
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/records/LevelResponseData.h"
#include "app/state/PathType.h"
#include "engine/graphics/Texture.h"

namespace eng {
class GameObject;
class Component;
class RectTransform;
}  // namespace eng

namespace Qor {

using TextureRef = std::shared_ptr<eng::Texture>;

// A cell of a grid: column x, row y.
struct Vector2Int {
    int x = 0, y = 0;
    constexpr bool operator==(const Vector2Int&) const = default;
};

class Utilities {
public:
    Utilities() = delete;

    // ---- files ----

    // The application's persistent data folder, without a trailing separator.
    static std::string PersistentDataPath();
    static std::string GetImgPath(int level, PathType type);
    // Game.aiTexture to the Full file of PlayerData().level, then Game.thumbTexture to its Thumb
    // file. A missing texture is skipped (logged); files are replaced whole or not at all.
    static void SaveLevelData();
    // Game.aiTexture = the picture of the level's Full file. False (Game.aiTexture untouched)
    // when the file is missing or unreadable.
    static bool LoadLevelData(int level);
    static TextureRef LoadThumb(int level);
    static TextureRef GetImagePreview(int level);
    static bool SaveImagePreview(int level, const TextureRef& texture);
    // Moves files of the old form (beside the pictures folder) into it; a file whose new place
    // is taken stays where it is. Returns how many moved.
    static int MoveOldPictureFiles();
    // Puts `level` (this very record) first in PlayerData().GetListLevelRecent() and writes the
    // texture to its file: a record already in the list keeps its file, a new one gets number
    // list size + 1, or the next number no other entry's path uses.
    static void AddLevelRecent(const LevelRef& level, const TextureRef& texture);
    static TextureRef GetTextureRecent(const LevelResponseData& level);

    // True when `path` is an absolute path inside the data directory (no "..", no escape).
    static bool IsInDataDirectory(const std::string& path);

    // ---- textures ----

    // Nearest-neighbour copy of `source` at the new size into `target` (8-bit RGBA, no
    // mipmaps): written in place when `target` already is a live RGBA texture of that size,
    // otherwise `target` is made to point at a new texture. False, and `target` left alone, for
    // a missing or destroyed source or a size below 1.
    static bool Resize(TextureRef& target, const TextureRef& source, int newWidth, int newHeight);
    // A copy of the render target's pixels as 24-bit RGB (alpha dropped); null for a missing or
    // destroyed one.
    static TextureRef ToTexture(const TextureRef& renderTarget);
    // Same size, same pixel format, a copy of the pixels; null for a missing or destroyed one.
    static TextureRef CloneTexture(const TextureRef& texture);
    static void SaveDestroy(const TextureRef& texture);
    static void SaveDestroy(eng::GameObject* object);
    static void SaveDestroy(eng::Component* component);
    // SaveDestroy of Game.thumbTexture, Game.aiTexture, Game.userTexture (the fields keep the
    // destroyed texture until reassigned).
    static void ClearTexture();
    static void ClearPreviewTexture();
    static void ClearUserTexture();

    // ---- device ----

    // The name pictures leave the application under: the level's title (made a safe file name,
    // "Sketchbloom" when there is none) and today's date, e.g. "Snow fox 2026-12-24".
    static std::string PictureFileName();
    // Game.aiTexture into the gallery album "Sketchbloom" as PictureFileName(); the toast says
    // "Saved to Pictures" or that it could not.
    static void SaveToDevice();
    // Game.aiTexture as the file PictureFileName() + ".png" to the share sheet; the toast says
    // how it went in words. Where nothing on the system takes files, the picture is saved to
    // the gallery instead and the toast says so; paths go to the log only.
    static void Share();
    // Where Share() writes its file.
    static std::filesystem::path ShareDirectory();

    // What the device operations tell the user: by default the log and, when the scene has one,
    // the notification toast.
    using Notifier = std::function<void(const std::string& text)>;
    static void SetNotifier(Notifier notifier);
    static void Notify(const std::string& text);

    // ---- layout ----

    static void ResetZ(eng::RectTransform& rect);
    static void SetY(eng::RectTransform& rect, float y);
    // (value mod width, value / width), both rounded toward zero; (0, 0) for a width below 1.
    static Vector2Int ConvertToVector2(int value, int width);
    static int ConvertToInt(Vector2Int cell, int width);
};

}  // namespace Qor
