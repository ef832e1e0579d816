#pragma once
// The backend client's scene objects, for the scene builder:
//
//   auto& network = Qor::BuildNetworkObjects(root, canvasObject);
//   network.setNewLevel = [](int level, bool redraw) { ... GamePlayGroup ... };
//
// makes a "NetworkGroup" object under `parent` and the start-up failure panel under `uiParent`
// (the UI canvas, or an element stretched over it; build it after the loading screen so the
// panel is drawn above it), and links the two.
namespace eng {
class GameObject;
}

namespace Qor {

class NetworkGroup;

NetworkGroup& BuildNetworkObjects(eng::GameObject& parent, eng::GameObject& uiParent);

}  // namespace Qor
