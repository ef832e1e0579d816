#pragma once
// A recorded stroke: the pointer position of each frame, normalised to the canvas. Text, one
// "u v" pair per line; blank lines and lines starting with '#' are ignored. Tests replay these as
// fixtures and benchmarks replay the same files, so both see the same input.
//
//   auto frames = eng::LoadStrokeRecording(path);   // nullopt: unreadable or malformed
//   if (frames) eng::ReplayStroke(canvas, *frames);
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class PaintCanvas;

std::optional<std::vector<Vector2>> ParseStrokeRecording(std::string_view text);
std::optional<std::vector<Vector2>> LoadStrokeRecording(const std::string& path);
// Begin at the first position, extend through the rest, end. False for an empty recording.
bool ReplayStroke(PaintCanvas& canvas, const std::vector<Vector2>& frames);

}  // namespace eng
