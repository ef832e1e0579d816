#pragma once
// Base of everything the renderer draws in a UI tree (Image, RawImage, Text, Icon, particles).
// A graphic draws its owner's rectangle through Draw; its colour multiplies what it draws;
// raycastTarget makes it catch presses for its object (hit testing looks at graphics only).
// Every change to what it draws bumps its draw version, which is how the renderer learns what to
// redraw. Owned by its GameObject.
#include <cstdint>

#include "engine/graphics/Color.h"
#include "engine/scene/Behaviour.h"

namespace eng {

class DrawContext;
class RectTransform;

class Graphic : public Behaviour {
public:
    Graphic() : drawVersion_(NextDrawVersion()) {}

    Color color() const { return color_; }
    void SetColor(const Color& c) { Assign(color_, c); }
    float alpha() const { return color_.a; }
    void SetAlpha(float a) { Assign(color_.a, a); }

    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool on) { raycastTarget_ = on; }

    // A multiplier a Selectable sets for its pressed and disabled looks.
    Color stateTint() const { return stateTint_; }
    void SetStateTint(const Color& c) { Assign(stateTint_, c); }

    RectTransform* rectTransform() const;

    // Draws the graphic with the context's primitives at the context's frame and colour.
    virtual void Draw(DrawContext& ctx) const = 0;

    // Changes with everything the graphic draws (its rectangle, transform, canvas group alpha
    // and mask the renderer sees for itself). Unique across graphics: a new graphic never has
    // an old one's version.
    uint64_t drawVersion() const { return drawVersion_; }
    // Subclasses call it when a property that changes their drawing changes.
    void MarkDirty() { drawVersion_ = NextDrawVersion(); }

protected:
    // Sets a property and marks the graphic dirty when the value changed.
    template <class T, class U>
    void Assign(T& field, const U& value) {
        if (field == value) return;
        field = value;
        MarkDirty();
    }

private:
    static uint64_t NextDrawVersion() {
        static uint64_t next = 0;
        return ++next;
    }

    Color color_ = Color::White();
    Color stateTint_ = Color::White();
    bool raycastTarget_ = true;
    uint64_t drawVersion_;
};

}  // namespace eng
