/*
 * Makes the first host permanent, sorts the modules below it into one slot per role, then applies
 * the frame rate and log filter. Slot maps a role to its field for both the filling in Awake and
 * the lookups through Cached.
 */
#include "app/core/ModuleController.h"

#include "app/core/RunMode.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/platform/prefs/PreferenceStore.h"

namespace _QorModules {

void ModuleController::Awake() {
    if (s_instance) {
        gameObject().Destroy();
        return;
    }
    s_instance = this;
    gameObject().scene().DontDestroyOnLoad(gameObject());
    for (auto* module :
         gameObject().GetComponentsInChildren<IModuleBehaviour>(eng::IncludeInactive::Yes)) {
        auto& slot = Slot(module->moduleRole());
        // The first module of a role wins; later ones are left out of the cache but not destroyed.
        if (slot) continue;
        if (auto* behaviour = dynamic_cast<eng::Behaviour*>(module)) slot = behaviour;
    }
    InitConstParam();
}

void ModuleController::InitConstParam() {
    if (auto* app = eng::Application::Current()) app->SetTargetFrameRate(60);
    bool logAll =
        Qor::RunMode::IsEditor() || (preferences && preferences->HasKey(LOG_ENABLED_KEY) &&
                                     preferences->GetInt(LOG_ENABLED_KEY) == 1);
    eng::Log::SetFilter(logAll ? eng::LogLevel::Info : eng::LogLevel::Warning);
}

const eng::WeakRef<eng::Behaviour>& ModuleController::Slot(ModuleRole role) const {
    switch (role) {
        case ModuleRole::CheatCode:
            return cheatCode;
        case ModuleRole::GoogleSheetToCsv:
            return googleSheetToCsv;
        case ModuleRole::Notification:
            break;
    }
    // Notification leaves the switch by break and ends here, so this return also answers a value
    // outside the enum.
    return notificationBehaviour;
}

eng::WeakRef<eng::Behaviour>& ModuleController::Slot(ModuleRole role) {
    return const_cast<eng::WeakRef<eng::Behaviour>&>(std::as_const(*this).Slot(role));
}

}  // namespace _QorModules
