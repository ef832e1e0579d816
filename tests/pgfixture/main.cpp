// The PostgreSQL server that a ctest run shares between its test programs.
//
//   sb-pg-fixture start STATE   starts it, writes its port to STATE, returns once it answers
//   sb-pg-fixture stop STATE    stops it and removes its files
//
// The server is looked after by a small keeper process that also stops it when ctest goes away
// without running the stop step (interrupted run), so a test run never leaves it behind.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/PgTestCluster.h"

namespace {

constexpr int kMaxHours = 3;

bool Alive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

int Keep(const std::string& state, pid_t watched, int report) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    sbtest::PgTestCluster cluster;
    std::string answer;
    if (cluster.ok()) {
        std::string tmp = state + ".tmp";
        std::ofstream(tmp) << cluster.port() << " " << getpid() << "\n";
        std::rename(tmp.c_str(), state.c_str());
        answer = "ok";
    } else {
        answer = cluster.error();
    }
    (void)!write(report, answer.data(), answer.size());
    close(report);
    if (!cluster.ok()) return 1;

    const auto end = std::chrono::steady_clock::now() + std::chrono::hours(kMaxHours);
    timespec tick{0, 250 * 1000 * 1000};
    while (std::chrono::steady_clock::now() < end && Alive(watched) && cluster.Running()) {
        if (sigtimedwait(&stop, nullptr, &tick) > 0) break;
    }
    std::remove(state.c_str());
    return 0;  // the cluster's destructor stops the server and removes its files
}

int Start(const std::string& state) {
    std::remove(state.c_str());
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 1;
    pid_t watched = getppid();  // ctest
    pid_t keeper = fork();
    if (keeper == 0) {
        close(pipeFds[0]);
        setsid();
        // Let go of ctest's output pipes, or ctest would wait for this process.
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        _exit(Keep(state, watched, pipeFds[1]));
    }
    close(pipeFds[1]);
    std::string answer;
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (answer != "ok") {
        std::fprintf(stderr, "sb-pg-fixture: %s\n",
                     answer.empty() ? "the keeper died" : answer.c_str());
        return 1;
    }
    std::ifstream in(state);
    int port = 0;
    in >> port;
    std::printf("PostgreSQL for the tests on 127.0.0.1:%d\n", port);
    return 0;
}

int Stop(const std::string& state) {
    std::ifstream in(state);
    int port = 0;
    pid_t keeper = 0;
    if (!(in >> port >> keeper)) return 0;  // nothing running
    kill(keeper, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive(keeper) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Alive(keeper)) {
        std::fprintf(stderr, "sb-pg-fixture: the server did not stop\n");
        return 1;
    }
    std::printf("PostgreSQL for the tests stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sb-pg-fixture start|stop STATE\n");
        return 2;
    }
    std::string cmd = argv[1], state = argv[2];
    if (cmd == "start") return Start(state);
    if (cmd == "stop") return Stop(state);
    std::fprintf(stderr, "usage: sb-pg-fixture start|stop STATE\n");
    return 2;
}
