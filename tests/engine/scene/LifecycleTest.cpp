/*
 * Pins down the order in which behaviours receive engine calls, from the first Awake to
 * destruction, quit and scene change. Probes append each call to one log shared through the
 * fixture, and a test compares it with the exact sequence it expects. The usual path is to build
 * objects in a scene load, step frames, then take the log, which also empties it so that the next
 * comparison holds only later calls. Hooks on a probe let a test change the scene from inside
 * Awake or Update, where the timing rules matter most.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

using namespace eng;

namespace {

// Records every engine call it receives as "name.call".
class Probe : public Behaviour {
public:
    // The log is borrowed, not owned, so it has to outlive the probe.
    Probe(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    void Awake() override {
        Add("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Add("OnEnable"); }
    void Start() override { Add("Start"); }
    void Update() override {
        Add("Update");
        if (onUpdate) onUpdate(*this);
    }
    void FixedUpdate() override { Add("FixedUpdate"); }
    void LateUpdate() override { Add("LateUpdate"); }
    void OnApplicationPause(bool p) override { Add(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Add("Quit"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override { Add("OnDestroy"); }

    // Each hook runs after its call has been recorded, so calls that the hook causes come later in
    // the log. An empty hook is skipped.
    std::function<void(Probe&)> onAwake, onUpdate;

private:
    void Add(const char* what) { log_->push_back(tag_ + "." + what); }
    std::vector<std::string>* log_;
    std::string tag_;
};

class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest() : app(std::make_unique<ManualClock>()) { app.SetFixedDeltaTime(1.0f / 60.0f); }
    // Hands over the recorded calls and leaves the member empty, ready for the next stretch of
    // frames.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    // Declared before the application and therefore destroyed after it, so probes that record
    // calls while the application is torn down still have a log to write to. Keep this order.
    std::vector<std::string> log;
    Application app;
};

using Calls = std::vector<std::string>;

TEST_F(LifecycleTest, FirstFramesRunInOrder) {
    app.scene().Load([&](Scene& s) { s.CreateObject("a").AddComponent<Probe>(&log, "a"); });
    EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable"}));
    app.Step();
    // Start is held back from the load to the first step, where it comes before the first
    // FixedUpdate. The second step shows that it does not repeat.
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    app.Step();
    EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, AwakeDuringBuildSeesWholeSubtree) {
    size_t childrenSeen = 0;
    app.scene().Load([&](Scene& s) {
        auto& root = s.CreateObject("root");
        auto& p = root.AddComponent<Probe>(&log, "root");
        // The children are added after this hook is set, yet the count is 2: Awake waits until the
        // load callback has finished building.
        p.onAwake = [&](Probe& self) { childrenSeen = self.gameObject().childCount(); };
        root.AddChild("c1");
        root.AddChild("c2");
    });
    EXPECT_EQ(childrenSeen, 2u);
}

TEST_F(LifecycleTest, InactiveObjectAwakensOnFirstActivation) {
    GameObject* obj = nullptr;
    app.scene().Load([&](Scene& s) {
        obj = &s.CreateObject("o");
        obj->SetActive(false);
        obj->AddComponent<Probe>(&log, "o");
    });
    app.RunFrames(2);
    // Two whole frames leave no trace, so an object that has never been active does not even get
    // Awake.
    EXPECT_TRUE(Take().empty());
    obj->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"o.Awake", "o.OnEnable"}));
    app.Step();
    EXPECT_EQ(Take()[0], "o.Start");
}

TEST_F(LifecycleTest, ParentDeactivationDisablesDescendantsOnly) {
    GameObject *parent = nullptr, *child = nullptr;
    app.scene().Load([&](Scene& s) {
        parent = &s.CreateObject("p");
        child = &parent->AddChild("c");
        child->AddComponent<Probe>(&log, "c");
    });
    app.Step();
    // Drops the calls of the first frame, so that Awake and Start would show up below if they were
    // repeated.
    Take();
    parent->SetActive(false);
    // The child keeps its own flag and only its effective state changes, which is why reactivating
    // the parent is enough to bring it back.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_EQ(Take(), (Calls{"c.OnDisable"}));
    app.Step();
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"c.OnEnable"}));  // Awake and Start only once
    app.Step();
    EXPECT_EQ(Take(), (Calls{"c.FixedUpdate", "c.Update", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledBehaviourAwakesButDoesNotRun) {
    app.scene().Load([&](Scene& s) {
        auto& o = s.CreateObject("o");
        auto& p = o.AddComponent<Probe>(&log, "o");
        p.SetEnabled(false);
    });
    // Disabled before the build ended: awake still runs, enable does not.
    EXPECT_EQ(Take(), (Calls{"o.Awake"}));
    app.Step();
    // A disabled behaviour gets no Start either, not just no updates.
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DestroyIsDeferredToEndOfFrameAndStopsCallsAtOnce) {
    GameObject* victim = nullptr;
    bool armed = false;
    app.scene().Load([&](Scene& s) {
        auto& killer = s.CreateObject("k").AddComponent<Probe>(&log, "k");
        victim = &s.CreateObject("v");
        victim->AddComponent<Probe>(&log, "v");
        // "k" is created before "v" and so updates first, which lets it destroy "v" before that
        // one's turn in the same frame. The flag leaves the first frame undisturbed, so Start is
        // already out of the way when the destruction is tested.
        killer.onUpdate = [&](Probe&) {
            if (armed) victim->Destroy();
        };
    });
    app.Step();
    Take();
    WeakRef<GameObject> handle(victim);
    armed = true;
    app.Step();
    // Destroyed in k's Update: v gets no Update or LateUpdate that frame.
    EXPECT_EQ(Take(), (Calls{"k.FixedUpdate", "v.FixedUpdate", "k.Update", "v.OnDisable",
                             "k.LateUpdate", "v.OnDestroy"}));
    // The weak handle was taken while the object was alive and is empty once the step returns, so
    // the deferred destruction is complete by then.
    EXPECT_FALSE(handle);
}

TEST_F(LifecycleTest, BehaviourAddedDuringUpdateStartsNextFrame) {
    app.scene().Load([&](Scene& s) {
        auto& p = s.CreateObject("a").AddComponent<Probe>(&log, "a");
        p.onUpdate = [&](Probe& self) {
            // Without this check a further child would be added on each update and the second
            // frame's log would not match.
            if (self.gameObject().childCount() == 0)
                self.gameObject().AddChild("b").AddComponent<Probe>(&log, "b");
        };
    });
    Take();
    app.Step();
    // The new behaviour awakes and is enabled in the middle of the parent's Update, but gets no
    // LateUpdate in that frame.
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.FixedUpdate", "a.Update", "b.Awake", "b.OnEnable",
                             "a.LateUpdate"}));
    app.Step();
    // The late Start runs ahead of all fixed updates of the frame, including those of the older
    // behaviour.
    EXPECT_EQ(Take(), (Calls{"b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
                             "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, PauseResumeAndQuitReachLiveBehaviours) {
    GameObject* off = nullptr;
    app.scene().Load([&](Scene& s) {
        s.CreateObject("on").AddComponent<Probe>(&log, "on");
        off = &s.CreateObject("off");
        off->AddComponent<Probe>(&log, "off");
    });
    app.Step();
    // Switched off after its first frame, so it is fully started and only its inactive state can
    // keep the later calls from it.
    off->SetActive(false);
    Take();
    app.SetPaused(true);
    app.SetPaused(true);  // no second call for the same state
    app.SetPaused(false);
    EXPECT_EQ(Take(), (Calls{"on.Pause", "on.Resume"}));
    app.Quit();
    // Quit was requested before Run, so Run returns 0 with only the quit call recorded and no
    // further frame.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(Take(), (Calls{"on.Quit"}));
}

TEST_F(LifecycleTest, ExceptionInOneBehaviourDoesNotStopOthers) {
    app.scene().Load([&](Scene& s) {
        auto& a = s.CreateObject("a").AddComponent<Probe>(&log, "a");
        a.onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
        // Created after the throwing behaviour, so its Update is only reached if the loop carries
        // on past the exception.
        s.CreateObject("b").AddComponent<Probe>(&log, "b");
    });
    std::vector<std::string> errors;
    int id = Log::AddReceiver([&](LogLevel l, std::string_view m) {
        if (l == LogLevel::Error) errors.emplace_back(m);
    });
    app.Step();
    // The receiver refers to the local error list, so it is removed before that list goes out of
    // scope.
    Log::RemoveReceiver(id);
    auto calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "b.Update"), calls.end());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

TEST_F(LifecycleTest, SceneLoadKeepsOnlyObjectsMarkedToStay) {
    GameObject* kept = nullptr;
    app.scene().Load([&](Scene& s) {
        kept = &s.CreateObject("kept");
        kept->AddChild("inner").AddComponent<Probe>(&log, "inner");
        s.DontDestroyOnLoad(*kept->GetChild(0));  // marks the root
        s.CreateObject("gone").AddComponent<Probe>(&log, "gone");
    });
    Take();
    app.scene().Load([&](Scene& s) { s.CreateObject("new").AddComponent<Probe>(&log, "new"); });
    // "inner" is absent from this list: the kept tree is neither disabled nor awakened again. The
    // old scene is torn down before anything in the new one awakes.
    EXPECT_EQ(Take(), (Calls{"gone.OnDisable", "gone.OnDestroy", "new.Awake", "new.OnEnable"}));
    ASSERT_EQ(app.scene().roots().size(), 2u);
    EXPECT_EQ(app.scene().roots()[0]->name(), "kept");
    EXPECT_EQ(app.scene().roots()[1]->name(), "new");
}

}  // namespace
