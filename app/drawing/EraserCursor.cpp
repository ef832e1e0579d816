#include "app/drawing/EraserCursor.h"

#include <algorithm>
#include <cmath>

#include "app/drawing/DrawingSprites.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

float EraserCursor::ShownDiameter() {
    auto* rect = SingleGet<eng::RectTransform>();
    return rect ? rect->size().x * std::fabs(rect->localScale().x) : 0;
}

void EraserCursor::Refresh() {
    auto* image = SingleGet<eng::Image>();
    float d = ShownDiameter();
    if (!image || d <= 0) return;
    // Redrawn only when the size changed noticeably (a new eraser size), not every frame.
    if (m_DrawnFor > 0 && std::fabs(d - m_DrawnFor) <= m_DrawnFor * 0.02f) return;
    m_DrawnFor = d;
    int pixels = std::clamp(static_cast<int>(std::ceil(d * 1.25f)), 16, 512);
    image->SetSprite(DrawingSprites::EraserCursor(pixels, d));
}

}  // namespace Qor
