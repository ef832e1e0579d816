#include "app/home/ScreenHome2.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

ScreenHome2& BuildScreenHome2(eng::GameObject& parent) {
    auto& rt = eng::AddUIObject(parent, "ScreenHome2");
    rt.StretchToParent();
    auto& title = ScreenHome::BuildStandInLook(rt.gameObject());
    auto& screen = rt.gameObject().AddComponent<ScreenHome2>();
    screen.tabTitle = &title;
    rt.gameObject().SetActive(false);
    return screen;
}

}  // namespace Qor
