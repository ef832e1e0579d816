/*
 * Keeps one current bus and drives every controller below it. Awake settles which bus is current,
 * locates controllers and groups, then either initialises at once or waits for the consent
 * callback. Initialise fills one list per interface, and from then on the engine's calls walk
 * those lists through FanOut, while raised events walk the listener list through RaiseEventLocal.
 * Both walks check that a member is still alive and active just before calling it. The current
 * bus, the kept container and the check flag are static, so they carry over from one scene to the
 * next.
 */
#include "app/core/EventController.h"

#include <exception>
#include <stdexcept>

#include "app/core/Controllers.h"
#include "app/core/IGroup.h"
#include "app/core/IPreStartConsent.h"
#include "app/core/RunMode.h"
#include "app/core/StaticObjectsContainer.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/async/Waits.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace Qor {
namespace {

std::string NameOf(const eng::Component* component) {
    return component ? component->name() : std::string("?");
}

// Runs one lifecycle call of a controller; a failure is logged with where it came from and does
// not keep the controllers after it from their call.
template <class I, class F>
void Isolated(const char* what, I* target, F&& call) {
    // The call runs inside its own try block, so FanOut's loop simply goes on to the next member.
    // The name is looked up only after a failure, by a cast from the interface to the component; a
    // target that is not a component is logged as "?".
    try {
        call(*target);
    } catch (const std::exception& e) {
        eng::Log::Error(std::string("exception in ") + what + " of '" +
                        NameOf(dynamic_cast<const eng::Component*>(target)) + "': " + e.what());
    } catch (...) {
        eng::Log::Error(std::string("unknown exception in ") + what + " of '" +
                        NameOf(dynamic_cast<const eng::Component*>(target)) + "'");
    }
}

// Null when no application is current; the update calls then pass a step of 0.
const eng::Time* CurrentTime() {
    auto* app = eng::Application::Current();
    return app ? &app->time() : nullptr;
}

}  // namespace

// ---- raising ----

void EventController::RaiseEvent(const std::string& gameEvent, const EventParam& param) {
    if (auto* bus = Instance()) bus->RaiseEventLocal(gameEvent, param);
}

void EventController::RaiseEventDelay(float timeDelay, std::string gameEvent, EventParam param) {
    if (auto* bus = Instance())
        bus->StartDelayedRaise(timeDelay, std::move(gameEvent), std::move(param));
}

void EventController::RaiseEventLocal(const std::string& gameEvent, const EventParam& param) {
    // The array is read again at every step, and only the target is held across the call: a
    // handler may raise more events (delivered in full first) or throw (back to the raiser).
    for (size_t i = 0; m_Listeners && i < m_Listeners->size(); ++i) {
        const auto& member = (*m_Listeners)[i];
        // The life token is tested before the raw pointer is touched, since the pointer dangles
        // once the object is freed. Dead entries stay in place, so positions do not shift: with A,
        // B and C listed, if A's handler frees B, the step i=1 is skipped and C still gets the
        // event at i=2.
        if (member.life.expired()) continue;
        IEventListener* listener = member.target;
        // Asked at the moment of delivery, so a listener switched off by an earlier handler of the
        // same event does not receive it.
        if (listener->IsActive()) listener->OnEventRaise(gameEvent, param);
    }
}

void EventController::StartDelayedRaise(float timeDelay, std::string gameEvent, EventParam param) {
    // Hosted by this bus: the routine ends with its object. The event goes to whichever bus is
    // current when the wait is over.
    eng::StartRoutine(
        *this,
        [timeDelay, gameEvent = std::move(gameEvent),
         param = std::move(param)]() -> eng::Task<void> {
            if (!Instance()) co_return;
            eng::WaitSeconds wait(timeDelay);  // named: see TutorialController::TemplateSequence
            co_await wait;
            RaiseEvent(gameEvent, param);
        });
}

// ---- creation ----

void EventController::LocateController() {
    Controllers::Add<EventController>(this);
}

