#pragma once
// A popup: a screen whose main panel scales in (ease-in quad) and out (ease-in back) over
// TWEEN_TIME, over an optional dimming panel. Showing again while shown restarts the scale-in.
// Its animations are tagged TweenID ("Anim<object id>") and stop when the popup is destroyed.
#include <string>

#include "app/ui/ScreenUI.h"

namespace Qor {

class BasePopup : public ScreenUI {
public:
    static constexpr float TWEEN_TIME = 0.3f;

    // Set in the scene.
    eng::WeakRef<eng::Button> btnClose;
    eng::WeakRef<eng::GameObject> blackPanel;
    eng::WeakRef<eng::GameObject> mainPanel;
    bool isHaveAnim = true;
    bool isShowBlackPanel = true;

    std::string TweenID() const;

    void Show() override;
    void Hide() override;
    virtual void OnHideClick();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Qor
