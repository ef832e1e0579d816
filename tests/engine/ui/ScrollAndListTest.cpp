/*
 * Drives scroll views, recycled list rows, an object pool and a particle burst through real
 * application frames. Gestures are queued on the fixture's input platform and take effect only as
 * frames are stepped, so the tests queue, play, then read the state. List checks rely on a
 * delegate that writes each row's index into its label, which lets a test tell from the view
 * itself which row it was last bound to.
 */
#include <gtest/gtest.h>

#include <set>

#include "UiFixture.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ObjectPool.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

namespace {

using uitest::Place;
using uitest::UiFixture;

class Scrolling : public UiFixture {
protected:
    // The base SetUp has to run first, because root() dereferences the canvas it creates. Content
    // of 5000 in a viewport of 1000 gives a scroll range of 0 to 4000.
    void SetUp() override {
        UiFixture::SetUp();
        auto& area = Place(root(), "Area", 0, 0, 1080, 1000);
        sv = &eng::ScrollView::Create(area.gameObject(), "Scroll", eng::ScrollAxis::Vertical);
        sv->content()->SetSizeWithCurrentAnchors(eng::Axis::Vertical, 5000);
    }
    eng::ScrollView* sv = nullptr;
};

TEST_F(Scrolling, ContentFollowsTheFingerAndStopsAtTheEnds) {
    // The finger travels 300 up, and the position is read before the release is played, so no
    // coasting can add to it.
    input.Drag({500, 800}, {500, 500}, 10);
    while (input.pendingFrames() > 1) app->Step();  // every move done, finger still down
    EXPECT_NEAR(sv->scrollPosition(), 300, 1e-3);
    Play();
    input.Drag({500, 200}, {500, 900}, 10);  // pull down past the top
    Play();
    EXPECT_FLOAT_EQ(sv->scrollPosition(), 0);
    // Out-of-range positions are clamped to content minus viewport, 5000 - 1000 = 4000, which is 1
    // when normalized.
    sv->SetScrollPosition(99999);
    EXPECT_FLOAT_EQ(sv->scrollPosition(), 4000);
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), 1);
}

TEST_F(Scrolling, AFlingCoastsAndSlowsDownToAStop) {
    input.Drag({500, 900}, {500, 600}, 5);  // fast: 60 units per frame
    Play();
    float atRelease = sv->scrollPosition();
    // Fatal on purpose: without a speed at release, the coasting checks below would have nothing
    // to measure.
    ASSERT_GT(sv->velocity(), 0);
    app->RunFrames(30);
    float later = sv->scrollPosition();
    EXPECT_GT(later, atRelease);
    // Long enough for the speed to reach exactly zero. The ten frames after that show that the
    // position no longer creeps.
    app->RunFrames(600);
    EXPECT_FLOAT_EQ(sv->velocity(), 0);
    float settled = sv->scrollPosition();
    app->RunFrames(10);
    EXPECT_FLOAT_EQ(sv->scrollPosition(), settled);
}

TEST_F(Scrolling, AFingerHeldStillBeforeReleaseFlingsNothing) {
    // Queued by hand, since the hold has to sit between the last move and the release. The comma
    // operator puts the move and the press into one step, so the press happens at the start point.
    input.Then([] {
        eng::Input::FeedPointerMove({500, 900}), eng::Input::FeedPointerDown({500, 900});
    });
    // The step runs after this loop has ended, so i is captured by value.
    for (int i = 1; i <= 5; ++i)
        input.Then([i] { eng::Input::FeedPointerMove({500, 900.0f - 60 * i}); });
    // Empty steps let thirty frames pass with the finger down and still, so the speed of the
    // earlier moves must not survive until the release.
    for (int i = 0; i < 30; ++i) input.Then({});
    input.Then([] { eng::Input::FeedPointerUp({500, 600}); });
    Play();
    float p = sv->scrollPosition();
    app->RunFrames(30);
    EXPECT_NEAR(sv->scrollPosition(), p, 1.0);
}

TEST_F(Scrolling, TheWheelScrollsByItsStep) {
    // The pointer is first moved into the scroll area. A wheel delta of -2 then moves the content
    // forward by two steps of the sensitivity.
    input.Then([] { eng::Input::FeedPointerMove({500, 500}), eng::Input::FeedScroll({0, -2}); });
    Play();
    EXPECT_FLOAT_EQ(sv->scrollPosition(), 2 * sv->scrollSensitivity());
}

