#pragma once
// Base of scene objects and components: an instance id and a liveness token that weak handles
// check, so anything that may outlive its target (a tween, a timer, a routine) can tell it died.
#include <memory>
#include <string>

namespace eng {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int GetInstanceID() const { return instanceId_; }
    // Expires when the object is freed.
    std::weak_ptr<void> LifeToken() const { return alive_; }
    // True once Destroy was asked for; the object is freed at the end of the frame.
    bool IsDestroyRequested() const { return destroyRequested_; }

protected:
    friend class Scene;
    friend class GameObject;
    void MarkDestroyRequested() { destroyRequested_ = true; }

private:
    int instanceId_;
    bool destroyRequested_ = false;
    std::shared_ptr<char> alive_;
};

// A non-owning handle that reads as null once its target is freed.
//   eng::WeakRef<Image> img(image);  ...  if (auto* p = img.Get()) p->SetAlpha(a);
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* target)
        : ptr_(target), life_(target ? target->LifeToken() : std::weak_ptr<void>()) {}
    T* Get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const WeakRef& o) const { return Get() == o.Get(); }
    void Reset() { *this = WeakRef(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> life_;
};

}  // namespace eng
