#pragma once
// The level grid's display records and the UX-1 row view. `Level` is what a card shows of one
// catalogue record; `Data` is one row (UX version 2 uses `left` only). Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/_BaseBehaviour.h"
#include "app/records/LevelResponseData.h"
#include "engine/scene/Object.h"

namespace eng {
class RectTransform;
}

namespace Qor {

class Cell;
class CollectionScollerControl;

namespace ContentScroller {

struct Level {
    std::string levelText;
    std::string levelDescription;
    std::string prompt;
    std::string bgColor;
    std::string categories;  // the category codes joined with ","
    std::string url;
    int32_t level = 0;
    // Empty when the record carries none: a card never shows a placeholder word.
    std::string likeDescription;

    static Level From(const LevelResponseData& record);
};

struct Data {
    std::optional<Level> left;
    std::optional<Level> right;
};

// A UX-1 row: two tiles side by side.
class CellView : public _BaseBehaviour {
public:
    eng::WeakRef<Cell> cellLeft;
    eng::WeakRef<Cell> cellRight;
    eng::WeakRef<CollectionScollerControl> control;
    int dataIndex = -1;
    int cellIndex = -1;

    // The row's rectangle, fetched once.
    eng::RectTransform* RectTrans();

private:
    eng::WeakRef<eng::RectTransform> m_RectTrans;
};

}  // namespace ContentScroller
}  // namespace Qor
