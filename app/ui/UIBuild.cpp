/*
 * Creates interface parts in single calls: Fill and Label add a component to a rectangle the
 * caller already has, while Centered and Card create child objects. The references returned by the
 * first three let the caller go on adjusting the new part.
 */
#include "app/ui/UIBuild.h"

#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Qor::UIBuild {

eng::Image& Fill(eng::RectTransform& rt, const eng::Color& c, eng::ImageShape shape, float radius,
                 bool raycast) {
    auto& img = rt.gameObject().AddComponent<eng::Image>();
    img.SetColor(c);
    img.SetShape(shape, radius);
    img.SetRaycastTarget(raycast);
    return img;
}

eng::RectTransform& Centered(eng::GameObject& parent, const std::string& name, float y, float w,
                             float h) {
    auto& rt = eng::AddUIObject(parent, name);
    // Anchors and pivot all sit at the middle, so a y of 0 puts centre on centre.
    rt.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt.SetPivot({0.5f, 0.5f});
    rt.SetSize({w, h});
    rt.SetAnchoredPosition({0, y});
    return rt;
}

eng::Text& Label(eng::RectTransform& rt, const std::string& text, float size, const eng::Color& c,
                 eng::TextAlignment align, eng::FontStyle fontStyle) {
    auto& t = rt.gameObject().AddComponent<eng::Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetColor(c);
    t.SetAlignment(align);
    t.SetFontStyle(fontStyle);
    return t;
}

void Card(eng::RectTransform& rt, float radius) {
    // The shadow is created before the body, and its negative insets let it reach past the card;
    // for a radius of 48 its corners get 54.
    auto& shadow = eng::AddUIObject(rt.gameObject(), "Shadow");
    shadow.StretchToParent(-6, -14, -6, 2);
    Fill(shadow, UIStyle::kShadow, eng::ImageShape::RoundedRect, radius + 6, false);
    auto& body = eng::AddUIObject(rt.gameObject(), "Body");
    body.StretchToParent();
    Fill(body, UIStyle::kCard, eng::ImageShape::RoundedRect, radius, false);
}

}  // namespace Qor::UIBuild
