/*
 * Exercises the caching helpers a behaviour offers: scene-wide finds shared by all hosts,
 * component lookups on a host's own object and its descendants, and values stored under a type or
 * custom name. The tests mostly make a first call, change the scene or the entry, and call again
 * to see whether the first answer still stands. A miss is cached like a hit, so a component added
 * later stays unseen until the entry is cleared. Destroyed objects and components are followed by
 * app.Step() before the cached pointer is expected to read null.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "app/core/BaseBehaviour.h"
#include "app/core/TypeName.h"
#include "app/core/_BaseBehaviour.h"

using namespace Qor;
using coretest::CoreTest;

namespace {

// Host is the caller that owns cached entries, while Marker and Other are plain targets to look
// up. They are two types because entries are keyed by type, so a cached miss for one leaves the
// other unaffected.
class Host : public _BaseBehaviour {};
class Marker : public eng::Behaviour {};
class Other : public eng::Behaviour {};
// A plain value rather than a component, for the create-and-keep cache. Its place in the anonymous
// namespace is part of the type name checked below.
struct Items {
    std::vector<int> values;
};

class BaseBehaviourTest : public CoreTest {
protected:
    // The initializer uses app from the base fixture, which is already constructed at this point,
    // so each test body starts with a host in the scene.
    Host& host = app.scene().CreateObject("host").AddComponent<Host>();
};

TEST_F(BaseBehaviourTest, SingleFindKeepsANullResultUntilCleared) {
    EXPECT_EQ(BaseBehaviour::SingleFind<Marker>(), nullptr);
    auto& marker = app.scene().CreateObject("marker").AddComponent<Marker>();
    EXPECT_EQ(BaseBehaviour::SingleFind<Marker>(), nullptr);  // the miss is cached

    // Clearing through one host drops the shared find entry, so the next static call searches
    // again and sees the marker.
    host.SingleClear<Marker>();
    EXPECT_EQ(BaseBehaviour::SingleFind<Marker>(), &marker);

    BaseBehaviour::SingleClearFind();
    auto& second = app.scene().CreateObject("other").AddComponent<Other>();
    EXPECT_EQ(BaseBehaviour::SingleFind<Other>(), &second);
    EXPECT_EQ(BaseBehaviour::SingleFind<Marker>(), &marker);
}

TEST_F(BaseBehaviourTest, SingleFindIsSharedAndReadsNullOnceTheObjectIsFreed) {
    auto& marker = app.scene().CreateObject("marker").AddComponent<Marker>();
    auto& otherHost = app.scene().CreateObject("host2").AddComponent<Host>();
    EXPECT_EQ(host.SingleFind<Marker>(), &marker);
    EXPECT_EQ(otherHost.SingleFind<Marker>(), &marker);

    marker.gameObject().Destroy();
    app.Step();
    // A live second marker gives the null below its meaning, since a fresh search would have found
    // this one.
    app.scene().CreateObject("marker2").AddComponent<Marker>();
    EXPECT_EQ(BaseBehaviour::SingleFind<Marker>(), nullptr);  // no dangling pointer, no new search
}

TEST_F(BaseBehaviourTest, SingleGetCachesTheOwnComponentOnce) {
    EXPECT_EQ(host.SingleGet<Marker>(), nullptr);
    host.gameObject().AddComponent<Marker>();
    // The component is now on the very same object, yet the earlier miss still answers.
    EXPECT_EQ(host.SingleGet<Marker>(), nullptr);

    auto& other = host.gameObject().AddComponent<Other>();
    EXPECT_EQ(host.SingleGet<Other>(), &other);
    // Only the component is destroyed here; the host object lives on, and the cached pointer must
    // still turn null.
    eng::Destroy(&other);
    app.Step();
    EXPECT_EQ(host.SingleGet<Other>(), nullptr);
}

TEST_F(BaseBehaviourTest, SingleGetChildFirstCallDecidesInactiveHandling) {
    struct Case {
        bool firstIncludeInactive;
        bool expectFound;
    };
    // Each row makes its own host, so the answer cached in the first row cannot leak into the
    // second.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.firstIncludeInactive);
        auto& h = app.scene().CreateObject("h").AddComponent<Host>();
        auto& child = h.gameObject().AddChild("hidden");
        auto& marker = child.AddComponent<Marker>();
        child.SetActive(false);

        Marker* first = h.SingleGetChild<Marker>(c.firstIncludeInactive);
        EXPECT_EQ(first, c.expectFound ? &marker : nullptr);
        // The flag is not part of the key. In the first row the search skips the inactive child
        // and null is kept, even though this call passes true; in the second row the marker is
        // kept although this call passes false.
        EXPECT_EQ(h.SingleGetChild<Marker>(!c.firstIncludeInactive), first);
    }
}

TEST_F(BaseBehaviourTest, SingleGetChildSearchesOwnObjectThenDescendants) {
    auto& deep = host.gameObject().AddChild("a").AddChild("b").AddComponent<Marker>();
    EXPECT_EQ(host.SingleGetChild<Marker>(), &deep);
    auto& h2 = app.scene().CreateObject("h2").AddComponent<Host>();
    auto& own = h2.gameObject().AddComponent<Marker>();
    // With a marker on both the object and its child, the object's own one must win.
    h2.gameObject().AddChild("c").AddComponent<Marker>();
    EXPECT_EQ(h2.SingleGetChild<Marker>(), &own);
}

TEST_F(BaseBehaviourTest, NoNameAndEmptyNameShareTheTypeNameKey) {
    int made = 0;
    auto make = [&] {
        ++made;
        return Items{{made}};
    };
    // Three ways to reach one entry: no name, an empty name and the full type name spelled out.
    const BaseBehaviour::CacheName names[] = {std::nullopt, std::string_view(""),
                                              TypeFullName<Items>()};
    Items* first = nullptr;
    for (auto name : names) {
        Items& items = host.SingleCreateIfNotExist<Items>(make, name);
        if (!first) first = &items;
        EXPECT_EQ(&items, first);
    }
    // This overload takes the name first and must reach the same entry. The value is still 1, the
    // count at the first build; a second build would have stored 2.
    EXPECT_EQ(host.SingleCreateIfNotExist<Items>(std::nullopt, make).values, std::vector<int>{1});
    EXPECT_EQ(made, 1);
    EXPECT_EQ(TypeFullName<Items>(), "(anonymous namespace)::Items");
}

TEST_F(BaseBehaviourTest, CustomNamesAreSeparateEntriesOfTheirOwnBehaviour) {
    auto& list = host.SingleCreateIfNotExist<Items>("ListScreen", [] { return Items{{1}}; });
    auto& other = host.SingleCreateIfNotExist<Items>([] { return Items{{2}}; }, "ListToast");
    EXPECT_NE(&list, &other);
    // The returned reference is the stored value itself, not a copy, so the added 5 shows up in
    // the next read.
    list.values.push_back(5);
    EXPECT_EQ(host.GetSingleCreate<Items>("ListScreen")->values, (std::vector<int>{1, 5}));
    // Reading without a name looks under the type name, where nothing was stored, and a read never
    // creates an entry.
    EXPECT_EQ(host.GetSingleCreate<Items>(), nullptr);

    auto& elsewhere = app.scene().CreateObject("h2").AddComponent<Host>();
    // Unlike finds, stored values belong to one behaviour, so the same name on another host is
    // empty.
    EXPECT_EQ(elsewhere.GetSingleCreate<Items>("ListScreen"), nullptr);
}

TEST_F(BaseBehaviourTest, SetReplacesAndClearsRemoveEntries) {
    host.SetSingleCreateIfNotExist(Items{{7}}, "x");
    host.SetSingleCreateIfNotExist(Items{{8}}, "x");
    EXPECT_EQ(host.GetSingleCreate<Items>("x")->values, std::vector<int>{8});
    host.SetSingleCreateIfNotExist(Items{{9}});

    host.SingleClear<Items>();  // the type-named entry only
    EXPECT_EQ(host.GetSingleCreate<Items>(), nullptr);
    EXPECT_NE(host.GetSingleCreate<Items>("x"), nullptr);

    host.SingleClear("x");
    EXPECT_EQ(host.GetSingleCreate<Items>("x"), nullptr);

    host.SetSingleCreateIfNotExist(Items{}, "a");
    host.SetSingleCreateIfNotExist(Items{}, "b");
    // Drops entries under any name at once, where the calls above remove one each.
    host.SingleClearCreateIfNotExist();
    EXPECT_EQ(host.GetSingleCreate<Items>("a"), nullptr);
    EXPECT_EQ(host.GetSingleCreate<Items>("b"), nullptr);
}

TEST_F(BaseBehaviourTest, ReadingAnEntryAsAnotherTypeIsAnInvalidCast) {
    host.SetSingleCreateIfNotExist(Items{}, "shared");
    EXPECT_THROW(host.GetSingleCreate<std::string>("shared"), InvalidCacheCast);
    // A creating call with the wrong type throws as well instead of overwriting, and the original
    // Items entry survives both attempts.
    EXPECT_THROW(host.SingleCreateIfNotExist<int>([] { return 3; }, "shared"), std::bad_cast);
    EXPECT_NE(host.GetSingleCreate<Items>("shared"), nullptr);
}

TEST_F(BaseBehaviourTest, SetActiveOverloadsTargetTheRightObject) {
    auto& child = host.gameObject().AddChild("child");
    auto& marker = child.AddComponent<Marker>();
    auto& third = app.scene().CreateObject("third");

    host.SetActive(&third, false);
    EXPECT_FALSE(third.activeSelf());
    // Given a component, the call switches off the object that holds it, here the child and not
    // the host.
    host.SetActive(&marker, false);
    EXPECT_FALSE(child.activeSelf());
    // The casts pick the overload, as a bare nullptr would fit both pointer types. A null target
    // has to be tolerated.
    host.SetActive(static_cast<eng::GameObject*>(nullptr), false);
    host.SetActive(static_cast<eng::Component*>(nullptr), false);
    host.SetActive(false);
    EXPECT_FALSE(host.gameObject().activeSelf());
}

}  // namespace
