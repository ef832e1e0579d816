#pragma once
// Starts a desktop helper program (the browser opener, the mail composer) directly with its
// arguments, never through a shell, so no character of an argument is interpreted. The program
// is a name looked up on the absolute entries of PATH, or a path with a '/'. It runs on its own;
// finished ones are collected on the next start. Main thread.
//
//   auto r = Qor::DesktopLauncher::Start("xdg-open", {"https://example.org/privacy"});
//   if (!r.started) ... r.why says what went wrong (for the log) ...
#include <string>
#include <vector>

namespace Qor {

class DesktopLauncher {
public:
    struct Result {
        bool started = false;
        bool missing = false;  // the program is not on this system
        std::string why;
    };
    static Result Start(const std::string& program, const std::vector<std::string>& args);
    // The program's full path, or empty.
    static std::string Find(const std::string& program);
    // Blocks until every program started so far has exited (tests; shutdown).
    static void WaitForChildren();
    // Replaces the program names, for tests: "xdg-open" -> a recording script.
    static void SetOverride(const std::string& program, const std::string& path);
};

}  // namespace Qor
