/*
 * Puts the state of the canvas, the tool panel and the colour picker into a scene dump as JSON.
 * RegisterDrawingDump hands Write to the dump; Write then gets a component with its entry and
 * picks the block to fill by the component's dynamic type. A component of another type leaves its
 * entry as it was.
 */
#include "app/drawing/DrawingDump.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawTool.h"
#include "app/drawing/PopupChooseColor.h"
#include "app/state/Game.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/SceneDump.h"

namespace Qor {

namespace {

std::string Hex(const eng::Color& c) {
    // Room for exactly '#', eight hex digits and the terminating null; opaque black gives
    // #000000FF.
    char s[10];
    std::snprintf(s, sizeof s, "#%02X%02X%02X%02X", c.R8(), c.G8(), c.B8(), c.A8());
    return s;
}

void Write(const eng::Component& component, nlohmann::json& entry) {
    if (auto* canvas = dynamic_cast<const DrawCanvas*>(&component)) {
        // The component arrives const, so the cast is needed to reach the paint canvas; the calls
        // below just query its size and history.
        auto& c = const_cast<DrawCanvas&>(*canvas);
        auto& paint = c.paintCanvas();
        entry["drawCanvas"] = {{"width", paint.width()},
                               {"height", paint.height()},
                               {"canUndo", paint.CanUndo()},
                               {"canRedo", paint.CanRedo()},
                               {"steps", paint.history().undoCount()}};
    } else if (auto* tool = dynamic_cast<const DrawTool*>(&component)) {
        // Without a pooled Game, penColorId is written as -1, the same value as for a colour taken
        // from a swatch.
        auto* game = Pool::Find<Game>();
        // The null test comes first, so a panel that has no tool yet is not reported as the
        // eraser, which is the fall-through case.
        const char* current = !tool->currentTool()    ? "none"
                              : tool->IsCurrentPent() ? "pen"
                                                      : "eraser";
        entry["drawTool"] = {{"tool", current},
                             {"penSize", tool->brushConfig->size},
                             {"eraserSize", tool->eraserConfig->size},
                             {"penColor", Hex(tool->brushConfig->color)},
                             {"penColorId", game ? game->penColorId : -1}};
    } else if (auto* picker = dynamic_cast<const PopupChooseColor*>(&component)) {
        entry["colorPicker"] = {{"shown", picker->IsShow()},
                                {"background", picker->m_IsBgColor},
                                {"column", picker->m_Index.x},
                                {"row", picker->m_Index.y}};
    }
}

}  // namespace

void RegisterDrawingDump() {
    // Keeps its value between calls, so building a second drawing area does not add Write again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    eng::SceneDump::AddComponentWriter(Write);
}

}  // namespace Qor
