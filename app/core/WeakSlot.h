#pragma once
// A type-erased pointer kept in the registries and caches. When it points at a scene object
// (anything derived from eng::Object) it also holds that object's life token and reads as null
// once the object is freed, so a registry never hands out a dangling controller or screen.
//
//   auto slot = WeakSlot::Of<UIGroup>(group);
//   UIGroup* g = slot.As<UIGroup>();   // null once the group's object is freed
//
// As<T>() must name the same T that Of<T>() was given: the registries key their slots by that
// exact type, which is what makes the plain cast back sound.
#include <memory>
#include <type_traits>

#include "engine/scene/Object.h"

namespace Qor {

class WeakSlot {
public:
    WeakSlot() = default;

    template <class T>
    static WeakSlot Of(T* target) {
        WeakSlot slot;
        slot.ptr_ = const_cast<void*>(static_cast<const void*>(target));
        if (!target) return slot;
        const eng::Object* object = nullptr;
        if constexpr (std::is_base_of_v<eng::Object, T>)
            object = target;
        else if constexpr (std::is_polymorphic_v<T>)
            object = dynamic_cast<const eng::Object*>(target);
        if (object) {
            slot.life_ = object->LifeToken();
            slot.tracked_ = true;
        }
        return slot;
    }

    template <class T>
    T* As() const {
        return Alive() ? static_cast<T*>(ptr_) : nullptr;
    }

    // False once a tracked target has been freed; true for untracked (plain) targets.
    bool Alive() const { return !tracked_ || !life_.expired(); }
    bool IsNull() const { return As<void>() == nullptr; }

private:
    void* ptr_ = nullptr;
    std::weak_ptr<void> life_;
    bool tracked_ = false;
};

}  // namespace Qor
