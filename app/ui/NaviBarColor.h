#pragma once
// The colour of the device's navigation bar. The platform does the work (on a phone: on its UI
// thread, without waiting); on the desktop there is no navigation bar and the request is only
// logged. The platform is replaceable, so a mobile build plugs in its own.
//
//   NaviBarColor::SetColor(-1);   // opaque white
#include <cstdint>
#include <memory>

namespace Qor {

class INavigationBarPlatform {
public:
    virtual ~INavigationBarPlatform() = default;
    // ARGB colour; systemUiFlags are the window's system-UI visibility bits to set with it.
    virtual void Apply(int32_t argb, int systemUiFlags) = 0;
};

// The desktop: logs what a phone would do.
class DesktopNavigationBar final : public INavigationBarPlatform {
public:
    void Apply(int32_t argb, int systemUiFlags) override;
};

class NaviBarColor {
public:
    // Light navigation bar, layout stable, hidden navigation: 0x10 | 0x8 | 0x2.
    static constexpr int SYSTEM_UI_FLAGS = 26;

    static void SetColor(int32_t color);
    static int32_t color() { return _navigationBarColor; }
    // Null restores the desktop platform.
    static void SetPlatform(std::shared_ptr<INavigationBarPlatform> platform);

private:
    static inline int32_t _navigationBarColor = 0;
};

}  // namespace Qor
