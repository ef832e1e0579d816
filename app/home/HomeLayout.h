#pragma once
// The row views of the home screens' grids in the application's look: positions from the
// parent's top-left corner on the 1080 x 1920 canvas, y down. Used only while a scene is built.
namespace eng {
class GameObject;
}

namespace Qor {

// The row views, for tests and benchmarks: a UX-2 card row and a UX-1 two-tile row.
eng::GameObject& BuildCardRow(eng::GameObject& parent);
eng::GameObject& BuildTileRow(eng::GameObject& parent);

}  // namespace Qor
