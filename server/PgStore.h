#pragma once
// The PostgreSQL store, for several server instances over one database. A small pool of libpq
// connections, opened on demand; every statement sends its values as parameters. The schema is
// brought up to date at construction (server/PgMigrations.h).
//
// A connection that breaks (the database restarted, the network dropped) fails the request it
// was serving with StoreError and is thrown away together with the idle ones, which went down
// with it; the next request connects again.
//
//   sbserver::PgStore store("postgresql://app@db-1/sketchbloom");
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "server/PgMigrations.h"
#include "server/Store.h"

typedef struct pg_conn PGconn;

namespace sbserver {

class PgStore final : public Store {
public:
    // Connects and applies the missing migrations; throws StoreError when the database cannot
    // be reached or a migration fails (then none of this start's steps are kept).
    explicit PgStore(std::string url, int maxConnections = 8,
                     const std::vector<Migration>& migrations = PgMigrations());
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    int64_t UpsertInstallation(const InstallationInfo& info, int64_t nowMs) override;
    void AddToken(int64_t installationId, const std::string& tokenHash, int64_t nowMs,
                  int keepPerInstallation) override;
    std::optional<int64_t> InstallationForToken(const std::string& tokenHash,
                                                int64_t notBeforeMs) override;

    int64_t AddGeneration(const GenerationRecord& record) override;
    std::optional<GenerationRecord> FindGeneration(int64_t id) override;
    int64_t CountGenerations() override;

    std::string CatalogueFingerprint() override;
    void ReplaceCatalogue(const std::vector<CategoryRow>& categories,
                          const std::vector<LevelRow>& levels,
                          const std::string& fingerprint) override;
    std::vector<CategoryRow> Categories() override;
    LevelPage Levels(const LevelQuery& query) override;
    std::optional<LevelRow> FindLevel(std::string_view version, int32_t level) override;
    bool LevelExists(int32_t level) override;
    std::optional<std::vector<uint8_t>> Picture(std::string_view version, int32_t level) override;
    void AddPicture(const LevelPicture& picture) override;

    // The newest migration the database has had (0 when none).
    int SchemaVersion();

    // The URL with any password left out, for logs and messages.
    static std::string Redacted(const std::string& url);
    // True for the URLs this store takes (postgresql:// or postgres://).
    static bool IsUrl(const std::string& text);

private:
    class Lease;
    PGconn* Connect();
    PGconn* Acquire();
    void Release(PGconn* conn);
    void CloseIdle();

    std::string url_;
    int maxConnections_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<PGconn*> idle_;
    int open_ = 0;  // idle and leased
};

}  // namespace sbserver
