#pragma once
// The start-up loading screen with its progress bar (a filled image).
//
//   UI()->ScreenLoading()->SetFill(1, [this] { ShowHome(); });
#include <functional>
#include <string>

#include "app/ui/ScreenUI.h"

namespace eng {
class Image;
}

namespace Qor {

class ScreenLoading : public ScreenUI {
public:
    static constexpr float FILL_TIME = 0.5f;

    // Set in the scene.
    eng::WeakRef<eng::Image> progress;

    // Shows the screen (no effect when shown), then moves the bar linearly from where it is to
    // `value` over FILL_TIME, replacing a fill still running; `callback` runs at its end.
    void SetFill(float value, std::function<void()> callback = nullptr);
    std::string FillTweenID() const;

    void OnDestroy() override;
};

}  // namespace Qor
