#pragma once
// The smallest building blocks of the screens built in code, in the application's look: a
// coloured or shaped fill, a text label, a white card with a soft shadow. Used only while a scene
// is built.
//
//   auto& rt = eng::AddUIObject(parent, "Panel");
//   UIBuild::Card(rt, 48);
//   UIBuild::Label(rt, "Draw your own idea", 42, UIStyle::kInk);
#include <string>

#include "engine/graphics/Color.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace eng {
class GameObject;
class RectTransform;
}  // namespace eng

namespace Qor::UIBuild {

// A child of fixed size whose centre sits `y` units above the parent's centre.
eng::RectTransform& Centered(eng::GameObject& parent, const std::string& name, float y, float w,
                             float h);

// An image of one colour over `rt`; it catches presses unless `raycast` is false.
eng::Image& Fill(eng::RectTransform& rt, const eng::Color& c,
                 eng::ImageShape shape = eng::ImageShape::Rectangle, float radius = 0,
                 bool raycast = true);

eng::Text& Label(eng::RectTransform& rt, const std::string& text, float size, const eng::Color& c,
                 eng::TextAlignment align = eng::TextAlignment::MiddleLeft,
                 eng::FontStyle fontStyle = eng::FontStyle::Regular);

// A white rounded card with a soft shadow filling `rt` ("Shadow" and "Body"; neither catches
// presses).
void Card(eng::RectTransform& rt, float radius);

}  // namespace Qor::UIBuild
