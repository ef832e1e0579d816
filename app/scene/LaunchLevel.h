#pragma once
// Starts the level the command line asked for (`--level N` or `--prompt TEXT`) once the start-up
// sequence has logged in, loaded the catalogue and shown the home screen, in place of the
// first-run tutorial. A behaviour in the main scene; main thread. With nothing asked for it does
// nothing, and the first-run flow runs as usual.
//
//   auto& launch = obj.AddComponent<Qor::LaunchLevel>();
//   launch.request = Qor::LaunchRequest::Level(3);
//   network.setNewLevel = launch.TutorialHook();   // the first-run start waits for the launch
#include <functional>
#include <optional>
#include <string>

#include "app/core/_BaseBehaviour.h"

namespace Qor {

struct LaunchRequest {
    std::optional<int> level;           // a catalogue level number
    std::optional<std::string> prompt;  // a typed prompt (level -1)

    static LaunchRequest Level(int n) { return {n, std::nullopt}; }
    static LaunchRequest Prompt(std::string text) { return {std::nullopt, std::move(text)}; }
    bool IsSet() const { return level.has_value() || prompt.has_value(); }
};

class LaunchLevel : public _BaseBehaviour {
public:
    static constexpr const char* CUSTOM_PROMPT_TITLE = "Custom Prompt";

    LaunchRequest request;

    // What the network group calls to start the first-run level: passes it to the game flow,
    // unless a launch is asked for, which replaces it.
    std::function<void(int level, bool isActionRedraw)> TutorialHook();

    bool IsPending() const { return request.IsSet() && !m_Done; }
    bool IsDone() const { return m_Done; }

    void LateUpdate() override;

    // The start-up is over: logged in, page 1 of the catalogue there, the home screen on top.
    static bool IsStartupFinished();

private:
    void Launch();

    bool m_Done = false;
};

}  // namespace Qor
