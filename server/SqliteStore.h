#pragma once
// The SQLite store: one file in the data directory, WAL journal, every statement prepared with
// bound parameters and kept for reuse. One connection behind a mutex: the server's writes are small
// single-row inserts, so a pool would buy little over WAL's cheap commits. Generation records from
// requests finishing at once share one commit (and so one fsync under Durability::Full).
//
//   sbserver::SqliteStore store(dataDir + "/sketchbloom.db");
//   int64_t id = store.UpsertInstallation({.uuid = "..."}, NowMs());
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Store.h"

struct sqlite3;

namespace sbserver {

enum class Durability {
    Normal,  // committed data survives a crash of the process (WAL + synchronous=NORMAL)
    Full,    // ... and of the machine (synchronous=FULL: one fsync per commit)
};

class SqliteStore final : public Store {
public:
    // Opens or creates the database and its tables; throws StoreError when it cannot.
    explicit SqliteStore(const std::string& path, Durability durability = Durability::Full);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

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

    // "ok" when SQLite's own consistency check passes; the text of the first problem otherwise.
    std::string IntegrityCheck();

    class StatementCache;  // the prepared statements, by their text

private:
    struct PendingGeneration;
    void Exec(const char* sql);
    void WriteGenerations(const std::vector<PendingGeneration*>& batch);
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> statements_;

    std::mutex batchMutex_;  // guards the three below
    std::condition_variable batchWritten_;
    std::vector<PendingGeneration*> waiting_;
    bool writing_ = false;
};

}  // namespace sbserver
