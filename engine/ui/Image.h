#pragma once
// A filled shape or a sprite over the element's rectangle. Shapes are drawn anti-aliased
// (the renderer rasterises each size once and caches it). Fill amount cuts the picture for
// progress bars: horizontally from the left, or radially clockwise from the top.
//
//   auto& card = rt.gameObject().AddComponent<eng::Image>();
//   card.SetShape(eng::ImageShape::RoundedRect, 48);
//   card.SetColor(eng::Color::White());
#include <memory>

#include "engine/graphics/Texture.h"
#include "engine/ui/Graphic.h"

namespace eng {

enum class ImageShape { Rectangle, RoundedRect, Circle };
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    const std::shared_ptr<Texture>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Texture> sprite) {
        if (sprite == sprite_) return;
        sprite_ = std::move(sprite);
        MarkDirty();
    }

    ImageShape shape() const { return shape_; }
    float cornerRadius() const { return cornerRadius_; }  // canvas units, RoundedRect only
    void SetShape(ImageShape shape, float cornerRadius = 0) {
        Assign(shape_, shape);
        Assign(cornerRadius_, cornerRadius);
    }

    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m) { Assign(fillMethod_, m); }
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v) { Assign(fillAmount_, v < 0 ? 0 : (v > 1 ? 1 : v)); }

    // Sprites only: keep the sprite's aspect ratio inside the rectangle.
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool on) { Assign(preserveAspect_, on); }

    void Draw(DrawContext& ctx) const override;

private:
    std::shared_ptr<Texture> sprite_;
    ImageShape shape_ = ImageShape::Rectangle;
    float cornerRadius_ = 0;
    FillMethod fillMethod_ = FillMethod::None;
    float fillAmount_ = 1;
    bool preserveAspect_ = false;
};

}  // namespace eng
