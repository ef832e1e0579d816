#pragma once
// Loops a sprite animation on its own object's image: every 1 / fps seconds of game time the
// next frame of listFrames is shown. The targets are the object's eng::Image (as its sprite)
// and eng::RawImage (as its texture), whichever exist, looked up when the behaviour starts.
// Main thread; the frames are shared textures owned by whoever built the list.
//
//   auto& loop = spinner.AddComponent<Qor::LoopFrames>();
//   loop.fps = 12;
//   loop.listFrames = MakeSpinnerFrames(...);
#include <memory>
#include <vector>

#include "app/core/_BaseBehaviour.h"
#include "engine/graphics/Texture.h"

namespace eng {
class Image;
class RawImage;
}  // namespace eng

namespace Qor {

class LoopFrames : public _BaseBehaviour {
public:
    int fps = 60;
    std::vector<std::shared_ptr<eng::Texture>> listFrames;

    void Start() override;
    void Update() override;

    int nextFrameIndex() const { return m_Count; }

private:
    int m_Count = 0;
    eng::Image* m_Image = nullptr;
    eng::RawImage* m_RawImage = nullptr;
    float m_LastTime = 0;
};

}  // namespace Qor
