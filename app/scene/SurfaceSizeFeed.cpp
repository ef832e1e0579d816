#include "app/scene/SurfaceSizeFeed.h"

#include "app/state/Game.h"

namespace Qor {

bool SurfaceSizeFeed::Poll() {
    if (!source_) return false;
    SurfaceSize now = source_();
    // A minimised window reports nothing useful; the last real size stays.
    if (now.width <= 0 || now.height <= 0 || now == last_) return false;
    last_ = now;
    Game::SetScreenSize(now.width, now.height);
    return true;
}

}  // namespace Qor
