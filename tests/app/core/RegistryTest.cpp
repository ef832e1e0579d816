/*
 * Checks the two static registries, Pool and Controllers: what a lookup returns when its key was
 * set, replaced, set to null, freed or never set. Plain types such as Session are made on demand,
 * while behaviours have to come from a scene object, so Pool::Get treats the two kinds
 * differently. Scene-bound tests create their objects through Make, and the application frees them
 * when a frame is stepped. The base fixture empties both registries around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CoreTestSupport.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"

using namespace Qor;
using coretest::CoreTest;

namespace {

// Default-constructible, so the pool can build one unasked. The initial prompt tells a fresh
// object from an edited one.
struct Session {
    std::string prompt = "default";
};
// Adds nothing to Session; the different type is all the exact-key test needs.
struct SpecialSession : Session {};

class SomeGroup : public _BaseBehaviour {};
class DerivedGroup : public SomeGroup {};
class ScreenBase : public _BaseBehaviour {};
class ScreenA : public ScreenBase {};
class ScreenB : public ScreenBase {};

class RegistryTest : public CoreTest {
protected:
    // The scene object owns the component, so the reference is good until that object is freed.
    template <class T>
    T& Make(const char* name) {
        auto& o = app.scene().CreateObject(name);
        return o.AddComponent<T>();
    }
};

TEST_F(RegistryTest, PoolGetMakesOneDefaultObjectUntilReplaced) {
    Session* first = Pool::Get<Session>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->prompt, "default");
    first->prompt = "cat";
    // The same address shows that Get stored the object it made instead of making another.
    EXPECT_EQ(Pool::Get<Session>(), first);

    auto replacement = std::make_shared<Session>();
    replacement->prompt = "dog";
    // From here first may point to a freed object, so it is not read again.
    Pool::Set<Session>(replacement);
    EXPECT_EQ(Pool::Get<Session>(), replacement.get());
    EXPECT_EQ(Pool::Get<Session>()->prompt, "dog");
}

TEST_F(RegistryTest, PoolOwnsWhatItWasGivenByValue) {
    // Watches without keeping the object alive. After the move and the end of the block the pool
    // holds the one strong reference, so expiry follows the pool's entry.
    std::weak_ptr<Session> watch;
    {
        auto s = std::make_shared<Session>();
        watch = s;
        Pool::Set<Session>(std::move(s));
    }
    EXPECT_FALSE(watch.expired());
    Pool::ClearAllSingle();
    EXPECT_TRUE(watch.expired());
}

TEST_F(RegistryTest, KeysAreExactTypes) {
    auto special = std::make_shared<SpecialSession>();
    Pool::Set<SpecialSession>(special);
    // Find has to be asked before Get: Find returns null for a missing key, while Get makes a
    // Session and fills the entry.
    EXPECT_EQ(Pool::Find<Session>(), nullptr);
    EXPECT_NE(Pool::Get<Session>(), special.get());  // a fresh base object, not the derived one
    EXPECT_EQ(Pool::Get<SpecialSession>(), special.get());

    auto& derived = Make<DerivedGroup>("group");
    Controllers::Add<DerivedGroup>(&derived);
    EXPECT_EQ(Controllers::Get<SomeGroup>(), nullptr);
    EXPECT_EQ(Controllers::Get<DerivedGroup>(), &derived);
    Pool::Set<DerivedGroup>(&derived);
    EXPECT_EQ(Pool::Find<SomeGroup>(), nullptr);
    EXPECT_EQ(Pool::Get<DerivedGroup>(), &derived);
}

TEST_F(RegistryTest, NullPoolSetIsReportedAndKeepsThePreviousEntry) {
    auto& group = Make<SomeGroup>("group");
    Pool::Set<SomeGroup>(&group);
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    // Covers the raw, shared and run-time type forms. The casts choose the overload, as a bare
    // nullptr could convert to either pointer kind.
    const Case cases[] = {
        {"null pointer", [] { Pool::Set<SomeGroup>(static_cast<SomeGroup*>(nullptr)); }},
        {"null shared", [] { Pool::Set<SomeGroup>(std::shared_ptr<SomeGroup>()); }},
        {"null type", [&] { Pool::Set(static_cast<const std::type_info*>(nullptr), &group); }},
        {"null object with a type", [] { Pool::Set(typeid(SomeGroup), nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the error line from the previous case would satisfy the check below.
        log.lines.clear();
        c.set();
        EXPECT_TRUE(log.Has(eng::LogLevel::Error, "Cannot set null object to Pool"));
        EXPECT_EQ(Pool::Get<SomeGroup>(), &group);
    }
}

// Unlike Pool, Controllers stores the null. The earlier entry is lost, Has still answers true and
// Get returns null, so Has alone does not prove there is a controller to use.
TEST_F(RegistryTest, NullControllerIsReportedAndStored) {
    auto& group = Make<SomeGroup>("c");
    Controllers::Add<SomeGroup>(&group);
    Controllers::Add<SomeGroup>(nullptr);
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "add null controller"));
    EXPECT_TRUE(Controllers::Has<SomeGroup>());
    EXPECT_EQ(Controllers::Get<SomeGroup>(), nullptr);
}

TEST_F(RegistryTest, RunTimeTypeRegistrationAnswersOnlyThatType) {
    auto& a = Make<ScreenA>("a");
    auto& b = Make<ScreenB>("b");
    // typeid on the dereferenced pointer gives the object's real type. The key below is therefore
    // ScreenA, though the pointer is a ScreenBase*, and a lookup by ScreenBase finds nothing.
    ScreenBase* asBase = &a;
    Pool::Set(typeid(*asBase), asBase);
    EXPECT_EQ(Pool::Get<ScreenA>(), &a);
    EXPECT_EQ(Pool::Find<ScreenBase>(), nullptr);

    // Registered under a type the object is not: read as null, never as a wrong cast.
    Pool::Set(typeid(ScreenA), &b);
    EXPECT_EQ(Pool::Find<ScreenA>(), nullptr);
}

TEST_F(RegistryTest, FreedSceneObjectsReadAsAbsent) {
    auto& group = Make<SomeGroup>("group");
    Pool::Set<SomeGroup>(&group);
    Controllers::Add<SomeGroup>(&group);
    group.gameObject().Destroy();
    app.Step();  // freed at the end of the frame

    // Nothing removed the two entries; the registries have to notice for themselves that the
    // object is gone.
    EXPECT_EQ(Controllers::Get<SomeGroup>(), nullptr);
    // Cleared so that the error checked below can come just from Pool::Get.
    log.lines.clear();
    EXPECT_EQ(Pool::Get<SomeGroup>(), nullptr);  // never a detached behaviour
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "SomeGroup"));
}

// For a plain type Get would make an object here. For a behaviour it logs an error and returns
// null, and the failed lookup must not leave an entry behind.
TEST_F(RegistryTest, UnregisteredBehaviourIsNotMadeDetached) {
    EXPECT_EQ(Pool::Get<SomeGroup>(), nullptr);
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "must be located"));
    EXPECT_FALSE(Pool::Has<SomeGroup>());
}

TEST_F(RegistryTest, GetCreateMakesFreshObjectsThatAreNotStored) {
    auto plain1 = Pool::GetCreate<Session>();
    auto plain2 = Pool::GetCreate<Session>();
    ASSERT_TRUE(plain1 && plain2);
    EXPECT_NE(plain1, plain2);

    int made = 0;
    Pool::SetCreate<Session>([&] {
        ++made;
        auto s = std::make_shared<Session>();
        s->prompt = "from factory";
        return s;
    });
    auto viaFactory = Pool::GetCreate<Session>();
    EXPECT_EQ(viaFactory->prompt, "from factory");
    EXPECT_EQ(made, 1);
    // Checked before the Get below, which itself makes and stores a Session.
    EXPECT_FALSE(Pool::Has<Session>());  // neither result is stored
    // Get does not use the factory: the prompt is "default", not "from factory".
    EXPECT_EQ(Pool::Get<Session>()->prompt, "default");
}

TEST_F(RegistryTest, ClearsEmptyTheirOwnMapOnly) {
    Pool::SetCreate<Session>([] {
        auto s = std::make_shared<Session>();
        s->prompt = "factory";
        return s;
    });
    Pool::Get<Session>()->prompt = "stored";

    Pool::ClearAllSingle();
    EXPECT_FALSE(Pool::Has<Session>());
    // The prompt "factory" shows that the factory outlived the clearing of stored objects.
    EXPECT_EQ(Pool::GetCreate<Session>()->prompt, "factory");

    // The stored object was cleared above, so Get makes a new one, which is marked again for the
    // opposite check.
    Pool::Get<Session>()->prompt = "stored";
    Pool::ClearAllCreate();
    EXPECT_EQ(Pool::Get<Session>()->prompt, "stored");
    // With its factory gone, GetCreate falls back to default construction, while the stored object
    // keeps its mark.
    EXPECT_EQ(Pool::GetCreate<Session>()->prompt, "default");

    Pool::SetCreate<Session>([] { return std::make_shared<Session>(); });
    Pool::ClearAll();
    EXPECT_FALSE(Pool::Has<Session>());
}

}  // namespace
