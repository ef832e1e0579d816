/*
 * Searches a small scene tree for components by type and then changes the tree, checking what each
 * search and change does to order, active state and parentage. The fixture rebuilds the same tree
 * for each test inside a scene load, and its markers carry distinct numbers so that a result can
 * be compared as a plain list. Frames pass only when a test steps the application, which separates
 * what happens at once from what waits for the end of a frame.
 */
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

using namespace eng;

namespace {

struct Marker : Behaviour {
    explicit Marker(int v = 0) : value(v) {}
    int value;
};
// Sits on "a" alone, so a search by this type has exactly one match, while searches for the base
// type must find it too.
struct SubMarker : Marker {
    using Marker::Marker;
};

class FindTest : public ::testing::Test {
protected:
    // root(1) -> [a(2) -> [deep(3)], off(inactive) -> [hidden(4)]]
    void SetUp() override {
        app.scene().Load([&](Scene& s) {
            root = &s.CreateObject("root");
            root->AddComponent<Marker>(1);
            auto& a = root->AddChild("a");
            a.AddComponent<SubMarker>(2);
            a.AddChild("deep").AddComponent<Marker>(3);
            off = &root->AddChild("off");
            off->SetActive(false);
            off->AddChild("hidden").AddComponent<Marker>(4);
        });
    }
    static std::vector<int> Values(const std::vector<Marker*>& list) {
        std::vector<int> out;
        for (auto* m : list) out.push_back(m->value);
        return out;
    }
    Application app{std::make_unique<ManualClock>()};
    GameObject* root = nullptr;
    GameObject* off = nullptr;
};

TEST_F(FindTest, ChildrenDepthFirstInOrderSkippingInactiveUnlessAsked) {
    EXPECT_EQ(Values(root->GetComponentsInChildren<Marker>()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Values(root->GetComponentsInChildren<Marker>(IncludeInactive::Yes)),
              (std::vector<int>{1, 2, 3, 4}));
    // The search begins at an object that is itself inactive, so even its own subtree yields
    // nothing by default.
    EXPECT_EQ(off->GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(off->GetComponentInChildren<Marker>(IncludeInactive::Yes)->value, 4);
}

TEST_F(FindTest, FindsMatchDerivedTypes) {
    EXPECT_EQ(app.scene().FindObjectOfType<SubMarker>()->value, 2);
    EXPECT_EQ(app.scene().FindObjectsOfType<Marker>().size(), 3u);
    EXPECT_EQ(app.scene().FindObjectsOfType<Marker>(IncludeInactive::Yes).size(), 4u);
    // The root holds a plain Marker: a base object does not match a derived type, and the
    // SubMarker on the child is not considered.
    EXPECT_EQ(root->GetComponent<SubMarker>(), nullptr);
}

TEST_F(FindTest, DestroyRequestedObjectsAreNoLongerFound) {
    root->GetChild(0)->Destroy();
    // Destroying "a" takes "deep" with it, so values 2 and 3 vanish from searches at once.
    EXPECT_EQ(Values(root->GetComponentsInChildren<Marker>()), (std::vector<int>{1}));
    EXPECT_EQ(root->childCount(), 2u);  // still there until the frame ends
    app.Step();
    EXPECT_EQ(root->childCount(), 1u);
}

TEST_F(FindTest, ReparentingUpdatesActiveStateAndRefusesCycles) {
    GameObject* hidden = off->GetChild(0);
    EXPECT_FALSE(hidden->activeInHierarchy());
    // Only the old parent was switched off, never "hidden" itself, so the move alone makes it
    // active.
    hidden->SetParent(root);
    EXPECT_TRUE(hidden->activeInHierarchy());
    EXPECT_EQ(root->GetChild(root->childCount() - 1), hidden);
    Log::SetConsoleEnabled(false);
    root->SetParent(hidden);  // would be a cycle
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(root->parent(), nullptr);
}

TEST_F(FindTest, SiblingOrder) {
    GameObject* a = root->GetChild(0);
    a->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(1), a);
    EXPECT_EQ(a->GetSiblingIndex(), 1u);
    a->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), a);
}

TEST_F(FindTest, DestroyingOneComponentKeepsTheObject) {
    auto* m = root->GetComponent<Marker>();
    Destroy(m);
    EXPECT_EQ(root->GetComponent<Marker>(), nullptr);
    app.Step();
    EXPECT_TRUE(root->components().empty());
    // Of four markers, the root's is gone and the one under "off" is inactive, which leaves 2 and
    // 3.
    EXPECT_EQ(app.scene().FindObjectsOfType<Marker>().size(), 2u);
}

}  // namespace
