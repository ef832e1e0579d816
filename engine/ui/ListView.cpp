/*
 * Turns row heights from a delegate into a table of row tops, then keeps pooled views only for
 * rows near the scroll position. ReloadData rebuilds the table and sizes the scroll content;
 * Refresh compares the table with the scroll position, recycles rows that left the range and asks
 * the delegate for those that entered. Setting a delegate or a template only marks a reload, which
 * the next Refresh carries out. Rows and pool are held by weak references, so each use checks that
 * they still exist.
 */
#include "engine/ui/ListView.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"

namespace eng {

ListView& ListView::Create(GameObject& parent, std::string name, UITemplate rowTemplate) {
    auto& sv = ScrollView::Create(parent, std::move(name), ScrollAxis::Vertical);
    auto& list = sv.gameObject().AddComponent<ListView>();
    list.SetRowTemplate(std::move(rowTemplate));
    return list;
}

void ListView::Awake() {
    // A template set before Awake is kept; otherwise rows start as bare UI objects for the
    // delegate to fill.
    if (!pool_)
        SetRowTemplate([](GameObject& parent) -> GameObject& {
            return AddUIObject(parent, "Row").gameObject();
        });
}

void ListView::SetRowTemplate(UITemplate t) {
    if (auto* old = pool_.Get()) {
        // Visible rows came from the old template, and a new pool would not recognise them as its
        // own, so they are destroyed rather than recycled.
        for (auto& row : active_)
            if (auto* v = row.view.Get()) v->gameObject().Destroy();
        active_.clear();
        old->gameObject().Destroy();
    }
    auto& holder = gameObject().AddChild("RowPool");
    holder.SetActive(false);
    pool_ = &holder.AddComponent<ObjectPool>(std::move(t));
    reloadPending_ = true;
}

void ListView::SetDelegate(ListViewDelegate* d, std::weak_ptr<void> life) {
    delegate_ = d;
    delegateLife_ = life;
    // An empty weak_ptr also reports expired, so this flag tells a delegate given without a token
    // from one whose token has since died.
    delegateHasLife_ = !life.expired();
    reloadPending_ = true;
}

ListViewDelegate* ListView::Delegate() const {
    if (delegateHasLife_ && delegateLife_.expired()) return nullptr;
    return delegate_;
}

ScrollView* ListView::scrollView() const {
    return gameObject().GetComponent<ScrollView>();
}

float ListView::contentHeight() const {
    if (heights_.empty()) return padTop_ + padBottom_;
    // No spacing follows the last row. With padding 10 and 20, spacing 5 and heights 100 and 50,
    // the tops are 10 and 115 and the content is 115 + 50 + 20 = 185.
    return tops_.back() + heights_.back() + padBottom_;
}

float ListView::RowTop(int index) const {
    return tops_[static_cast<size_t>(index)];
}

float ListView::GetScrollPositionForDataIndex(int dataIndex) const {
    if (heights_.empty()) return 0;
    dataIndex = math::Clamp(dataIndex, 0, rowCount() - 1);
    return RowTop(dataIndex);
}

float ListView::scrollPosition() const {
    auto* sv = scrollView();
    return sv ? sv->scrollPosition() : 0;
}

void ListView::SetScrollPosition(float p) {
    if (auto* sv = scrollView()) sv->SetScrollPosition(p);
    Refresh();
}

void ListView::JumpToDataIndex(int dataIndex, float offset) {
    // Row tops may be stale or empty until the pending reload runs. For a row top of 400 and an
    // offset of 50, the scroll position becomes 350.
    if (reloadPending_) ReloadData();
    SetScrollPosition(GetScrollPositionForDataIndex(dataIndex) - offset);
}

int ListView::pooledViewCount() const {
    return pool_ ? pool_->idleCount() : 0;
}

RectTransform& ListView::DequeueRowView() {
    auto* sv = scrollView();
    GameObject& parent = sv && sv->content() ? sv->content()->gameObject() : gameObject();
    GameObject& o = pool_->Get(parent);
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) rt = &o.AddComponent<RectTransform>();
    return *rt;
}

