#pragma once
// A real PostgreSQL server for tests: initdb into a temporary folder, postgres on a free loopback
// port, trust login for one superuser, no Unix socket. When run as root the server runs as the
// unprivileged user "nobody" (PostgreSQL refuses root). Speed over safety: no fsync.
//
// Starting takes a second or two, so one server is shared: under ctest a fixture test starts it
// for the whole run (tests/pgfixture) and every test program finds it through a state file; a
// test program run by hand starts its own on first use and stops it when it exits. Each test
// gets a database of its own:
//
//   sbtest::PgDatabase db;                 // created empty, dropped at the end
//   ASSERT_TRUE(db.ok()) << db.error();
//   sbtest::ServerProcess server({"--database", db.url()});
#include <sys/types.h>

#include <string>
#include <vector>

namespace sbtest {

class PgTestCluster {
public:
    // Starts a new server (initdb + postgres); check ok(). The destructor stops it and removes
    // its files.
    PgTestCluster();
    ~PgTestCluster();
    PgTestCluster(const PgTestCluster&) = delete;
    PgTestCluster& operator=(const PgTestCluster&) = delete;

    // The server of this test run: the fixture's when one runs, else one of this process.
    static PgTestCluster& Shared();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string Url(const std::string& database) const;

    // Waits for the server to exit (after Stop or a crash); true when it is gone.
    bool Running() const;
    void Stop();  // fast shutdown, then wait
    void Kill();  // SIGKILL to the server, for crash tests

    // Where the fixture writes its port; empty when no fixture is expected.
    static std::string StateFile();

private:
    PgTestCluster(int port);  // a server started by someone else (the fixture)
    bool StartOnce(std::string* why);

    std::string root_;  // temporary folder: data/ and the log
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool owned_ = true;
};

// Runs SQL as the superuser on a database URL; returns an error text or empty. `rows` receives
// the answer's cells as text.
std::string PgSql(const std::string& url, const std::string& sql,
                  std::vector<std::vector<std::string>>* rows = nullptr);

// A fresh database in the shared server (or a given one), dropped again at the end.
class PgDatabase {
public:
    explicit PgDatabase(PgTestCluster& cluster = PgTestCluster::Shared());
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& url() const { return url_; }
    const std::string& name() const { return name_; }
    std::string Sql(const std::string& sql,
                    std::vector<std::vector<std::string>>* rows = nullptr) const {
        return PgSql(url_, sql, rows);
    }

private:
    PgTestCluster& cluster_;
    std::string name_, url_, error_;
};

}  // namespace sbtest
