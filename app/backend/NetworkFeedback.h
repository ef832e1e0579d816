#pragma once
// What the user sees of backend traffic: the counted loading popup and the notification toast.
// NetworkGroup talks to this seam; the application's implementation drives the popup of UIGroup
// and the toast of ToastGroup, and a test may wrap it to watch the calls. Main thread.
#include <memory>
#include <string>

namespace Qor {

class INetworkFeedback {
public:
    virtual ~INetworkFeedback() = default;
    // Paired one to one: every ShowLoading is followed by exactly one HideLoading.
    virtual void ShowLoading() = 0;
    virtual void HideLoading() = 0;
    virtual void Notify(const std::string& text) = 0;
};

// PopupLoading.Show / CheckHide and ToastGroup.Notify.SetContent(text).Show(), each looked up
// at the call; nothing happens (and a warning is logged) while the UI is not in the scene.
class UiNetworkFeedback final : public INetworkFeedback {
public:
    void ShowLoading() override;
    void HideLoading() override;
    void Notify(const std::string& text) override;
};

}  // namespace Qor
