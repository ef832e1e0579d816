#include "app/home/ScreenHome.h"

#include "app/state/Game.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

void ScreenHome::Init() {
    if (m_IsInit) return;
    m_IsInit = true;
    if (auto* game = Game()) game->currentTab = HomeTab::Home;
}

eng::Text& ScreenHome::BuildStandInLook(eng::GameObject& screenObject) {
    screenObject.AddComponent<eng::Image>().SetColor(UIStyle::kBackground);
    auto& titleRt = eng::AddUIObject(screenObject, "Title");
    titleRt.SetAnchors({0, 1}, {1, 1});
    titleRt.SetPivot({0.5f, 1});
    titleRt.SetSizeDelta({-120, 120});
    titleRt.SetAnchoredPosition({0, -160});
    auto& title = titleRt.gameObject().AddComponent<eng::Text>();
    title.SetText("Sketchbloom");
    title.SetFontSize(UIStyle::kTitleSize + 16);
    title.SetFontStyle(eng::FontStyle::Bold);
    title.SetColor(UIStyle::kInk);
    title.SetAlignment(eng::TextAlignment::MiddleCenter);
    return title;
}

ScreenHome& BuildScreenHome(eng::GameObject& parent) {
    auto& rt = eng::AddUIObject(parent, "ScreenHome");
    rt.StretchToParent();
    auto& title = ScreenHome::BuildStandInLook(rt.gameObject());
    auto& screen = rt.gameObject().AddComponent<ScreenHome>();
    screen.tabTitle = &title;
    rt.gameObject().SetActive(false);
    return screen;
}

}  // namespace Qor
