#pragma once
// A part attached to one GameObject, owned by it, freed with it (or at the end of the frame in
// which it was destroyed). Main thread only.
#include <string>

#include "engine/scene/Object.h"

namespace eng {

class GameObject;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }
    const std::string& name() const;

    // Shorthands for the owner's look-ups.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

protected:
    Component() = default;

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
};

}  // namespace eng
