/*
 * Holds the process-wide share sheet: Current builds a DesktopShareSheet whenever the slot is
 * empty, and SetCurrent swaps the sheet, releasing the slot's hold on the old one.
 */
#include "engine/platform/gallery/ShareSheet.h"

#include "engine/platform/gallery/DesktopShareSheet.h"

namespace eng {

namespace {
std::shared_ptr<ShareSheet>& Slot() {
    static std::shared_ptr<ShareSheet> sheet;
    return sheet;
}
}  // namespace

ShareSheet& ShareSheet::Current() {
    auto& s = Slot();
    if (!s) s = std::make_shared<DesktopShareSheet>();
    return *s;
}

void ShareSheet::SetCurrent(std::shared_ptr<ShareSheet> sheet) {
    Slot() = std::move(sheet);
}

}  // namespace eng
