#pragma once
// The simple sketches the server draws for its catalogue levels: a motif by name ("flower",
// "house", ...) in an ink colour on the level's background colour. The built-in generator turns
// each into the level's preview picture at seeding time.
#include <string>
#include <string_view>
#include <vector>

#include "server/Image.h"

namespace sbserver {

// Every motif DrawLevelSketch knows.
const std::vector<std::string>& SketchMotifs();

// Draws `motif` (unknown names draw a friendly star) on a size x size canvas.
Image DrawLevelSketch(std::string_view motif, Rgb ink, Rgb background, int size = 512);

}  // namespace sbserver
