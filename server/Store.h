#pragma once
// What the server keeps: installations, their access tokens (as hashes only), generations and
// the level catalogue. The interface is small and plain so a PostgreSQL store can sit beside the
// SQLite one; every method is safe to call from any request thread.
//
// Failures of the database itself (disk full, corrupt file) throw StoreError; the HTTP layer
// answers those with 500. Everything a client can cause is an ordinary return value.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sbserver {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InstallationInfo {
    std::string uuid;
    std::string platform;
    std::string idfa;
    std::string pseudoId;
    std::string deviceToken;
};

struct GenerationRecord {
    int64_t id = 0;  // assigned by AddGeneration
    int64_t installationId = 0;
    int32_t level = 0;
    std::string prompt;
    int64_t seed = 0;
    std::string generateType;
    int64_t createdAtMs = 0;  // Unix time
    int64_t durationMs = 0;   // time spent generating
};

struct CategoryRow {
    int32_t id = 0;
    std::string code;
    std::string name;
    std::string description;
    int32_t status = 1;
};

struct LevelRow {
    int32_t id = 0;
    std::string version;  // "v3" or "v4"
    int32_t level = 0;
    std::string title;
    std::string prompt;
    std::string description;
    std::string backgroundColor;
    std::vector<std::string> categories;
    std::string likeText;
    std::string sketch;  // motif of the level's sketch, drawn to make its picture
    std::string ink;     // pen colour of that sketch, "#rrggbb"
};

struct LevelPicture {
    std::string version;
    int32_t level = 0;
    std::vector<uint8_t> png;
};

enum class LevelOrder { LevelDescending, LevelAscending };

struct LevelQuery {
    std::string version;
    std::string category;  // empty: every level
    int page = 1;          // from 1
    int pageSize = 200;
    LevelOrder order = LevelOrder::LevelDescending;
};

struct LevelPage {
    int32_t total = 0;  // levels matching the query over all pages
    std::vector<LevelRow> rows;
};

class Store {
public:
    virtual ~Store() = default;

    // Creates the installation on its first login, refreshes its details on later ones.
    virtual int64_t UpsertInstallation(const InstallationInfo& info, int64_t nowMs) = 0;
    // Keeps the newest `keepPerInstallation` tokens of the installation.
    virtual void AddToken(int64_t installationId, const std::string& tokenHash, int64_t nowMs,
                          int keepPerInstallation) = 0;
    // The installation a token hash belongs to, if it was issued at or after notBeforeMs.
    virtual std::optional<int64_t> InstallationForToken(const std::string& tokenHash,
                                                        int64_t notBeforeMs) = 0;

    virtual int64_t AddGeneration(const GenerationRecord& record) = 0;
    virtual std::optional<GenerationRecord> FindGeneration(int64_t id) = 0;
    virtual int64_t CountGenerations() = 0;

    // The fingerprint of the catalogue seed last stored (empty when none).
    virtual std::string CatalogueFingerprint() = 0;
    // Replaces the whole catalogue in one transaction; kept pictures are dropped with it.
    virtual void ReplaceCatalogue(const std::vector<CategoryRow>& categories,
                                  const std::vector<LevelRow>& levels,
                                  const std::string& fingerprint) = 0;
    virtual std::vector<CategoryRow> Categories() = 0;
    virtual LevelPage Levels(const LevelQuery& query) = 0;
    virtual std::optional<LevelRow> FindLevel(std::string_view version, int32_t level) = 0;
    virtual bool LevelExists(int32_t level) = 0;  // in any catalogue
    virtual std::optional<std::vector<uint8_t>> Picture(std::string_view version,
                                                        int32_t level) = 0;
    // Keeps a rendered level picture; a picture already kept for the level stays.
    virtual void AddPicture(const LevelPicture& picture) = 0;
};

}  // namespace sbserver
