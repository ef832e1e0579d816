#pragma once
// The event bus: the one behaviour through which controllers are found, started and kept
// running, and on which the subsystems meet. It sits on the bus object of the scene; its
// controllers are the children and grandchildren of that object (and of the persistent
// container's node). Main thread only; there is one current bus (Instance()).
//
//   EventController::RaiseEvent(EventList::SAVE_DATA);            // every active listener, now
//   EventController::RaiseEventDelay(2, EventList::GamePlay::HOME); // after 2 s of game time
//
// Creation (Awake): makes itself the single bus (a bus that a newly loaded scene brings replaces
// the one carried over), keeps the persistent container, locates controllers and groups, waits
// for a pre-start consent step when the scene has one, then collects the lifecycle implementors
// once and calls their awake step. Start calls their start step; every engine call of the bus
// fans out to them. Events are delivered synchronously and depth-first; an exception thrown by
// a listener goes back to the raiser and the bus keeps working. Lifecycle calls are isolated: one
// failing controller is logged and the others still run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/EventParam.h"
#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace Qor {

class ServicesConfig;
class StaticObjectsContainer;

class EventController : public _BaseBehaviour, public IController {
public:
    // Set in the scene.
    bool m_IsDontDestroy = false;              // keep the bus object across scene loads
    ServicesConfig* servicesConfig = nullptr;  // handed to the pre-start consent step

    // The single active bus, or null.
    static EventController* Instance() { return s_Instance.Get(); }
    // The persistent container, or null.
    static StaticObjectsContainer* StaticObjects() { return s_StaticObjects.Get(); }
    // True from the first bus creation until a bus starts: the single-bus check is skipped then.
    static bool IsCheckInstance() { return s_IsCheckInstance; }

    // Delivers at once through the current bus; nothing without one.
    static void RaiseEvent(const std::string& gameEvent, const EventParam& param = EventParam());
    // Waits timeDelay seconds of game time on the current bus, then delivers through the bus that
    // is current at that moment. The record is copied now. Nothing without a bus; ends with it.
    static void RaiseEventDelay(float timeDelay, std::string gameEvent,
                                EventParam param = EventParam());
    // The delivery on this bus: dropped until the lifecycle collection has been made.
    void RaiseEventLocal(const std::string& gameEvent, const EventParam& param);

    // True once the lifecycle arrays exist (the bus has initialised).
    bool IsInitialised() const { return m_Listeners.has_value(); }

    void LocateController() override;

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    // An implementor as collected; reads as gone once its scene object is freed.
    template <class I>
    struct Member {
        I* target;
        std::weak_ptr<void> life;
    };
    template <class I>
    using Members = std::optional<std::vector<Member<I>>>;

    bool BecomeSingleInstance();
    void KeepStaticObjects();
    void LocateControllers();
    void LocateGroups();
    void Initialise();
    std::vector<eng::GameObject*> ControllerRoots() const;
    template <class I, class F>
    void FanOut(const Members<I>& members, const char* what, F&& call);
    void StartDelayedRaise(float timeDelay, std::string gameEvent, EventParam param);

    static inline eng::WeakRef<EventController> s_Instance;
    static inline eng::WeakRef<StaticObjectsContainer> s_StaticObjects;
    static inline bool s_IsCheckInstance = false;
    // The bus that set s_IsCheckInstance; when it dies before starting, the check opens again.
    static inline eng::WeakRef<EventController> s_CheckOwner;

    Members<IEventListener> m_Listeners;
    Members<IEventAwake> m_AwakeEvents;
    Members<IEventStart> m_StartEvents;
    Members<IEventUpdate> m_UpdateEvents;
    Members<IEventFixedUpdate> m_FixedUpdateEvents;
    Members<IEventPauseApp> m_PauseAppEvents;
    Members<IEventQuitApp> m_QuitAppEvents;
    Members<IEventLateUpdate> m_LateUpdateEvents;
};

}  // namespace Qor
