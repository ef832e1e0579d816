/*
 * Collects the toasts below it once and hides them through weak references, so a toast destroyed
 * since is skipped.
 */
#include "app/ui/ToastGroup.h"

#include "app/core/Pool.h"
#include "app/ui/BaseToast.h"
#include "app/ui/ToastNotify.h"
#include "engine/scene/GameObject.h"

namespace Qor {

// LocateGroup already fills the list through HideAllToast, so a toast added later is not in it.
const std::vector<eng::WeakRef<BaseToast>>& ToastGroup::ListToast() {
    return SingleCreateIfNotExist<std::vector<eng::WeakRef<BaseToast>>>("ListToast", [this] {
        auto found = gameObject().GetComponentsInChildren<BaseToast>(eng::IncludeInactive::Yes);
        return std::vector<eng::WeakRef<BaseToast>>(found.begin(), found.end());
    });
}

ToastNotify* ToastGroup::Notify() {
    return SingleGetChild<ToastNotify>(true);
}

void ToastGroup::LocateGroup() {
    Pool::Set<ToastGroup>(this);
    HideAllToast();
}

void ToastGroup::HideAllToast() {
    for (auto& t : ListToast())
        if (auto* toast = t.Get()) toast->Hide();
}

}  // namespace Qor
