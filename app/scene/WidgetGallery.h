#pragma once
// A scene that shows every engine widget on one screen, for people to look at (sketchbloom
// --widgets): buttons, texts, an input field with its counter, chips in a layout group, progress
// bar and ring, pictures in a horizontal scroll view, a 10,000-row virtualised list, a canvas
// group and confetti. The round button at the top right opens the prompt entry's page.
namespace eng {
class Scene;
}

namespace Qor {

void BuildWidgetGallery(eng::Scene& scene);

}  // namespace Qor