void ListView::Recycle(RectTransform& view) {
    // The delegate hears first, while the view is still active and in place. Callers drop the row
    // from active_ themselves.
    if (auto* d = Delegate()) d->OnRowViewRecycled(*this, view);
    if (auto* p = pool_.Get()) p->Release(view.gameObject());
}

RectTransform* ListView::GetRowView(int dataIndex) const {
    for (auto& r : active_)
        if (r.index == dataIndex) return r.view.Get();
    return nullptr;
}

void ListView::ReloadData() {
    // Cleared first, because the Refresh at the end would otherwise call back into this method
    // without end.
    reloadPending_ = false;
    for (auto& r : active_)
        if (auto* v = r.view.Get()) Recycle(*v);
    active_.clear();
    heights_.clear();
    tops_.clear();
    first_ = last_ = -1;
    ListViewDelegate* d = Delegate();
    int n = d ? std::max(0, d->GetNumberOfRows(*this)) : 0;
    heights_.reserve(static_cast<size_t>(n));
    tops_.reserve(static_cast<size_t>(n));
    float y = padTop_;
    for (int i = 0; i < n; ++i) {
        float h = std::max(0.0f, d->GetRowHeight(*this, i));
        tops_.push_back(y);
        heights_.push_back(h);
        // Spacing is read only here, so changing it takes effect at the next reload.
        y += h + spacing_;
    }
    if (auto* sv = scrollView(); sv && sv->content()) {
        sv->content()->SetSizeWithCurrentAnchors(Axis::Vertical, contentHeight());
        sv->SetScrollPosition(sv->scrollPosition());  // clamp into the new content
    }
    Refresh();
}

void ListView::Refresh() {
    if (reloadPending_) {
        ReloadData();
        return;
    }
    auto* sv = scrollView();
    ListViewDelegate* d = Delegate();
    if (!sv || !sv->content() || !sv->viewport() || !pool_) return;

    float viewH = sv->viewport()->size().y;
    float top = sv->scrollPosition();
    // One viewport of margin on either side keeps a fling from showing empty space.
    float from = top - viewH * 0.5f, to = top + viewH * 1.5f;
    int first = -1, last = -1;
    if (!heights_.empty() && d) {
        // Finds the last row starting at or before the upper limit. With tops 0, 100, 200 and a
        // limit of 150 that is row 1; a negative limit gives row 0. If that row ends above the
        // limit, the next one is taken.
        auto it = std::upper_bound(tops_.begin(), tops_.end(), from);
        first = std::max(0, static_cast<int>(it - tops_.begin()) - 1);
        if (tops_[static_cast<size_t>(first)] + heights_[static_cast<size_t>(first)] < from &&
            first + 1 < rowCount())
            ++first;
        auto jt = std::lower_bound(tops_.begin(), tops_.end(), to);
        last = std::min(rowCount() - 1, static_cast<int>(jt - tops_.begin()));
        if (last < first) last = first;
    }

    // Recycle what left the range (and anything destroyed behind our back).
    std::vector<ActiveRow> keep;
    // Recycling comes before creation so that freed views can serve the new rows in the same pass.
    // With no rows or no delegate the range is -1 to -1, which recycles everything.
    for (auto& r : active_) {
        RectTransform* v = r.view.Get();
        if (!v) continue;
        if (r.index < first || r.index > last)
            Recycle(*v);
        else
            keep.push_back(r);
    }
    active_ = std::move(keep);

    for (int i = first; i >= 0 && i <= last; ++i) {
        // A row already shown is not bound again, so changed data needs ReloadData. A valid index
        // here also implies a non-null delegate.
        if (GetRowView(i)) continue;
        RectTransform& view = d->GetRowView(*this, i);
        if (view.gameObject().parent() != &sv->content()->gameObject())
            view.gameObject().SetParent(&sv->content()->gameObject());
        // Anchored across the content's top edge, a width delta of 0 means full content width. Y
        // points up, so a row top of 115 becomes -115.
        view.SetAnchors({0, 1}, {1, 1});
        view.SetPivot({0.5f, 1});
        view.SetSizeDelta({0, heights_[static_cast<size_t>(i)]});
        view.SetAnchoredPosition({0, -RowTop(i)});
        active_.push_back({i, &view});
    }
    first_ = first;
    last_ = last;
}

}  // namespace eng
