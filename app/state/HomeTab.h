#pragma once

namespace Qor {

// The home screen's tabs; the numbers are what analytics and stored state use.
enum class HomeTab : int { Home = 0, Recent = 1, Saved = 2 };

}  // namespace Qor
