#pragma once
// Home-screen and prompt switches handed out at login.
#include <cstdint>

namespace Qor {

struct CustomPromptConfig {
    int32_t custom_prompt_logic = 0;  // 0 = plain title on the home screen, else the prompt box
    int32_t home_tab = 0;             // 1 = UX version 1 also gets the recent tab and flow

    static void Describe(auto& v, auto& self) {
        v.Field("custom_prompt_logic", self.custom_prompt_logic);
        v.Field("home_tab", self.home_tab);
    }
};

}  // namespace Qor
