#pragma once
// The lifecycle calls a controller takes through the event bus (EventController), instead of
// the engine's own calls. The bus asks IsActive() before every call and every event delivery,
// and when it collects the implementors; a controller answers its own object's own active flag.
//
// The step interfaces derive virtually from IEventBehaviour so that a controller implementing
// several of them has one IsActive().
namespace Qor {

class IEventBehaviour {
public:
    virtual ~IEventBehaviour() = default;
    virtual bool IsActive() = 0;
};

// Once, after controllers and groups are located (and any pre-start consent step is over).
class IEventAwake : public virtual IEventBehaviour {
public:
    virtual void BehaviourAwake() = 0;
};

// Once, when the bus starts, before the first frame.
class IEventStart : public virtual IEventBehaviour {
public:
    virtual void BehaviourStart() = 0;
};

// Every frame, with the frame's scaled time step in seconds.
class IEventUpdate : public virtual IEventBehaviour {
public:
    virtual void BehaviourUpdate(float deltaTime) = 0;
};

// Every fixed simulation step, with the fixed step in seconds.
class IEventFixedUpdate : public virtual IEventBehaviour {
public:
    virtual void BehaviourFixedUpdate(float deltaTime) = 0;
};

// Every frame after the update pass, with the frame's time step.
class IEventLateUpdate : public virtual IEventBehaviour {
public:
    virtual void BehaviourLateUpdate(float deltaTime) = 0;
};

// Background (true) and foreground (false).
class IEventPauseApp : public virtual IEventBehaviour {
public:
    virtual void BehaviourPauseApp(bool isPause) = 0;
};

// When the application quits.
class IEventQuitApp : public virtual IEventBehaviour {
public:
    virtual void BehaviourQuitApp() = 0;
};

}  // namespace Qor
