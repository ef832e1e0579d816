#pragma once
// Tells Game the size of the surface the application draws on (Game::aspectRatio): once at start
// and again whenever the window is resized. Poll runs once per frame, before the behaviours.
//
//   Qor::SurfaceSizeFeed feed([&] { return Qor::SurfaceSize{dev.width(), dev.height()}; });
//   feed.Poll();   // at start, then every frame
#include <functional>

namespace Qor {

struct SurfaceSize {
    int width = 0, height = 0;
    bool operator==(const SurfaceSize&) const = default;
};

class SurfaceSizeFeed {
public:
    using Source = std::function<SurfaceSize()>;
    explicit SurfaceSizeFeed(Source source) : source_(std::move(source)) {}

    // Passes the size on when it differs from the last one passed; true when it did.
    bool Poll();

private:
    Source source_;
    SurfaceSize last_;
};

}  // namespace Qor
