#pragma once
// Process-wide facts about how the application runs. "Editor" is a development run on the
// desktop: every log message is admitted and services use their mock forms. Off by default; the
// program's start-up sets it (e.g. from a command-line switch).
namespace Qor {

class RunMode {
public:
    static bool IsEditor();
    static void SetEditor(bool editor);
};

}  // namespace Qor
