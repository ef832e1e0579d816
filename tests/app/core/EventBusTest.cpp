/*
 * Checks the event bus from the outside: which controllers it collects, in what order it calls
 * them, and what becomes of events raised before, during and after a bus's life. Tests build a
 * scene inside Load's callback, then compare the shared call list after creation, after a Step or
 * after a raise. Take() empties the list between phases, and Only() narrows it to one kind of call
 * where the others would get in the way. Events go through static functions, so a raise needs no
 * pointer to the bus, and a new bus in a later scene changes where it is delivered.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <stdexcept>
#include <string>

#include "CoreTestSupport.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/IGroup.h"
#include "app/core/IPreStartConsent.h"
#include "app/core/StaticObjectsContainer.h"

using namespace Qor;
using coretest::Calls;
using coretest::CoreTest;
using coretest::ProbeController;
using coretest::Tagged;

namespace {

class SomeGroup : public _BaseBehaviour, public IGroup {
public:
    // The entry under this exact type shows the test that creating the bus also located a group
    // outside the bus object.
    void LocateGroup() override { Pool::Set<SomeGroup>(this); }
};

// Holds the consent step open until the test finishes it.
class HeldConsent : public eng::Behaviour, public IPreStartConsent {
public:
    // The callback is kept, so a test can finish the step later, or report twice. With
    // answerAtOnce it runs before this call returns.
    void StartGetConsent(ServicesConfig* config, std::function<void()> onGetDone) override {
        ++calls;
        seenConfig = config;
        // Stored before the check below, because that path calls the stored copy; onGetDone has
        // been moved from.
        done = std::move(onGetDone);
        if (answerAtOnce) done();
    }
    int calls = 0;
    bool answerAtOnce = false;
    ServicesConfig* seenConfig = nullptr;
    std::function<void()> done;
};

class EventBusTest : public CoreTest {
protected:
    // A bus object "bus" with a probe controller per tag as its children.
    EventController& BuildBus(eng::Scene& s, std::initializer_list<const char*> tags,
                              const char* name = "bus") {
        auto& busObject = s.CreateObject(name);
        // The bus is added before its children, so the tests rely on collection waiting until the
        // Load callback has built the whole tree.
        auto& bus = busObject.AddComponent<EventController>();
        // Probes made here share the ProbeController registry key. Tests that look probes up
        // through Controllers therefore use one tag, with Tagged<N> for further ones.
        for (const char* tag : tags)
            busObject.AddChild(tag).AddComponent<ProbeController>(&calls, tag);
        return bus;
    }
    // The probe on the object with that name, active or not.
    ProbeController& Probe(const char* name) {
        // Inactive objects are searched too, so a test can switch a probe back on. Tagged probes
        // are found through their base class.
        for (auto* p : app.scene().FindObjectsOfType<ProbeController>(eng::IncludeInactive::Yes))
            if (p->name() == name) return *p;
        // Throwing keeps the return type a reference and makes a mistyped name fail the test at
        // once.
        throw std::runtime_error(std::string("no probe ") + name);
    }
    // Keeps the calls that end in suffix, in their order: from "a.Start", "a.Fixed" and "b.Start",
    // the suffix ".Start" keeps the first and the last.
    static Calls Only(const Calls& all, const std::string& suffix) {
        Calls out;
        // The length test comes first because the unsigned subtraction would wrap for a call
        // shorter than the suffix, and compare would then throw.
        for (auto& c : all)
            if (c.size() >= suffix.size() &&
                c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(c);
        return out;
    }
};

TEST_F(EventBusTest, EventsBeforeTheBusExistAreDropped) {
    EXPECT_NO_THROW(EventController::RaiseEvent(EventList::SAVE_DATA));
    EXPECT_NO_THROW(EventController::RaiseEventDelay(0.1f, EventList::SAVE_DATA));
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a"}); });
    // At 60 frames a second, 20 frames are about 0.33 seconds, well past the 0.1 second delay. The
    // early raises are therefore lost, not just late.
    app.RunFrames(20);
    EXPECT_EQ(Only(Take(), ":SAVE_DATA"), Calls{});
    EventController::RaiseEvent(EventList::SAVE_DATA);
    EXPECT_EQ(Only(Take(), ":SAVE_DATA"), Calls{"a:SAVE_DATA"});
}

TEST_F(EventBusTest, CreationLocatesAwakensThenStartsBeforeTheFirstFrame) {
    // Any value but 60 would do; it makes the later check prove that creating the bus set the
    // rate.
    app.SetTargetFrameRate(0);
    app.scene().Load([&](eng::Scene& s) {
        auto& bus = BuildBus(s, {"a"});
        s.CreateObject("group").AddComponent<SomeGroup>();
        // Tagged<2> gives b its own registry key, as a already holds the one for ProbeController.
        bus.gameObject().AddChild("b").AddComponent<Tagged<2>>(&calls, "b");
    });
    auto* bus = EventController::Instance();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(Controllers::Get<EventController>(), bus);
    EXPECT_EQ(Controllers::Get<ProbeController>(), &Probe("a"));
    EXPECT_EQ(Controllers::Get<Tagged<2>>(), &Probe("b"));
    EXPECT_NE(Pool::Find<SomeGroup>(), nullptr);
    EXPECT_EQ(app.targetFrameRate(), 60);
    // True between creation and the first frame; the same call has to return false once a Step has
    // run.
    EXPECT_TRUE(EventController::IsCheckInstance());
    // Awake has reached both probes inside Load, with no frame run. Start waits for the first
    // Step.
    EXPECT_EQ(Take(), (Calls{"a.Awake", "b.Awake"}));
    EXPECT_TRUE(log.Has(eng::LogLevel::Info, "EventController created"));

    app.Step();
    EXPECT_FALSE(EventController::IsCheckInstance());
    EXPECT_EQ(Only(Take(), ".Start"), (Calls{"a.Start", "b.Start"}));
}

// The walk is depth-first: s1a, a child of s1, comes before s2. Awake and raised events are both
// compared, since they have to keep the same order.
TEST_F(EventBusTest, CollectionOrderIsContainerFirstThenBusEachChildBeforeItsChildren) {
    app.scene().Load([&](eng::Scene& s) {
        auto& containerObject = s.CreateObject("static");
        auto& container = containerObject.AddComponent<StaticObjectsContainer>();
        auto& node = containerObject.AddChild("controllers");
        // Collection takes the children of this node, as it takes the children of the bus object.
        container.staticControllersParent = &node;
        auto& s1 = node.AddChild("s1");
        s1.AddComponent<Tagged<1>>(&calls, "s1");
        s1.AddChild("s1a").AddComponent<Tagged<2>>(&calls, "s1a");
        node.AddChild("s2").AddComponent<Tagged<3>>(&calls, "s2");

        auto& bus = BuildBus(s, {"b1"});
        bus.gameObject().GetChild(0)->AddChild("b1a").AddComponent<Tagged<4>>(&calls, "b1a");
        bus.gameObject().AddChild("b2").AddComponent<Tagged<5>>(&calls, "b2");
    });
    EXPECT_EQ(Take(),
              (Calls{"s1.Awake", "s1a.Awake", "s2.Awake", "b1.Awake", "b1a.Awake", "b2.Awake"}));
    EXPECT_NE(EventController::StaticObjects(), nullptr);
    EventController::RaiseEvent("X");
    EXPECT_EQ(Take(), (Calls{"s1:X", "s1a:X", "s2:X", "b1:X", "b1a:X", "b2:X"}));
}

// Depth is counted from the bus: child is one level down, grand and underOff two, deep three and
// so out of reach. The object's own flag decides, which leaves off out but not underOff below it.
TEST_F(EventBusTest, OnlyChildrenAndGrandchildrenWithTheirOwnFlagSetTakePart) {
    app.scene().Load([&](eng::Scene& s) {
        auto& bus = BuildBus(s, {"child"});
        auto& child = *bus.gameObject().GetChild(0);
        auto& grand = child.AddChild("grand");
        grand.AddComponent<Tagged<1>>(&calls, "grand");
        grand.AddChild("deep").AddComponent<Tagged<2>>(&calls, "deep");  // three levels down
        auto& off = bus.gameObject().AddChild("off");
        off.AddComponent<Tagged<3>>(&calls, "off");
        off.SetActive(false);
        // Under an inactive parent but with its own flag set: it still counts.
        off.AddChild("underOff").AddComponent<Tagged<4>>(&calls, "underOff");
    });
    EXPECT_NE(Controllers::Get<Tagged<1>>(), nullptr);
    EXPECT_FALSE(Controllers::Has<Tagged<2>>());
    EXPECT_FALSE(Controllers::Has<Tagged<3>>());
    EXPECT_NE(Controllers::Get<Tagged<4>>(), nullptr);
    EXPECT_EQ(Take(), (Calls{"child.Awake", "grand.Awake", "underOff.Awake"}));

    app.Step();
    EventController::RaiseEvent("X");
    app.SetPaused(true);
    // The list now holds calls from a frame, an event and a pause, so one loop covers all of these
    // routes.
    for (auto& c : Take()) {
        EXPECT_EQ(c.find("deep"), std::string::npos) << c;
        // With position 0, rfind can match just at the start, so a result of 0 means the string
        // begins with "off"; "underOff:X" does not.
        EXPECT_NE(c.rfind("off", 0), 0u) << c;
    }
}

TEST_F(EventBusTest, FrameCallsFanOutWithTheirTimeSteps) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a", "b"}); });
    Take();
    app.Step();
    // Each kind of call goes to both probes before the next kind begins, so this is not all of a's
    // calls followed by all of b's.
    EXPECT_EQ(Take(), (Calls{"a.Start", "b.Start", "a.Fixed", "b.Fixed", "a.Update", "b.Update",
                             "a.Late", "b.Late"}));
    EXPECT_FLOAT_EQ(Probe("a").lastDelta, app.time().deltaTime);
    EXPECT_FLOAT_EQ(Probe("a").lastFixedDelta, 1.0f / 60.0f);

    app.SetTimeScale(0.5f);
    app.Step();
    // Controllers get the scaled step: half of a 1/60 second frame, about 0.0083 seconds.
    EXPECT_FLOAT_EQ(Probe("b").lastDelta, 0.5f / 60.0f);
    Take();

    app.SetPaused(true);
    app.SetPaused(false);
    app.Quit();
    // Both Step and Run follow Quit, yet each probe must record a single ".Quit"; a repeated
    // notice would show in the filtered list.
    app.Step();
    app.Run();
    auto rest = Take();
    EXPECT_EQ(Only(rest, ".Pause"), (Calls{"a.Pause", "b.Pause"}));
    EXPECT_EQ(Only(rest, ".Resume"), (Calls{"a.Resume", "b.Resume"}));
    EXPECT_EQ(Only(rest, ".Quit"), (Calls{"a.Quit", "b.Quit"}));
}

TEST_F(EventBusTest, ImplementorsAreCollectedOnceAndSkippedWhileInactive) {
    app.scene().Load([&](eng::Scene& s) {
        BuildBus(s, {"a", "late"});
        // Switched off inside the callback, before creation collects the children, so this probe
        // never joins the bus.
        s.Find("late")->SetActive(false);
    });
    app.Step();
    Take();

    // A collected probe is skipped while inactive but not forgotten. Once active again it gets
    // frame calls and events, with no second Awake or Start.
    Probe("a").gameObject().SetActive(false);
    app.Step();
    EventController::RaiseEvent("X");
    EXPECT_EQ(Take(), Calls{});

    Probe("a").gameObject().SetActive(true);
    Probe("late").gameObject().SetActive(true);  // active now, but never collected
    app.Step();
    EventController::RaiseEvent("X");
    EXPECT_EQ(Take(), (Calls{"a.Fixed", "a.Update", "a.Late", "a:X"}));
}

// Delivery happens inside RaiseEvent. INNER runs to its end within a's handler, so b and c hear
// INNER before the outer loop reaches them with OUTER.
TEST_F(EventBusTest, AnEventRaisedInsideAHandlerIsDeliveredFirst) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a", "b", "c"}); });
    Take();
    Probe("a").onEvent = [](const std::string& e, EventParam&) {
        // INNER comes back to this same handler. Without the name check it would raise again
        // without end.
        if (e == "OUTER") EventController::RaiseEvent("INNER");
    };
    EventController::RaiseEvent("OUTER");
    EXPECT_EQ(Take(), (Calls{"a:OUTER", "a:INNER", "b:INNER", "c:INNER", "b:OUTER", "c:OUTER"}));
}

TEST_F(EventBusTest, EachListenerReceivesItsOwnCopyOfTheParameters) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a", "b"}); });
    // a is called first and edits its copy; b must still see 42, and so must the raiser's own
    // record.
    Probe("a").onEvent = [](const std::string&, EventParam& p) { p.p0 = std::string("changed"); };
    // The first argument is the sender and the others fill p0 and p1, leaving p2 to p4 empty. Text
    // goes in as std::string because any_cast needs the exact stored type.
    EventParam param(std::string("sender"), 42, std::string("text"));
    EventController::RaiseEvent("X", param);
    const EventParam& seen = Probe("b").lastParam;
    EXPECT_EQ(std::any_cast<std::string>(seen.sender), "sender");
    EXPECT_EQ(std::any_cast<int>(seen.p0), 42);
    EXPECT_EQ(std::any_cast<std::string>(seen.p1), "text");
    EXPECT_FALSE(seen.p2.has_value() || seen.p3.has_value() || seen.p4.has_value());
    EXPECT_EQ(std::any_cast<int>(param.p0), 42);
}

TEST_F(EventBusTest, AThrowingListenerReachesTheRaiserAndTheBusKeepsWorking) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a", "b", "c"}); });
    Take();
    Probe("b").onEvent = [](const std::string& e, EventParam&) {
        if (e == "BAD") throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(EventController::RaiseEvent("BAD"), std::runtime_error);
    // b records the call before its hook throws, and c is never reached. GOOD then has to reach
    // all three, so a broken-off delivery must leave nothing behind.
    EXPECT_EQ(Take(), (Calls{"a:BAD", "b:BAD"}));
    EventController::RaiseEvent("GOOD");
    EXPECT_EQ(Take(), (Calls{"a:GOOD", "b:GOOD", "c:GOOD"}));
}

// Frame calls differ from events here: the exception is caught and logged, b is still updated, and
// Step does not throw.
TEST_F(EventBusTest, AThrowingLifecycleCallIsLoggedAndTheOthersStillRun) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a", "b"}); });
    app.Step();
    Take();
    Probe("a").onUpdate = [] { throw std::runtime_error("update failed"); };
    app.Step();
    EXPECT_EQ(Only(Take(), ".Update"), (Calls{"a.Update", "b.Update"}));
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "update failed"));
}

TEST_F(EventBusTest, AFreedListenerIsSkipped) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a", "b"}); });
    Take();
    Probe("a").gameObject().Destroy();
    app.Step();
    // a may still be called in the frame that frees it, so the calls of that frame are dropped
    // unread.
    Take();
    EventController::RaiseEvent("X");
    app.Step();
    EXPECT_EQ(Take(), (Calls{"b:X", "b.Fixed", "b.Update", "b.Late"}));
}

// Real-time bounds around a delay of 2 game seconds. The real wait is 2 / timeScale, so a scale of
// 0.5 gives 4 seconds, bracketed by 3.9 and 4.05.
struct DelayCase {
    float timeScale;
    double notYet;   // real seconds after which it must not have arrived
    double arrived;  // real seconds by which it must have
};

// gtest finds this overload through the argument's namespace and prints the scale instead of the
// raw bytes.
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << "time scale " << c.timeScale;
}

class DelayedRaiseTest : public EventBusTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedRaiseTest, WaitsGameSecondsAndCopiesTheRecordNow) {
    const DelayCase c = GetParam();
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a"}); });
    app.SetTimeScale(c.timeScale);
    app.Step();
    // Here 1 is the sender and the text is p0.
    EventParam param(1, std::string("before"));
    EventController::RaiseEventDelay(2, EventList::GamePlay::HOME, param);
    // Changed after the raise but before delivery. The probe must still get "before", so the
    // record has to be copied when the call is made.
    param.p0 = std::string("after");

    app.RunFor(c.notYet);
    EXPECT_EQ(Only(Take(), ":GamePlay.HOME"), Calls{});
    // Runs just the remaining gap, so the total is c.arrived: at normal scale 1.9 + 0.15 = 2.05
    // seconds.
    app.RunFor(c.arrived - c.notYet);
    EXPECT_EQ(Only(Take(), ":GamePlay.HOME"), Calls{"a:GamePlay.HOME"});
    EXPECT_EQ(std::any_cast<std::string>(Probe("a").lastParam.p0), "before");
    app.RunFor(3);
    EXPECT_EQ(Only(Take(), ":GamePlay.HOME"), Calls{});  // once
}

INSTANTIATE_TEST_SUITE_P(TimeScales, DelayedRaiseTest,
                         ::testing::Values(DelayCase{1.0f, 1.9, 2.05}, DelayCase{0.5f, 3.9, 4.05},
                                           DelayCase{2.0f, 0.95, 1.05}),
                         [](const auto& info) {
                             // gtest needs unique names and accepts no decimal point, so the scale
                             // is turned into a word instead of being printed.
                             const float scale = info.param.timeScale;
                             return scale == 1.0f  ? std::string("Normal")
                                    : scale < 1.0f ? std::string("Slower")
                                                   : std::string("Faster");
                         });

// A delay of 0 still waits for the next frame. That also holds for a raise made while a delayed
// event is being delivered, so SECOND comes one Step after FIRST.
TEST_F(EventBusTest, DelayedRaiseFromAHandlerAndWithNoDelayWaitsAFrame) {
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"a"}); });
    app.Step();
    Probe("a").onEvent = [](const std::string& e, EventParam&) {
        if (e == "FIRST") EventController::RaiseEventDelay(0, "SECOND");
    };
    Take();
    EventController::RaiseEventDelay(0, "FIRST");
    EXPECT_EQ(Only(Take(), ":FIRST"), Calls{});  // never inside the call
    app.Step();
    auto frame1 = Take();
    EXPECT_EQ(Only(frame1, ":FIRST"), Calls{"a:FIRST"});
    EXPECT_EQ(Only(frame1, ":SECOND"), Calls{});
    app.Step();
    EXPECT_EQ(Only(Take(), ":SECOND"), Calls{"a:SECOND"});
}

TEST_F(EventBusTest, ALaterScenesBusReplacesTheCarriedOverOne) {
    // The flag is set before the bus is created, so the old bus survives the next Load and both
    // exist until the end of the following frame.
    app.scene().Load([&](eng::Scene& s) { BuildBus(s, {"old"}).m_IsDontDestroy = true; });
    app.Step();
    EventController* oldBus = EventController::Instance();
    EventController::RaiseEventDelay(1, "PENDING");  // runs on the old bus, ends with it
    Take();

    app.scene().Load([&](eng::Scene& s) {
        auto& bus = BuildBus(s, {}, "bus2");
        // A key of its own keeps the new probe out of the ProbeController entry, which has to read
        // null once the old probe is freed.
        bus.gameObject().AddChild("new").AddComponent<Tagged<7>>(&calls, "new");
    });
    EventController* newBus = EventController::Instance();
    EXPECT_NE(newBus, oldBus);
    EXPECT_EQ(Controllers::Get<EventController>(), newBus);
    EXPECT_EQ(Controllers::Get<Tagged<7>>(), app.scene().Find("new")->GetComponent<Tagged<7>>());
    // The carried-over probe gets no second Awake from the new bus.
    EXPECT_EQ(Take(), Calls{"new.Awake"});

    app.Step();  // the old bus object is freed at the end of this frame
    EXPECT_EQ(app.scene().Find("bus"), nullptr);
    EXPECT_EQ(Controllers::Get<ProbeController>(), nullptr);
    EventController::RaiseEvent("X");
    // Twice the 1 second delay of PENDING, so its absence means it was dropped, not that it is
    // late.
    app.RunFor(2);
    auto all = Take();
    EXPECT_EQ(Only(all, ".Start"), Calls{"new.Start"});
    EXPECT_EQ(Only(all, ":X"), Calls{"new:X"});
    EXPECT_EQ(Only(all, ":PENDING"), Calls{});
}

// Two buses in one scene are an error with no winner, unlike a carried-over bus, which gives way
// to the new one.
TEST_F(EventBusTest, TwoBusesInTheFirstSceneFailAndNeitherInitialises) {
    app.scene().Load([&](eng::Scene& s) {
        BuildBus(s, {"a"});
        BuildBus(s, {"b"}, "bus2");
    });
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "More than 1 EventController on Scene"));
    EXPECT_EQ(EventController::Instance(), nullptr);
    app.RunFrames(2);
    // With no instance set, creation, two frames and this raise must all leave the list empty.
    EventController::RaiseEvent("X");
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(EventBusTest, TheFirstContainerIsKeptAndLaterOnesAreDestroyed) {
    auto buildContainer = [&](eng::Scene& s, const char* name, const char* tag) {
        auto& o = s.CreateObject(name);
        auto& c = o.AddComponent<StaticObjectsContainer>();
        auto& node = o.AddChild("node");
        c.staticControllersParent = &node;
        node.AddChild(tag).AddComponent<ProbeController>(&calls, tag);
        return &c;
    };
    StaticObjectsContainer* first = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        first = buildContainer(s, "static1", "kept");
        // This bus has no probes of its own and is kept on load, so the second scene starts with
        // both a bus and a container in place.
        BuildBus(s, {}).m_IsDontDestroy = true;
    });
    app.Step();
    EXPECT_EQ(EventController::StaticObjects(), first);
    app.scene().Load([&](eng::Scene& s) {
        buildContainer(s, "static2", "dropped");
        BuildBus(s, {"b"}, "bus2");
    });
    app.Step();
    EXPECT_NE(app.scene().Find("static1"), nullptr);
    EXPECT_EQ(app.scene().Find("static2"), nullptr);
    EXPECT_EQ(EventController::StaticObjects(), first);
    Take();
    // The second bus is new but must take its static controllers from the first container, so kept
    // hears the event and dropped does not.
    EventController::RaiseEvent("X");
    EXPECT_EQ(Take(), (Calls{"kept:X", "b:X"}));
}

TEST_F(EventBusTest, APreStartConsentStepHoldsInitialisation) {
    HeldConsent* consent = nullptr;
    EventController* bus = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        consent = &s.CreateObject("consent").AddComponent<HeldConsent>();
        bus = &BuildBus(s, {"a"});
        bus->servicesConfig = reinterpret_cast<ServicesConfig*>(0x1);  // opaque here
    });
    EXPECT_EQ(consent->calls, 1);
    EXPECT_EQ(consent->seenConfig, bus->servicesConfig);
    // The bus object is switched off while the step is open, which keeps frames and events away
    // from a, although a is already registered.
    EXPECT_FALSE(bus->gameObject().activeSelf());
    EXPECT_NE(Controllers::Get<ProbeController>(), nullptr);  // located before the step
    app.RunFrames(3);
    // EARLY is dropped, not queued: it is still missing from the list after the step is finished.
    EventController::RaiseEvent("EARLY");
    EXPECT_EQ(Take(), Calls{});

    // Finishing the step switches the bus back on and sends Awake inside this call, with no frame
    // in between.
    consent->done();
    EXPECT_TRUE(bus->gameObject().activeSelf());
    EXPECT_EQ(Take(), Calls{"a.Awake"});
    consent->done();  // a second report changes nothing
    EXPECT_EQ(Take(), Calls{});
    app.Step();
    EXPECT_EQ(Only(Take(), ".Start"), Calls{"a.Start"});
    EventController::RaiseEvent("LATE");
    EXPECT_EQ(Take(), Calls{"a:LATE"});
}

TEST_F(EventBusTest, AConsentStepAnsweredAtOnceContinuesInsideCreation) {
    app.scene().Load([&](eng::Scene& s) {
        // Set inside the callback, before the step is started. The whole creation then finishes
        // within Load, and a.Awake is recorded when Load returns.
        s.CreateObject("consent").AddComponent<HeldConsent>().answerAtOnce = true;
        BuildBus(s, {"a"});
    });
    EXPECT_EQ(Take(), Calls{"a.Awake"});
    app.Step();
    EXPECT_EQ(Only(Take(), ".Start"), Calls{"a.Start"});
}

}  // namespace
