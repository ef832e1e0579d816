/*
 * Copies a catalogue record into the plain strings a tile shows, and hands out a row's rectangle.
 */
#include "app/home/ContentScroller.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Qor::ContentScroller {

Level Level::From(const LevelResponseData& record) {
    Level out;
    out.levelText = record.title.value_or("");
    out.levelDescription = record.description.value_or("");
    out.prompt = record.prompt.value_or("");
    out.bgColor = record.backgroundColor.value_or("");
    for (size_t i = 0; i < record.category.size(); ++i) {
        // The comma goes in front of each code but the first, so two codes give "a,b" and an empty
        // list gives "".
        if (i) out.categories += ",";
        out.categories += record.category[i];
    }
    out.url = record.imageUrl.value_or("");
    out.level = record.level;
    if (record.others && record.others->likeDescription)
        out.likeDescription = *record.others->likeDescription;
    return out;
}

eng::RectTransform* CellView::RectTrans() {
    // Looked up again if the rectangle the weak reference pointed to is gone.
    if (!m_RectTrans) m_RectTrans = eng::GetRect(gameObject());
    return m_RectTrans.Get();
}

}  // namespace Qor::ContentScroller
