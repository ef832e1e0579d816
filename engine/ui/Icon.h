#pragma once
// A Material icon glyph centred in the element's rectangle, by codepoint or by name (the names
// in engine/ui/IconNames.h). Size in canvas units; the colour tints it.
//
//   auto& icon = rt.gameObject().AddComponent<eng::Icon>();
//   icon.SetName("brush"); icon.SetSize(72);
#include <string_view>

#include "engine/ui/Graphic.h"

namespace eng {

class Icon : public Graphic {
public:
    Icon() { SetRaycastTarget(false); }
    char32_t codepoint() const { return codepoint_; }
    void SetCodepoint(char32_t cp) { Assign(codepoint_, cp); }
    // False (and the icon unchanged) for a name the table does not know.
    bool SetName(std::string_view name);
    float size() const { return size_; }
    void SetSize(float s) { Assign(size_, s); }

    void Draw(DrawContext& ctx) const override;

private:
    char32_t codepoint_ = 0;
    float size_ = 64;
};

}  // namespace eng
