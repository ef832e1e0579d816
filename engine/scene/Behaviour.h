#pragma once
// A component with engine calls. The order, per behaviour:
//   Awake (once, the first time its object is active in the hierarchy)
//   OnEnable (each time it becomes enabled and active)
//   Start (once, before its first Update; at the start of the next frame)
//   FixedUpdate* / Update / LateUpdate every frame while enabled and active
//   OnApplicationPause(bool) / OnApplicationQuit to every live behaviour
//   OnDisable (each time it stops being enabled and active)
//   OnDestroy (once, when freed; only if Awake ran)
#include <cstddef>

#include "engine/scene/Component.h"

namespace eng {

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationQuit() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    bool HasAwoken() const { return awoken_; }
    bool HasStarted() const { return started_; }

private:
    friend class GameObject;
    friend class Scene;
    friend class Application;
    // Brings the engine calls in line with the current state (awake, enable or disable).
    void SyncLifecycle();

    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool liveEnabled_ = false;  // OnEnable has run without a matching OnDisable
    size_t registryIndex_ = 0;  // slot in Scene::behaviours()
};

}  // namespace eng
