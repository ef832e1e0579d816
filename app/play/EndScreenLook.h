#pragma once
// Building blocks of the small screens around a level (preview, re-draw, win, lose), in the
// application's look: positions from the parent's top-left corner on the 1080 x 1920 canvas,
// y down. Used only while a scene is built.
#include <string>

#include "app/ui/UIBuild.h"
#include "engine/graphics/Color.h"

namespace eng {
class Button;
class GameObject;
class Icon;
class RawImage;
class RectTransform;
class Text;
}  // namespace eng

namespace Qor::EndScreenLook {

// A full-canvas screen object on the soft background, carrying the screen behaviour T.
eng::RectTransform& ScreenRoot(eng::GameObject& parent, const std::string& name);
eng::RectTransform& Stretch(eng::GameObject& parent, const std::string& name, float inset = 0);
// A white rounded card with a soft shadow over `rt`.
using UIBuild::Card;
eng::Text& Label(eng::RectTransform& rt, const std::string& text, float size,
                 const eng::Color& color, bool bold = false, bool centred = true);
eng::Icon& IconIn(eng::RectTransform& rt, const std::string& name, float size,
                  const eng::Color& color);
// A rounded picture on a card, over a placeholder (an "image" icon and `emptyText`) that shows
// while the picture is empty.
eng::RawImage& PictureCard(eng::GameObject& parent, const std::string& name, float x, float y,
                           float side, eng::GameObject** placeholder = nullptr,
                           const std::string& emptyText = "");
// A round icon button (white with a shadow, or filled).
eng::Button& RoundButton(eng::GameObject& parent, const std::string& name, const std::string& icon,
                         float x, float y, float d, bool filled = false);
// A pill with an icon and a caption: the accent fill for the main action, else the soft accent.
// Heights are multiples of 16, so the pill's halves meet on a pixel edge at the usual scales
// (a translucent disabled pill shows a seam where they overlap).
eng::Button& PillButton(eng::GameObject& parent, const std::string& name, const std::string& icon,
                        const std::string& caption, float x, float y, float w, float h,
                        bool primary);
// The top bar: a round back button at the left and a centred title.
eng::Text& TopBar(eng::GameObject& parent, const std::string& title, eng::Button** back,
                  const std::string& backIcon);
// The card of the win and lose screens: a round badge with an icon, a title, a line under it and
// the one button, which it returns.
eng::Button& EndCard(eng::GameObject& screen, const std::string& icon, const std::string& title,
                     const std::string& line, const std::string& buttonIcon,
                     const std::string& caption);

}  // namespace Qor::EndScreenLook
