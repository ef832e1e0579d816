/*
 * Runs a PostgreSQL server as a child process and hands out databases in it. Starting goes through
 * initdb once, then StartOnce up to three times on the same data folder with a new port each time.
 * Shared prefers a server that already answers on the port in the state file and otherwise starts
 * one for this process. owned_ separates the two cases, so a server started elsewhere is neither
 * stopped nor cleaned up here. PgDatabase creates and drops its database through PgSql, which
 * opens a connection for each call.
 */
#include "tests/support/PgTestCluster.h"

#include "tests/support/TempDir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace sbtest {

namespace {

constexpr const char* kUser = "sketchbloom";
// How long one start attempt may take, in milliseconds; the failure text in StartOnce repeats it
// as 30 s.
constexpr int kReadyDeadlineMs = 30000;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newest installed server's programs (Debian keeps them out of PATH).
std::string BinDir() {
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    // With the error code, a missing folder gives an empty loop and so an empty result, which the
    // constructor reports.
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        // Compared as numbers: as text, "9" would sort above "16".
        int v = std::atoi(e.path().filename().c_str());
        if (v > bestVersion && std::filesystem::exists(e.path() / "bin" / "postgres")) {
            bestVersion = v;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

// Port 0 asks the kernel for a free port, which is released again before the server binds it.
// StartOnce therefore calls this anew for each attempt. Returns 0 on failure.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The ids count only when drop is set; otherwise the child keeps the account of the test process.
struct Account {
    bool drop = false;  // running as root: become "nobody" in the child
    uid_t uid = 0;
    gid_t gid = 0;
};

Account Unprivileged() {
    Account a;
    if (geteuid() != 0) return a;
    if (passwd* pw = getpwnam("nobody")) {
        a.drop = true;
        a.uid = pw->pw_uid;
        a.gid = pw->pw_gid;
    }
    return a;
}

// Starts a program with its output in `logFd`, as `who`; it dies with this process.
pid_t Spawn(std::vector<std::string> args, int logFd, const Account& who) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        // The order matters: groups, then group id, then user id, because after setuid the process
        // may no longer change its groups. If any step fails the child exits instead of going on
        // as root.
        if (who.drop) {
            if (setgroups(0, nullptr) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0)
                _exit(126);
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // after setuid, which clears it
        // A parent that died before the prctl call sends no signal, so the changed parent id is
        // checked here.
        if (getppid() != parent) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// An open port is not enough: PQping reports OK only once the server accepts connections, not
// while it is still starting up or shutting down.
bool Answers(int port) {
    std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port) +
                           " dbname=postgres user=" + kUser + " connect_timeout=2";
    return PQping(conninfo.c_str()) == PQPING_OK;
}

// Many test programs can share one server, so names are random to keep them apart. The "t_" start
// and the lower-case letters and digits make an identifier that needs no quotes: 2 + 16 = 18
// characters, well below PostgreSQL's limit of 63 bytes.
std::string RandomName() {
    std::random_device rd;
    std::mt19937_64 rng(rd() ^ static_cast<uint64_t>(getpid()) << 20);
    static const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s = "t_";
    for (int i = 0; i < 16; ++i) s += digits[rng() % 36];
    return s;
}

}  // namespace

std::string PgTestCluster::StateFile() {
#ifdef SB_PG_FIXTURE_STATE
    return SB_PG_FIXTURE_STATE;
#else
    return {};
#endif
}

// pid_ stays -1 and root_ empty, so Stop, Kill and the destructor have nothing to act on.
PgTestCluster::PgTestCluster(int port) : port_(port), owned_(false) {}

PgTestCluster::PgTestCluster() {
    std::string bin = BinDir();
    if (bin.empty()) {
        error_ = "no PostgreSQL server under /usr/lib/postgresql (scripts/setup installs it)";
        return;
    }
    root_ = MakeTempDir("sb-postgres").string();
    Account who = Unprivileged();
    // The folder was made by root, and initdb must create data/ in it as the unprivileged user.
    if (who.drop && chown(root_.c_str(), who.uid, who.gid) != 0) {
        error_ = "cannot hand " + root_ + " to the unprivileged user";
        return;
    }
    const std::string log = root_ + "/initdb.log";
    // Opened by the parent and inherited by the child, so the unprivileged user needs no right to
    // open it. The descriptors made by dup2 do not carry O_CLOEXEC and survive execv.
    int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    pid_t init = Spawn({bin + "/initdb", "-D", root_ + "/data", "-U", kUser, "--auth=trust",
                        "--no-locale", "-E", "UTF8", "--no-sync"},
                       logFd, who);
    close(logFd);
    int status = 0;
    // A failed fork is tested first, because waitpid with -1 would wait for any child of the test
    // program.
    if (init < 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        error_ = "initdb failed: " + ReadFile(log);
        return;
    }
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (StartOnce(&why)) return;
    error_ = "PostgreSQL did not start: " + why;
}

bool PgTestCluster::StartOnce(std::string* why) {
    port_ = FreePort();
    const std::string log = root_ + "/postgres.log";
    int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // The empty unix_socket_directories leaves TCP on loopback as the one way in. Without fsync,
    // written data still reaches the operating system, so it outlasts a killed server but not a
    // crash of the machine.
    pid_ = Spawn({BinDir() + "/postgres", "-D", root_ + "/data", "-p", std::to_string(port_), "-c",
                  "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=", "-c", "fsync=off",
                  "-c", "full_page_writes=off", "-c", "max_connections=300", "-c",
                  "shared_buffers=32MB", "-c", "log_min_messages=warning"},
                 logFd, Unprivileged());
    close(logFd);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyDeadlineMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Answers(port_)) return true;
        int status = 0;
        // The server ended by itself, for example because its port was taken meanwhile. Its log
        // says why, and clearing pid_ keeps later calls from signalling a reused pid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *why = ReadFile(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "no answer within 30 s: " + ReadFile(log);
    // SIGKILL cannot be delayed by a server that is stuck, and the wait inside Kill frees the data
    // folder for the next attempt.
    Kill();
    return false;
}

PgTestCluster::~PgTestCluster() {
    Stop();
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

// The static is set up once, on first use, even with several threads, and its destructor stops an
// owned server at exit.
PgTestCluster& PgTestCluster::Shared() {
    static std::unique_ptr<PgTestCluster> shared = [] {
        std::string state = StateFile();
        if (!state.empty()) {
            int port = std::atoi(ReadFile(state).c_str());
            // A missing or empty state file gives port 0, and one left by an earlier run names a
            // port that no longer answers; both lead to a server of our own. The private
            // constructor is out of reach for make_unique, hence the plain new.
            if (port > 0 && Answers(port))
                return std::unique_ptr<PgTestCluster>(new PgTestCluster(port));
        }
        return std::make_unique<PgTestCluster>();
    }();
    return *shared;
}

std::string PgTestCluster::Url(const std::string& database) const {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
           database;
}

// Signal 0 delivers nothing and just asks whether the process exists. After Stop or Kill, and for
// a server started elsewhere, pid_ is -1 and the result is false.
bool PgTestCluster::Running() const {
    return pid_ > 0 && kill(pid_, 0) == 0;
}

void PgTestCluster::Stop() {
    if (!owned_ || pid_ <= 0) return;
    kill(pid_, SIGINT);  // fast shutdown: open sessions are ended
    int status = 0;
    // Waits without a time limit, so the data files are no longer in use when the destructor
    // removes them.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void PgTestCluster::Kill() {
    if (!owned_ || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// Each call has its own session, so temporary tables and SET values do not carry over to the next.
// Several statements in one text run together, and rows receives the result of the last. On an
// error rows keeps its old content.
std::string PgSql(const std::string& url, const std::string& sql,
                  std::vector<std::vector<std::string>>* rows) {
    PGconn* conn = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* res = PQexec(conn, sql.c_str());
        auto st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            // Copied into the string here, because PQclear frees the result's text.
            error = PQresultErrorMessage(res);
        } else if (rows) {
            rows->clear();
            for (int r = 0; r < PQntuples(res); ++r) {
                rows->emplace_back();
                // An SQL NULL arrives as an empty string, just like an empty text value.
                for (int c = 0; c < PQnfields(res); ++c)
                    rows->back().push_back(PQgetvalue(res, r, c));
            }
        }
        PQclear(res);
    }
    // Needed after a failed connection too, since libpq returns an object to free in that case as
    // well.
    PQfinish(conn);
    return error;
}

// When the cluster failed, name_ stays empty, which tells the destructor that there is nothing to
// drop.
PgDatabase::PgDatabase(PgTestCluster& cluster) : cluster_(cluster) {
    if (!cluster_.ok()) {
        error_ = cluster_.error();
        return;
    }
    name_ = RandomName();
    url_ = cluster_.Url(name_);
    // The name is ours (letters and digits), not input.
    error_ = PgSql(cluster_.Url("postgres"), "CREATE DATABASE " + name_);
}

PgDatabase::~PgDatabase() {
    if (name_.empty() || !cluster_.ok()) return;
    // Connects to "postgres" because a session cannot drop the database it is in. FORCE ends
    // sessions a test left open, which would otherwise block the drop; IF EXISTS covers a failed
    // CREATE. The returned error is ignored, as a destructor has nobody to report it to.
    PgSql(cluster_.Url("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

}  // namespace sbtest
