#pragma once
// Clips the drawing and the hit testing of everything below its object to its rectangle (the
// axis-aligned screen bounds of it). Scroll views put one on their viewport.
#include "engine/scene/Component.h"

namespace eng {

class RectMask : public Component {};

}  // namespace eng
