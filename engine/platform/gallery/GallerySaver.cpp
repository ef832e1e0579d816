/*
 * Holds the process-wide gallery saver, supplies the default handling of file kinds, and checks
 * names and extensions.
 */
#include "engine/platform/gallery/GallerySaver.h"

#include "engine/platform/gallery/DesktopGallerySaver.h"

namespace eng {

namespace {
std::shared_ptr<GallerySaver>& Slot() {
    static std::shared_ptr<GallerySaver> saver;
    return saver;
}
}  // namespace

GallerySaver& GallerySaver::Current() {
    auto& s = Slot();
    // Built on first use, and again after SetCurrent(nullptr). The returned reference is good only
    // while the slot or another owner holds that saver.
    if (!s) s = std::make_shared<DesktopGallerySaver>();
    return *s;
}

void GallerySaver::SetCurrent(std::shared_ptr<GallerySaver> saver) {
    Slot() = std::move(saver);
}

void GallerySaver::SaveFile(std::span<const uint8_t> bytes, const std::string& album,
                            const std::string& fileName, const std::string& extension, Done done) {
    if (extension == "png") return SaveImage(bytes, album, fileName, std::move(done));
    if (done) done({false, {}, "this gallery keeps no ." + extension + " files"});
}

bool IsPlainExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > 8) return false;
    // So webp passes, while .webp and PNG are refused.
    for (unsigned char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    // Bytes from 0x80 up pass, so UTF-8 names are accepted; the limit of 200 counts bytes, not
    // characters.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace eng
