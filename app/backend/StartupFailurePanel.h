#pragma once
// What the user sees when the start-up sequence cannot finish (no connection, the backend not
// answering, no login, no catalogue): a card over the loading screen that says so in plain words,
// with a button that runs the sequence again. Hidden until then. A behaviour on its UI object
// (BuildStartupFailurePanel makes both); main thread.
#include <functional>
#include <string>

#include "app/core/_BaseBehaviour.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class Text;
}  // namespace eng

namespace Qor {

class StartupFailurePanel : public _BaseBehaviour {
public:
    static constexpr const char* NO_CONNECTION =
        "No internet connection. Check that you are online, then try again.";
    static constexpr const char* NO_SERVICE =
        "Sketchbloom is not answering right now. Please try again in a moment.";
    static constexpr const char* NO_LOGIN =
        "We could not sign you in. Please try again in a moment.";
    static constexpr const char* TOO_SLOW =
        "Sketchbloom is taking too long to answer. Please try again.";
    static constexpr const char* NO_CATALOGUE =
        "The drawings could not be loaded. Please try again in a moment.";

    // Set by the builder.
    eng::WeakRef<eng::Text> txtMessage;
    eng::WeakRef<eng::Button> btnRetry;

    // Shows the panel with `message`; the retry button hides it and calls onRetry once.
    void Show(const std::string& message, std::function<void()> onRetry);
    void Hide();
    bool IsShowing() const;
    const std::string& message() const { return m_Message; }
    // What the retry button does; false when the panel is hidden.
    bool Retry();

private:
    std::function<void()> m_OnRetry;
    std::string m_Message;
};

// The panel under `uiParent` (an element of the UI canvas, e.g. the canvas object itself),
// stretched over it and drawn above its earlier children; hidden.
StartupFailurePanel& BuildStartupFailurePanel(eng::GameObject& uiParent);

}  // namespace Qor
