/*
 * Changes the object tree in steps that tolerate lifecycle callbacks creating or destroying
 * objects midway. A destroy request marks its target and queues a weak handle; FlushDestroyed
 * later runs OnDestroy, unlinks the target and frees it. Build brackets work the other way round:
 * objects are linked first, and the outermost EndBuild then syncs their behaviours. Walks that run
 * callbacks first copy the tree into weak handles, so an object freed on the way reads as null
 * instead of dangling.
 */
#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/scene/EngineCall.h"

namespace eng {

Scene::Scene() = default;

// Runs the destroy callbacks here, while every member still exists; member destruction alone would
// drop the queues and the registry before roots_.
Scene::~Scene() {
    DestroyAll();
}

GameObject& Scene::CreateObject(std::string name) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *object;
    roots_.push_back(std::move(object));
    return ref;
}

void Scene::BeginBuild() {
    ++buildDepth_;
}

void Scene::EndBuild() {
    // Only the outermost EndBuild continues: at depth 2 the inner call leaves 1 and returns, the
    // outer one reaches 0. An unmatched call at depth 0 does nothing.
    if (buildDepth_ == 0 || --buildDepth_ > 0) return;
    // Awake/OnEnable in tree order, now that every object of the build exists.
    std::vector<WeakRef<GameObject>> order;
    auto collect = [&](auto& self, GameObject& o) -> void {
        order.emplace_back(&o);
        for (auto& c : o.children_) self(self, *c);
    };
    for (auto& r : roots_) collect(collect, *r);
    // The active flag is read when an object's turn comes, so one deactivated by an earlier
    // callback is skipped.
    for (auto& h : order)
        if (auto* o = h.Get(); o && o->activeInHierarchy()) o->SyncBehaviours();
}

void Scene::Load(const Builder& build) {
    for (auto& root : roots_)
        if (!IsKeptOnLoad(*root)) RequestDestroy(root.get());
    // Flushing before the build means the old roots' OnDestroy calls finish before the builder
    // creates anything.
    FlushDestroyed();
    BeginBuild();
    build(*this);
    EndBuild();
}

void Scene::DontDestroyOnLoad(GameObject& object) {
    // Load tests roots only, so the mark goes on the topmost ancestor and keeps that whole tree. A
    // root already marked is not added twice.
    GameObject* root = &object;
    while (root->parent()) root = root->parent();
    if (!IsKeptOnLoad(*root)) kept_.emplace_back(root);
}

bool Scene::IsKeptOnLoad(const GameObject& object) const {
    return std::any_of(kept_.begin(), kept_.end(), [&](auto& h) { return h.Get() == &object; });
}

GameObject* Scene::Find(std::string_view name) const {
    GameObject* found = nullptr;
    auto search = [&](auto& self, GameObject& o) -> bool {
        // Returning here prunes the whole subtree: a match below an inactive or destroy-requested
        // object is not found.
        if (!o.activeInHierarchy() || o.IsDestroyRequested()) return false;
        if (o.name() == name) {
            found = &o;
            return true;
        }
        for (auto& c : o.children_)
            if (self(self, *c)) return true;
        return false;
    };
    for (auto& r : roots_)
        if (search(search, *r)) break;
    return found;
}

void Scene::Register(Behaviour* b) {
    // The stored slot lets Unregister find the entry without a search; it must be renewed whenever
    // the entries move.
    b->registryIndex_ = behaviours_.size();
    behaviours_.push_back(b);
}

void Scene::Unregister(Behaviour* b) {
    // Comparing the slot with b makes a repeated call harmless. The slot is nulled rather than
    // erased, so the other behaviours' indexes stay valid until FlushDestroyed closes the gaps.
    if (b->registryIndex_ < behaviours_.size() && behaviours_[b->registryIndex_] == b) {
        behaviours_[b->registryIndex_] = nullptr;
        behavioursHaveHoles_ = true;
    }
}

void Scene::RunPendingStarts() {
    // Taking the list first means a behaviour queued by a Start call waits for the next run
    // instead of growing the list being walked.
    auto pending = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& h : pending) {
        Behaviour* b = h.Get();
        // An entry that is inactive now is dropped with started_ still false, so it needs to be
        // queued again to get its Start.
        if (!b || b->started_ || !b->isActiveAndEnabled()) continue;
        // Set before the call, so a second entry for the same behaviour cannot start it twice.
        b->started_ = true;
        EngineCall("Start", b->name(), [&] { b->Start(); });
    }
}

