#pragma once
// The home screen of UX version 2: a stand-in, like ScreenHome.
#include "app/home/ScreenHome.h"

namespace Qor {

class ScreenHome2 : public ScreenHome {};

ScreenHome2& BuildScreenHome2(eng::GameObject& parent);

}  // namespace Qor
