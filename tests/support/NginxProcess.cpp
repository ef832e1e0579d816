/*
 * Fills in the balancer's configuration template, starts nginx on it as a child process and waits
 * until its port accepts connections. The constructor does the steps that need doing once, then
 * StartOnce picks a port, writes the final file and forks, up to three times. pid_ is positive
 * just while there is a child to signal and wait for, which lets Stop be called repeatedly.
 * Failures end up as text in error_, not as exceptions from the start itself.
 */
#include "tests/support/NginxProcess.h"

#include "tests/support/TempDir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sbtest {

namespace {

// A file that cannot be opened reads as empty text, which the constructor treats as a failure for
// the template.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The port is
// free only at that moment: another process may take it before nginx does, hence the retries with
// a new one. Returns 0 on failure.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// The search goes on behind the inserted text, so a replacement containing the searched text
// cannot loop for ever. The searched text must not be empty.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

const char* NginxBinary() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

}  // namespace

NginxProcess::NginxProcess(const std::vector<int>& instancePorts) {
    if (!NginxBinary()) {
        error_ = "nginx is not installed (scripts/setup installs it)";
        return;
    }
    std::string config = ReadFile(SB_NGINX_CONF);
    if (config.empty()) {
        error_ = std::string("cannot read ") + SB_NGINX_CONF;
        return;
    }
    for (size_t i = 0; i < instancePorts.size(); ++i)
        ReplaceAll(config, "{{INSTANCE_" + std::to_string(i + 1) + "}}",
                   "127.0.0.1:" + std::to_string(instancePorts[i]));
    // Any place left over means too few ports were given. Surplus ports match nothing and raise no
    // error.
    if (config.find("{{INSTANCE_") != std::string::npos) {
        error_ = "deploy/nginx.conf names more instances than the test started";
        return;
    }
    root_ = MakeTempDir("sb-nginx").string();
    // The workers run unprivileged when nginx starts as root.
    chmod(root_.c_str(), 0755);
    std::filesystem::create_directories(root_ + "/tmp");
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (StartOnce(config, &why)) return;
    error_ = "nginx did not start: " + why;
}

bool NginxProcess::StartOnce(const std::string& templ, std::string* why) {
    port_ = FreePort();
    // Works on a copy, so the template keeps {{LISTEN}} for the next attempt's port.
    std::string config = templ;
    ReplaceAll(config, "{{LISTEN}}", "127.0.0.1:" + std::to_string(port_));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it.
    std::ofstream(root_ + "/nginx.conf") << config;
    const std::string log = root_ + "/error.log";
    // "daemon off;" keeps the master in the foreground, so pid_ is the process to watch and stop.
    std::vector<std::string> args = {NginxBinary(), "-p", root_ + "/", "-c",         "nginx.conf",
                                     "-e",          log,  "-g",        "daemon off;"};
    // These pointers lead into the strings of args, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int logFd =
        open((root_ + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers a parent that dies after prctl; this check catches one that died
        // between fork and prctl.
        if (getppid() != parent) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(logFd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(port_)) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped, so its pid may be reused and must not be signalled by
            // Stop.
            pid_ = -1;
            *why = ReadFile(root_ + "/stderr.log") + ErrorLog();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *why = "no answer within 20 s: " + ErrorLog();
    // Ends the silent child before the next attempt overwrites pid_.
    Stop();
    return false;
}

std::string NginxProcess::ErrorLog() const {
    return ReadFile(root_ + "/error.log");
}

void NginxProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // fast shutdown: the master takes its workers along
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

NginxProcess::~NginxProcess() {
    Stop();
    // Runs after Stop, when nginx no longer writes here. The error code keeps a failed removal
    // from throwing out of the destructor.
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

}  // namespace sbtest
