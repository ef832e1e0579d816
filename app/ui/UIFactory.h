#pragma once
// Builders of the framework's own pieces with the application's look, for the scene to place:
// each makes the objects, sets the fields a piece needs (the "set in the scene" ones) and returns
// the piece. Call them while the scene is being built, under the right parent: the popup and
// the loading screen under UIGroup, the toasts and confetti under the canvas.
//
//   auto& loading = Qor::UIFactory::BuildPopupLoading(uiGroupObject);
#include <string>

namespace eng {
class GameObject;
}

namespace Qor {

class ConfettiGroup;
class PopupLoading;
class ScreenLoading;
class ToastGroup;

namespace UIFactory {

// A dimmed full-screen popup with a small white card: a turning accent icon and a "Loading..."
// line. Hidden, counted (Show/CheckHide), scales in and out.
PopupLoading& BuildPopupLoading(eng::GameObject& parent);

// The start-up screen: the soft background, the title, a line under it and a rounded progress
// bar filled in the accent colour from the left. Hidden.
ScreenLoading& BuildScreenLoading(eng::GameObject& parent, const std::string& title = "Sketchbloom",
                                  const std::string& subtitle = "Getting your canvas ready");

// A full-screen group holding the notification toast: a dark rounded pill with an info icon and
// one line of white text, a little below the middle of the screen.
ToastGroup& BuildToastGroup(eng::GameObject& parent);

// A full-screen group with `bursts` confetti bursts spread over the upper half.
ConfettiGroup& BuildConfettiGroup(eng::GameObject& parent, int bursts = 3);

}  // namespace UIFactory
}  // namespace Qor
