#pragma once
// The module host: the behaviour at the top of the reusable module objects (debug menu, the
// editor-only sheet download tool, the notification behaviour). It works alone, outside the
// controller registry: the first one becomes `instance`, is kept across scene loads, caches its
// module behaviours and sets the frame rate and log filter; any later one destroys its own object
// at once. Main thread only.
//
// Module behaviours make themselves known to the host by implementing IModuleBehaviour; the host
// keeps the first of each role found below it, inactive ones included:
//   class NotificationBehaviour : public Qor::_BaseBehaviour, public _QorModules::IModuleBehaviour
//   {
//       ModuleRole moduleRole() const override { return ModuleRole::Notification; }
//   };
//   auto* n =
//   ModuleController::instance()->Cached<NotificationBehaviour>(ModuleRole::Notification);
#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace eng {
class IPreferenceStore;
}

namespace _QorModules {

enum class ModuleRole { CheatCode, GoogleSheetToCsv, Notification };

class IModuleBehaviour {
public:
    virtual ~IModuleBehaviour() = default;
    virtual ModuleRole moduleRole() const = 0;
};

class ModuleController : public Qor::_BaseBehaviour {
public:
    // Integer preference written by the debug menu: 1 admits every log message.
    static constexpr const char* LOG_ENABLED_KEY = "LOG_ENABLED";

    // Set in the scene: the plain preference store the log switch is read from (may be null).
    eng::IPreferenceStore* preferences = nullptr;

    // Cached at creation.
    eng::WeakRef<eng::Behaviour> cheatCode;
    eng::WeakRef<eng::Behaviour> googleSheetToCsv;
    eng::WeakRef<eng::Behaviour> notificationBehaviour;

    static ModuleController* instance() { return s_instance.Get(); }

    template <class T>
    T* Cached(ModuleRole role) const {
        return dynamic_cast<T*>(Slot(role).Get());
    }

    void Awake() override;
    // Frame rate 60; every log message when the preference LOG_ENABLED_KEY holds 1 or in the
    // editor, else warnings and errors only.
    void InitConstParam();

private:
    const eng::WeakRef<eng::Behaviour>& Slot(ModuleRole role) const;
    eng::WeakRef<eng::Behaviour>& Slot(ModuleRole role);

    static inline eng::WeakRef<ModuleController> s_instance;
};

}  // namespace _QorModules
