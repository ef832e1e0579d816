#pragma once
// Starts the real sketchbloom-server binary for a test: on a free loopback port (--port 0), with
// a fresh temporary data directory (or a given one, to restart on the same data), plus any extra
// arguments. The constructor returns once the server printed its "listening on" line, or failed.
// The destructor stops it with SIGTERM (Kill() sends SIGKILL for fault tests) and removes the
// temporary files it made.
//
//   sbtest::ServerProcess server({"--workers", "2"});
//   ASSERT_TRUE(server.ok()) << server.error();
//   httplib::Client client(server.baseUrl());
#include <sys/types.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace sbtest {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extraArgs = {}, std::string dataDir = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& baseUrl() const { return baseUrl_; }  // "http://127.0.0.1:PORT"
    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& dataDir() const { return dataDir_; }
    bool running() const { return pid_ > 0; }

    // Sends the signal and waits for the process; returns its wait status (or -1).
    int Kill(int signal = SIGKILL);
    // SIGTERM and wait; the exit code, or -1 when it did not exit normally.
    int Stop();
    // Everything the server wrote to standard error so far.
    std::string Log() const;
    // The log once it holds `needle`, polled for at most `maxSeconds`: the server writes a
    // request's line just after answering it.
    std::string LogOnceItHolds(const std::string& needle, double maxSeconds = 10) const;
    // Resident memory of the process in kilobytes (0 when unknown).
    long ResidentKb() const;

private:
    std::string root_;  // temporary folder this helper made (removed at the end)
    std::string dataDir_;
    std::string logPath_;
    std::string baseUrl_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    std::thread drain_;
};

}  // namespace sbtest
