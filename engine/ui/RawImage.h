#pragma once
// Shows a texture as it is, stretched over the element's rectangle (the canvas and the live
// picture use it). uvRect picks the part of the texture shown, in 0..1 with (0,0) the top-left
// pixel row. A destroyed or missing texture draws nothing. Optional rounded corners mask it.
//
//   auto& preview = rt.gameObject().AddComponent<eng::RawImage>();
//   preview.SetTexture(picture);   // shared: whoever replaces it destroys the old one
#include <memory>

#include "engine/core/Math.h"
#include "engine/graphics/Texture.h"
#include "engine/ui/Graphic.h"

namespace eng {

class RawImage : public Graphic {
public:
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    void SetTexture(std::shared_ptr<Texture> texture) {
        if (texture == texture_) return;
        texture_ = std::move(texture);
        MarkDirty();
    }

    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect r) { Assign(uvRect_, r); }

    // Canvas units; 0 draws square corners.
    float cornerRadius() const { return cornerRadius_; }
    void SetCornerRadius(float r) { Assign(cornerRadius_, r); }

    void Draw(DrawContext& ctx) const override;

private:
    std::shared_ptr<Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
    float cornerRadius_ = 0;
};

}  // namespace eng
