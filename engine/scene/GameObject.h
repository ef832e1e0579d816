#pragma once
// A node of the scene tree: a name, an own active flag, ordered children and components.
// Owned by its parent (or by the Scene when it is a root); owns its children and components.
// Main thread only. Freed at the end of the frame in which Destroy was asked for.
//
//   auto& panel = scene.CreateObject("Panel");
//   auto& button = panel.AddChild("Ok").AddComponent<Button>();
//   panel.SetActive(false);   // OnDisable on every enabled behaviour below
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Component.h"

namespace eng {

class Scene;

enum class IncludeInactive { No, Yes };

class GameObject final : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Scene& scene() const { return *scene_; }

    // Own flag, whatever the parents say.
    bool activeSelf() const { return activeSelf_; }
    // Own flag and every ancestor's.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    GameObject* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    GameObject* GetChild(size_t index) const { return children_[index].get(); }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    GameObject& AddChild(std::string name);
    // Moves this object under `newParent` (null: make it a root), at the end of its children.
    void SetParent(GameObject* newParent);
    size_t GetSiblingIndex() const;
    void SetSiblingIndex(size_t index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    // First child with that name, or null.
    GameObject* FindChild(std::string_view name) const;
    bool IsDescendantOf(const GameObject& other) const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This object first, then its descendants depth-first in child order.
    template <class T>
    T* GetComponentInChildren(IncludeInactive inactive = IncludeInactive::No) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(IncludeInactive inactive = IncludeInactive::No) const;
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Deferred to the end of the frame; the object and its subtree stop receiving calls at once.
    void Destroy();

private:
    friend class Scene;
    friend class Component;
    void AttachComponent(std::unique_ptr<Component> component, Behaviour* behaviour);
    void RecomputeActive(bool parentActive);
    void SyncBehaviours();
    template <class T, class F>
    void VisitDepthFirst(IncludeInactive inactive, F&& f) const;

    Scene* scene_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Destroys a component (deferred like an object) or a whole object.
void Destroy(Component* component);
void Destroy(GameObject* object);

// ---- templates ----

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Behaviour* behaviour = nullptr;
    if constexpr (std::is_base_of_v<Behaviour, T>) behaviour = &ref;
    AttachComponent(std::move(owned), behaviour);
    return ref;
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (!c->IsDestroyRequested())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->IsDestroyRequested())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T, class F>
void GameObject::VisitDepthFirst(IncludeInactive inactive, F&& f) const {
    if (inactive == IncludeInactive::No && !activeInHierarchy_) return;
    if (IsDestroyRequested()) return;
    for (auto& c : components_)
        if (!c->IsDestroyRequested())
            if (auto* t = dynamic_cast<T*>(c.get()))
                if (!f(t)) return;
    for (auto& child : children_) child->template VisitDepthFirst<T>(inactive, f);
}

template <class T>
T* GameObject::GetComponentInChildren(IncludeInactive inactive) const {
    T* found = nullptr;
    // A plain recursive search that stops at the first match.
    struct Finder {
        static T* Find(const GameObject& o, IncludeInactive inactive) {
            if (o.IsDestroyRequested()) return nullptr;
            if (inactive == IncludeInactive::No && !o.activeInHierarchy()) return nullptr;
            if (auto* t = o.GetComponent<T>()) return t;
            for (auto& child : o.children())
                if (auto* t = Find(*child, inactive)) return t;
            return nullptr;
        }
    };
    found = Finder::Find(*this, inactive);
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(IncludeInactive inactive) const {
    std::vector<T*> out;
    VisitDepthFirst<T>(inactive, [&](T* t) {
        out.push_back(t);
        return true;
    });
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive ? IncludeInactive::Yes
                                                             : IncludeInactive::No);
}

}  // namespace eng
