#pragma once
// Makes a text from users or the backend fit its element: the largest font size between two
// bounds at which the wrapped text fits the element's rectangle; when even the smallest does not
// fit, the text is cut at a whole character and ends with an ellipsis. Main thread.
//
//   FitText(*txtPrompt, Game()->currentDescription.value_or(""), 36, 26);
#include <string>

namespace eng {
class Text;
}

namespace Qor {

// The font size chosen (steps of 2 from maxSize down to minSize); sets the text and its size.
float FitText(eng::Text& text, const std::string& full, float maxSize, float minSize);
// The largest size in that range at which `full` fits width x height (minSize when none does).
float FittingSize(const eng::Text& text, const std::string& full, float width, float height,
                  float maxSize, float minSize);

}  // namespace Qor
