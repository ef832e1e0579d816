#pragma once
// The loading popup shown while the backend is busy. Requests are counted: each Show() is one
// outstanding request and each CheckHide() finishes one; the popup hides when the last one
// finishes, and extra CheckHide() calls leave it hidden at a count of 0. Its icon turns by 30
// degrees clockwise every 0.1 seconds from its first start on.
//
//   UI()->PopupLoading()->Show();   ... when the answer is in:   UI()->PopupLoading()->CheckHide();
#include "app/ui/BasePopup.h"

namespace eng {
class Text;
class RectTransform;
}  // namespace eng

namespace Qor {

class PopupLoading : public BasePopup {
public:
    static constexpr double SPIN_PERIOD = 0.1;
    static constexpr float SPIN_STEP_DEGREES = 30;

    // Set in the scene.
    eng::WeakRef<eng::Text> loadingTxt;
    eng::WeakRef<eng::RectTransform> loadingIcon;

    void Show() override;
    void CheckHide();
    int countShow() const { return m_CountShow; }

    void Start() override;

private:
    int m_CountShow = 0;
};

}  // namespace Qor
