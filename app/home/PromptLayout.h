#pragma once
// Builders of the prompt entry pieces with the application's look (app/ui/UIStyle.h).
//
// The home entry is mounted under any element and fills it: a white card with a header, the
// prompt box (rounded field with its placeholder, a "Surprise me" dice button while empty, a
// clear button once there is text, the "0/300" counter) and the "Start drawing" button. It is
// laid out for the element's width and for a height of about kPromptHomeHeight; the field takes
// what the height gives.
//
//   auto* slot = eng::GetRect(*home.gameObject().FindChild("PromptSlot"));
//   Qor::BuildEnterPromptHome(*slot);
//
// The in-game popup goes under UIGroup's object, hidden, like the other popups.
#include "engine/scene/GameObject.h"

namespace eng {
class RectTransform;
}

namespace Qor {

class EnterPromptHome;
class PopupEnterPromptInGame;

inline constexpr float kPromptHomeHeight = 560;

EnterPromptHome& BuildEnterPromptHome(eng::RectTransform& parent);
PopupEnterPromptInGame& BuildPopupEnterPromptInGame(eng::GameObject& parent);

}  // namespace Qor
