/*
 * Saves bytes as a new file in an album folder under the user's pictures directory. SaveFile
 * checks its inputs, writes a temporary file in that same folder, then gives it the first free
 * name and removes the temporary one. All the work happens inside the call, and each path ends by
 * reporting one result through the callback, if there is one. Failures go through Fail, which also
 * logs them.
 */
#include "engine/platform/gallery/DesktopGallerySaver.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

GallerySaveResult Fail(std::string why) {
    Log::Warning("gallery: " + why);
    return {false, {}, std::move(why)};
}

// Creates `path` only if nothing is there (so two saves never pick the same name) and fills it.
bool WriteNew(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
    // The "x" mode makes fopen fail if the file already exists.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) {
        *error = "cannot create " + path.string();
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may fail to reach the disk only at flush or close, so both results count. Each
    // call stands before && ok so that it runs even after an earlier failure; otherwise the file
    // could stay open.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) *error = "cannot write " + path.string();
    return ok;
}

}  // namespace

// An empty path tells the caller that there is no pictures directory.
fs::path DesktopGallerySaver::AlbumDirectory(const std::string& album) const {
    fs::path pictures = UserPicturesDirectory(env_);
    if (pictures.empty()) return {};
    return pictures / album;
}

void DesktopGallerySaver::SaveImage(std::span<const uint8_t> png, const std::string& album,
                                    const std::string& fileName, Done done) {
    SaveFile(png, album, fileName, "png", std::move(done));
}

void DesktopGallerySaver::SaveFile(std::span<const uint8_t> bytes, const std::string& album,
                                   const std::string& fileName, const std::string& extension,
                                   Done done) {
    auto finish = [&](GallerySaveResult r) {
        if (done) done(r);
    };
    if (!IsPlainFileName(album) || !IsPlainFileName(fileName))
        return finish(Fail("album and file names must be plain names"));
    if (!IsPlainExtension(extension))
        return finish(Fail("a file extension must be 1-8 lowercase letters or digits"));
    if (bytes.empty()) return finish(Fail("there is no picture to save"));
    fs::path dir = AlbumDirectory(album);
    if (dir.empty()) return finish(Fail("no pictures directory (HOME is not set)"));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return finish(Fail("cannot create " + dir.string() + ": " + ec.message()));

    // Written under a hidden name first and linked into place: the picture appears whole or
    // not at all, and link() refuses to replace an existing file.
    fs::path temp = dir / ("." + fileName + ".saving");
    // A file left behind by an interrupted save would make the exclusive create in WriteNew fail.
    // The error is ignored here, because WriteNew reports it if the file is still in the way.
    fs::remove(temp, ec);
    std::string error;
    if (!WriteNew(temp, bytes, &error)) {
        fs::remove(temp, ec);
        return finish(Fail(error));
    }
    // For the name "cat" and extension "png" the attempts are "cat.png", "cat (2).png", "cat
    // (3).png" and so on, up to 1000.
    for (int n = 1; n <= 1000; ++n) {
        std::string name = n == 1 ? fileName + "." + extension
                                  : fileName + " (" + std::to_string(n) + ")." + extension;
        fs::path target = dir / name;
        fs::create_hard_link(temp, target, ec);
        if (!ec) {
            // Both names now refer to the same file, so removing the temporary one leaves the
            // picture in place.
            fs::remove(temp, ec);
            Log::Info("gallery: saved " + target.string());
            return finish({true, target.string(), {}});
        }
        // Only a taken name moves on to the next number; any other error leads to the rename below
        // and then out of the loop.
        if (ec == std::errc::file_exists) continue;
        // A file system without hard links: a rename is the next best thing.
        std::error_code renameError;
        // Unlike a hard link, a rename can replace an existing file, hence the check first.
        if (!fs::exists(target, renameError)) {
            fs::rename(temp, target, renameError);
            if (!renameError) {
                Log::Info("gallery: saved " + target.string());
                return finish({true, target.string(), {}});
            }
        }
        break;
    }
    // The message is built before the cleanup, which overwrites ec.
    std::string why =
        "cannot place the picture in " + dir.string() + (ec ? ": " + ec.message() : "");
    fs::remove(temp, ec);
    finish(Fail(why));
}

}  // namespace eng
