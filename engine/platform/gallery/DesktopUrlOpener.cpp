/*
 * Checks a web address and passes it to the opener program that DesktopShareSheet finds, without
 * waiting for that program to finish. Each started process is recorded in children_; a later Open
 * that starts an opener drops the finished ones, and WaitForOpeners blocks for the rest.
 */
#include "engine/platform/gallery/DesktopUrlOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"

extern char** environ;

namespace eng {

bool DesktopUrlOpener::Open(const std::string& url) {
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    bool clean = true;
    // The unsigned type matters: bytes from 0x80 up pass, where a signed char would make them
    // negative and refuse them.
    for (unsigned char c : url) clean = clean && c > 0x20 && c != 0x7f;
    if (!web || !clean) {
        Log::Warning("open address: only http and https addresses without spaces are opened");
        return false;
    }
    // The temporary sheet serves only for its lookup; it starts nothing, so its destructor has no
    // children to collect.
    const std::string opener = DesktopShareSheet(options_).FindOpener();
    if (opener.empty()) {
        Log::Info("open address: no opener on this system");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string arg0 = opener, arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, opener.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Warning("open address: cannot start " + opener + ": " + std::strerror(rc));
        return false;
    }
    // The opener hands the address to the browser and exits; it is reaped at a later open.
    children_.push_back(pid);
    // Zero from waitpid means still running and keeps the entry; an exit or any error drops it.
    std::erase_if(children_, [](pid_t child) {
        int status = 0;
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        return r == child || r < 0;
    });
    return true;
}

void DesktopUrlOpener::WaitForOpeners() {
    for (pid_t pid : children_) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    children_.clear();
}

}  // namespace eng
