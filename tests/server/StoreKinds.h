#pragma once
// The suites that must hold for every store run once per kind: the SQLite file in the data
// directory, and a fresh database in the test run's PostgreSQL server.
//
//   class Conformance : public ::testing::TestWithParam<StoreKind> { ... };
//   INSTANTIATE_TEST_SUITE_P(, Conformance, AllStores, StoreName);   // Conformance.X/Sqlite
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/PgTestCluster.h"
#include "tests/support/ServerProcess.h"

namespace sbserver::testkit {

enum class StoreKind { Sqlite, Postgres };

inline void PrintTo(StoreKind kind, std::ostream* os) {
    *os << (kind == StoreKind::Sqlite ? "Sqlite" : "Postgres");
}

inline const auto AllStores = ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres);

inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

// A real server over a store of the kind; its PostgreSQL database (if any) lives as long.
class StoreServer {
public:
    StoreServer(StoreKind kind, std::vector<std::string> args) {
        if (kind == StoreKind::Postgres) {
            db_ = std::make_unique<sbtest::PgDatabase>();
            if (!db_->ok()) {
                error_ = "no test database: " + db_->error();
                return;
            }
            args.push_back("--database");
            args.push_back(db_->url());
        }
        server_ = std::make_unique<sbtest::ServerProcess>(std::move(args));
        if (!server_->ok()) error_ = server_->error();
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    sbtest::ServerProcess& server() { return *server_; }
    // The database URL, empty for SQLite.
    std::string url() const { return db_ ? db_->url() : std::string(); }

private:
    std::unique_ptr<sbtest::PgDatabase> db_;  // dropped after the server stopped
    std::unique_ptr<sbtest::ServerProcess> server_;
    std::string error_;
};

}  // namespace sbserver::testkit
