#pragma once
// Base of everything the renderer draws in a UI tree (Image, RawImage, Text, Icon, particles).
// A graphic draws its owner's rectangle through Draw; its colour multiplies what it draws;
// raycastTarget makes it catch presses for its object (hit testing looks at graphics only).
// Owned by its GameObject.
#include "engine/graphics/Color.h"
#include "engine/scene/Behaviour.h"

namespace eng {

class DrawContext;
class RectTransform;

class Graphic : public Behaviour {
public:
    Color color() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }
    float alpha() const { return color_.a; }
    void SetAlpha(float a) { color_.a = a; }

    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool on) { raycastTarget_ = on; }

    // A multiplier a Selectable sets for its pressed and disabled looks.
    Color stateTint() const { return stateTint_; }
    void SetStateTint(const Color& c) { stateTint_ = c; }

    RectTransform* rectTransform() const;

    // Draws the graphic with the context's primitives at the context's frame and colour.
    virtual void Draw(DrawContext& ctx) const = 0;

private:
    Color color_ = Color::White();
    Color stateTint_ = Color::White();
    bool raycastTarget_ = true;
};

}  // namespace eng
