#pragma once
// Adds the drawing state to the scene dump (`dump PATH` of an input script): on the canvas's
// entry "drawCanvas" (layer size, history), on the tool panel's "drawTool" (tool, sizes, pen
// colour), on the picker's "colorPicker" (purpose, chosen cell). Registered once per process;
// screens that build a drawing area call it.
namespace Qor {

void RegisterDrawingDump();

}  // namespace Qor
