#pragma once
// Copies of a UI template, reused instead of rebuilt. A template is a factory that builds the
// subtree under a parent and returns its root, so a "copy" is simply another build. Idle copies
// wait inactive under the pool's own object. The pool is a component: it dies with its object,
// and the copies it made belong to whatever parent they are under at that time.
//
//   auto& pool = holder.AddComponent<eng::ObjectPool>([](eng::GameObject& parent) ->
//   eng::GameObject& {
//       auto& rt = eng::AddUIObject(parent, "Heart");
//       rt.gameObject().AddComponent<eng::Icon>().SetName("favorite");
//       return rt.gameObject();
//   });
//   pool.Prewarm(5);
//   eng::GameObject& heart = pool.Get(card);   ...   pool.Release(heart);
#include <functional>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace eng {

class GameObject;

using UITemplate = std::function<GameObject&(GameObject& parent)>;

class ObjectPool : public Component {
public:
    explicit ObjectPool(UITemplate make) : make_(std::move(make)) {}

    // An idle copy (or a new one) moved under `parent`, active, last among its siblings.
    GameObject& Get(GameObject& parent);
    // Back to the pool: inactive, under the pool's object. Copies the pool did not make are
    // destroyed instead.
    void Release(GameObject& object);
    void Prewarm(int count);

    int idleCount() const;
    int createdCount() const { return created_; }

private:
    UITemplate make_;
    std::vector<WeakRef<GameObject>> idle_;
    std::vector<WeakRef<GameObject>> made_;
    int created_ = 0;
};

}  // namespace eng
