/*
 * Passes the loading and toast requests of backend traffic on to the scene's UI through Pool,
 * keeping no widget pointer between calls, so a UI that comes or goes midway leaves nothing
 * dangling here.
 */
#include "app/backend/NetworkFeedback.h"

#include "app/core/Pool.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"

namespace Qor {
namespace {

PopupLoading* Popup() {
    auto* ui = Pool::Find<UIGroup>();
    auto* popup = ui ? ui->PopupLoading() : nullptr;
    if (!popup) eng::Log::Warning("no loading popup in the scene");
    return popup;
}

}  // namespace

void UiNetworkFeedback::ShowLoading() {
    if (auto* popup = Popup()) popup->Show();
}

void UiNetworkFeedback::HideLoading() {
    // Overlapping exchanges share this one popup, so each reports its own end through CheckHide.
    if (auto* popup = Popup()) popup->CheckHide();
}

void UiNetworkFeedback::Notify(const std::string& text) {
    auto* group = Pool::Find<ToastGroup>();
    auto* toast = group ? group->Notify() : nullptr;
    if (!toast) {
        eng::Log::Warning("no notification toast in the scene for: " + text);
        return;
    }
    toast->SetContent(text).Show();
}

}  // namespace Qor
