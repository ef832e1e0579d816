#pragma once
// The analytics events the application delivers: one table of events, one of the batches seen
// (the idempotency keys) and one counter per event name, in the server's database file but over
// a connection of their own, so the main store's interface stays as it is. A batch is stored in
// one transaction together with its key: a batch sent again after a lost answer changes nothing.
// Thread-safe; SQLite's busy wait covers the other connection's writes.
//
//   sbserver::EventsStore events(dataDir + "/sketchbloom.db");
//   auto r = events.AddBatch(batch, NowMs());      // r.duplicate when the key was seen before
//   for (auto& [name, count] : events.Summary()) ...
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/SqliteStore.h"

struct sqlite3;

namespace sbserver {

struct StoredEvent {
    std::string name;
    double value = 1;
    std::string paramsJson;  // a JSON object of scalars, as validated
    int64_t timeMs = 0;      // when the application logged it (Unix time)
};

struct EventBatch {
    std::string batchId;       // the idempotency key
    std::string instanceHash;  // SHA-256 of the app instance id; the id itself is not kept
    std::vector<StoredEvent> events;
};

struct AddBatchResult {
    bool duplicate = false;  // the key was stored before: nothing was added
    int64_t stored = 0;
};

class EventsStore {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // Opens the database (creating the tables in ReadWrite mode); throws StoreError.
    explicit EventsStore(const std::string& path, Mode mode = Mode::ReadWrite,
                         Durability durability = Durability::Full);
    ~EventsStore();
    EventsStore(const EventsStore&) = delete;
    EventsStore& operator=(const EventsStore&) = delete;

    AddBatchResult AddBatch(const EventBatch& batch, int64_t nowMs);
    // Every event name with its count, most frequent first (ties by name).
    std::vector<std::pair<std::string, int64_t>> Summary();
    int64_t CountEvents();

private:
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace sbserver
