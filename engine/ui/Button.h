#pragma once
// A tappable element: a click is a press and a release on the same button while it is
// interactable. Listeners run in the frame's update phase, in the order they were added.
//
//   auto& ok = rt.gameObject().AddComponent<eng::Button>();
//   ok.onClick.AddListener([this] { Confirm(); });
//   ok.Click();   // what the back key does: the listeners run as if tapped
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace eng {

class Button : public Selectable, public IPointerClickHandler {
public:
    UIEvent<> onClick;

    // Runs the listeners as a tap would: only while active and interactable.
    bool Click();
    void OnPointerClick(PointerEventData& e) override { Click(); }
};

}  // namespace eng
