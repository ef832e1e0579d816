/*
 * Runs the server binary as a child process and deals with it through a pipe on its standard
 * output, a log file and signals. The constructor forks, reads the first output line to learn the
 * port, then leaves the pipe to a thread that discards the rest. The other methods steer by pid_,
 * which is positive while a child still has to be waited for and goes back to -1 in Kill. Teardown
 * depends on order: the child must end before the draining thread can see end of file and be
 * joined, and the descriptor is closed after that.
 */
#include "tests/support/ServerProcess.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sbtest {

namespace {

// Generous: a sanitizer build on a busy two-core machine starts slowly. This is a deadline for
// an event (the line), not a sleep.
constexpr int kStartDeadlineMs = 30000;

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> extraArgs, std::string dataDir) {
    root_ = sbtest::MakeTempDir("sb-server").string();
    dataDir_ = dataDir.empty() ? root_ + "/data" : dataDir;
    logPath_ = root_ + "/server.log";

    std::vector<std::string> args = {SB_BIN_DIR "/sketchbloom-server",
                                     "--bind",
                                     "127.0.0.1",
                                     "--port",
                                     "0",
                                     "--data-dir",
                                     dataDir_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers refer into the strings of args, so args must not change from here to execv.
    // The list is built before the fork because the child must not allocate.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps both original ends out of the server; the copies that dup2 makes lack
    // the flag and survive execv.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "cannot make a pipe";
        return;
    }
    int logFd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Child: only async-signal-safe calls until exec.
        dup2(out[1], STDOUT_FILENO);
        if (logFd >= 0) dup2(logFd, STDERR_FILENO);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that case.
        if (getppid() != parent) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this write end, a dead child would never give end of file, and the
    // draining thread could not finish.
    close(out[1]);
    if (logFd >= 0) close(logFd);
    if (pid_ < 0) {
        close(out[0]);
        error_ = "cannot start the server";
        return;
    }
    stdoutFd_ = out[0];

    // Read up to the first line, within the deadline.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartDeadlineMs);
    while (line.find('\n') == std::string::npos) {
        // The remaining time is worked out afresh on each pass, so output arriving in small pieces
        // cannot stretch the deadline.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) break;
        pollfd p{stdoutFd_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[256];
        ssize_t n = read(stdoutFd_, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    const std::string prefix = "listening on http://";
    size_t at = line.find(prefix);
    size_t colon =
        at == std::string::npos ? std::string::npos : line.find_last_of(':', line.find('\n'));
    if (at == std::string::npos || colon == std::string::npos) {
        error_ = "the server did not report listening; its log:\n" + Log();
        Kill(SIGKILL);
        return;
    }
    port_ = std::atoi(line.c_str() + colon + 1);
    baseUrl_ = "http://127.0.0.1:" + std::to_string(port_);
    // Keep the pipe drained so the server can never block on standard output.
    drain_ = std::thread([fd = stdoutFd_] {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    });
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) Stop();
    if (drain_.joinable()) drain_.join();
    if (stdoutFd_ >= 0) close(stdoutFd_);
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

int ServerProcess::Kill(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// Kill returns the raw wait status: an exit with code 3 gives 3 here, while death by the signal
// itself gives -1.
int ServerProcess::Stop() {
    int status = Kill(SIGTERM);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServerProcess::Log() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the log at least once, even with maxSeconds at 0, and returns the last text read on a
// timeout too, so the caller must still look for the needle.
std::string ServerProcess::LogOnceItHolds(const std::string& needle, double maxSeconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    std::string log = Log();
    while (log.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        log = Log();
    }
    return log;
}

long ServerProcess::ResidentKb() const {
    if (pid_ <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        // Skips the rest of the line, so the next extraction starts at a key again; "VmRSS: 5120
        // kB" returns 5120.
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

}  // namespace sbtest
