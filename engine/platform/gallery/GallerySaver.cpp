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
    if (!s) s = std::make_shared<DesktopGallerySaver>();
    return *s;
}

void GallerySaver::SetCurrent(std::shared_ptr<GallerySaver> saver) {
    Slot() = std::move(saver);
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace eng
