/*
 * Keeps the object tree and each object's effective active state, which is its own switch combined
 * with its parent's. A parent owns its children and the scene owns the roots, so moving an object
 * hands its unique_ptr from one list to another. Changes of active state end in SyncBehaviours,
 * which lets behaviours run their engine calls; those calls may add components or free objects.
 * Destroying only files a request with the scene.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

namespace eng {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

GameObject::~GameObject() {
    // Children go while this object's components still exist; behaviours are then unregistered
    // before components_ frees them.
    children_.clear();
    for (auto& c : components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) scene_->Unregister(b);
    components_.clear();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RecomputeActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::RecomputeActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    // Flags first for the whole subtree, engine calls after, so every OnEnable/OnDisable sees
    // the final state.
    std::vector<GameObject*> changed;
    auto propagate = [&](auto& self, GameObject& o, bool parentOn) -> void {
        bool on = parentOn && o.activeSelf_;
        // An unchanged object ends the descent: below a child that is switched off itself, nothing
        // can change.
        if (on == o.activeInHierarchy_) return;
        o.activeInHierarchy_ = on;
        changed.push_back(&o);
        for (auto& child : o.children_) self(self, *child, on);
    };
    propagate(propagate, *this, parentActive);
    // Weak handles, taken before the first engine call, because a call may free objects later in
    // the list.
    std::vector<WeakRef<GameObject>> handles(changed.begin(), changed.end());
    for (auto& h : handles)
        if (auto* o = h.Get()) o->SyncBehaviours();
}

void GameObject::SyncBehaviours() {
    // Index loop: a behaviour's call may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
        auto alive = LifeToken();
        if (auto* b = dynamic_cast<Behaviour*>(components_[i].get())) b->SyncLifecycle();
        if (alive.expired()) return;
    }
}

GameObject& GameObject::AddChild(std::string name) {
    auto child = std::make_unique<GameObject>(*scene_, std::move(name));
    GameObject& ref = *child;
    ref.parent_ = this;
    ref.activeInHierarchy_ = activeInHierarchy_ && ref.activeSelf_;
    if (IsDestroyRequested()) ref.MarkDestroyRequested();
    children_.push_back(std::move(child));
    return ref;
}

void GameObject::SetParent(GameObject* newParent) {
    if (newParent == parent_) {
        SetAsLastSibling();
        return;
    }
    // Refusing descendants keeps the parent chain free of cycles, which IsDescendantOf needs to
    // end.
    if (newParent && (newParent == this || newParent->IsDescendantOf(*this))) {
        Log::Error("SetParent: '" + name_ + "' cannot become a child of its own descendant");
        return;
    }
    auto owned = scene_->Detach(*this);
    scene_->Attach(std::move(owned), newParent, SIZE_MAX);
    RecomputeActive(newParent ? newParent->activeInHierarchy_ : true);
}

size_t GameObject::GetSiblingIndex() const {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

void GameObject::SetSiblingIndex(size_t index) {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    size_t from = GetSiblingIndex();
    // The index is the final position, and SIZE_MAX means last. With A, B, C, moving A to 2 leaves
    // B, C after the erase, then gives B, C, A.
    index = std::min(index, list.size() - 1);
    if (from == index) return;
    auto owned = std::move(list[from]);
    list.erase(list.begin() + static_cast<ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<ptrdiff_t>(index), std::move(owned));
}

void GameObject::SetAsLastSibling() {
    SetSiblingIndex(SIZE_MAX);
}

GameObject* GameObject::FindChild(std::string_view name) const {
    // Direct children only, the first match in sibling order; one awaiting destruction is passed
    // over.
    for (auto& c : children_)
        if (c->name_ == name && !c->IsDestroyRequested()) return c.get();
    return nullptr;
}

bool GameObject::IsDescendantOf(const GameObject& other) const {
    for (const GameObject* o = parent_; o; o = o->parent_)
        if (o == &other) return true;
    return false;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component, Behaviour* behaviour) {
    // The owner comes first because SyncLifecycle reads it, and may run Awake and OnEnable before
    // this returns.
    component->owner_ = this;
    components_.push_back(std::move(component));
    if (behaviour) {
        scene_->Register(behaviour);
        behaviour->SyncLifecycle();
    }
}

void GameObject::Destroy() {
    scene_->RequestDestroy(this);
}

void Destroy(GameObject* object) {
    if (object) object->Destroy();
}

void Destroy(Component* component) {
    if (component) component->gameObject().scene().RequestDestroy(component);
}

}  // namespace eng
