/*
 * Feeds the level list with rows in one of two layouts: one card per row, or two tiles side by
 * side. LoadLargeData drops null records and builds the rows, then reloads the list, which calls
 * back for count, height and views. Row shape is fixed at load time but the layout is asked again
 * for each view, so a change of layout needs a new LoadLargeData.
 */
#include "app/home/CollectionScollerControl.h"

#include <string>

#include "app/home/Cell.h"
#include "app/home/Cell2.h"
#include "app/state/Game.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

bool CollectionScollerControl::IsLayout2() const {
    return uxVersionOverride || Game()->uxVersion != 1;
}

float CollectionScollerControl::CELL_SIZE() const {
    if (uxVersionOverride) return 1100;
    return Game()->uxVersion == 1 ? 450 : 1578;
}

float CollectionScollerControl::SPACING() const {
    if (uxVersionOverride) return 0;
    return Game()->uxVersion == 1 ? 50 : 0;
}

void CollectionScollerControl::Init() {
    auto* list = scroller.Get();
    if (!list) {
        eng::Log::Error("level grid: no list to feed");
        return;
    }
    // The delegate goes first because the reload asks it for rows. Before any data is loaded the
    // list is simply empty.
    list->SetDelegate(this, LifeToken());
    list->ReloadData();
}

void CollectionScollerControl::LoadLargeData(const LevelList& levels) {
    data.clear();
    m_Levels = levels;
    auto shown = [](const LevelRef& r) {
        return r ? std::optional(ContentScroller::Level::From(*r)) : std::nullopt;
    };
    if (IsLayout2()) {
        data.reserve(levels.size());
        // A null entry of a page has nothing to show: it gets no card.
        m_Levels.clear();
        for (const auto& record : levels) {
            if (!record) continue;
            m_Levels.push_back(record);
            // Pushed in step with m_Levels, so a row index is also the index LevelAt expects.
            // Skipping a null in one of them alone would make Try and View open a neighbour's
            // level.
            data.push_back({shown(record), std::nullopt});
        }
    } else {
        m_Levels.clear();
        for (const auto& record : levels)
            if (record) m_Levels.push_back(record);
        // Nulls are gone before pairing, so they leave no holes. Example: 5 levels give the rows
        // (0,1), (2,3) and (4, none); here row i starts at level 2 * i, so a row index is not a
        // LevelAt index.
        for (size_t i = 0; i < m_Levels.size(); i += 2)
            data.push_back({shown(m_Levels[i]),
                            i + 1 < m_Levels.size() ? shown(m_Levels[i + 1]) : std::nullopt});
    }
    if (auto* list = scroller.Get()) list->ReloadData();
}

// An index out of range gives null instead of failing, which covers a card whose list has since
// become shorter.
LevelRef CollectionScollerControl::LevelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_Levels.size())) return nullptr;
    return m_Levels[static_cast<size_t>(index)];
}

int CollectionScollerControl::GetNumberOfRows(eng::ListView&) {
    return static_cast<int>(data.size());
}

float CollectionScollerControl::GetRowHeight(eng::ListView&, int) {
    return CELL_SIZE();
}

eng::RectTransform& CollectionScollerControl::GetRowView(eng::ListView& list, int dataIndex) {
    eng::RectTransform& view = list.DequeueRowView();
    const auto& row = data[static_cast<size_t>(dataIndex)];
    const std::string name = "Cell " + std::to_string(dataIndex);
    if (view.gameObject().name() != name) view.gameObject().SetName(name);
    if (IsLayout2()) {
        if (auto* cell = view.gameObject().GetComponent<Cell2>()) {
            // Control and index are set before SetData, which on the Recent tab already looks up
            // its entry through them.
            cell->control = this;
            cell->dataIndex = cell->cellIndex = dataIndex;
            if (row.left) cell->SetData(*row.left);
        }
        return view;
    }
    auto* cells = view.gameObject().GetComponent<ContentScroller::CellView>();
    if (!cells) return view;
    cells->control = this;
    cells->dataIndex = cells->cellIndex = dataIndex;
    eng::Vector3 at = view.anchoredPosition3D();
    at.z = 0;
    view.SetAnchoredPosition3D(at);
    Cell* left = cells->cellLeft.Get();
    Cell* right = cells->cellRight.Get();
    auto place = [&](Cell* cell, float x) {
        auto* rt = cell ? eng::GetRect(cell->gameObject()) : nullptr;
        if (!rt) return;
        rt->SetLocalScale({1, 1, 1});
        rt->SetAnchoredPosition({x, rt->anchoredPosition().y});
    };
    if (auto* rt = left ? eng::GetRect(left->gameObject()) : nullptr) {
        // Shares out the width left after two tiles and the gap. Example: with a CELL_SIZE_X of
        // 1080, tiles of 480 and a gap of 50, d is (1080 - 960 - 50) / 2 = 35, and the right tile
        // gets -35.
        const float d = (CELL_SIZE_X - 2 * rt->rect().width - SPACING()) / 2;
        place(left, d);
        place(right, -d);
    }
    if (left && row.left) left->SetData(*row.left, dataIndex);
    if (right) {
        // Hides the second tile on the last row of an odd count, and shows it again when that row
        // view is reused for a full pair.
        right->gameObject().SetActive(row.right.has_value());
        if (row.right) right->SetData(*row.right, dataIndex);
    }
    return view;
}

}  // namespace Qor
