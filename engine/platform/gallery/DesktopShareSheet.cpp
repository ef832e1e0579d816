/*
 * Hands a picture file to an external opener program and keeps track of the processes it starts.
 * ShareFile makes the path absolute, gets the program from FindOpener and spawns it, reporting the
 * outcome through the callback before it returns. Started processes go into children_, which
 * ReapFinished thins without blocking at the next share and at destruction, and which
 * WaitForOpeners empties by blocking.
 */
#include "engine/platform/gallery/DesktopShareSheet.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"

extern char** environ;

namespace eng {
namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

DesktopShareSheet::~DesktopShareSheet() {
    ReapFinished();
}

std::string DesktopShareSheet::FindOpener() const {
    const std::string& name = options_.opener;
    if (name.empty()) return {};
    // A name with a slash skips the PATH search: it is either usable as it stands or gives an
    // empty result.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    std::string path = options_.env ? options_.env("PATH") : std::string();
    size_t pos = 0;
    // Each pass cuts out one entry and moves pos past its colon; the last entry sets pos to
    // path.size() + 1, which ends the loop. With /usr/bin:bin, /usr/bin is tried and bin is
    // skipped.
    while (pos <= path.size()) {
        size_t end = path.find(':', pos);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        // An empty or relative PATH entry would mean the working directory: not trusted.
        if (dir.empty() || dir[0] != '/') continue;
        fs::path candidate = fs::path(dir) / name;
        if (IsExecutableFile(candidate)) return candidate.string();
    }
    return {};
}

void DesktopShareSheet::ShareFile(const std::string& path, const std::string& text, Done done) {
    ReapFinished();
    auto finish = [&](ShareResult r) {
        if (done) done(r);
    };
    std::error_code ec;
    // Absolute, so the opener can never read the path as one of its options.
    fs::path file = fs::absolute(path, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        Log::Warning("share: no file at " + path);
        return finish({ShareStatus::Failed, path, "the picture file is missing"});
    }
    std::string opener = FindOpener();
    if (opener.empty()) {
        Log::Info("share: no opener on this system; the picture is at " + file.string());
        return finish({ShareStatus::NoSheet, file.string(), {}});
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string arg0 = opener, arg1 = file.string();
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value, hence strerror(rc) below and not errno. Zero means
    // only that the process was started, not that the picture was shown.
    int rc = posix_spawn(&pid, opener.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::string why = "cannot start " + opener + ": " + std::strerror(rc);
        Log::Warning("share: " + why);
        return finish({ShareStatus::Failed, file.string(), why});
    }
    children_.push_back(pid);
    if (!text.empty()) Log::Info("share: text for the picture: " + text);
    finish({ShareStatus::Opened, file.string(), {}});
}

void DesktopShareSheet::ReapFinished() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        // Zero means still running and keeps the entry; ECHILD means there is no such child left
        // to collect, so the entry goes too.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void DesktopShareSheet::WaitForOpeners() {
    for (pid_t pid : children_) {
        int status = 0;
        // Only an interrupted wait is repeated; any other error moves on to the next child.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    children_.clear();
}

}  // namespace eng
