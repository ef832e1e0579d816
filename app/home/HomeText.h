#pragma once
// Texts from the backend on the home screen's cards: each is fitted into its box, first by a
// smaller size down to a floor, then by cutting it at a whole character with an ellipsis. Fits
// are remembered per text and box, so rebinding a recycled card measures nothing again.
#include <string>

#include "engine/core/Math.h"

namespace eng {
class Text;
}

namespace Qor::HomeText {

void Fit(eng::Text& text, const std::string& content, eng::Vector2 box, float size, float minSize);
// `content` cut to at most `codePoints` UTF-8 characters (never inside one).
std::string CutUtf8(const std::string& content, size_t codePoints);
size_t CountUtf8(const std::string& content);

}  // namespace Qor::HomeText