// A delegate over n rows; every view it fills shows its index.
class Rows : public eng::ListViewDelegate {
public:
    int count = 10000;
    float height = 200;
    int binds = 0, recycled = 0;
    int GetNumberOfRows(eng::ListView&) override { return count; }
    float GetRowHeight(eng::ListView&, int) override { return height; }
    // A dequeued view may still carry the text of the row it showed before, so the label is
    // written on every call, not just for new views.
    eng::RectTransform& GetRowView(eng::ListView& list, int i) override {
        ++binds;
        auto& v = list.DequeueRowView();
        v.gameObject().GetComponentInChildren<eng::Text>()->SetText(std::to_string(i));
        return v;
    }
    void OnRowViewRecycled(eng::ListView&, eng::RectTransform&) override { ++recycled; }
};

// Builds one row for the list's pool. GetRowView above looks the Text up in the children and
// dereferences it unchecked, so a row has to contain one.
eng::GameObject& MakeRow(eng::GameObject& parent) {
    auto& row = eng::AddUIObject(parent, "Row");
    auto& label = eng::AddUIObject(row.gameObject(), "Label");
    label.gameObject().AddComponent<eng::Text>();
    return row.gameObject();
}

class Lists : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        auto& area = Place(root(), "Area", 0, 0, 1080, 1000);
        list = &eng::ListView::Create(area.gameObject(), "List", MakeRow);
        // No life token is passed, so the delegate must outlive the list. It does: the base
        // TearDown destroys the application, and the list with it, before the fixture's own
        // members go.
        list->SetDelegate(&rows);
        list->ReloadData();
    }
    // Every live view shows the index it is bound to, and no index is shown twice.
    void ExpectViewsMatchTheirRows() {
        std::set<int> seen;
        int live = 0;
        for (auto& child : list->scrollView()->content()->gameObject().children()) {
            // Inactive children are not on show and may hold stale text, so they are left out of
            // the count and the comparison.
            if (!child->activeSelf()) continue;
            ++live;
            int shown = std::stoi(child->GetComponentInChildren<eng::Text>()->text());
            EXPECT_TRUE(seen.insert(shown).second) << "row " << shown << " shown twice";
            // Looking the row up by the index it displays must lead back to this same view.
            EXPECT_EQ(list->GetRowView(shown), child->GetComponent<eng::RectTransform>());
            eng::Rect r = child->GetComponent<eng::RectTransform>()->ScreenRect();
            // The area starts at the top of the canvas, so a row's screen top is its offset in the
            // content less the scroll position: at scroll 123, row 1 sits at 200 - 123 = 77.
            EXPECT_NEAR(r.y, shown * rows.height - list->scrollPosition(), 1e-2);
        }
        EXPECT_EQ(live, list->activeViewCount());
    }
    Rows rows;
    eng::ListView* list = nullptr;
};

TEST_F(Lists, TenThousandRowsKeepOnlyTheVisibleViewsAlive) {
    EXPECT_FLOAT_EQ(list->contentHeight(), 10000 * 200);
    // 1000 tall viewport, rows of 200, half a viewport of margin each side: at most 11 rows.
    EXPECT_LE(list->activeViewCount(), 11);
    // Filling the viewport alone takes 1000 / 200 = 5 rows.
    EXPECT_GE(list->activeViewCount(), 5);
    ExpectViewsMatchTheirRows();
    for (int step = 0; step < 50; ++step) {
        // Each jump passes 37000 / 200 = 185 rows, far more than are alive at once, so no row
        // stays in range and its view must be bound anew. The extra 123 leaves rows cut by the
        // viewport's edges.
        list->SetScrollPosition(step * 37000.0f + 123);
        EXPECT_LE(list->activeViewCount(), 12);
        ExpectViewsMatchTheirRows();
    }
    // A handful of views were ever built, however far the list went.
    auto* pool = list->gameObject().FindChild("RowPool")->GetComponent<eng::ObjectPool>();
    EXPECT_LE(pool->createdCount(), 14);
    EXPECT_GT(rows.recycled, 0);
}

TEST_F(Lists, DraggingThroughTheListRebindsRecycledViewsWithTheirNewRows) {
    // Four drags of 800 make 3200 units of finger travel. The frames after them let the coasting
    // run on before the views are checked.
    for (int i = 0; i < 4; ++i) input.Drag({500, 900}, {500, 100}, 8);
    Play();
    app->RunFrames(120);
    EXPECT_GT(list->scrollPosition(), 3000);
    ExpectViewsMatchTheirRows();
}

