// The in-game screen as the application builds it, for benchmarks that draw and render live:
// the event bus, the UI group with the in-game, result and colour screens, the loading popup,
// toasts, the backend client and the play objects.
#pragma once

namespace eng {
class Scene;
}
namespace Qor {
class NetworkGroup;
class ScreenInGame2;
class UIGroup;
}  // namespace Qor

namespace sbbench {

struct InGameScene {
    Qor::UIGroup* ui = nullptr;
    Qor::ScreenInGame2* inGame = nullptr;
    Qor::NetworkGroup* network = nullptr;
};

// Builds the scene's objects; call inside Scene::Load.
InGameScene BuildInGameScene(eng::Scene& s);

// A catalogue level with live rendering every 0.5 s, the tutorial done, the in-game screen on top.
void OpenLiveLevel(InGameScene& scene);

}  // namespace sbbench