void Scene::RequestDestroy(GameObject* object) {
    if (object->IsDestroyRequested()) return;
    auto mark = [&](auto& self, GameObject& o) -> void {
        o.MarkDestroyRequested();
        for (auto& c : o.components_) c->MarkDestroyRequested();
        for (auto& child : o.children_) self(self, *child);
    };
    // The whole subtree is marked before any callback runs, so component lookups made from those
    // callbacks already skip all of it.
    mark(mark, *object);
    // Only the top object is queued, since freeing it frees its descendants. If an ancestor is
    // queued too and goes first, this handle reads null and is skipped.
    pendingObjects_.emplace_back(object);
    // Stop the subtree's calls now; OnDestroy follows when it is freed.
    std::vector<WeakRef<GameObject>> order;
    auto collect = [&](auto& self, GameObject& o) -> void {
        order.emplace_back(&o);
        for (auto& c : o.children_) self(self, *c);
    };
    collect(collect, *object);
    for (auto& h : order)
        if (auto* o = h.Get()) o->SyncBehaviours();
}

void Scene::RequestDestroy(Component* component) {
    if (component->IsDestroyRequested()) return;
    component->MarkDestroyRequested();
    pendingComponents_.emplace_back(component);
    // Other component types have no calls to stop and simply wait for the flush.
    if (auto* b = dynamic_cast<Behaviour*>(component)) b->SyncLifecycle();
}

// Runs the final callbacks parent first, then children in order. Both loops use indexes and reread
// the size, because a callback may add components or children. A behaviour that was never awoken
// gets no OnDestroy.
void Scene::CallOnDestroyTree(GameObject& object) {
    for (size_t i = 0; i < object.components_.size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(object.components_[i].get()); b && b->awoken_) {
            // A behaviour still live gets OnDisable before OnDestroy. Each flag is cleared before
            // its call, so re-entry cannot repeat it.
            if (b->liveEnabled_) {
                b->liveEnabled_ = false;
                EngineCall("OnDisable", b->name(), [&] { b->OnDisable(); });
            }
            b->awoken_ = false;
            EngineCall("OnDestroy", b->name(), [&] { b->OnDestroy(); });
        }
    for (size_t i = 0; i < object.children_.size(); ++i) CallOnDestroyTree(*object.children_[i]);
}

// Hands ownership to the caller, who must attach the object again or let it be freed. Returns null
// when the object is not in the list its parent_ points to.
std::unique_ptr<GameObject> Scene::Detach(GameObject& object) {
    auto& list = object.parent_ ? object.parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &object; });
    if (it == list.end()) return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    object.parent_ = nullptr;
    return owned;
}

void Scene::Attach(std::unique_ptr<GameObject> object, GameObject* parent, size_t index) {
    auto& list = parent ? parent->children_ : roots_;
    object->parent_ = parent;
    // An index past the end appends: with 3 siblings, 9 becomes 3.
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<ptrdiff_t>(index), std::move(object));
}

void Scene::FreeNow(GameObject& object) {
    // Must come before Detach, so callbacks still see the object linked to its parent.
    CallOnDestroyTree(object);
    auto owned = Detach(object);  // freed here, children and components with it
}

void Scene::FlushDestroyed() {
    // OnDestroy may destroy more; keep going until nothing is pending.
    while (!pendingComponents_.empty() || !pendingObjects_.empty()) {
        // Requests made by the callbacks below go into the emptied member list and are handled by
        // the next pass of the outer loop.
        auto components = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (auto& h : components) {
            Component* c = h.Get();
            if (!c) continue;
            GameObject& owner = c->gameObject();
            if (auto* b = dynamic_cast<Behaviour*>(c)) {
                if (b->awoken_) {
                    b->awoken_ = false;
                    EngineCall("OnDestroy", b->name(), [&] { b->OnDestroy(); });
                }
                // Has to precede the erase, or the registry would keep a pointer to a freed
                // behaviour.
                Unregister(b);
            }
            auto& list = owner.components_;
            // Searches by pointer after the callback, because OnDestroy may have changed the
            // component list and any earlier position.
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }),
                list.end());
        }
        auto objects = std::move(pendingObjects_);
        pendingObjects_.clear();
        for (auto& h : objects)
            if (auto* o = h.Get()) FreeNow(*o);
    }
    if (behavioursHaveHoles_) {
        behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr),
                          behaviours_.end());
        // Closing gaps shifts entries: [A, null, C] becomes [A, C], and C's index must go from 2
        // to 1 for Unregister to find it.
        for (size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->registryIndex_ = i;
        behavioursHaveHoles_ = false;
    }
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](auto& h) { return !h.Get(); }),
                kept_.end());
}

void Scene::DestroyAll() {
    for (auto& root : roots_) RequestDestroy(root.get());
    FlushDestroyed();
    // Also frees roots that callbacks created during the flush, which no request covered.
    roots_.clear();
}

}  // namespace eng