bool EventController::BecomeSingleInstance() {
    // Only the first bus to arrive does the search. Another one waking while the flag is set skips
    // it and just learns from the last line whether it was the one chosen.
    if (!s_IsCheckInstance) {
        s_IsCheckInstance = true;
        s_CheckOwner = this;
        EventController* current = Instance();
        EventController* first = nullptr;
        int count = 0;
        for (auto* bus : gameObject().scene().FindObjectsOfType<EventController>()) {
            // The carried-over bus is left out of the count. With A carried over and B in the new
            // scene, count is 1, A's object is destroyed and B becomes current; a third bus would
            // make it 2 and throw.
            if (bus == current) continue;
            if (!first) first = bus;
            ++count;
        }
        if (count > 1) throw std::runtime_error("More than 1 EventController on Scene");
        if (first) {
            // A newly loaded scene's own bus replaces the one carried over.
            if (current) current->gameObject().Destroy();
            s_Instance = first;
        }
    }
    return Instance() == this;
}

void EventController::KeepStaticObjects() {
    auto& scene = gameObject().scene();
    // The first container found is kept for later scenes. Once one is held, any other container a
    // scene brings is destroyed, so the kept one and its controllers stay in use.
    if (!s_StaticObjects) {
        if (auto* container = scene.FindObjectOfType<StaticObjectsContainer>()) {
            s_StaticObjects = container;
            scene.DontDestroyOnLoad(container->gameObject());
        }
        return;
    }
    StaticObjectsContainer* kept = s_StaticObjects.Get();
    for (auto* container : scene.FindObjectsOfType<StaticObjectsContainer>())
        if (container != kept) container->gameObject().Destroy();
}

std::vector<eng::GameObject*> EventController::ControllerRoots() const {
    std::vector<eng::GameObject*> roots;
    // The container's node comes first, so its controllers are located, collected and called
    // before those under the bus.
    if (auto* container = StaticObjects())
        if (auto* node = container->staticControllersParent.Get()) roots.push_back(node);
    roots.push_back(&gameObject());
    return roots;
}

void EventController::LocateControllers() {
    // The walk below visits the descendants of the roots but not the roots themselves, so the bus
    // registers itself here.
    Controllers::Add<EventController>(this);
    // Children and grandchildren only; each checked on its own active flag.
    auto locate = [](eng::GameObject& object) {
        // Tests the object's own flag only: a grandchild that is active itself is located even
        // when its parent is switched off.
        if (!object.activeSelf()) return;
        if (auto* controller = object.GetComponent<IController>()) controller->LocateController();
    };
    for (eng::GameObject* root : ControllerRoots()) {
        for (size_t i = 0; i < root->childCount(); ++i) {
            eng::GameObject* child = root->GetChild(i);
            locate(*child);
            for (size_t j = 0; j < child->childCount(); ++j) locate(*child->GetChild(j));
        }
    }
}

void EventController::LocateGroups() {
    for (auto* group : gameObject().scene().FindObjectsOfType<IGroup>()) group->LocateGroup();
}

void EventController::Awake() {
    if (!BecomeSingleInstance()) return;
    eng::Log::Info("EventController created");
    auto& scene = gameObject().scene();
    if (m_IsDontDestroy) scene.DontDestroyOnLoad(gameObject());
    // Must come before LocateControllers, because ControllerRoots reads the kept container.
    // Controllers and groups are in turn located before Initialise, so that awake steps can look
    // them up.
    KeepStaticObjects();
    LocateControllers();
    LocateGroups();

    IPreStartConsent* consent = scene.FindObjectOfType<IPreStartConsent>();
    if (!consent) {
        Initialise();
        return;
    }
    // Switched off before the request, because the callback may run inside StartGetConsent; doing
    // it afterwards would switch off a bus that had just been initialised.
    gameObject().SetActive(false);
    eng::WeakRef<EventController> self(this);
    consent->StartGetConsent(servicesConfig, [self] {
        EventController* bus = self.Get();
        // The weak reference covers a bus destroyed while consent was pending, and the second test
        // makes a repeated callback harmless, so the lists are filled once.
        if (!bus || bus->IsInitialised()) return;
        bus->gameObject().SetActive(true);
        bus->Initialise();
    });
}

