/*
 * Hands out idle copies, newest first, and runs the template only when none is left. References to
 * every copy built are kept so that Release can tell its own from foreign objects. All references
 * are weak, so copies destroyed elsewhere are skipped.
 */
#include "engine/ui/ObjectPool.h"

#include <algorithm>

#include "engine/scene/GameObject.h"

namespace eng {

GameObject& ObjectPool::Get(GameObject& parent) {
    while (!idle_.empty()) {
        GameObject* o = idle_.back().Get();
        idle_.pop_back();
        if (!o || o->IsDestroyRequested()) continue;
        o->SetParent(&parent);
        o->SetActive(true);
        return *o;
    }
    GameObject& made = make_(parent);
    ++created_;
    made_.push_back(&made);
    // The template may have built the copy under another parent.
    if (made.parent() != &parent) made.SetParent(&parent);
    made.SetActive(true);
    return made;
}

void ObjectPool::Release(GameObject& object) {
    bool ours = std::any_of(made_.begin(), made_.end(),
                            [&](const WeakRef<GameObject>& w) { return w.Get() == &object; });
    if (!ours) {
        object.Destroy();
        return;
    }
    // A second release of the same object is ignored; otherwise two later Get calls could return
    // one copy.
    if (std::any_of(idle_.begin(), idle_.end(),
                    [&](const WeakRef<GameObject>& w) { return w.Get() == &object; }))
        return;
    object.SetActive(false);
    object.SetParent(&gameObject());
    idle_.push_back(&object);
}

void ObjectPool::Prewarm(int count) {
    for (int i = 0; i < count; ++i) {
        GameObject& made = make_(gameObject());
        ++created_;
        made_.push_back(&made);
        made.SetActive(false);
        idle_.push_back(&made);
    }
}

int ObjectPool::idleCount() const {
    // Destroyed copies stay in the list until Get pops them, so they are not counted.
    return static_cast<int>(
        std::count_if(idle_.begin(), idle_.end(),
                      [](const WeakRef<GameObject>& w) { return w.Get() != nullptr; }));
}

}  // namespace eng
