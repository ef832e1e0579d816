#pragma once
// The toasts' group: every toast under it (cached as "ListToast") and the notification toast.
// Registered in Pool when the bus locates groups; hides every toast then.
#include <vector>

#include "app/core/IGroup.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace Qor {

class BaseToast;
class ToastNotify;

class ToastGroup : public _BaseBehaviour, public IGroup {
public:
    const std::vector<eng::WeakRef<BaseToast>>& ListToast();
    // The first notification toast under the group, inactive ones included.
    ToastNotify* Notify();

    void LocateGroup() override;
    void HideAllToast();
};

}  // namespace Qor
