/*
 * Turns a behaviour's switch, its owner's active state and destroy requests into Awake, OnEnable
 * and OnDisable calls. SyncLifecycle compares the wanted state with liveEnabled_, so repeating it
 * without a change calls nothing.
 */
#include "engine/scene/Behaviour.h"

#include "engine/scene/EngineCall.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace eng {

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    SyncLifecycle();
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && liveEnabled_ && gameObject().activeInHierarchy() && !IsDestroyRequested();
}

void Behaviour::SyncLifecycle() {
    GameObject& owner = gameObject();
    Scene& scene = owner.scene();
    if (scene.IsBuilding()) return;
    // Awake may free this behaviour; the token tells, before any member is read again.
    auto alive = LifeToken();
    auto usable = [&] { return !IsDestroyRequested() && !owner.IsDestroyRequested(); };
    if (!awoken_ && owner.activeInHierarchy() && usable()) {
        awoken_ = true;
        EngineCall("Awake", owner.name(), [&] { Awake(); });
        if (alive.expired()) return;
    }
    bool shouldLive = awoken_ && enabled_ && owner.activeInHierarchy() && usable();
    if (shouldLive && !liveEnabled_) {
        // Set before the call, so if OnEnable itself calls SetEnabled(false), the nested sync sees
        // a live behaviour and runs OnDisable.
        liveEnabled_ = true;
        if (!started_) scene.QueueStart(this);
        EngineCall("OnEnable", owner.name(), [&] { OnEnable(); });
    } else if (!shouldLive && liveEnabled_) {
        liveEnabled_ = false;
        EngineCall("OnDisable", owner.name(), [&] { OnDisable(); });
    }
}

}  // namespace eng
