#pragma once
// A virtualised vertical list: a delegate answers the row count, each row's height and the view
// for a data index, and only the rows inside the viewport (plus one screen of margin) exist as
// views. Views that scroll out go back to a pool and are handed to the delegate again for other
// indices, so the delegate must fill every view it returns completely.
//
//   struct Rows : eng::ListViewDelegate {
//       int GetNumberOfRows(eng::ListView&) override { return 10000; }
//       float GetRowHeight(eng::ListView&, int) override { return 200; }
//       eng::RectTransform& GetRowView(eng::ListView& list, int i) override {
//           auto& row = list.DequeueRowView();       // recycled or built from the template
//           row.gameObject().GetComponentInChildren<eng::Text>()->SetText(std::to_string(i));
//           return row;
//       }
//   };
//   auto& list = eng::ListView::Create(parent, "Levels", makeRow);
//   list.SetDelegate(&rows); list.ReloadData();
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/ui/ObjectPool.h"

namespace eng {

class ListView;
class RectTransform;
class ScrollView;

class ListViewDelegate {
public:
    virtual ~ListViewDelegate() = default;
    virtual int GetNumberOfRows(ListView& list) = 0;
    virtual float GetRowHeight(ListView& list, int dataIndex) = 0;
    // Returns list.DequeueRowView() filled for dataIndex.
    virtual RectTransform& GetRowView(ListView& list, int dataIndex) = 0;
    // A view leaves the screen (before it waits in the pool).
    virtual void OnRowViewRecycled(ListView& list, RectTransform& view) {}
};

class ListView : public Behaviour {
public:
    // A ScrollView object (vertical) with a ListView on it; rows are built with `rowTemplate`.
    static ListView& Create(GameObject& parent, std::string name, UITemplate rowTemplate);

    void Awake() override;
    void LateUpdate() override { Refresh(); }

    // The delegate must outlive the list or be replaced first; pass its LifeToken when it is a
    // scene object so a destroyed delegate is never called.
    void SetDelegate(ListViewDelegate* d, std::weak_ptr<void> life = {});
    void SetRowTemplate(UITemplate t);
    float spacing() const { return spacing_; }
    void SetSpacing(float s) { spacing_ = s; }
    float paddingTop() const { return padTop_; }
    float paddingBottom() const { return padBottom_; }
    void SetPadding(float top, float bottom) { padTop_ = top, padBottom_ = bottom; }

    // Asks the delegate again for everything; every visible view is rebound. The scroll
    // position is kept (clamped to the new content).
    void ReloadData();
    // Scrolls so that the row's top sits `offset` units below the viewport's top (negative:
    // above it), clamped to the content.
    void JumpToDataIndex(int dataIndex, float offset = 0);
    // The scroll position that puts the row's top at the viewport's top (unclamped).
    float GetScrollPositionForDataIndex(int dataIndex) const;
    float scrollPosition() const;
    void SetScrollPosition(float p);

    // For the delegate: a view from the pool (or a new one), under the content, active.
    RectTransform& DequeueRowView();

    // Creates and recycles views to match the current scroll position; LateUpdate calls it.
    void Refresh();

    int rowCount() const { return static_cast<int>(heights_.size()); }
    float contentHeight() const;
    int activeViewCount() const { return static_cast<int>(active_.size()); }
    int pooledViewCount() const;
    int firstVisibleIndex() const { return first_; }
    int lastVisibleIndex() const { return last_; }
    // The view bound to a data index, or null when it is not on screen.
    RectTransform* GetRowView(int dataIndex) const;
    ScrollView* scrollView() const;

private:
    struct ActiveRow {
        int index;
        WeakRef<RectTransform> view;
    };
    ListViewDelegate* Delegate() const;
    void Recycle(RectTransform& view);
    float RowTop(int index) const;

    ListViewDelegate* delegate_ = nullptr;
    std::weak_ptr<void> delegateLife_;
    bool delegateHasLife_ = false;
    WeakRef<ObjectPool> pool_;
    std::vector<float> heights_;
    std::vector<float> tops_;  // prefix sums, tops_[i] = top of row i from the content's top
    std::vector<ActiveRow> active_;
    float spacing_ = 0, padTop_ = 0, padBottom_ = 0;
    int first_ = -1, last_ = -1;
    bool reloadPending_ = false;
};

}  // namespace eng
