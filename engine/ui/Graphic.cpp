/*
 * Looks up a graphic's RectTransform afresh on each call, and sets an icon by name, where
 * codepoint 0 means an unknown name.
 */
#include "engine/ui/Graphic.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Icon.h"
#include "engine/ui/IconNames.h"
#include "engine/ui/RectTransform.h"

namespace eng {

RectTransform* Graphic::rectTransform() const {
    return gameObject().GetComponent<RectTransform>();
}

bool Icon::SetName(std::string_view name) {
    char32_t cp = IconCodepoint(name);
    if (!cp) return false;
    Assign(codepoint_, cp);
    return true;
}

}  // namespace eng
