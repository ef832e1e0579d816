/*
 * Remembers the last requested colour and passes it to a single shared platform object, which is
 * the desktop logger until another is set.
 */
#include "app/ui/NaviBarColor.h"

#include <cstdio>
#include <string>

#include "engine/core/Log.h"

namespace Qor {
namespace {

// Created on first use and returned by reference, so SetPlatform can replace it in place.
std::shared_ptr<INavigationBarPlatform>& Platform() {
    static std::shared_ptr<INavigationBarPlatform> platform =
        std::make_shared<DesktopNavigationBar>();
    return platform;
}

}  // namespace

void DesktopNavigationBar::Apply(int32_t argb, int systemUiFlags) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "NaviBarColor: #%08X, flags %d (no navigation bar on this platform)",
                  static_cast<uint32_t>(argb), systemUiFlags);
    eng::Log::Info(text);
}

// A platform set later does not receive the remembered colour until the next call.
void NaviBarColor::SetColor(int32_t color) {
    _navigationBarColor = color;
    if (auto& platform = Platform()) platform->Apply(color, SYSTEM_UI_FLAGS);
}

void NaviBarColor::SetPlatform(std::shared_ptr<INavigationBarPlatform> platform) {
    Platform() = platform ? std::move(platform) : std::make_shared<DesktopNavigationBar>();
}

}  // namespace Qor
