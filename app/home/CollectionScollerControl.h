#pragma once
// The level grid: the delegate of a virtualised list (eng::ListView) that turns a list of level
// records into rows and fills the recycled row views. Layout 2 (UX version 2, or any grid with
// uxVersionOverride) has one large card (Cell2) per row; layout 1 (UX version 1) has two tiles
// (Cell) per row. Main thread only.
//
//   control.scroller = &list;  control.Init();            // once
//   control.LoadLargeData(game->dictListLevelDataAll[1]); // any time the list changes
#include <memory>
#include <vector>

#include "app/core/_BaseBehaviour.h"
#include "app/home/ContentScroller.h"
#include "app/records/LevelResponseData.h"
#include "engine/scene/Object.h"
#include "engine/ui/ListView.h"

namespace eng {
class ObjectPool;
}

namespace Qor {

class CollectionScollerControl : public _BaseBehaviour, public eng::ListViewDelegate {
public:
    // Set in the scene.
    bool uxVersionOverride = false;
    eng::WeakRef<eng::ListView> scroller;
    float CELL_SIZE_X = 1080;
    // The hearts the cards' like animation takes (prepared by the home screen).
    eng::WeakRef<eng::ObjectPool> heartPool;

    std::vector<ContentScroller::Data> data;

    // Row height and the gap between the two UX-1 tiles.
    float CELL_SIZE() const;
    float SPACING() const;
    // One card per row.
    bool IsLayout2() const;

    void Init();
    // Rebuilds the rows from `levels` and reloads the list. The list is kept: a card's Try takes
    // the record at its position from it.
    void LoadLargeData(const LevelList& levels);
    const LevelList& levels() const { return m_Levels; }
    // The record shown at a position of the list, or null.
    LevelRef LevelAt(int index) const;

    int GetNumberOfRows(eng::ListView& list) override;
    float GetRowHeight(eng::ListView& list, int dataIndex) override;
    eng::RectTransform& GetRowView(eng::ListView& list, int dataIndex) override;

private:
    LevelList m_Levels;
};

}  // namespace Qor
