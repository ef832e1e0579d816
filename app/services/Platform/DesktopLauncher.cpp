/*
 * Resolves a helper program to an executable path, spawns it and keeps its process id so that it
 * can be reaped later. Start first collects children that have already ended, then takes the path
 * from Find, which consults the override table before PATH. The table and the child list are
 * process-wide statics without a lock, which is why calls must stay on one thread.
 */
#include "app/services/Platform/DesktopLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace Qor {
namespace fs = std::filesystem;
namespace {

std::map<std::string, std::string>& Overrides() {
    static std::map<std::string, std::string> overrides;
    return overrides;
}

std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
}

bool IsExecutable(const fs::path& p) {
    std::error_code ec;
    // A directory can also pass access with X_OK, so the regular-file test is needed; the
    // error_code form makes a missing path false instead of throwing.
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

void DesktopLauncher::SetOverride(const std::string& program, const std::string& path) {
    if (path.empty())
        Overrides().erase(program);
    else
        Overrides()[program] = path;
}

std::string DesktopLauncher::Find(const std::string& program) {
    std::string name = program;
    if (auto it = Overrides().find(program); it != Overrides().end()) name = it->second;
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "";
    size_t pos = 0;
    // With "/usr/bin:/bin" the first pass ends at 8 and moves pos to 9; the second takes "/bin"
    // and moves pos to 14, past the size of 13, which ends the loop.
    while (pos <= path.size()) {
        size_t end = path.find(':', pos);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        // An empty or relative entry would mean the working directory: not trusted.
        if (dir.empty() || dir[0] != '/') continue;
        if (IsExecutable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    }
    return {};
}

void DesktopLauncher::WaitForChildren() {
    for (pid_t pid : Children()) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Children().clear();
}

DesktopLauncher::Result DesktopLauncher::Start(const std::string& program,
                                               const std::vector<std::string>& args) {
    std::erase_if(Children(), [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 for a child still running, which stays listed; ECHILD means there is
        // nothing left to collect.
        return r == pid || (r < 0 && errno == ECHILD);
    });
    Result result;
    const std::string full = Find(program);
    if (full.empty()) {
        result.missing = true;
        result.why = program + " is not installed";
        return result;
    }
    std::vector<std::string> owned;
    owned.push_back(full);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers aim into the strings of owned, so they are gathered only after its last
    // insertion; a later growth would leave them dangling.
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, full.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) {
        result.why = "cannot start " + full + ": " + std::strerror(rc);
        return result;
    }
    Children().push_back(pid);
    result.started = true;
    return result;
}

}  // namespace Qor
