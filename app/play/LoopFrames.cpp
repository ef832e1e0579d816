#include "app/play/LoopFrames.h"

#include "engine/core/Application.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"

namespace Qor {

void LoopFrames::Start() {
    m_Image = gameObject().GetComponent<eng::Image>();
    m_RawImage = gameObject().GetComponent<eng::RawImage>();
}

void LoopFrames::Update() {
    if (listFrames.empty() || fps <= 0) return;
    const float now = static_cast<float>(eng::Application::Current()->time().time);
    // A hair of slack: frame times are float sums, and 1/fps steps must not slip a frame.
    if (now - m_LastTime + 1e-4f < 1.0f / static_cast<float>(fps)) return;
    m_LastTime = now;
    const int i = m_Count % static_cast<int>(listFrames.size());
    m_Count = i + 1;
    if (m_Image) m_Image->SetSprite(listFrames[i]);
    if (m_RawImage) m_RawImage->SetTexture(listFrames[i]);
}

}  // namespace Qor