TEST_F(Lists, JumpToADataIndexWithAnOffset) {
    list->JumpToDataIndex(5000);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 5000 * 200);
    EXPECT_EQ(list->firstVisibleIndex() <= 5000 && list->lastVisibleIndex() >= 5000, true);
    list->JumpToDataIndex(1, -100);  // row 1's top 100 units above the viewport's top
    EXPECT_FLOAT_EQ(list->scrollPosition(), 300);
    list->JumpToDataIndex(9999);  // clamped: the last row ends at the viewport's bottom
    EXPECT_FLOAT_EQ(list->scrollPosition(), 10000 * 200 - 1000);
    EXPECT_FLOAT_EQ(list->GetScrollPositionForDataIndex(0), 0);
    ExpectViewsMatchTheirRows();
}

TEST_F(Lists, ReloadRebindsEveryViewAndClampsToShorterData) {
    // At 1,800,000 units the list is far beyond the new data. Three rows make 600 units, less than
    // the viewport, so 0 is the only position left.
    list->JumpToDataIndex(9000);
    rows.count = 3;
    list->ReloadData();
    EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
    EXPECT_EQ(list->activeViewCount(), 3);
    ExpectViewsMatchTheirRows();
    rows.count = 0;
    list->ReloadData();
    EXPECT_EQ(list->activeViewCount(), 0);
    EXPECT_EQ(list->rowCount(), 0);
}

TEST(ListLifetime, ADestroyedDelegateIsNeverCalled) {
    eng::Application app(std::make_unique<eng::ManualClock>());
    eng::ListView* list = nullptr;
    // Being a component as well as a delegate ties the delegate's lifetime to a game object that
    // the test can destroy while the list lives on.
    struct RowsBehaviour : eng::Behaviour, Rows {};
    RowsBehaviour* delegate = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        auto& c = eng::Canvas::Create(s, "C");
        list = &eng::ListView::Create(c.gameObject(), "L", MakeRow);
        delegate = &c.gameObject().AddChild("D").AddComponent<RowsBehaviour>();
        // The token is how the list can tell that the delegate is gone; the plain pointer could
        // not show it.
        list->SetDelegate(delegate, delegate->LifeToken());
    });
    app.RunFrames(1);
    EXPECT_GT(list->activeViewCount(), 0);
    delegate->gameObject().Destroy();
    app.RunFrames(1);
    list->ReloadData();  // must not touch the freed delegate
    EXPECT_EQ(list->activeViewCount(), 0);
}

TEST_F(UiFixture, PoolReusesReleasedCopiesAndDestroysStrangers) {
    auto& holder = root().AddChild("Pool");
    int built = 0;
    // The explicit reference return type matters: without it the lambda would deduce a value and
    // try to copy the game object.
    auto& pool =
        holder.AddComponent<eng::ObjectPool>([&](eng::GameObject& parent) -> eng::GameObject& {
            ++built;
            return eng::AddUIObject(parent, "Heart").gameObject();
        });
    pool.Prewarm(2);
    EXPECT_EQ(pool.idleCount(), 2);
    // Two copies come from the prewarmed ones and the third has to be built, so the factory has
    // run three times, not five.
    auto& a = pool.Get(root());
    auto& b = pool.Get(root());
    auto& c = pool.Get(root());
    EXPECT_EQ(built, 3);
    EXPECT_EQ(a.parent(), &root());
    EXPECT_TRUE(c.activeSelf());
    pool.Release(b);
    EXPECT_FALSE(b.activeSelf());
    EXPECT_EQ(b.parent(), &holder);
    // The released copy is handed out again, which leaves none idle before a is released.
    EXPECT_EQ(&pool.Get(root()), &b);
    pool.Release(a);
    pool.Release(a);  // twice is once
    EXPECT_EQ(pool.idleCount(), 1);
    // An object the pool did not build cannot be reused as a copy, so releasing it requests its
    // destruction.
    auto& stranger = root().AddChild("Stranger");
    pool.Release(stranger);
    EXPECT_TRUE(stranger.IsDestroyRequested());
}

// Both bursts start at the same place with the same settings and are stepped by the same frames,
// so their particles must match exactly, without a tolerance.
TEST_F(UiFixture, ConfettiIsDeterministicAndEndsAfterItsLifetime) {
    auto& a = Place(root(), "A", 540, 900, 0, 0).gameObject().AddComponent<eng::ParticleBurst>();
    auto& b = Place(root(), "B", 540, 900, 0, 0).gameObject().AddComponent<eng::ParticleBurst>();
    a.Play();
    b.Play();
    ASSERT_EQ(a.particles().size(), 80u);
    app->RunFrames(30);
    ASSERT_EQ(a.particles().size(), b.particles().size());
    for (size_t i = 0; i < a.particles().size(); ++i)
        EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
    EXPECT_TRUE(a.isPlaying());
    // Thirty frames have already passed, so a further full lifetime ends well after the burst
    // does.
    app->RunFor(a.lifetime());
    EXPECT_FALSE(a.isPlaying());
}

}  // namespace
