#pragma once
// The object tree: root objects, the objects kept across scene loads, the registry of live
// behaviours that the frame loop drives, and the deferred-destroy list. Owned by the
// Application. Main thread only.
//
//   scene.Load([](Scene& s) {            // build a scene; Awake/OnEnable run after the build,
//       auto& bus = s.CreateObject("Bus");  // so a behaviour's Awake sees its whole subtree
//       bus.AddComponent<EventBus>();
//   });
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"

namespace eng {

class Scene {
public:
    using Builder = std::function<void(Scene&)>;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new root object, active, at the end of the roots.
    GameObject& CreateObject(std::string name);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

    // Destroys every root that is not kept across loads (at once, with their OnDisable and
    // OnDestroy calls), then builds the new scene with lifecycle calls held until it is built.
    void Load(const Builder& build);
    // Objects built inside Begin/EndBuild get their Awake/OnEnable calls at EndBuild.
    void BeginBuild();
    void EndBuild();
    bool IsBuilding() const { return buildDepth_ > 0; }

    // Keeps the object's root across Load.
    void DontDestroyOnLoad(GameObject& object);
    bool IsKeptOnLoad(const GameObject& object) const;

    // Scene-wide finds, depth-first over roots in order (kept objects included).
    template <class T>
    T* FindObjectOfType(IncludeInactive inactive = IncludeInactive::No) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(IncludeInactive inactive = IncludeInactive::No) const;
    GameObject* Find(std::string_view name) const;  // first active object with that name

    // Frees everything whose Destroy was asked for. The frame loop calls it at the end of a frame.
    void FlushDestroyed();

    // The live behaviours in the order they were added; entries freed this frame read null.
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }

    // Runs Start on behaviours that became active and enabled since the last call.
    void RunPendingStarts();

    void DestroyAll();  // everything, kept objects too; used at shutdown

private:
    friend class GameObject;
    friend class Behaviour;
    friend void Destroy(Component*);
    void Register(Behaviour* b);
    void Unregister(Behaviour* b);
    void RequestDestroy(GameObject* object);
    void RequestDestroy(Component* component);
    void QueueStart(Behaviour* b) { pendingStart_.push_back(b); }
    std::unique_ptr<GameObject> Detach(GameObject& object);
    void Attach(std::unique_ptr<GameObject> object, GameObject* parent, size_t index);
    void FreeNow(GameObject& object);
    void CallOnDestroyTree(GameObject& object);

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Behaviour*> behaviours_;
    bool behavioursHaveHoles_ = false;
    std::vector<WeakRef<Behaviour>> pendingStart_;
    std::vector<WeakRef<GameObject>> pendingObjects_;
    std::vector<WeakRef<Component>> pendingComponents_;
    std::vector<WeakRef<GameObject>> kept_;
    int buildDepth_ = 0;
};

template <class T>
T* Scene::FindObjectOfType(IncludeInactive inactive) const {
    for (auto& root : roots_)
        if (auto* t = root->GetComponentInChildren<T>(inactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(IncludeInactive inactive) const {
    std::vector<T*> out;
    for (auto& root : roots_) {
        auto part = root->GetComponentsInChildren<T>(inactive);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace eng
