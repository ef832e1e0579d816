#pragma once
// The gallery on a desktop: an album is a folder under the user's pictures directory
// (UserPicturesDirectory), a picture a PNG file in it (an animation a .webp file, SaveFile). A name
// already taken gets " (2)", " (3)"
// ... so an earlier picture is never overwritten; the file is written beside its final name and
// renamed into place, so a failed save leaves no half-written picture.
#include <filesystem>

#include "engine/platform/gallery/GallerySaver.h"
#include "engine/platform/gallery/UserDirectories.h"

namespace eng {

class DesktopGallerySaver final : public GallerySaver {
public:
    explicit DesktopGallerySaver(EnvironmentLookup env = ProcessEnvironment())
        : env_(std::move(env)) {}

    void SaveImage(std::span<const uint8_t> png, const std::string& album,
                   const std::string& fileName, Done done) override;
    void SaveFile(std::span<const uint8_t> bytes, const std::string& album,
                  const std::string& fileName, const std::string& extension, Done done) override;

    // The folder an album is kept in; empty when there is no pictures directory.
    std::filesystem::path AlbumDirectory(const std::string& album) const;

private:
    EnvironmentLookup env_;
};

}  // namespace eng
