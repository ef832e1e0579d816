#pragma once
// The in-game and result screens, built in code on the 1080 x 1920 reference canvas, with every
// "set in the scene" field filled; and the two play objects the screens rely on (the recap
// timeline and the cross-fade operator). Call them while the scene is built: the screens under
// UIGroup's object (inactive, as screens start), the play objects anywhere in the scene.
//
//   auto& inGame = Qor::BuildScreenInGame2(uiGroup.gameObject());
//   auto& result = Qor::BuildScreenResult(uiGroup.gameObject());
//   Qor::BuildPlayObjects(root);
#include <memory>
#include <vector>

#include "engine/graphics/Texture.h"

namespace eng {
class GameObject;
}

namespace Qor {

class LiveRecapController;
class ScreenInGame2;
class ScreenResult;
class TextureLerpOperator;

// Top block: the bar (back, title, restart), the live picture beside the prompt card, the
// undo / redo / finish row. Drawing block: the canvas on its card and the tool tray below.
ScreenInGame2& BuildScreenInGame2(eng::GameObject& parent);

// The picture on a large card, the prompt, the recap buttons, save / share / edit, and home.
ScreenResult& BuildScreenResult(eng::GameObject& parent);

struct PlayObjects {
    LiveRecapController* recap = nullptr;
    TextureLerpOperator* lerp = nullptr;
};
PlayObjects BuildPlayObjects(eng::GameObject& parent);

// Frames of a small turning spinner (dots on a ring, one brighter each frame), for LoopFrames.
std::vector<std::shared_ptr<eng::Texture>> MakeSpinnerFrames(int size, int frames,
                                                             const eng::Color& color);

}  // namespace Qor
