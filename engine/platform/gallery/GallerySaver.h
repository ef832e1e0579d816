#pragma once
// Saving a picture into a named album of the device's photo gallery. The application reaches it
// through Current(); a desktop build uses DesktopGallerySaver, a mobile build sets its own at
// start-up. Main thread only; `done` runs on the main thread, either before SaveImage returns
// (desktop) or in a later frame (a gallery that answers asynchronously).
//
//   eng::GallerySaver::Current().SaveImage(png, "Sketchbloom", "level_3",
//       [](const eng::GallerySaveResult& r) { toast(r.ok ? "Saved successfully" : "Save failed");
//       });
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace eng {

struct GallerySaveResult {
    bool ok = false;
    std::string path;   // where the picture went (when the gallery tells)
    std::string error;  // why not, when !ok
};

class GallerySaver {
public:
    using Done = std::function<void(const GallerySaveResult&)>;
    virtual ~GallerySaver() = default;

    // `png` is a PNG file. `album` and `fileName` (without extension) must be plain names
    // (IsPlainFileName); anything else is refused with an error result. The gallery never
    // replaces an earlier picture of the same name: it keeps both.
    virtual void SaveImage(std::span<const uint8_t> png, const std::string& album,
                           const std::string& fileName, Done done) = 0;
    // Any other kind of file a gallery keeps (an animation: "webp"), with the same rules.
    // `extension` must be 1-8 lowercase letters or digits. A gallery that keeps only pictures
    // (this default) takes "png" through SaveImage and refuses the rest with an error result.
    virtual void SaveFile(std::span<const uint8_t> bytes, const std::string& album,
                          const std::string& fileName, const std::string& extension, Done done);

    // The saver in force: a DesktopGallerySaver over the process environment until SetCurrent.
    static GallerySaver& Current();
    // Null puts the desktop default back.
    static void SetCurrent(std::shared_ptr<GallerySaver> saver);
};

// A name that stays where it is put: not empty, not "." or "..", no '/', '\\' or control
// characters, at most 200 bytes.
bool IsPlainFileName(std::string_view name);
// 1-8 lowercase ASCII letters or digits.
bool IsPlainExtension(std::string_view extension);

}  // namespace eng