void EventController::Initialise() {
    // The lists must exist before anything is collected, as take pushes straight into them. This
    // also turns IsInitialised true, and events raised from here on are no longer dropped.
    m_Listeners.emplace();
    m_AwakeEvents.emplace();
    m_StartEvents.emplace();
    m_UpdateEvents.emplace();
    m_FixedUpdateEvents.emplace();
    m_PauseAppEvents.emplace();
    m_QuitAppEvents.emplace();
    m_LateUpdateEvents.emplace();

    // Adds the component to the list if it implements that list's interface and is active now. One
    // that is inactive at this point is not added later, even if it is switched on. A component
    // with several interfaces gets an entry in each matching list.
    auto take = [](auto& members, eng::Component& component) {
        using I = std::remove_pointer_t<decltype(members->front().target)>;
        if (auto* target = dynamic_cast<I*>(&component); target && target->IsActive())
            members->push_back({target, component.LifeToken()});
    };
    auto collect = [&](eng::GameObject& object) {
        // Index loop over a copy of the list: IsActive() must not be able to invalidate it.
        std::vector<eng::Component*> components;
        for (auto& c : object.components())
            if (!c->IsDestroyRequested()) components.push_back(c.get());
        for (eng::Component* c : components) {
            take(m_Listeners, *c);
            take(m_AwakeEvents, *c);
            take(m_StartEvents, *c);
            take(m_UpdateEvents, *c);
            take(m_FixedUpdateEvents, *c);
            take(m_PauseAppEvents, *c);
            take(m_QuitAppEvents, *c);
            take(m_LateUpdateEvents, *c);
        }
    };
    for (eng::GameObject* root : ControllerRoots()) {
        for (size_t i = 0; i < root->childCount(); ++i) {
            eng::GameObject* child = root->GetChild(i);
            collect(*child);
            for (size_t j = 0; j < child->childCount(); ++j) collect(*child->GetChild(j));
        }
    }

    if (RunMode::IsEditor()) eng::Log::SetFilter(eng::LogLevel::Info);
    if (auto* app = eng::Application::Current()) app->SetTargetFrameRate(60);
    // Runs last, when every list is complete, so an event raised from an awake step reaches
    // listeners whose own awake step has not run yet.
    FanOut(m_AwakeEvents, "BehaviourAwake", [](IEventAwake& e) { e.BehaviourAwake(); });
}

// ---- the engine's calls, fanned out ----

template <class I, class F>
void EventController::FanOut(const Members<I>& members, const char* what, F&& call) {
    // Indexes and re-reads the list at each step, as event delivery does, and skips freed or
    // inactive members. Here a failure stops at Isolated, whereas a listener's exception leaves
    // RaiseEventLocal.
    for (size_t i = 0; members && i < members->size(); ++i) {
        const auto& member = (*members)[i];
        if (member.life.expired()) continue;
        I* target = member.target;
        if (target->IsActive()) Isolated(what, target, call);
    }
}

void EventController::Start() {
    eng::Log::Info("EventController start");
    // Opens the check again, so the first bus of the next scene load searches for itself and can
    // replace this one.
    s_IsCheckInstance = false;
    s_CheckOwner.Reset();
    FanOut(m_StartEvents, "BehaviourStart", [](IEventStart& e) { e.BehaviourStart(); });
}

void EventController::Update() {
    const eng::Time* time = CurrentTime();
    float dt = time ? time->deltaTime : 0.0f;
    FanOut(m_UpdateEvents, "BehaviourUpdate", [dt](IEventUpdate& e) { e.BehaviourUpdate(dt); });
}

void EventController::FixedUpdate() {
    const eng::Time* time = CurrentTime();
    float dt = time ? time->fixedDeltaTime : 0.0f;
    FanOut(m_FixedUpdateEvents, "BehaviourFixedUpdate",
           [dt](IEventFixedUpdate& e) { e.BehaviourFixedUpdate(dt); });
}

void EventController::LateUpdate() {
    const eng::Time* time = CurrentTime();
    float dt = time ? time->deltaTime : 0.0f;
    FanOut(m_LateUpdateEvents, "BehaviourLateUpdate",
           [dt](IEventLateUpdate& e) { e.BehaviourLateUpdate(dt); });
}

void EventController::OnApplicationPause(bool paused) {
    FanOut(m_PauseAppEvents, "BehaviourPauseApp",
           [paused](IEventPauseApp& e) { e.BehaviourPauseApp(paused); });
}

void EventController::OnApplicationQuit() {
    FanOut(m_QuitAppEvents, "BehaviourQuitApp", [](IEventQuitApp& e) { e.BehaviourQuitApp(); });
}

void EventController::OnDestroy() {
    // Clears the reference only if it still points here: a replaced bus is destroyed after its
    // successor was stored, and must not wipe that out.
    if (s_Instance.Get() == this) s_Instance.Reset();
    if (s_CheckOwner.Get() == this) {
        s_IsCheckInstance = false;
        s_CheckOwner.Reset();
    }
}

}  // namespace Qor
