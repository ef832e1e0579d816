#pragma once
// The notification toast: a text that fades in while rising a little and growing, then hides
// itself after 1.2 seconds. A second toast while one is showing only replaces the text; there is
// no queue. Its tweens are tagged "ToastNotify<object id>" and end with the object.
//
//   ToastGroup()->Notify()->SetContent("Saved to your gallery").Show();
#include <string>

#include "app/ui/BaseToast.h"

namespace eng {
class Text;
}

namespace Qor {

class ToastNotify : public BaseToast {
public:
    static constexpr float FADE_TIME = 0.5f;
    static constexpr float GROW_TIME = 1.2f;
    static constexpr float GROW_SCALE = 1.1f;

    // Sets the text, also while showing.
    ToastNotify& SetContent(const std::string& text);
    void Show() override;
    void Hide() override;

    // The first text under the toast, inactive ones included.
    eng::Text* text();
    std::string TweenID() const;

    void OnDestroy() override;
};

}  // namespace Qor
